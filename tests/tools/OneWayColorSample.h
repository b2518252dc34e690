#pragma once

// A unit with a colour type of its own: the one-way check must find it
// (OneWayCheck.FindsASecondColorType).
#include <QtCore/QtGlobal>

namespace SampleLook {
using TColor = quint32;
}

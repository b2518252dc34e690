#pragma once

// A unit of the balance engine that shows a message itself: the one-way check must find it
// (OneWayCheck.FindsAMessageBoxOfTheBalanceEngine). Its root is tests/tools/onewayroot.
#include "platform/Dialogs.h"

inline void SampleRefuseName(const QString &name)
{
    MessageDlg(name + QStringLiteral(" ist schon vergeben"), mtError, mbOK);
}

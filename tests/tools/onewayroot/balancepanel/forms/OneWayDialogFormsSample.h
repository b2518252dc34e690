#pragma once

// A unit of the balance engine's forms shows the engine's refusal: no finding
// (OneWayCheck.FindsAMessageBoxOfTheBalanceEngine fails when it is named).
#include "platform/Dialogs.h"

inline void SampleShowRefusal(const QString &refusal)
{
    MessageDlg(refusal, mtError, mbOK);
}

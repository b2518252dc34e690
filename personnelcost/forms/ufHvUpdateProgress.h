#pragma once

// TfHvUpdateProgress: the personnel-cost program's progress window, the shared progress
// window on white with its bar at 226, 7 in a window 382 pixels wide.

#include "ui/ufUpdateProgress.h"

class TfHvUpdateProgress : public TfUpdateProgress
{
    Q_OBJECT

public:
    explicit TfHvUpdateProgress(QWidget *AOwner = nullptr);

protected:
    // Without a text the bar starts 6 pixels from the left, behind a text at 226 or, for a
    // longer text, 4 pixels after it; it always ends 6 from the right.
    void LayoutBar() override;
};

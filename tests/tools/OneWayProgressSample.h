#pragma once

// A unit with a progress interface of its own: the one-way check must find it
// (OneWayCheck.FindsANewProgressInterface), but not the display of the one interface.
#include "platform/ProgressSink.h"

class TSampleProgressDisplay : public Platform::IProgressSink
{
public:
    void Step(int n) override;
    virtual void Repaint();
};

class ISampleProgress
{
public:
    virtual ~ISampleProgress() = default;
    virtual void Advance(int n) = 0;
};

// the same under another name: its functions are the steps of a progress
class ICalcMeter
{
public:
    virtual ~ICalcMeter() = default;
    virtual void SetPosition(int position) = 0;
};

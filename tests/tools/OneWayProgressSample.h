#pragma once

// A unit with progress interfaces of its own: the one-way check must find each
// (OneWayCheck.FindsANewProgressInterface and after), but not the display of the one.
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

// the same as a class template
template <typename TCount> class ISampleProgressOf
{
public:
    virtual ~ISampleProgressOf() = default;
    virtual void StepIt(TCount n) = 0;
};

// and on one line
// clang-format off
class ISampleLineMeter { public: virtual ~ISampleLineMeter() = default; virtual void Advance(int n) = 0; };
struct TSampleLineDisplay : Platform::IProgressSink { virtual void Advance(int n); };
// clang-format on

#pragma once

#include "platform/ProgressSink.h"

#include <QtCore/QStringList>

namespace TestSupport {

// Records every progress display opened while it lives ("<caption> <max>" at the start, "Ende"
// at the finish) and where the last one stands, and puts the previous progress factory back
// at its end.
class ProgressLog
{
public:
    ProgressLog()
        : previous(Platform::SetProgressSinkFactory(
              [this] { return std::make_unique<Recording>(*this); }))
    {}
    ~ProgressLog() { Platform::SetProgressSinkFactory(previous); }
    // A display recording into this log, for a seam that asks for one itself (a grid's host);
    // a log made before another hands out only these.
    std::unique_ptr<Platform::IProgressSink> Display()
    {
        return std::make_unique<Recording>(*this);
    }
    ProgressLog(const ProgressLog &) = delete;
    ProgressLog &operator=(const ProgressLog &) = delete;

    QStringList log;
    int position = 0;       // of the display started last
    bool cancelled = false; // what its displays answer when asked whether the user stops

private:
    struct Recording : Platform::IProgressSink
    {
        explicit Recording(ProgressLog &owner) : owner(owner) {}
        void Start(int max, QString caption) override
        {
            owner.log << caption + u' ' + QString::number(max);
            owner.position = 0;
        }
        void Step(int n) override { owner.position += n; }
        void Finish() override { owner.log << QStringLiteral("Ende"); }
        bool Cancelled() override { return owner.cancelled; }
        ProgressLog &owner;
    };

    Platform::ProgressSinkFactory previous;
};

} // namespace TestSupport

#pragma once

#include "platform/ProgressSink.h"

#include <QtCore/QStringList>

namespace TestSupport {

// Records every progress display opened while it lives ("<caption> <max>" at the start, "Ende"
// at the finish) and puts the previous progress factory back at its end.
class ProgressLog
{
public:
    ProgressLog()
        : previous(
              Platform::SetProgressSinkFactory([this] { return std::make_unique<Recording>(log); }))
    {}
    ~ProgressLog() { Platform::SetProgressSinkFactory(previous); }
    ProgressLog(const ProgressLog &) = delete;
    ProgressLog &operator=(const ProgressLog &) = delete;

    QStringList log;

private:
    struct Recording : Platform::IProgressSink
    {
        explicit Recording(QStringList &log) : log(log) {}
        void Start(int max, QString caption) override
        {
            log << caption + u' ' + QString::number(max);
        }
        void Step(int) override {}
        void Finish() override { log << QStringLiteral("Ende"); }
        QStringList &log;
    };

    Platform::ProgressSinkFactory previous;
};

} // namespace TestSupport

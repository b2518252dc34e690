#pragma once

#include "platform/ProgressSink.h"

#include <QtCore/QStringList>

#include <functional>

namespace TestSupport {

// Records every progress display of one kind opened while it lives ("<caption> <max>" at the
// start, the text of a status shown, "Ende" at the finish) and where the last one stands, and
// puts the previous factory of that kind back at its end. When At is set, each entry ends in
// " @ " and what At says then (how far a statement has got, for a display that must be up
// before the statement and gone after it).
class ProgressLog
{
public:
    explicit ProgressLog(Platform::TProgressDisplay kind = Platform::TProgressDisplay::Operation)
        : display(kind), previous(Platform::SetProgressSinkFactory(
                             [this] { return std::make_unique<Recording>(*this); }, kind))
    {}
    ~ProgressLog() { Platform::SetProgressSinkFactory(previous, display); }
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
    std::function<QString()> At;

private:
    struct Recording : Platform::IProgressSink
    {
        explicit Recording(ProgressLog &owner) : owner(owner) {}
        void Start(int max, QString caption) override
        {
            owner.add(caption + u' ' + QString::number(max));
            owner.position = 0;
        }
        void Step(int n) override { owner.position += n; }
        void SetStatus(const QString &text) override { owner.add(text); }
        void Finish() override { owner.add(QStringLiteral("Ende")); }
        bool Cancelled() override { return owner.cancelled; }
        ProgressLog &owner;
    };
    void add(const QString &entry) { log << (At ? entry + QStringLiteral(" @ ") + At() : entry); }

    Platform::TProgressDisplay display;
    Platform::ProgressSinkFactory previous;
};

} // namespace TestSupport

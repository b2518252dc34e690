#pragma once

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <utility>

// Lower layers report the progress of long operations through this interface, the one way
// for every display: a bar with a caption (Start, Step, Finish), a bar moved to a position
// with the text of a pass (SetPosition), or a status text alone (SetStatus, HideStatus);
// and the user's wish to stop (Cancelled), offered only by a run that says it can stop
// (AllowCancel). A display overrides what it shows; the rest does nothing. The user-interface
// layer provides the real window and installs a factory for it at start. Without a factory
// the operations run without a progress display.
//
// Every call comes from the thread that runs the operation, between its steps: the window
// shows itself there once the run has lasted about half a second (a short run shows
// nothing), and lets the user's cancel through where the run asks for it.
//
// A second kind of display shows that a step the user waits on waits for the database
// (TDatabaseWait in platform/Database.h): a status text alone (SetStatus, then Finish). The
// window that runs the step installs it for as long as the step runs, so that it shows over
// that window; it is asked for on the thread of the statement, which blocks right after.
namespace Platform {

// How long a run goes before its display shows, in milliseconds of the platform clock.
inline constexpr int ProgressShowDelayMs = 500;

class IProgressSink
{
public:
    virtual ~IProgressSink() = default;

    // Shows the display with the range 0 .. max and the caption.
    virtual void Start(int /*max*/, QString /*caption*/) {}
    // Advances by n units (the display wraps after max, as the progress window does).
    virtual void Step(int /*n*/) {}
    // Moves the display to position (of max) with the text of what runs now.
    virtual void SetPosition(int /*position*/, const QString & /*text*/) {}
    // Hides the display; the object may be destroyed afterwards.
    virtual void Finish() {}
    // A status text without a position (while records are read); callers limit how often.
    virtual void SetStatus(const QString & /*text*/) {}
    // The status display goes out of the way of a message of the operation.
    virtual void HideStatus() {}
    // Called before Start by a run that stops when Cancelled answers true: the display then
    // offers the user a way to stop it. A run that cannot stop does not call it and is
    // offered none.
    virtual void AllowCancel() {}
    // True when the user asked to stop; operations that cannot stop ignore it. A run asks
    // where it can stop: the display may let the user's input reach it there.
    virtual bool Cancelled() { return false; }
    // True while the display takes the user's input itself and keeps it from every other
    // window (shown with its cancel, over the others): a run that lets events through may let
    // all of them through then, the user's input too, which would otherwise be lost.
    virtual bool TakesInput() const { return false; }
};

using ProgressSinkFactory = std::function<std::unique_ptr<IProgressSink>()>;

// Which display a factory makes: the progress of an operation, or the wait for the database.
enum class TProgressDisplay { Operation, DatabaseWait };

namespace Detail {
inline ProgressSinkFactory &ProgressSinkFactoryRef(TProgressDisplay display)
{
    static ProgressSinkFactory factories[2];
    return factories[display == TProgressDisplay::DatabaseWait ? 1 : 0];
}
} // namespace Detail

// Installs the factory (an empty one removes it); returns the previous one so that
// tests can put it back.
inline ProgressSinkFactory
SetProgressSinkFactory(ProgressSinkFactory factory,
                       TProgressDisplay display = TProgressDisplay::Operation)
{
    return std::exchange(Detail::ProgressSinkFactoryRef(display), std::move(factory));
}

// Whether a factory of that display is installed.
inline bool ProgressSinkInstalled(TProgressDisplay display = TProgressDisplay::Operation)
{
    return static_cast<bool>(Detail::ProgressSinkFactoryRef(display));
}

// A new progress display, or nullptr when none is installed.
inline std::unique_ptr<IProgressSink>
CreateProgressSink(TProgressDisplay display = TProgressDisplay::Operation)
{
    const ProgressSinkFactory &factory = Detail::ProgressSinkFactoryRef(display);
    return factory ? factory() : nullptr;
}

} // namespace Platform

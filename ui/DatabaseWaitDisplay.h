#pragma once

// The window side of a step that waits for the database (TDatabaseWait in platform/Database.h):
// a strip with the text over the foot of the window that runs the step. The step's thread
// blocks in the driver right after the text is set, so the strip is shown and the window painted
// whole at once (a question just closed over it would stay on the screen otherwise);
// an update left to the event loop would appear only after the answer.

#include "platform/ProgressSink.h"

#include <QtCore/QPointer>
#include <QtCore/QString>

class QLabel;
class QWidget;

// The display of Platform::TProgressDisplay::DatabaseWait over one window.
class TDatabaseWaitDisplay : public Platform::IProgressSink
{
public:
    explicit TDatabaseWaitDisplay(QWidget *window);
    // The strip goes with the display.
    ~TDatabaseWaitDisplay() override;
    TDatabaseWaitDisplay(const TDatabaseWaitDisplay &) = delete;
    TDatabaseWaitDisplay &operator=(const TDatabaseWaitDisplay &) = delete;

    void SetStatus(const QString &text) override;
    void HideStatus() override;
    void Finish() override;

    // The object name of the strip, a child of the window.
    static QString StripName();

private:
    QPointer<QLabel> m_strip;
};

// While it lives, the waits for the database of the steps run on this window's thread show
// over the window; puts the previous display back at its end. A null window leaves the
// display that is installed.
class TDatabaseWaitOver
{
public:
    explicit TDatabaseWaitOver(QWidget *window);
    ~TDatabaseWaitOver();
    TDatabaseWaitOver(const TDatabaseWaitOver &) = delete;
    TDatabaseWaitOver &operator=(const TDatabaseWaitOver &) = delete;

private:
    bool m_installed = false;
    Platform::ProgressSinkFactory m_previous;
};

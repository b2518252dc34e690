#pragma once

// What the tests of a long run look at in its progress window (ui/ufUpdateProgress): whether it
// shows, what of it reached the screen, and the user's input given to it as the window system
// gives it, queued, so that it arrives where the run next lets events through (QTest sends its
// events at once instead). Needs Qt6::GuiPrivate.

#include "platform/DateTime.h"
#include "ui/ufUpdateProgress.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QImage>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <qpa/qwindowsysteminterface.h>

#include <cmath>

namespace TestSupport {

// The platform clock standing still until the test moves it on, or moving on by PerReadMs each
// time it is read (a run whose every look at the clock finds that much time gone); the system
// clock again at its end.
class SteppedClock
{
public:
    explicit SteppedClock(int PerReadMs = 0) : m_perRead(PerReadMs / MSecsPerDay)
    {
        SetNowProvider([this] { return m_now += m_perRead; });
    }
    ~SteppedClock() { SetNowProvider({}); }
    SteppedClock(const SteppedClock &) = delete;
    SteppedClock &operator=(const SteppedClock &) = delete;

    void Advance(int ms) { m_now += ms / MSecsPerDay; }
    // From now on each read moves the clock on by PerReadMs (0: it stands).
    void MoveOnEachRead(int PerReadMs) { m_perRead = PerReadMs / MSecsPerDay; }
    // Milliseconds of the clock now, as TickCount gives them (without reading it).
    qint64 Ticks() const { return std::llround(m_now * MSecsPerDay); }

private:
    TDateTime m_now = 45730.5; // 13.03.2025, noon
    TDateTime m_perRead;
};

// The progress window shown now; nullptr when none is.
inline TfUpdateProgress *ShownProgressWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<TfUpdateProgress *>(widget); window && window->isVisible())
            return window;
    return nullptr;
}

// What reached the screen of a window: its last paint the window system was given (empty when
// it never was).
inline QImage OnScreen(QWidget &window)
{
    QScreen *screen = window.screen();
    if (!screen)
        return QImage();
    return screen->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// The window as it draws itself now.
inline QImage Drawn(QWidget &window)
{
    return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A key pressed and released at the window.
inline void QueueKey(QWidget &window, int key)
{
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window.window()->windowHandle(), type, key, Qt::NoModifier);
}

// A left click in the middle of the widget.
inline void QueueClick(QWidget &widget)
{
    QWidget *window = widget.window();
    const QPoint local = widget.mapTo(window, widget.rect().center());
    const QPoint global = window->mapToGlobal(local);
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window->windowHandle(), local, global, Qt::LeftButton, Qt::LeftButton,
        QEvent::MouseButtonPress);
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window->windowHandle(), local, global, Qt::NoButton, Qt::LeftButton,
        QEvent::MouseButtonRelease);
}

// Counts how often a progress window showed while it lives, and notes the input events that
// reached a widget.
class ProgressWindowSpy : public QObject
{
public:
    ProgressWindowSpy() { QCoreApplication::instance()->installEventFilter(this); }
    ~ProgressWindowSpy() override { QCoreApplication::instance()->removeEventFilter(this); }

    int shown = 0;
    // KeyPress and MouseButtonPress events, with their receiver
    QList<QPair<QObject *, QEvent::Type>> input;

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<TfUpdateProgress *>(receiver))
            ++shown;
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress)
            input << qMakePair(receiver, event->type());
        return false;
    }
};

} // namespace TestSupport

/*
 * Keeps one flag for each side of Shift and Ctrl, fed by an event filter on the application
 * object. Events of these keys set or clear their flag; other key events and mouse buttons only
 * clear flags that contradict the modifiers Qt reports. Leaving the active application state
 * clears all four.
 */
#include "ui/KeyState.h"
#include "platform/RunState.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>

#include <array>

namespace {

struct TSideKeyState
{
    std::array<bool, 4> down{};
};

std::array<bool, 4> &keysDown()
{
    return RunState<TSideKeyState>().down;
}

int slot(TSideKey key)
{
    // vkLShift gives 0 and vkRControl 3. The index is not checked here, so callers test valid()
    // first.
    return int(key) - int(vkLShift);
}

bool valid(TSideKey key)
{
    return key >= vkLShift && key <= vkRControl;
}

class KeyStateTracker : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            noteKey(static_cast<QKeyEvent *>(event));
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            // a key released while another program had the focus shows up here
            settle(static_cast<QInputEvent *>(event)->modifiers());
            break;
        case QEvent::ApplicationStateChange:
            // The filter sees events of every object, so only the application's own counts. Key
            // releases made while another program is active do not arrive, and a held flag would
            // stick.
            if (watched == QCoreApplication::instance() &&
                QGuiApplication::applicationState() != Qt::ApplicationActive)
                ResetSideKeys();
            break;
        default:
            break;
        }
        // Events are only observed and go on to their receiver. Seeing one key event again on its
        // way up the parents just stores the same state.
        return false;
    }

private:
    static void noteKey(const QKeyEvent *e)
    {
        const bool press = e->type() == QEvent::KeyPress;
        int side = SideKeyFromNativeKey(e->nativeVirtualKey());
        if (side == 0) {
            // no native code (offscreen, some Wayland set-ups): count it as the left key,
            // the one nearly everybody uses
            if (e->key() == Qt::Key_Shift)
                side = vkLShift;
            else if (e->key() == Qt::Key_Control)
                side = vkLControl;
        }
        if (side != 0) {
            // Auto-repeat can send release and press pairs while a key is held; taking such a
            // release would report the key as up.
            if (!(e->isAutoRepeat() && !press))
                SetSideKeyDown(TSideKey(side), press);
            // Skips settle: the modifiers of a modifier key's own event may not include it yet,
            // and the flag just set would be cleared.
            return;
        }
        settle(e->modifiers());
    }

    // A modifier Qt no longer reports cannot be held on either side.
    static void settle(Qt::KeyboardModifiers mods)
    {
        if (!mods.testFlag(Qt::ShiftModifier)) {
            SetSideKeyDown(vkLShift, false);
            SetSideKeyDown(vkRShift, false);
        }
        if (!mods.testFlag(Qt::ControlModifier)) {
            SetSideKeyDown(vkLControl, false);
            SetSideKeyDown(vkRControl, false);
        }
    }
};

// Becomes null when the application object deletes its child tracker, so a later application
// object can get a new one.
QPointer<KeyStateTracker> g_tracker;

} // namespace

bool IsSideKeyDown(TSideKey key)
{
    return valid(key) && keysDown()[slot(key)];
}

void SetSideKeyDown(TSideKey key, bool down)
{
    // An enum value cast from another number is ignored here and reads as not held in
    // IsSideKeyDown.
    if (valid(key))
        keysDown()[slot(key)] = down;
}

void ResetSideKeys()
{
    keysDown().fill(false);
}

void InstallKeyStateTracker()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || g_tracker)
        return;
    g_tracker = new KeyStateTracker(app);
    app->installEventFilter(g_tracker);
}

int SideKeyFromNativeKey(quint32 nativeVirtualKey)
{
    switch (nativeVirtualKey) {
    case 0xffe1:
        return vkLShift;
    case 0xffe2:
        return vkRShift;
    case 0xffe3:
        return vkLControl;
    case 0xffe4:
        return vkRControl;
    default:
        // Makes noteKey fall back to Qt's own key code.
        return 0;
    }
}

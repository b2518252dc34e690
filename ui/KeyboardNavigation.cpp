#include "ui/KeyboardNavigation.h"

#include "foundation/forms/uWindowsGui.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/Guard.h"
#include "ui/FormMessage.h"
#include "ui/KeyState.h"

#include <QtCore/QMetaMethod>
#include <QtCore/QTimer>
#include <QtGui/QCursor>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QToolButton>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int KlickDelayTicks = 6; // about 200 ms at 33 ms a tick

// isSignalConnected is protected; a pointer to it taken through a subclass may be
// applied to any button.
struct ClickProbe : QAbstractButton
{
    static bool Connected(const QAbstractButton *button)
    {
        static const QMetaMethod clicked = QMetaMethod::fromSignal(&QAbstractButton::clicked);
        auto probe = &ClickProbe::isSignalConnected;
        return (button->*probe)(clicked);
    }
};

QComboBox *comboOf(QWidget *w)
{
    if (!w)
        return nullptr;
    if (auto *combo = qobject_cast<QComboBox *>(w))
        return combo;
    // the text part of an editable combo box
    return qobject_cast<QComboBox *>(w->parentWidget());
}

bool isMultiLineEdit(QWidget *w)
{
    return qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QTextEdit *>(w);
}

bool acceptsReturn(QWidget *w)
{
    bool readOnly = false;
    if (auto *plain = qobject_cast<QPlainTextEdit *>(w))
        readOnly = plain->isReadOnly();
    else if (auto *rich = qobject_cast<QTextEdit *>(w))
        readOnly = rich->isReadOnly();
    else
        return false;
    const QVariant want = w->property("wantReturns");
    return !readOnly && (!want.isValid() || want.toBool());
}

// Controls that use Up and Down themselves. Spin boxes count as well: their arrows step
// the value as a combo box's arrows step its entries.
bool ownsArrowKeys(QWidget *w)
{
    return isMultiLineEdit(w) || qobject_cast<QAbstractItemView *>(w) || comboOf(w) ||
           qobject_cast<QAbstractSpinBox *>(w) ||
           (w && qobject_cast<QAbstractSpinBox *>(w->parentWidget()));
}

// A push or tool button: Return presses it, where a check box or radio button is a field.
bool isButton(QWidget *w)
{
    return qobject_cast<QPushButton *>(w) || qobject_cast<QToolButton *>(w);
}

// What Return walks to: a field, not a button or the tabs of a page control.
bool isField(QWidget *w)
{
    return !isButton(w) && !qobject_cast<QTabBar *>(w);
}

// A radio button that is not checked while another of its group is: the group is one field,
// standing at its checked button.
bool isOtherRadioOfGroup(QWidget *w)
{
    auto *radio = qobject_cast<QRadioButton *>(w);
    if (!radio || radio->isChecked() || !radio->autoExclusive() || !radio->parentWidget())
        return false;
    const auto siblings =
        radio->parentWidget()->findChildren<QRadioButton *>(Qt::FindDirectChildrenOnly);
    return std::any_of(siblings.begin(), siblings.end(), [radio](const QRadioButton *other) {
        return other != radio && other->autoExclusive() && other->isChecked();
    });
}

bool isModalDialog(QWidget *form, QDialog *&dialog)
{
    dialog = qobject_cast<QDialog *>(form);
    return dialog && dialog->isModal();
}

} // namespace

TKeybNav::TKeybNav(QObject *owner) : QObject(owner)
{
    auto *form = qobject_cast<QWidget *>(owner);
    if (!form || !form->isWindow())
        throw Exception(u"TKeybNav has to be placed on a TForm!"_s);
    m_form = form;
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            &TKeybNav::ApplicationStateChanged);
    InstallKeyStateTracker();
}

TKeybNav::~TKeybNav()
{
    if (m_form && QWidget::mouseGrabber() == m_form)
        m_form->releaseMouse();
}

void TKeybNav::SetCloseOnOutsideMouseclick(bool on)
{
    m_closeOnOutsideMouseclick = on;
    if (on) {
        if (!m_timCloseOnMouseclick) {
            m_timCloseOnMouseclick = new QTimer(this);
            m_timCloseOnMouseclick->setInterval(33);
            connect(m_timCloseOnMouseclick, &QTimer::timeout, this, [this] {
                RunGuarded(m_form, u"TKeybNav.timCloseOnMouseclick"_s,
                           [this] { OutsideClickCheck(); });
            });
        }
    } else if (m_timCloseOnMouseclick) {
        m_timCloseOnMouseclick->stop();
    }
}

QWidget *TKeybNav::SearchOKButton() const
{
    if (!m_form)
        return nullptr;
    auto *ok = m_form->findChild<QWidget *>(u"btOK"_s);
    if (ok && ok->isEnabled() && ok->isVisibleTo(m_form))
        return ok;
    if (auto *save = m_form->findChild<QWidget *>(u"sbSave"_s))
        return save;
    return ok;
}

void TKeybNav::CloseForm(int key)
{
    if (!m_form)
        return;
    QDialog *dialog = nullptr;
    if (!isModalDialog(m_form, dialog)) {
        m_form->close();
        return;
    }
    if (dialog->result() == mrNone)
        dialog->done(key == Qt::Key_Escape ? mrCancel : mrOk);
}

bool TKeybNav::HasClickHandler(QWidget *control) const
{
    auto *button = qobject_cast<QAbstractButton *>(control);
    if (!button)
        return false;
    return ClickProbe::Connected(button) ||
           (qobject_cast<QPushButton *>(button) && button->property("modalResult").toInt() != 0);
}

void TKeybNav::PressOKButton(QAbstractButton *button)
{
    // As a click on it: the dialog takes the button's modal result first, the click
    // handler may still change it, and a modal dialog then ends with what is left.
    QDialog *dialog = nullptr;
    const bool modal = isModalDialog(m_form, dialog);
    const bool push = qobject_cast<QPushButton *>(button) != nullptr;
    if (dialog && push)
        dialog->setResult(button->property("modalResult").toInt());
    QPointer<QDialog> guard(dialog);
    button->click();
    if (modal && push && guard && guard->isVisible() && guard->result() != mrNone)
        guard->done(guard->result());
}

bool TKeybNav::FocusNeighbour(bool next)
{
    QWidget *start = m_form->focusWidget();
    if (!start)
        start = m_form;
    QWidget *w = start;
    for (;;) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == start)
            return false;
        if (w != m_form && w->window() == m_form &&
            (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy() &&
            w->isEnabled() && w->isVisibleTo(m_form)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
}

QList<QWidget *> TKeybNav::TabStops() const
{
    QList<QWidget *> stops;
    QWidget *w = m_form;
    // the chain is a ring through the form; a bound keeps a broken one finite
    for (int guard = 0; guard < 10000; ++guard) {
        w = w->nextInFocusChain();
        if (!w || w == m_form)
            break;
        if (w->window() == m_form && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus &&
            !w->focusProxy() && w->isEnabled() && w->isVisibleTo(m_form))
            stops << w;
    }
    return stops;
}

bool TKeybNav::ReturnWalksOrConfirms(QWidget *focused)
{
    // a list edits its row on Enter
    if (qobject_cast<QAbstractItemView *>(focused))
        return false;
    if (isButton(focused)) {
        PressOKButton(static_cast<QAbstractButton *>(focused));
        return true;
    }
    const QList<QWidget *> stops = TabStops();
    const qsizetype at = stops.indexOf(focused);

    if (at < 0) {
        FocusNeighbour(true);
        return true;
    }
    for (qsizetype i = at + 1; i < stops.size(); ++i) {
        QWidget *next = stops[i];
        if (isField(next) && !isOtherRadioOfGroup(next)) {
            next->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    // the last field: as the OK key
    QWidget *ok = SearchOKButton();
    if (ok && HasClickHandler(ok) && ok->isEnabled())
        PressOKButton(qobject_cast<QAbstractButton *>(ok));
    else if (!ok || !HasClickHandler(ok))
        CloseForm(Qt::Key_Return);
    return true;
}

bool TKeybNav::KeyDown(int &key, Qt::KeyboardModifiers shift)
{
    if (key != 0 && m_okKey.key() != Qt::Key(0) && m_okKey.key() != Qt::Key_unknown &&
        QKeyCombination(shift, Qt::Key(key)) == m_okKey) {
        if (QWidget *control = SearchOKButton();
            control && HasClickHandler(control) && control->isEnabled())
            PressOKButton(qobject_cast<QAbstractButton *>(control));
        return false;
    }
    if (shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
        return false;

    QWidget *focused = m_form->focusWidget();
    switch (key) {
    case Qt::Key_Escape:
        if (m_onEscape)
            m_onEscape(this);
        else if (m_captureESC)
            CloseForm(Qt::Key_Escape);
        else
            return false;
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        if (acceptsReturn(focused))
            return false;
        if (QComboBox *combo = comboOf(focused);
            combo && combo->objectName() == u"DBListView_CellEdit_ComboBox"_s)
            return false;
        if (m_returnConfirmsFromLast)
            return ReturnWalksOrConfirms(focused);
        FocusNeighbour(true);
        return true;
    }
    case Qt::Key_PageDown:
        if (m_onNext) {
            m_onNext(this);
        } else if (m_nextAsOK) {
            QWidget *control = SearchOKButton();
            if (!control || !HasClickHandler(control))
                CloseForm(key);
            else if (control->isEnabled())
                qobject_cast<QAbstractButton *>(control)->click();
        } else {
            return false;
        }
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (ownsArrowKeys(focused))
            return false;
        FocusNeighbour(key == Qt::Key_Down);
        return true;
    default:
        return false;
    }
}

bool TKeybNav::HandleKey(int key, Qt::KeyboardModifiers shift, const QString &text)
{
    if (m_orgKeyDown) {
        // Characters that come without key code (composed ones, input methods) have key 0
        // from the start: only a key the handler cleared is taken.
        const int original = key;
        m_orgKeyDown(m_form, key, shift);
        if (original != 0 && key == 0)
            return true;
    }
    if (m_active && KeyDown(key, shift))
        return true; // one event carries key and character: the Return that moved on is gone
    if (m_orgKeyPress && text.size() == 1) {
        QChar ch = text.at(0);
        m_orgKeyPress(m_form, ch);
        if (ch.isNull())
            return true;
    }
    return false;
}

bool TKeybNav::ReadLeftButton()
{
    const bool pressed = m_leftPressedSinceRead || IsLeftButtonDown();
    m_leftPressedSinceRead = false;
    return pressed;
}

void TKeybNav::OutsideClickCheck()
{
    if (!m_form)
        return;
    if (m_klickAcceptanceDelay >= 1) {
        ReadLeftButton();
        --m_klickAcceptanceDelay;
        return;
    }
    const bool pressed = ReadLeftButton();
    const bool inside = m_form->frameGeometry().contains(QCursor::pos());
    if (pressed && !inside) {
        QDialog *dialog = nullptr;
        if (isModalDialog(m_form, dialog))
            dialog->done(mrCancel);
        return;
    }
    const Qt::WindowFlags flags = m_form->windowFlags();
    const bool singleBorder = flags.testFlag(Qt::FramelessWindowHint) ||
                              flags.testFlag(Qt::MSWindowsFixedSizeDialogHint) ||
                              m_form->minimumSize() == m_form->maximumSize();
    if (!pressed && !m_isTouchPanelPC && singleBorder) {
        // holding the capture while the cursor is outside lets the next click reach us
        if (inside) {
            if (QWidget::mouseGrabber() == m_form)
                m_form->releaseMouse();
        } else if (!QWidget::mouseGrabber()) {
            m_form->grabMouse();
        }
    }
}

void TKeybNav::ApplicationStateChanged(Qt::ApplicationState state)
{
    if (m_closeOnTaskSwitch && state != Qt::ApplicationActive && m_form && m_form->isVisible())
        RunGuarded(m_form, u"TKeybNav.CloseOnTaskSwitch"_s, [this] { CloseForm(0); });
}

bool TKeybNav::FormEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::WindowActivate:
        if (m_closeOnOutsideMouseclick && m_timCloseOnMouseclick) {
            ReadLeftButton();
            m_klickAcceptanceDelay = KlickDelayTicks;
            m_timCloseOnMouseclick->start();
        }
        return false;
    case QEvent::WindowDeactivate:
        if (m_closeOnOutsideMouseclick && m_timCloseOnMouseclick)
            m_timCloseOnMouseclick->stop();
        return false;
    case QEvent::Move:
        if (IsLeftButtonDown())
            m_klickAcceptanceDelay = KlickDelayTicks;
        return false;
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseMove:
        m_klickAcceptanceDelay = KlickDelayTicks;
        return false;
    default:
        if (event->type() == FormMessageType(UM_KeybNav)) {
            auto *message = static_cast<TFormMessageEvent *>(event);
            m_active = message->WParam() == 0;
            message->Result = 0;
            return true;
        }
        return false;
    }
}

bool TKeybNav::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_form)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress: {
        // Qt first delivers a key to the form's focus widget (or the form itself), then
        // hands it up to the parents; act only on that first delivery.
        QWidget *first = m_form->focusWidget();
        if (watched != (first ? first : m_form.data()))
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        bool consumed = false;
        RunGuarded(m_form, u"TKeybNav.KeyDown"_s, [&] {
            consumed = HandleKey(key->key(), key->modifiers() & ~Qt::KeypadModifier, key->text());
        });
        return consumed;
    }
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            m_leftPressedSinceRead = true;
        break;
    default:
        break;
    }
    if (watched == m_form) {
        bool handled = false;
        RunGuarded(m_form, u"TKeybNav.KeybNavWndProc"_s, [&] { handled = FormEvent(event); });
        return handled;
    }
    return false;
}

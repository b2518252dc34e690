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

bool isReturn(const QKeyEvent *key)
{
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           !(key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
}

// The controls Tab stops at in the form, in their order.
QList<QWidget *> tabStops(QWidget *form)
{
    QList<QWidget *> stops;
    QWidget *w = form;
    // the chain is a ring through the form; a bound keeps a broken one finite
    for (int guard = 0; guard < 10000; ++guard) {
        w = w->nextInFocusChain();
        if (!w || w == form)
            break;
        if (w->window() == form && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus &&
            !w->focusProxy() && w->isEnabled() && w->isVisibleTo(form))
            stops << w;
    }
    return stops;
}

bool focusNeighbour(QWidget *form, bool next)
{
    QWidget *start = form->focusWidget();
    if (!start)
        start = form;
    QWidget *w = start;
    for (;;) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == start)
            return false;
        if (w != form && w->window() == form && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus &&
            !w->focusProxy() && w->isEnabled() && w->isVisibleTo(form)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
}

// Return in a field of the form: the focus goes to the next field, passing buttons, tabs and
// the other radio buttons of a checked group over; false when focused is the last field
// (the caller confirms).
bool walkToNextField(QWidget *form, QWidget *focused)
{
    const QList<QWidget *> stops = tabStops(form);
    const qsizetype at = stops.indexOf(focused);
    if (at < 0) {
        focusNeighbour(form, true);
        return true;
    }
    for (qsizetype i = at + 1; i < stops.size(); ++i) {
        QWidget *next = stops[i];
        if (isField(next) && !isOtherRadioOfGroup(next)) {
            next->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return false;
}

// "btOK" when enabled and visible, else "sbSave", else "btOK" in any state; or none.
QWidget *searchOKButton(QWidget *form)
{
    if (!form)
        return nullptr;
    auto *ok = form->findChild<QWidget *>(u"btOK"_s);
    if (ok && ok->isEnabled() && ok->isVisibleTo(form))
        return ok;
    if (auto *save = form->findChild<QWidget *>(u"sbSave"_s))
        return save;
    return ok;
}

// Qt's own dialogs (messages, files, printers, input) keep Qt's Return.
bool isQtsOwnDialog(const QDialog *dialog)
{
    static const char *const own[] = {"QMessageBox",
                                      "QFileDialog",
                                      "QAbstractPrintDialog",
                                      "QPageSetupDialog",
                                      "QPrintPreviewDialog",
                                      "QInputDialog",
                                      "QColorDialog",
                                      "QFontDialog",
                                      "QProgressDialog",
                                      "QErrorMessage",
                                      "QWizard"};
    return std::any_of(std::begin(own), std::end(own),
                       [dialog](const char *name) { return dialog->inherits(name); });
}

// Return walks the dialogs that have no navigation of their own (TKeybNav): it comes here
// when the focused control did not take it, where the dialog would press its default button
// whatever field the user stood in; and it leaves an editable list that adds nothing on
// Return (which takes the key without a use) as it leaves a line edit.
class TReturnWalk : public QObject
{
public:
    explicit TReturnWalk(QObject *parent) : QObject(parent)
    {
        setObjectName(u"ReturnWalk"_s);
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !isReturn(static_cast<QKeyEvent *>(event)))
            return false;
        // an editable list that adds nothing on Return takes it without a use: it is a field
        // the walk leaves as a line edit
        auto *combo = qobject_cast<QComboBox *>(watched);
        const bool editField =
            combo && combo->isEditable() && combo->insertPolicy() == QComboBox::NoInsert;
        auto *dialog =
            editField ? qobject_cast<QDialog *>(combo->window()) : qobject_cast<QDialog *>(watched);
        if (!dialog || !dialog->isVisible() || isQtsOwnDialog(dialog) ||
            dialog->findChild<TKeybNav *>(QString(), Qt::FindDirectChildrenOnly))
            return false;
        QWidget *focused = dialog->focusWidget();
        if (!focused || focused == dialog || (editField && focused != combo))
            return false;
        RunGuarded(dialog, u"Return"_s, [&] {
            if (isButton(focused)) {
                static_cast<QAbstractButton *>(focused)->click();
                return;
            }
            if (walkToNextField(dialog, focused))
                return;
            // the last field: the OK button, else the dialog's default button
            auto *ok = qobject_cast<QAbstractButton *>(searchOKButton(dialog));
            if (!ok) {
                const auto buttons = dialog->findChildren<QPushButton *>();
                const auto def = std::find_if(buttons.begin(), buttons.end(), [](QPushButton *b) {
                    return b->isDefault() && b->isVisible();
                });
                ok = def == buttons.end() ? nullptr : *def;
            }
            if (ok && ok->isEnabled())
                ok->click();
        });
        return true;
    }
};

} // namespace

void InstallReturnWalk()
{
    if (!ReturnWalkInstalled())
        new TReturnWalk(qApp);
}

bool ReturnWalkInstalled()
{
    return qApp && qApp->findChild<QObject *>(u"ReturnWalk"_s, Qt::FindDirectChildrenOnly);
}

void RemoveReturnWalk()
{
    if (qApp)
        delete qApp->findChild<QObject *>(u"ReturnWalk"_s, Qt::FindDirectChildrenOnly);
}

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
    return searchOKButton(m_form);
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
    return focusNeighbour(m_form, next);
}

bool TKeybNav::ReturnWalksOrConfirms(QWidget *focused, bool listPassedIt)
{
    // a list edits its row on Enter; only a Return it left alone walks on from it
    if (qobject_cast<QAbstractItemView *>(focused) && !listPassedIt)
        return false;
    if (isButton(focused)) {
        PressOKButton(static_cast<QAbstractButton *>(focused));
        return true;
    }
    if (walkToNextField(m_form, focused))
        return true;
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
            return ReturnWalksOrConfirms(focused, false);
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
        // hands it up to the parents; act only on that first delivery, and on a Return a
        // list left alone when it reaches the form
        QWidget *first = m_form->focusWidget();
        if (watched == m_form && first && first != m_form && m_active && m_returnConfirmsFromLast &&
            qobject_cast<QAbstractItemView *>(first) && isReturn(static_cast<QKeyEvent *>(event))) {
            bool consumed = false;
            RunGuarded(m_form, u"TKeybNav.KeyDown"_s,
                       [&] { consumed = ReturnWalksOrConfirms(first, true); });
            return consumed;
        }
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

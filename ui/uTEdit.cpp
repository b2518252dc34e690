/*
 * Puts input controls into lock states and checks or completes what the user types into them.
 * LockField looks a state up in one table and applies it as the kind of control allows: through
 * Qt's own read-only mode for text fields, through an event filter for combo boxes, check boxes
 * and radio buttons. LockControlsByTag runs it over a widget tree. What a later unlock needs stays
 * on the control itself, the first focus policy as a dynamic property and the filter as a named
 * child object. The checks parse the text and hand a bad value to Fail, which points the user to
 * the field.
 */
#include "ui/uTEdit.h"

#include "foundation/UtStrin.h"
#include "foundation/uDate.h"
#include "foundation/uTrace.h"
#include "platform/Dialogs.h"
#include "platform/FormatSettings.h"
#include "platform/SysUtils.h"

#include <QtCore/QVariant>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QAbstractSlider>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace {

// Symbolic colours, because ButtonFace and Window depend on the palette in force when the lock is
// applied; ColorOf resolves them.
enum class TLockColor { White, ButtonFace, Olive, Yellow, Window };

// Effect fills this by position, so the order of the fields must match the order of the values in
// its rows.
struct TLockEffect
{
    bool enabled;
    bool visible;
    // False takes only the tab key's access away; the control can still get the focus by a click
    // if its first policy allowed that.
    bool tabStop;
    // LockField also treats a disabled control as read-only, whatever stands here.
    bool readOnly;
    TLockColor color;
};

TLockEffect Effect(TLock lock)
{
    switch (lock) {
    case lockNone:
        return {true, true, true, false, TLockColor::White};
    case lockDisabled:
        return {false, true, true, true, TLockColor::ButtonFace};
    case lockInvisible:
        return {false, false, true, true, TLockColor::Olive};
    case lockDefault:
        return {false, true, true, true, TLockColor::Yellow};
    case lockDisabledWhite:
        return {false, true, true, true, TLockColor::White};
    // The only lock that leaves the content editable: the tab key skips the field, but after a
    // click the user can still type.
    case lockNoFocus:
        return {true, true, false, false, TLockColor::ButtonFace};
    case lockReadOnly:
        return {true, true, true, true, TLockColor::Window};
    case lockReadOnlyGray:
        return {true, true, true, true, TLockColor::ButtonFace};
    }
    // A value outside the enumeration behaves like lockNone.
    return {true, true, true, false, TLockColor::White};
}

QColor ColorOf(TLockColor color, const QWidget *control)
{
    // Taken from the application and not from the control, whose own palette SetBackground has
    // changed; otherwise a second lock would pick up the colour of the first as the system colour.
    const QPalette system = QApplication::palette(control);
    switch (color) {
    case TLockColor::White:
        return QColor(255, 255, 255);
    case TLockColor::ButtonFace:
        // The Active group is named so that a disabled control does not get the disabled shade.
        return system.color(QPalette::Active, QPalette::Button);
    case TLockColor::Olive:
        return QColor(128, 128, 0);
    case TLockColor::Yellow:
        return QColor(255, 255, 0);
    case TLockColor::Window:
        return system.color(QPalette::Active, QPalette::Base);
    }
    return QColor(255, 255, 255);
}

QString BoolText(bool value)
{
    return value ? u"True"_s : u"False"_s;
}

// Key of the dynamic property in which LockField keeps the focus policy a control had before its
// first lock.
const char *const OrgFocusPolicyProperty = "_lockOrgFocusPolicy";
const QString ReadOnlyFilterName = u"uTEdit_ReadOnlyFilter"_s;

// Labels and speed buttons stand for the class library's graphic controls, which
// have no window of their own.
bool IsGraphicControl(const QWidget *w)
{
    return qobject_cast<const QLabel *>(w) || qobject_cast<const QToolButton *>(w);
}

// Must accept the same classes as SetTextEditReadOnly: a class known only here would get the lock
// colour and stay editable.
bool IsTextEdit(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w) ||
           qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w);
}

void SetTextEditReadOnly(QWidget *w, bool readOnly)
{
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        edit->setReadOnly(readOnly);
    else if (auto *text = qobject_cast<QTextEdit *>(w))
        text->setReadOnly(readOnly);
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(w))
        plain->setReadOnly(readOnly);
    else if (auto *spin = qobject_cast<QAbstractSpinBox *>(w))
        spin->setReadOnly(readOnly);
}

// Containers keep their background in LockField, since child widgets inherit a parent's palette
// and would take on the lock colour too.
bool IsContainer(const QWidget *w)
{
    if (qobject_cast<const QGroupBox *>(w) || qobject_cast<const QTabWidget *>(w) ||
        qobject_cast<const QStackedWidget *>(w) || qobject_cast<const QScrollArea *>(w))
        return true;
    // Compares the exact class, so a plain QWidget or QFrame used as a panel counts, while a
    // subclass with its own meta object does not and is coloured like a single control.
    const QMetaObject *meta = w->metaObject();
    return meta == &QWidget::staticMetaObject || meta == &QFrame::staticMetaObject;
}

// Sets the colour for the active, inactive and disabled groups alike, so it also shows on a
// disabled control. alsoButton is for combo boxes, which styles may draw with the button colour.
void SetBackground(QWidget *w, const QColor &color, bool alsoButton)
{
    QPalette palette = w->palette();
    palette.setColor(QPalette::Base, color);
    if (alsoButton)
        palette.setColor(QPalette::Button, color);
    w->setPalette(palette);
}

// Gives the focus to the next control of the window in tab order.
void MoveFocusToNext(QWidget *control)
{
    // The focus chain is a ring, so the search ends when it comes back to the control.
    for (QWidget *w = control->nextInFocusChain(); w && w != control; w = w->nextInFocusChain()) {
        // Inner widgets of the control would keep the focus inside it, and a widget with a focus
        // proxy would pass the focus on to another one, possibly this control.
        if (w->window() != control->window() || control->isAncestorOf(w) || w->focusProxy())
            continue;
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    // No other control can take the focus, so the window is left without one rather than with a
    // locked field.
    control->clearFocus();
}

// Asks the window for its focus widget, not the application, so the answer also holds while the
// window is inactive. An inner widget with the focus, such as a spin box's line edit, counts as
// the control.
bool HoldsFocus(const QWidget *control)
{
    const QWidget *focus = control->window()->focusWidget();
    return focus && (focus == control || control->isAncestorOf(focus));
}

// --- the read-only filter ----------------------------------------------------------------

class TReadOnlyFilter : public QObject
{
public:
    enum Kind { kindComboOrCheck, kindRadio };

    // The control becomes the parent: the filter is destroyed with it, and FindFilter can find it
    // among the control's children.
    TReadOnlyFilter(QWidget *control, Kind kind) : QObject(control), m_kind(kind)
    {
        setObjectName(ReadOnlyFilterName);
    }

protected:
    // Returning true swallows the event, returning false lets the control handle it. For an
    // editable combo box, watched may also be its line edit, as both share one filter.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *w = qobject_cast<QWidget *>(watched);
        if (!w)
            return false;
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const int key = static_cast<QKeyEvent *>(event)->key();
            const bool passes = key == Qt::Key_Tab || key == Qt::Key_Backtab ||
                                key == Qt::Key_Return || key == Qt::Key_Enter ||
                                key == Qt::Key_Escape;
            // Tab and Backtab must pass so the user can leave the field, Return, Enter and Escape
            // so that a dialog's default and cancel buttons still work.
            return !passes;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            // The press is swallowed below, so the control would not react to it; a left click
            // still moves the focus here, as on an unlocked field. A radio button is left out.
            if (m_kind == kindComboOrCheck &&
                static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton &&
                event->type() == QEvent::MouseButtonPress)
                w->setFocus(Qt::MouseFocusReason);
            return true;
        case QEvent::MouseButtonDblClick:
        case QEvent::ContextMenu:
        // a locked field must not change through the wheel, a mnemonic, typing by
        // input method or a drop either
        case QEvent::Wheel:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        case QEvent::Paint:
            // The box needs its own painting because a read-only check box may still be enabled,
            // and would then look as if it could be changed.
            if (auto *check = qobject_cast<QCheckBox *>(w); check && !m_painting)
                return PaintInactiveBox(check, event);
            return false;
        default:
            return false;
        }
    }

private:
    // Paints the box as usual, then an inactive box with the current mark over it.
    bool PaintInactiveBox(QCheckBox *check, QEvent *event)
    {
        m_painting = true;
        // QObject::event is public while the override in QCheckBox is protected, hence the cast;
        // the call is virtual and still reaches the check box. Called directly, it does not run
        // through the event filters. A paint event that does come through the filter meanwhile is
        // let pass by m_painting.
        static_cast<QObject *>(check)->event(event);
        m_painting = false;
        QStyleOptionButton option;
        option.initFrom(check);
        // initFrom copies the real state of the widget. Without these flags the style draws the
        // mark as disabled, without focus frame or hover effect.
        option.state &= ~(QStyle::State_Enabled | QStyle::State_HasFocus | QStyle::State_MouseOver);
        switch (check->checkState()) {
        case Qt::Checked:
            option.state |= QStyle::State_On;
            break;
        case Qt::PartiallyChecked:
            option.state |= QStyle::State_NoChange;
            break;
        case Qt::Unchecked:
            option.state |= QStyle::State_Off;
            break;
        }
        // The style works out the indicator's place from the whole widget's rectangle, which
        // initFrom has put into option.rect; only then is that rectangle narrowed to the
        // indicator.
        option.rect = check->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, check);
        QPainter painter(check);
        check->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, check);
        // The check box has already painted itself above; passing the event on would paint the
        // active box over the inactive one.
        return true;
    }

    Kind m_kind;
    bool m_painting = false;
};

// TReadOnlyFilter has no Q_OBJECT, so findChild cannot tell it from other QObjects by type; the
// object name is what identifies it. No other direct child of a control may use that name.
TReadOnlyFilter *FindFilter(const QWidget *control)
{
    return control->findChild<TReadOnlyFilter *>(ReadOnlyFilterName, Qt::FindDirectChildrenOnly);
}

// The presence of the filter is the only record of the read-only state. Calls that ask for the
// present state do nothing, so repeated locks never stack filters, and one unlock is enough.
void SetReadOnlyEmulation(QWidget *control, bool on, TReadOnlyFilter::Kind kind)
{
    auto *combo = qobject_cast<QComboBox *>(control);
    TReadOnlyFilter *filter = FindFilter(control);
    if (on == (filter != nullptr))
        return;
    if (on) {
        filter = new TReadOnlyFilter(control, kind);
        control->installEventFilter(filter);
        // an editable combo takes mouse and keys in its edit window too
        if (combo && combo->lineEdit())
            combo->lineEdit()->installEventFilter(filter);
    } else {
        control->removeEventFilter(filter);
        if (combo && combo->lineEdit())
            combo->lineEdit()->removeEventFilter(filter);
        delete filter;
    }
}

// Compound controls keep their inner widgets to themselves.
bool DescendInto(const QWidget *w)
{
    return !(
        qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QComboBox *>(w) ||
        qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QLineEdit *>(w) ||
        (qobject_cast<const QAbstractScrollArea *>(w) && !qobject_cast<const QScrollArea *>(w)) ||
        qobject_cast<const QTabBar *>(w) || qobject_cast<const QAbstractSlider *>(w) ||
        qobject_cast<const QProgressBar *>(w) || qobject_cast<const QLabel *>(w));
}

// Works down the tree depth first; parent itself is not locked.
void VisitChildren(QObject *parent, TLock lock, int tagMask)
{
    QObjectList children = parent->children();
    // Goes straight to the scrolled content, so the viewport and the scroll bars are not locked
    // and the user can still scroll.
    if (auto *scroll = qobject_cast<QScrollArea *>(parent); scroll && scroll->widget())
        children = {scroll->widget()};
    for (QObject *child : children) {
        auto *w = qobject_cast<QWidget *>(child);
        // Child windows, such as dialogs owned by a form, are skipped with all they contain.
        if (!w || w->isWindow())
            continue;
        // A control without the property counts as tag 0 and so matches only a mask of 0.
        const int tag = w->property("tag").toInt();
        // All bits of the mask must be set. With mask 42 (32 + 8 + 2), tag 43 matches and tag 40
        // does not, because the 2 is missing.
        if ((tag & tagMask) == tagMask) {
            if (IsGraphicControl(w))
                w->setEnabled(lock == lockNone);
            else
                LockField(w, lock);
        }
        // Descends whether or not the widget itself matched, so tagged fields inside an untagged
        // panel are reached.
        if (DescendInto(w))
            VisitChildren(w, lock, tagMask);
    }
}

// --- checks ---------------------------------------------------------------------------------

QString TextOf(const QWidget *w)
{
    if (auto *edit = qobject_cast<const QLineEdit *>(w))
        return edit->text();
    if (auto *combo = qobject_cast<const QComboBox *>(w))
        return combo->currentText();
    return QString();
}

// Returns false in every case, so a check can end with "return Fail(Edit)".
bool Fail(QWidget *field)
{
    try {
        // A disabled or hidden field cannot take the focus; its text is selected all the same.
        if (field->isEnabled() && field->isVisible())
            field->setFocus(Qt::OtherFocusReason);
        if (auto *edit = qobject_cast<QLineEdit *>(field))
            edit->selectAll();
        else if (auto *combo = qobject_cast<QComboBox *>(field); combo && combo->lineEdit())
            combo->lineEdit()->selectAll();
        Beep();
    } catch (const std::exception &) {
        // the check's answer matters, not the beep
    }
    return false;
}

// Gives nullptr for a combo box that is not editable, as it has no line edit, and for other
// widgets.
QLineEdit *LineEditOf(QWidget *sender)
{
    if (auto *edit = qobject_cast<QLineEdit *>(sender))
        return edit;
    if (auto *combo = qobject_cast<QComboBox *>(sender))
        return combo->lineEdit();
    return nullptr;
}

} // namespace

QString LockName(TLock lock)
{
    switch (lock) {
    case lockNone:
        return u"lockNone"_s;
    case lockDisabled:
        return u"lockDisabled"_s;
    case lockInvisible:
        return u"lockInvisible"_s;
    case lockDefault:
        return u"lockDefault"_s;
    case lockDisabledWhite:
        return u"lockDisabledWhite"_s;
    case lockNoFocus:
        return u"lockNoFocus"_s;
    case lockReadOnly:
        return u"lockReadOnly"_s;
    case lockReadOnlyGray:
        return u"lockReadOnlyGray"_s;
    }
    // A value outside the enumeration is traced as its number.
    return QString::number(static_cast<int>(lock));
}

bool IsReadOnlyEmulated(const QWidget *Control)
{
    return Control && FindFilter(Control) != nullptr;
}

void LockField(QWidget *Control, TLock Lock)
{
    if (!Control || IsGraphicControl(Control))
        return;
    const TLockEffect effect = Effect(Lock);
    // Disabled states install the filter or read-only mode as well, so the content stays locked if
    // a caller enables the control again directly.
    const bool readOnly = !effect.enabled || effect.readOnly;
    const QColor color = ColorOf(effect.color, Control);

    // Done before the control is disabled or hidden, while the window still names it as focus
    // widget. Locks that leave the control enabled move the focus away too.
    if (Lock != lockNone && Control->parentWidget() && HoldsFocus(Control))
        MoveFocusToNext(Control);

    // Stored at the first lock only; a later call would see a policy already reduced. With
    // StrongFocus (11), lockNoFocus leaves 10, and lockNone afterwards gets 11 back from the
    // property.
    if (!Control->property(OrgFocusPolicyProperty).isValid())
        Control->setProperty(OrgFocusPolicyProperty, static_cast<int>(Control->focusPolicy()));
    const auto orgPolicy =
        static_cast<Qt::FocusPolicy>(Control->property(OrgFocusPolicyProperty).toInt());
    // no tab stop: still reachable by mouse, skipped by the tab key
    Control->setFocusPolicy(effect.tabStop ? orgPolicy
                                           : Qt::FocusPolicy(orgPolicy & ~Qt::TabFocus));
    Control->setEnabled(effect.enabled);
    // A top-level window is not shown or hidden by a lock; for a child, any state except
    // lockInvisible shows it again, even if it was hidden for another reason.
    if (!Control->isWindow())
        Control->setVisible(effect.visible);

    QString detail;
    if (IsTextEdit(Control)) {
        SetTextEditReadOnly(Control, readOnly);
        SetBackground(Control, color, false);
        detail = u"TEdit(Control).ReadOnly="_s + BoolText(readOnly);
    } else if (qobject_cast<QComboBox *>(Control)) {
        SetReadOnlyEmulation(Control, readOnly, TReadOnlyFilter::kindComboOrCheck);
        SetBackground(Control, color, true);
        Control->update();
        // Traces whether the filter is really in place, not what was asked for.
        detail = u"TCustomComboBox(Control).ReadOnly="_s + BoolText(IsReadOnlyEmulated(Control));
    } else if (qobject_cast<QCheckBox *>(Control)) {
        SetReadOnlyEmulation(Control, readOnly, TReadOnlyFilter::kindComboOrCheck);
        Control->update();
        detail = u"TCustomCheckBox(Control).ReadOnly="_s + BoolText(IsReadOnlyEmulated(Control));
    } else if (qobject_cast<QRadioButton *>(Control)) {
        // The focus policy was rebuilt from the stored one above, so a state that is not read-only
        // gives the click focus back without a further step.
        SetReadOnlyEmulation(Control, readOnly, TReadOnlyFilter::kindRadio);
        // the application focuses on a press before any filter sees it
        if (readOnly)
            Control->setFocusPolicy(Qt::FocusPolicy(Control->focusPolicy() & ~Qt::ClickFocus));
        Control->update();
        detail = u"TRadioButton(Control).ReadOnly="_s + BoolText(IsReadOnlyEmulated(Control));
    } else if (IsContainer(Control)) {
        // isEnabled also reports a disabled parent, so the trace can say False although this lock
        // enabled the control.
        detail = u"Control.Enabled="_s + BoolText(Control->isEnabled());
    } else {
        SetBackground(Control, color, false);
        detail = u"Control.Enabled="_s + BoolText(Control->isEnabled());
    }
    TraceMsg(tkSettings, 0,
             u"LockField("_s + Control->objectName() + u"; "_s + LockName(Lock) + u") "_s + detail);
}

void LockControlsByTag(QObject *Parent, TLock Lock, int TagMask)
{
    if (Parent)
        VisitChildren(Parent, Lock, TagMask);
}

void LockPanelControls(QWidget *Panel, TLock Lock)
{
    LockControlsByTag(Panel, Lock, 42);
}

// Works only with the caret at the end of the text, so corrections in the middle are left alone.
// setText does not emit textEdited, so a slot on that signal is not called again.
void AutoDateSeparator(QWidget *Sender)
{
    QLineEdit *edit = LineEditOf(Sender);
    if (!edit)
        return;
    const TFormatSettings &settings = FormatSettings();
    const QChar separator = settings.DateSeparator;
    // The separator marks of the short date format: "/" or the separator itself.
    int p1 = 0;
    // Positions count from 1, and 0 means not found: "dd.mm.yyyy" gives p1 = 3 and p2 = 6.
    int p2 = 0;
    const QString &format = settings.ShortDateFormat;
    for (int i = 0; i < format.size(); ++i) {
        if (format[i] == u'/' || format[i] == separator) {
            if (p1 == 0) {
                p1 = i + 1;
            } else {
                p2 = i + 1;
                break;
            }
        }
    }
    if (p1 == 0)
        return;
    // A format with a one-digit day is treated as having two. "d.m.yyyy" gives 2 and 4, which
    // become 3 and 5 here.
    if (p1 == 2) {
        p1 = 3;
        ++p2;
    }
    // The same for a one-digit month: 3 and 5 become 3 and 6, as for "dd.mm.yyyy".
    if (p2 - p1 == 2)
        ++p2;

    const QString text = edit->text();
    const int caret = edit->cursorPosition();
    if (text.isEmpty() || !text[0].isDigit())
        return;
    QString head = text.left(2);
    // Lets a one-digit day through: "5." becomes "5 " and is trimmed to 5. A start such as "45" is
    // no day, and the text stays as typed.
    head.replace(separator, u' ');
    bool ok = false;
    const int day = Trim(head).toInt(&ok);
    if (!ok || day < 1 || day > 31)
        return;

    const auto charAt = [&text](int pos) {
        return pos >= 1 && pos <= text.size() ? text[pos - 1] : QChar();
    };
    // The position of the character just typed, which moves behind the new separator. "12.031" has
    // 6 characters and one separator, so with p2 = 6 it becomes "12.03.1".
    int insertAt = 0;
    if (text.size() == p1 && caret == p1 && charAt(p1) != separator && charAt(p1 - 1) != separator)
        insertAt = p1;
    else if (p2 > 0 && text.size() == p2 && caret == p2 && charAt(p2) != separator &&
             text.count(separator) < 2)
        insertAt = p2;
    if (insertAt == 0)
        return;
    edit->setText(text.left(insertAt - 1) + separator + text.mid(insertAt - 1));
    // The new separator made the text one longer, so this is again the end of the text.
    edit->setCursorPosition(insertAt + 1);
    // setText clears the modified flag, yet the text comes from the user's typing.
    edit->setModified(true);
}

void AutoPeriodSeparator(QWidget *Sender)
{
    auto *edit = qobject_cast<QLineEdit *>(Sender);
    if (!edit)
        return;
    const QString text = edit->text();
    // Acts only on the third character typed at the end; a point typed by the user in that place
    // is kept.
    if (text.size() != 3 || edit->cursorPosition() != 3 || text[2] == u'.')
        return;
    edit->setText(text.left(2) + u'.' + text.mid(2));
    edit->setCursorPosition(4);
    edit->setModified(true);
}

bool CheckNumericEdit(QWidget *Edit)
{
    if (!Edit)
        return false;
    // Only success of the parse counts, the number itself is dropped. A widget that is neither
    // line edit nor combo box is read as an empty text.
    try {
        ParseFloat(TextOf(Edit));
        return true;
    } catch (const std::exception &) {
        return Fail(Edit);
    }
}

bool CheckIntegerEdit(QWidget *Edit)
{
    if (!Edit)
        return false;
    try {
        ParseInt(TextOf(Edit));
        return true;
    } catch (const std::exception &) {
        return Fail(Edit);
    }
}

bool CheckDateEdit(QLineEdit *Edit, TDateTime MinDate)
{
    if (!Edit)
        return false;
    try {
        QString text = Edit->text();
        if (text.isEmpty())
            return Fail(Edit);
        const QChar separator = FormatSettings().DateSeparator;
        const qsizetype separators = text.count(separator);
        // Accepts "5" and "5."; anything with a separator further in, such as "5.3", is left to
        // StrToDateTime below.
        if (separators == 0 || (separators == 1 && text.indexOf(separator) == text.size() - 1)) {
            // a bare day of the current month
            QString dayText = text;
            dayText.remove(separator);
            int year, month, unused;
            DecodeDate(Date(), year, month, unused);
            // Text that is no number raises an exception, which ends in Fail before the field is
            // rewritten.
            const TDateTime day = EncodeDate(year, month, StrToInt(dayText));
            Edit->setText(DateToStr(day));
            text = Edit->text();
        }
        if (StrToDateTime(text) < MinDate)
            return Fail(Edit);
        return true;
    } catch (const std::exception &) {
        return Fail(Edit);
    }
}

bool CheckDateEditRange(QLineEdit *Edit, TDateTime MinDate, TDateTime MaxDate)
{
    if (!Edit)
        return false;
    const TDateTime d = ParseDateTimeOrZero(Edit->text());
    // CheckDateEdit rejects an empty text, so a blank field skips it and goes on to the bounds. On
    // failure it has already marked the field, so false is enough here.
    if (!Trim(Edit->text()).isEmpty() && !CheckDateEdit(Edit, 1.0))
        return false;
    if ((MinDate > 0 && d < MinDate) || (MaxDate > 0 && d > MaxDate))
        return Fail(Edit);
    return true;
}

bool CheckPeriodEdit(QLineEdit *Edit, bool AllowClosingPeriods)
{
    if (!Edit)
        return false;
    // The conversions are called for their exceptions alone; the flag chooses which of the two
    // decides what is a valid period.
    try {
        if (AllowClosingPeriods)
            StrToPeriod15(Edit->text());
        else
            StrToPeriod12(Edit->text());
        return true;
    } catch (const std::exception &) {
        return Fail(Edit);
    }
}

bool CheckKontoEdit(QLineEdit *Edit, bool LastDigitIsGroup)
{
    if (!Edit)
        return false;
    if (Edit->text().isEmpty())
        return true;
    // as the field's echo and the line read it
    int konto = 0;
    // Fail runs only when the account cannot be read, and its false becomes the result; the number
    // read is not used.
    return ReadTypedKonto(Edit->text(), LastDigitIsGroup, konto) || Fail(Edit);
}

/*
 * Calculates directly in the text of the host control, which serves as the display. A key that
 * ButtonForKey knows clicks its button, so mouse and keyboard share ActionClick. Between clicks,
 * TempVal holds the running value, OP the operation still waiting for its second number, and
 * NewNumber tells that the text is a result which the next figure replaces. The constructor builds
 * and places the form before it clicks the button of the first key, because that click already
 * uses the buttons, the timer and the host.
 */
#include "ui/ufSmallCalculator.h"

#include "foundation/UtStrin.h"
#include "platform/Dialogs.h"
#include "platform/FormatSettings.h"
#include "platform/Guard.h"
#include "platform/SysUtils.h"
#include "ui/EditNumeric.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// The decimal point is a Digit as well, since a click on it also just appends its caption. Blank
// buttons are disabled and have no click handler.
enum class TButtonKind { Digit, Back, Clear, Operation, Equals, Negate, Blank };

struct TButtonAction
{
    TButtonKind kind = TButtonKind::Blank;
    TOPs op = opNone;
};

const QColor clNavy(0, 0, 128);
const QColor clMaroon(128, 0, 0);

// With the text "12", a minus typed at caret position 2 is a subtraction; at position 0, or with
// both figures selected, it is a sign. The other three operators count even in an empty text.
bool IsCalculatorKeyFor(const QString &text, int selStart, int selLength, QChar key)
{
    if (key == u'*' || key == u'+' || key == u'/')
        return true;
    // a minus at the start (or replacing everything) is a sign, not a subtraction
    if (key == u'-')
        return !text.isEmpty() && selLength < text.size() && selStart != 0;
    return false;
}

} // namespace

struct TfSmallCalculator::Private
{
    TfSmallCalculator *q = nullptr;
    // Becomes null when the host is destroyed; reading then gives an empty string and writing does
    // nothing.
    QPointer<QWidget> EditControl;
    // The host's text before the first key was processed; CE on an empty text puts it back.
    QString OrgText;
    // Kept in full precision even when the shown text is rounded: with two decimals, 10 / 3 =
    // shows 3.33, and * 3 = after it still gives 10.
    double TempVal = 0;
    TOPs OP = opNone;
    // Set by Calculate and cleared by StartNewNumber. While it is set, Calculate returns at once,
    // so a second operator in a row only replaces OP: 5 + * 3 = gives 15.
    bool NewNumber = false;
    int fDecimalPlaces = 2;

    // Holds the blank buttons too; it is used to release whichever button looks pressed.
    std::vector<QToolButton *> buttons;
    QHash<QToolButton *, TButtonAction> actions;
    // The index is the figure itself; ButtonForKey relies on this.
    QToolButton *sbDigit[10] = {};
    QToolButton *sbClear = nullptr, *sbBack = nullptr, *sbNeg = nullptr, *sbDiv = nullptr,
                *sbMul = nullptr, *sbPlus = nullptr, *sbMinus = nullptr, *sbPoint = nullptr,
                *sbEq = nullptr;
    QTimer *timer = nullptr;

    QToolButton *AddButton(const QString &name, const QString &caption, int left, int top,
                           int width, bool numberButton, TButtonAction action);
    void BuildForm();
    void PlaceUnderHost();
    QToolButton *ButtonForKey(int key, QChar ch) const;
    void ActionClick(QToolButton *button);
    void StartNewNumber();
    void Calculate();
    QString FixedText(double value) const;
    void SelectHostText();
};

// The button is checkable only to look pressed for a moment. It takes no focus, so key presses go
// on reaching the form's keyPressEvent.
QToolButton *TfSmallCalculator::Private::AddButton(const QString &name, const QString &caption,
                                                   int left, int top, int width, bool numberButton,
                                                   TButtonAction action)
{
    auto *button = new QToolButton(q);
    button->setObjectName(name);
    button->setText(caption);
    button->setGeometry(left, top, width, 20);
    button->setCheckable(true);
    button->setFocusPolicy(Qt::NoFocus);
    QFont font = button->font();
    font.setBold(true);
    button->setFont(font);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, numberButton ? clNavy : clMaroon);
    button->setPalette(palette);
    if (action.kind == TButtonKind::Blank) {
        button->setEnabled(false);
    } else {
        QObject::connect(button, &QToolButton::clicked, q, [this, button] {
            RunGuarded(q, u"Rechner"_s, [&] { ActionClick(button); });
        });
    }
    buttons.push_back(button);
    actions.insert(button, action);
    return button;
}

void TfSmallCalculator::Private::BuildForm()
{
    q->setObjectName(u"fSmallCalculator"_s);
    q->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    q->setFocusPolicy(Qt::StrongFocus);
    q->setAutoFillBackground(true);
    QPalette palette = q->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Dark));
    q->setPalette(palette);

    auto *bevel = new QFrame(q);
    bevel->setObjectName(u"Bevel1"_s);
    bevel->setFrameStyle(QFrame::Panel | QFrame::Raised);

    const TButtonAction digit{TButtonKind::Digit, opNone};
    const TButtonAction blank{TButtonKind::Blank, opNone};
    sbClear = AddButton(u"sbClear"_s, u"CE"_s, 4, 4, 20, false, {TButtonKind::Clear, opNone});
    sbBack = AddButton(u"sbBack"_s, u"<-"_s, 24, 4, 40, false, {TButtonKind::Back, opNone});
    AddButton(u"sbBlank1"_s, QString(), 68, 4, 20, false, blank);
    AddButton(u"sbBlank2"_s, QString(), 88, 4, 20, false, blank);

    sbDigit[7] = AddButton(u"sb7"_s, u"7"_s, 4, 28, 20, true, digit);
    sbDigit[8] = AddButton(u"sb8"_s, u"8"_s, 24, 28, 20, true, digit);
    sbDigit[9] = AddButton(u"sb9"_s, u"9"_s, 44, 28, 20, true, digit);
    sbNeg = AddButton(u"sbNeg"_s, u"±"_s, 68, 28, 20, false, {TButtonKind::Negate, opNone});
    AddButton(u"sbBlank3"_s, QString(), 88, 28, 20, false, blank);

    sbDigit[4] = AddButton(u"sb4"_s, u"4"_s, 4, 48, 20, true, digit);
    sbDigit[5] = AddButton(u"sb5"_s, u"5"_s, 24, 48, 20, true, digit);
    sbDigit[6] = AddButton(u"sb6"_s, u"6"_s, 44, 48, 20, true, digit);
    sbDiv = AddButton(u"sbDiv"_s, u"/"_s, 68, 48, 20, false, {TButtonKind::Operation, opDiv});
    sbMul = AddButton(u"sbMul"_s, u"*"_s, 88, 48, 20, false, {TButtonKind::Operation, opMul});

    sbDigit[1] = AddButton(u"sb1"_s, u"1"_s, 4, 68, 20, true, digit);
    sbDigit[2] = AddButton(u"sb2"_s, u"2"_s, 24, 68, 20, true, digit);
    sbDigit[3] = AddButton(u"sb3"_s, u"3"_s, 44, 68, 20, true, digit);
    sbPlus = AddButton(u"sbPlus"_s, u"+"_s, 68, 68, 20, false, {TButtonKind::Operation, opPlus});
    sbMinus = AddButton(u"sbMinus"_s, u"-"_s, 88, 68, 20, false, {TButtonKind::Operation, opMinus});

    sbDigit[0] = AddButton(u"sb0"_s, u"0"_s, 4, 88, 40, true, digit);
    // The caption is what a click appends, so the number gets the separator of the format
    // settings.
    sbPoint = AddButton(u"sbPoint"_s, QString(FormatSettings().DecimalSeparator), 44, 88, 20, true,
                        digit);
    sbEq = AddButton(u"sbEq"_s, u"="_s, 68, 88, 40, false, {TButtonKind::Equals, opNone});

    // The "=" button is the last one at the lower right, so it sets the size: 68 + 40 + 4 = 112
    // wide and 88 + 20 + 4 = 112 high. The bevel fills that area and must lie below the buttons.
    const QRect eq = sbEq->geometry();
    q->resize(eq.left() + eq.width() + 4, eq.top() + eq.height() + 4);
    bevel->setGeometry(q->rect());
    bevel->lower();

    // Releases the pressed look after 200 ms. Each click starts the time again, so in quick typing
    // the latest button stays down.
    timer = new QTimer(q);
    timer->setSingleShot(true);
    timer->setInterval(200);
    QObject::connect(timer, &QTimer::timeout, q, [this] {
        for (QToolButton *button : buttons)
            button->setChecked(false);
    });
}

void TfSmallCalculator::Private::PlaceUnderHost()
{
    QWidget *host = EditControl;
    if (!host)
        return;
    // Qt draws the border inside the widget, so the host's outer right edge is the
    // edge the pop-up ends flush with.
    const QPoint origin = host->mapToGlobal(QPoint(0, 0));
    const QSize size = q->size();
    int top = origin.y() + host->height() + 2;
    int left = origin.x() + host->width() - size.width();
    QScreen *screen = host->screen();
    if (screen) {
        // bottom() and right() of a QRect name the last pixel inside, hence the + 1. On a screen
        // from 0 to 1079, a host at y 1050 and 20 high gives top 1072; 1072 + 112 exceeds 1080, so
        // the form goes above the host at 936.
        const QRect area = screen->geometry();
        if (top + size.height() > area.bottom() + 1)
            top = origin.y() - size.height() - 2;
        if (left + size.width() > area.right() + 1)
            left = area.right() + 1 - size.width();
        // Checked last, so that the left edge wins when the form cannot satisfy both sides.
        if (left < area.left())
            left = area.left();
    }
    q->move(left, top);
}

// Key codes are tried first, then the character; a null result means that the key does nothing
// here. No key leads to the sign button.
QToolButton *TfSmallCalculator::Private::ButtonForKey(int key, QChar ch) const
{
    switch (key) {
    case Qt::Key_Backspace:
        return sbBack;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return sbEq;
    case Qt::Key_Escape:
        return sbClear;
    default:
        break;
    }
    if (ch.isNull())
        return nullptr;
    if (ch >= u'0' && ch <= u'9')
        return sbDigit[ch.unicode() - u'0'];
    switch (ch.unicode()) {
    case u'=':
        return sbEq;
    case u'*':
        return sbMul;
    case u'+':
        return sbPlus;
    // Both characters press the same button, so either one enters the configured separator.
    case u',':
    case u'.':
        return sbPoint;
    case u'-':
        return sbMinus;
    case u'/':
        return sbDiv;
    // The constructor passes 0 as the key code, so Backspace, Return and Escape arriving as
    // characters are matched here.
    case u'\b':
        return sbBack;
    case u'\r':
        return sbEq;
    case u'\x1b':
        return sbClear;
    default:
        return nullptr;
    }
}

// Empties a shown result once, before the next entry. Backspace calls this too and therefore
// removes a result as a whole instead of its last figure.
void TfSmallCalculator::Private::StartNewNumber()
{
    if (NewNumber) {
        q->SetEditControl_Text(QString());
        NewNumber = false;
    }
}

QString TfSmallCalculator::Private::FixedText(double value) const
{
    // without fixed decimals (a host with -1) the number keeps its own digits
    if (fDecimalPlaces < 0)
        return FloatToStr(value);
    // For two decimals this builds the pattern "%.2f".
    return Format(u"%."_s + QString::number(fDecimalPlaces) + u'f', {value});
}

// Applies the waiting operation to TempVal and the number in the text. Operators work strictly
// from left to right: in 2 + 3 * 4 = the "*" first settles 2 + 3 to 5, and "=" then gives 20.
void TfSmallCalculator::Private::Calculate()
{
    if (NewNumber)
        return;
    const double x = ParseFloatOrZero(q->EditControl_Text());
    switch (OP) {
    case opNone:
        TempVal = x;
        break;
    case opPlus:
        TempVal += x;
        break;
    case opMinus:
        TempVal -= x;
        break;
    case opMul:
        TempVal *= x;
        break;
    case opDiv:
        // dividing by zero keeps the running value
        if (x == 0)
            Beep();
        else
            TempVal /= x;
        // After a division by zero the steps below still run: the text shows the unchanged TempVal
        // again, and the next figure starts a new divisor or number.
        break;
    }
    // A TEditNumeric receives the number itself; other hosts receive text made by FixedText.
    if (auto *numeric = qobject_cast<TEditNumeric *>(EditControl.data()))
        numeric->SetValue(TempVal);
    else
        q->SetEditControl_Text(FixedText(TempVal));
    NewNumber = true;
}

// Leaves the result selected when the calculator closes, so that typing in the host replaces it.
void TfSmallCalculator::Private::SelectHostText()
{
    if (auto *edit = qobject_cast<QLineEdit *>(EditControl.data()))
        edit->selectAll();
    else if (auto *combo = qobject_cast<QComboBox *>(EditControl.data());
             combo && combo->lineEdit())
        combo->lineEdit()->selectAll();
}

void TfSmallCalculator::Private::ActionClick(QToolButton *button)
{
    for (QToolButton *other : buttons)
        other->setChecked(false);
    // The click has already toggled the checkable button, so its state is set outright after all
    // have been released.
    button->setChecked(true);
    timer->start();

    const TButtonAction action = actions.value(button);
    switch (action.kind) {
    case TButtonKind::Digit:
        StartNewNumber();
        q->SetEditControl_Text(q->EditControl_Text() + button->text());
        break;
    case TButtonKind::Back: {
        StartNewNumber();
        QString text = q->EditControl_Text();
        text.chop(1);
        q->SetEditControl_Text(text);
        break;
    }
    // The first CE empties only the text; TempVal and OP stay, so 5 + 7 CE 3 = gives 8. CE on an
    // empty text restores the original and cancels.
    case TButtonKind::Clear:
        if (!q->EditControl_Text().isEmpty()) {
            q->SetEditControl_Text(QString());
        } else {
            q->SetEditControl_Text(OrgText);
            q->reject();
        }
        break;
    // Calculate must run before OP is replaced, because it still needs the previous operation.
    case TButtonKind::Operation:
        Calculate();
        OP = action.op;
        break;
    // With 12 + 3 the first "=" shows 15 and clears OP; the second finds nothing waiting and
    // accepts. Pressed straight after an operator, "=" accepts at once.
    case TButtonKind::Equals:
        if (OP == opNone || NewNumber) {
            SelectHostText();
            q->accept();
        } else {
            Calculate();
        }
        OP = opNone;
        break;
    case TButtonKind::Negate:
        TempVal = -ParseFloatOrZero(q->EditControl_Text());
        q->SetEditControl_Text(FixedText(TempVal));
        break;
    case TButtonKind::Blank:
        break;
    }
}

TfSmallCalculator::TfSmallCalculator(QWidget *AOwner, QWidget *pEditControl, int pDecimalPlaces,
                                     QChar pKey)
    : QDialog(AOwner), d(std::make_unique<Private>())
{
    d->q = this;
    d->EditControl = pEditControl;
    d->fDecimalPlaces = pDecimalPlaces;
    d->BuildForm();
    d->PlaceUnderHost();
    // Has to be read before the click below, which can already rewrite the text.
    d->OrgText = EditControl_Text();
    if (QToolButton *button = d->ButtonForKey(0, pKey))
        button->click();
}

TfSmallCalculator::~TfSmallCalculator() = default;

QString TfSmallCalculator::EditControl_Text() const
{
    if (auto *edit = qobject_cast<QLineEdit *>(d->EditControl.data()))
        return edit->text();
    if (auto *combo = qobject_cast<QComboBox *>(d->EditControl.data()))
        return combo->currentText();
    return QString();
}

void TfSmallCalculator::SetEditControl_Text(const QString &text)
{
    if (auto *edit = qobject_cast<QLineEdit *>(d->EditControl.data())) {
        edit->setText(text);
    } else if (auto *combo = qobject_cast<QComboBox *>(d->EditControl.data())) {
        // A list-only combo can take only a text that is among its entries; another text leaves
        // the selection as it is.
        if (combo->isEditable())
            combo->setEditText(text);
        else
            combo->setCurrentText(text);
    }
}

int TfSmallCalculator::DecimalPlaces() const
{
    return d->fDecimalPlaces;
}

void TfSmallCalculator::SetDecimalPlaces(int places)
{
    d->fDecimalPlaces = places;
    SetEditControl_Text(d->FixedText(ParseFloatOrZero(EditControl_Text())));
}

bool TfSmallCalculator::IsCalculatorKey(const QLineEdit *control, QChar key)
{
    if (!control)
        return false;
    // selectionStart() is -1 without a selection, so the caret position stands in for it.
    const int selStart =
        control->hasSelectedText() ? control->selectionStart() : control->cursorPosition();
    return IsCalculatorKeyFor(control->text(), selStart,
                              static_cast<int>(control->selectedText().size()), key);
}

bool TfSmallCalculator::IsCalculatorKey(const QComboBox *control, QChar key)
{
    if (!control)
        return false;
    if (const QLineEdit *edit = control->lineEdit())
        return IsCalculatorKey(edit, key);
    // a list-only combo has no caret: its text counts as one whole selection
    const QString text = control->currentText();
    // With everything counted as selected, a minus is refused here, while "*", "+" and "/" are
    // accepted.
    return IsCalculatorKeyFor(text, 0, static_cast<int>(text.size()), key);
}

// QDialog's own handler is not called, so Return and Escape act as "=" and CE instead of closing
// the form directly.
void TfSmallCalculator::keyPressEvent(QKeyEvent *event)
{
    // Anything but a single character becomes a null QChar, which leaves only the key code to
    // match.
    const QString typed = event->text();
    if (QToolButton *button =
            d->ButtonForKey(event->key(), typed.size() == 1 ? typed.at(0) : QChar()))
        button->click();
    // every key stays on the calculator
    event->accept();
}

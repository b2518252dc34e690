/*
 * Turns typed text into a number and back for a single-line edit. Reading goes through
 * ReadAutoDezimal, or ReadTypedKonto in account mode; writing goes through FormatNumber or
 * KontoToStr. Entering the field runs OnEnter and leaving it runs FormatOnExit, which relies on
 * the line edit's modified flag to tell user input from text set by the program.
 */
#include "ui/EditNumeric.h"

#include "foundation/UtStrin.h"
#include "platform/FormatSettings.h"
#include "platform/Guard.h"
#include "platform/SysUtils.h"
#include "ui/ufSmallCalculator.h"

#include <QtGui/QFocusEvent>
#include <QtGui/QKeyEvent>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// Halves go to the even neighbour, as the platform's rounding does.
double RoundHalfEven(double x, int places)
{
    // With places = 2, 0.125 scales to 12.5 and gives 0.12, while 0.375 scales to 37.5 and gives
    // 0.38.
    const double factor = std::pow(10.0, places);
    const double scaled = x * factor;
    // beyond 2^53 there is no fraction left to round
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9007199254740992.0)
        return x;
    return std::nearbyint(scaled) / factor;
}

bool IsFocusChangeWithinForm(const QFocusEvent *event)
{
    // Another window coming to the front (the calculator, a message box) is no
    // entering or leaving of the field.
    return event->reason() != Qt::ActiveWindowFocusReason &&
           event->reason() != Qt::PopupFocusReason;
}

} // namespace

TEditNumeric::TEditNumeric(QWidget *AOwner) : QLineEdit(AOwner)
{
    setAlignment(m_alignment | Qt::AlignVCenter);
    // Has no effect until SetClearOnEnter(true), since the handler checks that flag itself.
    OnEnter = &TEditNumeric::ClearOnEnterHandler;
}

TEditNumeric::~TEditNumeric() = default;

void TEditNumeric::SetAlignment(Qt::Alignment alignment)
{
    // The mask drops vertical bits, which would otherwise mix with the AlignVCenter added below.
    m_alignment = alignment & Qt::AlignHorizontal_Mask;
    setAlignment(m_alignment | Qt::AlignVCenter);
}

void TEditNumeric::SetAutoDezimalPlaces(int places)
{
    if (places < 0) {
        m_autoDezimalPlaces = -1;
        m_autoDezimal = false;
    } else {
        // Does not bring back an AutoDezimal that a negative count switched off; the host has to
        // set it again.
        m_autoDezimalPlaces = places;
    }
}

void TEditNumeric::SetMORVEKKonto(bool on)
{
    m_morvekKonto = on;
    if (on)
        SetAutoDezimalPlaces(-1);
}

QString TEditNumeric::FormatNumber(double x) const
{
    if (m_autoDezimalPlaces < 0)
        return Format(u"%"_s + m_valueFormattyp, {x});
    // Two places with type 'n' build "%.2n".
    return Format(u"%."_s + QString::number(m_autoDezimalPlaces) + m_valueFormattyp, {x});
}

double TEditNumeric::ReadAutoDezimal() const
{
    // With AutoDezimal and two places, "5" reads as 0.05; text that contains the decimal separator
    // is taken as typed.
    double x = ParseFloatOrZero(text());
    // without fixed decimals there is no implied decimal point
    if (m_autoDezimal && m_autoDezimalPlaces >= 0 &&
        !text().contains(FormatSettings().DecimalSeparator))
        x /= std::pow(10.0, m_autoDezimalPlaces);
    return x;
}

bool TEditNumeric::IsNumeric() const
{
    try {
        ParseFloat(text());
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

double TEditNumeric::ValueAsFloat() const
{
    if (m_morvekKonto) {
        // Text that ReadTypedKonto rejects counts as account 0.
        int konto = 0;
        return ReadTypedKonto(text(), m_morvekKontoSA, konto) ? konto : 0;
    }
    const double x = ReadAutoDezimal();
    return m_autoDezimalPlaces >= 0 ? RoundHalfEven(x, m_autoDezimalPlaces) : x;
}

qint64 TEditNumeric::ValueAsInteger() const
{
    const double r = std::nearbyint(ValueAsFloat());
    // Casting a double beyond the qint64 range is undefined, so results are clamped at 9.2e18,
    // just under the limit of about 9.22e18.
    if (r >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (r <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(r);
}

double TEditNumeric::Value()
{
    // Read before the text is rewritten: with an implied point "1250" must first become 12.5.
    // setText also clears the modified flag, so FormatOnExit then leaves the text alone.
    const double v = ValueAsFloat();
    if (m_autoDezimalPlaces >= 0)
        setText(FormatNumber(v));
    return v;
}

void TEditNumeric::SetValue(double d)
{
    setText(FormatNumber(d));
}

QString TEditNumeric::ValueFmt() const
{
    if (m_morvekKonto)
        return KontoToStr(static_cast<int>(ValueAsFloat()), m_morvekKontoSA);
    return FormatNumber(ValueAsFloat());
}

void TEditNumeric::ClearOnEnterHandler(TEditNumeric &sender)
{
    if (sender.m_clearOnEnter && !sender.isReadOnly() && sender.ValueAsFloat() == 0)
        sender.setText(QString()); // as a program change: not a user edit to format
}

void TEditNumeric::FormatOnExit()
{
    // Only user edits set this flag, so text written by the program stays as it is.
    if (!isModified())
        return;
    if (m_morvekKonto) {
        setText(ValueFmt());
    } else {
        const double x = ReadAutoDezimal();
        if (m_autoDezimalPlaces >= 0)
            setText(FormatNumber(x));
    }
    // Needed when there are no fixed decimals: no setText has cleared the flag then.
    setModified(false);
}

void TEditNumeric::keyPressEvent(QKeyEvent *event)
{
    const QString typed = event->text();
    // a locked (read-only) field must not be changed through the calculator either
    if (m_enableCalculator && !isReadOnly() && typed.size() == 1 &&
        TfSmallCalculator::IsCalculatorKey(this, typed.at(0))) {
        // The key opens the calculator and is not typed into the field; accepting it keeps it from
        // the parent widgets.
        event->accept();
        RunGuarded(this, u"Rechner"_s, [&] {
            TfSmallCalculator calculator(window(), this, m_autoDezimalPlaces, typed.at(0));
            calculator.exec();
        });
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TEditNumeric::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    if (OnEnter && IsFocusChangeWithinForm(event))
        RunGuarded(this, u"Feld betreten"_s, [&] { OnEnter(*this); });
}

void TEditNumeric::focusOutEvent(QFocusEvent *event)
{
    // Formats before the base class runs, because that may emit editingFinished and its listeners
    // should see the formatted text.
    if (IsFocusChangeWithinForm(event))
        RunGuarded(this, u"Feld verlassen"_s, [&] { FormatOnExit(); });
    QLineEdit::focusOutEvent(event);
}

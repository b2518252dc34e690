/*
 * Converts between dates, yyyymmdd integers, periods packed as yyyy * 100 + period, and the short
 * texts typed for them. Lenient period texts run through one parser that returns a result code;
 * the raising and the Try routines differ in what they make of that code. Period arithmetic works
 * on the packed integer with the number of periods per year as a parameter, and month offsets in
 * offset texts reuse it. No state is kept between calls, but a text that leaves out the year or
 * the whole period is completed from the clock.
 */
#include "foundation/uDate.h"

#include "foundation/UtStrin.h"
#include "foundation/uTrace.h"
#include "platform/DataSet.h"
#include "platform/Exception.h"
#include "platform/ExceptionText.h"
#include "platform/SysUtils.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

// Year and period are read as 16-bit unsigned numbers: a typed "-1" becomes 65535 and
// fails the range test instead of counting backwards.
// A number field of a period text, cut to a word; false for a text that is no integer.
bool tryWord(const QString &text, int &value)
{
    int v = 0;
    // value is written on success only; parsePeriod uses the false result to name the field that
    // is no integer.
    if (!TryStrToInt(text, v))
        return false;
    value = static_cast<quint16>(v);
    return true;
}

// The raising counterpart of tryWord: StrToInt throws for a text that is no integer. A typed "-1"
// becomes 65535, which CheckedStrToPeriod then rejects as a month.
quint16 toWord(const QString &text)
{
    return static_cast<quint16>(StrToInt(text));
}

int completeYear(int year)
{
    // The two tests run one after the other: 24 becomes 2024 and is past the second test, 75 skips
    // the first and becomes 1975. Years from 100 up stay as they are.
    if (year < 50)
        year += 2000;
    if (year < 100)
        year += 1900;
    return year;
}

// Packs today's year and month, 202403 in March 2024. yearOnly, when given, also receives the
// year, for a text that names just the period.
int currentPeriod(int *yearOnly = nullptr)
{
    int year = 0;
    int month = 0;
    int day = 0;
    DecodeDate(Now(), year, month, day);
    if (yearOnly)
        *yearOnly = year;
    return year * 100 + month;
}

QString periodToStr(int period, int maxPeriod)
{
    // Subtracting 1 first lets one comparison reject a period part of 0 as well as one above the
    // maximum: 202403 gives 2, but 202400 gives 99. A period of 0 needs its own test because -1 %
    // 100 is -1 and would pass.
    if (period != 0 && (std::abs(period) - 1) % 100 < maxPeriod)
        return Format(QStringLiteral("%2.2d.%4.4d"), {period % 100, period / 100});
    return QStringLiteral("Aktuell");
}

int incPeriod(int period, int offset, int periods)
{
    // the step from the last period of a year to the first of the next
    const qint64 yearStep = 100 - periods;
    qint64 p = period;
    if (offset > 0) {
        // Whole years count 100 each and the rest is less than a year, so at most one year
        // boundary is left to correct. With 12 periods, 202411 plus 15 gives 202411 + 100 + 3 =
        // 202514; 14 is above 12, and adding 88 gives 202602.
        p += (offset / periods) * 100 + offset % periods;
        if (p % 100 > periods)
            p += yearStep;
    } else {
        // Negated in 64 bits because the smallest int has no positive counterpart in 32 bits.
        const qint64 m = -static_cast<qint64>(offset);
        p -= (m / periods) * 100 + m % periods;
        // Going back, a crossed year shows as a part of 0 or as one near 99. With 12 periods,
        // 202403 minus 3 is 202400 and becomes 202312; 202402 minus 3 is 202399 and becomes
        // 202311.
        if (p % 100 == 0 || p % 100 > periods)
            p -= yearStep;
    }
    return static_cast<int>(p);
}

} // namespace

QString SaveCall_AsString(const TField &field)
{
    // FieldToDateTime calls this while it builds its error trace, where a second exception would
    // hide the first, so a failed read is returned as text.
    try {
        return field.AsString();
    } catch (const std::exception &e) {
        return QStringLiteral("SaveCall_AsString(") + field.FieldName() + QStringLiteral("): ") +
               ExceptionText(e);
    }
}

TDateTime FieldToDateTime(const TField &field)
{
    QString message;
    try {
        if (IsDateTimeFieldType(field.DataType()))
            return field.AsDateTime();
        // Null is answered before the integer is read, so an empty field of another type gives 0
        // without an error trace.
        if (field.IsNull())
            return 0;
        return IntDateToDate(field.AsInteger());
    } catch (const std::exception &e) {
        message = ExceptionText(e);
    }
    TraceMsg(tkErrorSQL, 0,
             QStringLiteral("FieldToDateTime(") + field.FieldName() +
                 QStringLiteral(").AsDateTime [") + SaveCall_AsString(field) +
                 QStringLiteral("]: ") + message);
    return 0;
}

TDateTime FirstDayOfMonth(TDateTime date)
{
    int y, m, d;
    DecodeDate(date, y, m, d);
    return EncodeDate(y, m, 1);
}

TDateTime LastDayOfMonth(TDateTime date)
{
    int y, m, d;
    DecodeDate(date, y, m, d);
    // The year is passed along because the length of February depends on it.
    return EncodeDate(y, m, DaysInAMonth(y, m));
}

TDateTime FirstDayOfYear(TDateTime date)
{
    int y, m, d;
    DecodeDate(date, y, m, d);
    return EncodeDate(y, 1, 1);
}

TDateTime LastDayOfYear(TDateTime date)
{
    int y, m, d;
    DecodeDate(date, y, m, d);
    return EncodeDate(y, 12, 31);
}

int DateToIntDate(TDateTime date)
{
    int y, m, d;
    DecodeDate(date, y, m, d);
    // Computed in 64 bits so that the limits can be tested before narrowing: 31 March 2024 gives
    // 20240000 + 300 + 31 = 20240331.
    const qint64 value = qint64(y) * 10000 + m * 100 + d;
    if (value <= 18999999 || value > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(value);
}

TDateTime IntDateToDate(int value)
{
    if (value <= 0)
        return 0;
    TDateTime result = 0;
    // 20240331 splits into 2024, 331 / 100 = 3 and 31. A day that does not exist, such as
    // 20240231, gives 0 rather than an exception.
    if (!TryEncodeDate(value / 10000, (value % 10000) / 100, value % 100, result))
        return 0;
    return result;
}

TDateTime IntDateStrToDate(const QString &text)
{
    int value = 0;
    if (!TryStrToInt(text, value))
        return 0;
    return IntDateToDate(value);
}

bool IsIntDateStr(const QString &text)
{
    // 0 doubles as the mark for "no date", so a text that is no number and one that names no
    // existing day are both refused here.
    return IntDateStrToDate(text) != 0;
}

namespace {

// Outcomes of parsePeriod, kept apart so that StrToPeriodMax can raise a different exception for
// each failure.
enum class TPeriodError { None, DotFirst, NotANumber, OutOfRange };

// The core of the period parsers; raises nothing. notANumber: the field that is no integer.
TPeriodError parsePeriod(const QString &text, int maxPeriod, int &result, QString &notANumber)
{
    const QString s = UpperCase(Trim(text));
    if (s.isEmpty() || s == QStringLiteral("*") || s == QStringLiteral("AKTUELL")) {
        result = currentPeriod();
        return TPeriodError::None;
    }

    int year = 0;
    int period = 0;
    // Reads the fields in this order, so that the first one that is no integer is named.
    const auto read = [&notANumber](const QString &field, int &value) {
        if (tryWord(field, value))
            return true;
        notANumber = field;
        return false;
    };
    // Pos counts from 1 and gives 0 when nothing is found. The slash is looked for first, so a
    // text with both separators is split at the slash, with the year in front.
    if (const int slash = Pos(u'/', s); slash > 0) {
        if (!read(Copy(s, 1, slash - 1), year) || !read(Copy(s, slash + 1, 9), period))
            return TPeriodError::NotANumber;
        year = completeYear(year);
    } else if (const int dot = Pos(u'.', s); dot > 0) {
        // A leading dot leaves no period field at all, which gets its own message instead of a
        // conversion error.
        if (dot == 1)
            return TPeriodError::DotFirst;
        if (!read(Copy(s, 1, dot - 1), period) || !read(Copy(s, dot + 1, 4), year))
            return TPeriodError::NotANumber;
        year = completeYear(year);
    } else if (s.size() < 3) {
        if (!read(s, period))
            return TPeriodError::NotANumber;
        // One or two characters are a period alone; the year comes from the clock and needs no
        // completion.
        currentPeriod(&year);
    } else {
        // Without a separator the year is taken from the right end: "324" and "0324" have two year
        // digits, "32024" and "032024" four, and all of them give 202403.
        const qsizetype yearDigits = s.size() <= 4 ? 2 : 4;
        if (!read(s.right(yearDigits), year) || !read(s.left(s.size() - yearDigits), period))
            return TPeriodError::NotANumber;
        year = completeYear(year);
    }
    // A negative entry has already become a large number in tryWord, so the upper limit catches it
    // too.
    if (period == 0 || period > maxPeriod)
        return TPeriodError::OutOfRange;
    // result is assigned on the successful paths only, which is how TryStrToPeriodMax leaves the
    // caller's period untouched on failure.
    result = year * 100 + period;
    return TPeriodError::None;
}

} // namespace

int StrToPeriodMax(const QString &text, int maxPeriod)
{
    int result = 0;
    QString notANumber;
    switch (parsePeriod(text, maxPeriod, result, notANumber)) {
    case TPeriodError::None:
        return result;
    case TPeriodError::DotFirst:
        throw Exception(QStringLiteral("Illegal date format; please use PP.YYYY"));
    case TPeriodError::NotANumber:
        StrToInt(notANumber); // raises the conversion error of that field
        break;
    case TPeriodError::OutOfRange:
        break;
    }
    throw Exception(QStringLiteral("Period out of range"));
}

bool TryStrToPeriodMax(const QString &text, int maxPeriod, int &period)
{
    QString notANumber;
    return parsePeriod(text, maxPeriod, period, notANumber) == TPeriodError::None;
}

int StrToPeriod12(const QString &text)
{
    return StrToPeriodMax(text, 12);
}

bool TryStrToPeriod12(const QString &text, int &period)
{
    return TryStrToPeriodMax(text, 12, period);
}

int StrToPeriod15(const QString &text)
{
    return StrToPeriodMax(text, 15);
}

int CheckedStrToPeriod(const QString &text)
{
    const QString s = UpperCase(Trim(text));
    int year = 0;
    int period = 0;
    // The slash counts only as the fifth character, which demands a four-character year. Any other
    // text goes to the dot branch.
    if (Pos(u'/', s) == 5) {
        year = completeYear(toWord(Copy(s, 1, 4)));
        period = toWord(Copy(s, 6, 9));
    } else {
        const int dot = Pos(u'.', s);
        // Exactly four characters must follow the dot: "03.2024" has its dot at 3 and 7
        // characters, "03.24" fails. Without a dot the position is 0, so a four-character text
        // passes here and is stopped by the next test.
        if (s.size() != dot + 4)
            throw Exception(QStringLiteral("Illegal period format [") + s +
                            QStringLiteral("], use MM.YYYY or YYYY/MM"));
        if (dot < 2)
            throw Exception(QStringLiteral("Illegal date format; please use MM.YYYY"));
        period = toWord(Copy(s, 1, dot - 1));
        year = completeYear(toWord(Copy(s, dot + 1, 4)));
    }
    if (period < 1 || period > 15)
        throw Exception(QStringLiteral("Month out of range"));
    return year * 100 + period;
}

QString PeriodToStr12(int period)
{
    return periodToStr(period, 12);
}

QString PeriodToStr15(int period)
{
    return periodToStr(period, 15);
}

int MonthsBetweenPeriods(int a, int b)
{
    // Each year counts twelve months: from 202311 to 202402 it is 1 * 12 + (2 - 11) = 3.
    return (a / 100 - b / 100) * 12 + (a % 100 - b % 100);
}

int IncPeriod12(int period, int offset)
{
    return incPeriod(period, offset, 12);
}

int IncPeriod15(int period, int offset)
{
    return incPeriod(period, offset, 15);
}

TDateTime OfsStringToDate(const QString &text, bool endOfMonth, TDateTime baseDate)
{
    int year, month, day;
    DecodeDate(baseDate, year, month, day);
    if (IsBlank(text))
        return baseDate;
    const QString s = AnsiUpperCase(Trim(text));

    TDateTime result = 0;
    bool isOffset = false;
    // The unit letters are tried in this order and the first one found decides, wherever it stands
    // in the text.
    for (const QChar unit : {u'W', u'M', u'D', u'T', u'Y', u'J'}) {
        int at = 0;
        if (!FindStr(QString(unit), s, at))
            continue;
        isOffset = true;
        // at counts from 1, so this is the text in front of the letter: "-1M" leaves "-1".
        const qint64 n = ParseIntOrZero(s.left(at - 1));
        if (unit == u'W') {
            result = baseDate;
        } else if (unit == u'M') {
            // The clamp makes the narrowing to int well defined. 120000 months are 10000 years, so
            // a clamped offset still leads outside the years 1-9999 and raises in EncodeDate.
            const int offset = static_cast<int>(std::clamp<qint64>(n, -120000, 120000));
            const int q = IncPeriod12(year * 100 + month, offset);
            // Day 1 exists in every month, so a base day of 31 does no harm. From 31 March 2024,
            // "-1M" gives 1 February, or 29 February with endOfMonth.
            result = EncodeDate(q / 100, q % 100, 1);
            if (endOfMonth)
                result = LastDayOfMonth(result);
        } else if (unit == u'D' || unit == u'T') {
            result = baseDate + static_cast<double>(n);
        } else {
            // The base month is kept: "-1Y" from 15 March 2024 gives 1 March 2023.
            const qint64 y = year + std::clamp<qint64>(n, -100000, 100000);
            result = EncodeDate(static_cast<int>(y), month, 1);
            if (endOfMonth)
                result = LastDayOfMonth(result);
        }
        break;
    }

    if (!isOffset) {
        // The integer form is tried before ParseDateTime, so eight digits that form a valid
        // yyyymmdd date are read as that.
        if (IsIntDateStr(s)) {
            result = IntDateStrToDate(s);
        } else {
            try {
                result = ParseDateTime(s);
            } catch (const Exception &e) {
                TraceMsg(tkWarning, 0,
                         QStringLiteral("OfsStringToDate(") + s + QStringLiteral("): ") +
                             e.Message());
                result = OfsStringInvalidDate;
            }
        }
    }

    try {
        const TFormatSettings &fs = FormatSettings();
        TraceMsg(tkHint, 0,
                 QStringLiteral("OfsStringToDate(") +
                     FormatDateTime(fs.ShortDateFormat + u' ' + fs.ShortTimeFormat, result) + u')');
    } catch (const Exception &) {
        // a date far outside the calendar has no text; the trace is only a hint
    }
    return result;
}

bool IsOfsString(const QString &text)
{
    if (IsBlank(text))
        return false;
    const QString s = AnsiUpperCase(Trim(text));
    bool hasUnit = false;
    for (const QChar unit : {u'W', u'M', u'D', u'T', u'Y', u'J'})
        hasUnit = hasUnit || s.contains(unit);
    // A text without a unit letter must stop here: OfsStringToDate answers an unreadable one with
    // OfsStringInvalidDate and no exception, which would look like success below.
    if (!hasUnit)
        return false;
    try {
        // The date itself is dropped; what counts is whether the conversion raises, as it does for
        // a year outside the calendar.
        OfsStringToDate(text, false, Now());
        return true;
    } catch (const Exception &) {
        return false;
    }
}

bool IsAbsoluteDateStr(const QString &text)
{
    if (IsBlank(text) || IsOfsString(text))
        return false;
    try {
        ParseDateTime(text);
        return true;
    } catch (const Exception &) {
        return false;
    }
}

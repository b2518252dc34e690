/*
 * Converts numbers, dates and times to text and back by the rules of the class library, and offers
 * its string helpers. Output of floating-point numbers goes through one path: toDecimal splits the
 * double into decimal digits, roundDigits shortens them, and the append functions lay them out for
 * Format, FloatToStrF or FormatFloat. Input goes through parseInteger, parseFloat or a Scanner;
 * the Try functions answer false and leave the result alone, and the others throw EConvertError or
 * return a default. Separators, names and patterns come from a TFormatSettings, passed in or taken
 * from FormatSettings(). String positions in Pos and Copy count from 1.
 */
#include "platform/SysUtils.h"

#include "platform/Exception.h"

#include <QtCore/QCollator>
#include <QtCore/QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace {

// ---------------------------------------------------------------------------------------
// Decimal digits of a double: value = 0.d1d2d3… × 10^exponent, at most 18 digits, as the
// class library's extended conversion sees them. Rounding works on these digits, half away
// from zero, so 0.125 gives 0.13 while 1.005 (really 1.00499…) gives 1.00.

constexpr int kMaxDigits = 18;

// 38.5 is held as the digits "385" with exponent 2, and 0.05 as "5" with exponent -1. Trailing
// zeros are not kept, so a count of zero means the value zero; at() answers '0' outside the
// digits, which lets callers read padding zeros without a bounds check.
struct Decimal
{
    bool negative = false;
    bool nan = false;
    bool inf = false;
    int exponent = 0;
    int count = 0;
    char digits[kMaxDigits + 2] = {};

    bool isZero() const { return count == 0; }
    char at(int i) const { return i >= 0 && i < count ? digits[i] : '0'; }
};

// Scientific output with 17 decimals gives 18 significant digits whatever the size of the number,
// so large and small values are cut at the same relative place.
Decimal toDecimal(double value)
{
    Decimal d;
    if (std::isnan(value)) {
        d.nan = true;
        return d;
    }
    // signbit also marks minus zero as negative; the layout functions test isZero() before they
    // write a sign.
    d.negative = std::signbit(value);
    value = std::fabs(value);
    if (std::isinf(value)) {
        d.inf = true;
        return d;
    }
    if (value == 0)
        return d;
    char buf[48];
    const auto res =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, kMaxDigits - 1);
    // "d.ddddddddddddddddde+XX"
    const char *p = buf;
    d.digits[d.count++] = *p++;
    if (*p == '.')
        ++p;
    while (p < res.ptr && *p != 'e' && d.count < kMaxDigits)
        d.digits[d.count++] = *p++;
    int exp = 0;
    if (p < res.ptr && *p == 'e') {
        ++p;
        if (*p == '+')
            ++p;
        std::from_chars(p, res.ptr, exp);
    }
    // to_chars puts one digit before the point and Decimal puts none, hence the one more: 38.5
    // arrives as 3.85e+01 and gets exponent 2.
    d.exponent = exp + 1;
    // The digits after the last significant one go, so that count tells how many really matter:
    // 38.5 keeps 3 of its 18.
    while (d.count > 0 && d.digits[d.count - 1] == '0')
        --d.count;
    return d;
}

// Keeps n significant digits (n may be zero or negative), rounding half away from zero.
void roundDigits(Decimal &d, int n)
{
    // Nothing to round when the value has no more digits than asked for; missing places read as
    // zero through at().
    if (d.count <= n)
        return;
    // The rounding place lies more than one position left of the first digit, so the value is less
    // than half a unit: 0.0004 at two decimals asks for -1 digits and becomes zero.
    if (n < 0) {
        d.count = 0;
        d.exponent = 0;
        return;
    }
    // With n at zero the first digit itself decides: 0.006 at two decimals becomes 0.01, 0.004
    // becomes zero.
    const bool up = d.digits[n] >= '5';
    d.count = n;
    if (up) {
        // A carry runs over the nines to the left; those nines would turn into trailing zeros, so
        // they are cut off instead.
        int i = n - 1;
        while (i >= 0 && d.digits[i] == '9')
            --i;
        // Only nines were kept, or no digit at all, so a new leading 1 appears one place higher:
        // 9.99 at one decimal turns from "999" with exponent 1 into "1" with exponent 2, which is
        // 10.
        if (i < 0) {
            d.digits[0] = '1';
            d.count = 1;
            ++d.exponent;
        } else {
            ++d.digits[i];
            d.count = i + 1;
        }
    }
    // Cutting can expose zeros (1.0004 at two decimals leaves "100"), and the rule of no trailing
    // zeros must hold again. Zero gets exponent 0, so that the layout code sees one form of it.
    while (d.count > 0 && d.digits[d.count - 1] == '0')
        --d.count;
    if (d.count == 0)
        d.exponent = 0;
}

void appendAscii(QString &out, const char *text, qsizetype len)
{
    out.append(QLatin1String(text, len));
}

// A zero or negative n does nothing, so callers can pass "wanted width minus actual length"
// without a test.
void appendRepeated(QString &out, QChar ch, qsizetype n)
{
    if (n <= 0)
        return;
    const qsizetype start = out.size();
    out.resize(start + n);
    std::fill(out.data() + start, out.data() + start + n, ch);
}

// A minus is written whenever exp is negative, a plus only on request: 5 with forceSign and three
// digits gives "+005", without both it gives "5".
void appendExponent(QString &out, int exp, bool forceSign, int minDigits)
{
    if (exp < 0)
        out.append(u'-');
    else if (forceSign)
        out.append(u'+');
    char buf[16];
    const auto res = std::to_chars(buf, buf + sizeof buf, exp < 0 ? -exp : exp);
    appendRepeated(out, u'0', minDigits - (res.ptr - buf));
    appendAscii(out, buf, res.ptr - buf);
}

// Answers true when it has written the whole result, and the caller must then stop: NaN and
// infinity have no digits to lay out.
bool appendSpecial(QString &out, const Decimal &d)
{
    if (d.nan)
        out.append(u"NAN");
    else if (d.inf)
        out.append(d.negative ? u"-INF" : u"INF");
    else
        return false;
    return true;
}

// Integer part with optional thousands separators, then `decimals` digits; built in a
// local buffer because this runs for every amount of a posting file.
void appendFixedDigits(QString &out, const Decimal &d, int decimals, bool thousands,
                       const TFormatSettings &s)
{
    // exponent and decimals are at most kMaxDigits here
    char16_t buf[4 * kMaxDigits + 8];
    int n = 0;
    // A value below one has no integer digits and shows a single 0.
    if (d.exponent <= 0) {
        buf[n++] = u'0';
    } else {
        for (int i = 0; i < d.exponent; ++i) {
            // A separator goes where a multiple of three digits remains: for 1234567 the exponent
            // is 7, so it falls before the digits at 1 and 4. Digits past the stored ones read as
            // '0', so 1200, held as "12", comes out whole.
            if (thousands && i > 0 && (d.exponent - i) % 3 == 0)
                buf[n++] = s.ThousandSeparator.unicode();
            buf[n++] = static_cast<char16_t>(d.at(i));
        }
    }
    if (decimals > 0) {
        buf[n++] = s.DecimalSeparator.unicode();
        // For a value below 0.1 the first indexes are negative and read as '0': 0.05 has exponent
        // -1, so the two decimals come from at(-1) and at(0), "0" and "5".
        for (int k = 0; k < decimals; ++k)
            buf[n++] = static_cast<char16_t>(d.at(d.exponent + k));
    }
    out.append(reinterpret_cast<const QChar *>(buf), n);
}

// Shortest form with at most precision digits and no thousands separators. The number is taken by
// value, because the caller's digits must not be rounded by it.
void appendGeneral(QString &out, Decimal d, int precision, const TFormatSettings &s)
{
    if (appendSpecial(out, d))
        return;
    roundDigits(d, precision);
    // Tested after rounding and before the sign, so that neither minus zero nor a value rounded
    // away shows as "-0".
    if (d.isZero()) {
        out.append(u'0');
        return;
    }
    if (d.negative)
        out.append(u'-');
    // Plain notation holds from 0.0001 (exponent -3) up to precision integer digits. Beyond that
    // comes an exponent: 0.00001 gives 1E-5, and 1e20 at 15 digits gives 1E20.
    if (d.exponent > precision || d.exponent < -3) {
        out.append(QLatin1Char(d.digits[0]));
        if (d.count > 1) {
            out.append(s.DecimalSeparator);
            appendAscii(out, d.digits + 1, d.count - 1);
        }
        out.append(u'E');
        appendExponent(out, d.exponent - 1, false, 0);
        return;
    }
    if (d.exponent <= 0) {
        out.append(u'0');
        out.append(s.DecimalSeparator);
        // An exponent of -1 means one zero between the point and the first digit, as in 0.05.
        appendRepeated(out, u'0', -d.exponent);
        appendAscii(out, d.digits, d.count);
        return;
    }
    for (int i = 0; i < d.exponent; ++i)
        out.append(QLatin1Char(d.at(i)));
    // The separator appears only when digits are left for the fraction; the loop before has filled
    // missing integer places with zeros.
    if (d.count > d.exponent) {
        out.append(s.DecimalSeparator);
        appendAscii(out, d.digits + d.exponent, d.count - d.exponent);
    }
}

// Writes exactly precision digits, filled with zeros: 1234.5 with precision 3 and three exponent
// digits gives 1.23E+003. Zero takes exponent 0 and no sign.
void appendExponentForm(QString &out, Decimal d, int precision, int expDigits,
                        const TFormatSettings &s)
{
    if (appendSpecial(out, d))
        return;
    roundDigits(d, precision);
    if (d.negative && !d.isZero())
        out.append(u'-');
    out.append(QLatin1Char(d.at(0)));
    if (precision > 1) {
        out.append(s.DecimalSeparator);
        for (int i = 1; i < precision; ++i)
            out.append(QLatin1Char(d.at(i)));
    }
    out.append(u'E');
    appendExponent(out, d.isZero() ? 0 : d.exponent - 1, true, expDigits);
}

// In a pattern "$" stands for the currency text and "1" for the finished number; other characters
// are copied.
void appendCurrencyPattern(QString &out, const char *pattern, const QString &number,
                           const TFormatSettings &s)
{
    for (const char *p = pattern; *p; ++p) {
        if (*p == '$')
            out.append(s.CurrencyString);
        else if (*p == '1')
            out.append(number);
        else
            out.append(QLatin1Char(*p));
    }
}

// The common entry for floating-point output by format. General and exponent form lay themselves
// out; fixed, number and currency share the rounding below and differ in separators and in how the
// sign is shown.
void appendFloat(QString &out, double value, TFloatFormat format, int precision, int digits,
                 const TFormatSettings &s)
{
    precision = std::clamp(precision, 1, kMaxDigits);
    Decimal d = toDecimal(value);
    switch (format) {
    case ffGeneral:
        appendGeneral(out, d, precision, s);
        return;
    case ffExponent:
        appendExponentForm(out, d, precision, std::clamp(digits, 0, 4), s);
        return;
    case ffFixed:
    case ffNumber:
    case ffCurrency:
        break;
    }
    if (appendSpecial(out, d))
        return;
    // More integer digits than the precision allows: the general form, as the class library does.
    if (d.exponent > precision) {
        appendGeneral(out, d, precision, s);
        return;
    }
    digits = std::clamp(digits, 0, kMaxDigits);
    // The digits to keep are the integer digits plus the decimals: 1234.567 with two decimals
    // keeps 4 + 2 and gives 1234.57. A lower precision cuts further, and the places lost show as
    // zeros.
    roundDigits(d, std::min(precision, d.exponent + digits));
    // Taken after rounding, so -0.001 with two decimals shows 0.00 without a minus.
    const bool negative = d.negative && !d.isZero();
    if (format != ffCurrency) {
        if (negative)
            out.append(u'-');
        appendFixedDigits(out, d, digits, format == ffNumber, s);
        return;
    }
    // The amount is built without a sign, because the pattern places the minus or the parentheses
    // around it.
    QString number;
    number.reserve(32);
    appendFixedDigits(number, d, digits, true, s);
    static const char *const positive[] = {"$1", "1$", "$ 1", "1 $"};
    static const char *const negativeForms[] = {"($1)", "-$1",  "$-1",   "$1-",  "(1$)", "-1$",
                                                "1-$",  "1$-",  "-1 $",  "-$ 1", "1 $-", "$ 1-",
                                                "$ -1", "1- $", "($ 1)", "(1 $)"};
    // The setting is an index into the patterns, clamped so that a value out of range still picks
    // one. Form 8, "-1 $", puts the minus first and the currency text after a blank.
    if (negative)
        appendCurrencyPattern(out, negativeForms[std::clamp(s.NegCurrFormat, 0, 15)], number, s);
    else
        appendCurrencyPattern(out, positive[std::clamp(s.CurrencyFormat, 0, 3)], number, s);
}

// ---------------------------------------------------------------------------------------
// FormatFloat picture formats.

struct Picture
{
    // One section of a picture, as the half-open range begin .. end of the format text, with the
    // counts analyse takes from it. The text itself is not copied.
    qsizetype begin = 0;
    qsizetype end = 0;
    bool thousands = false;
    bool scientific = false;
    int intCount = 0;      // placeholders before the decimal point
    int intZeroCount = 0;  // of these, from the first '0' on (minimum integer digits)
    int fracCount = 0;     // placeholders after the decimal point
    int fracZeroCount = 0; // up to the last '0' there (minimum decimals)
    // Zeros after the exponent sign, the minimum digits of the exponent; analyse limits them to
    // four.
    int expDigits = 0;

    bool empty() const { return begin == end; }
    int placeholders() const { return intCount + fracCount; }
};

// An E counts as an exponent only with a sign right behind it inside the section; otherwise it is
// copied as text.
bool isExponentAt(const QString &f, qsizetype i, qsizetype end)
{
    return (f[i] == u'E' || f[i] == u'e') && i + 1 < end && (f[i + 1] == u'+' || f[i + 1] == u'-');
}

// Counts first what appendPicture needs before it can write: for "#,##0.00" that is 4 integer
// placeholders with 1 required digit, 2 decimals both required, and thousands.
Picture analyse(const QString &f, qsizetype begin, qsizetype end)
{
    Picture p;
    p.begin = begin;
    p.end = end;
    bool point = false;
    int firstZero = -1;
    for (qsizetype i = begin; i < end; ++i) {
        const QChar c = f[i];
        if (c == u'"' || c == u'\'') {
            // Quoted text holds no placeholders. The quote that opened it must close it; otherwise
            // it runs to the end of the section.
            while (++i < end && f[i] != c) {
            }
            continue;
        }
        // After the exponent sign, zeros belong to the exponent and must not count as decimals.
        if (p.scientific) {
            if (c == u'0')
                ++p.expDigits;
            continue;
        }
        if (c == u'0' || c == u'#') {
            if (!point) {
                if (c == u'0' && firstZero < 0)
                    firstZero = p.intCount;
                ++p.intCount;
            } else {
                ++p.fracCount;
                // The last zero sets the minimum: ".0#" has two decimals, of which one is
                // required.
                if (c == u'0')
                    p.fracZeroCount = p.fracCount;
            }
        } else if (c == u'.') {
            point = true;
        } else if (c == u',') {
            p.thousands = true;
        } else if (isExponentAt(f, i, end)) {
            p.scientific = true;
            ++i;
        }
    }
    // Every integer placeholder from the first zero on is required, a later "#" too: "0##" asks
    // for three digits.
    p.intZeroCount = firstZero < 0 ? 0 : p.intCount - firstZero;
    p.expDigits = std::min(p.expDigits, 4);
    return p;
}

// Rounds |value| as the section needs it.
Decimal roundForPicture(const Decimal &value, const Picture &p)
{
    Decimal d = value;
    // The sign is handled by the choice of section and by the minus flag of appendPicture, so the
    // digits go on without it.
    d.negative = false;
    // An exponent picture shows a fixed number of significant digits, as many as it has
    // placeholders; a plain one rounds at its last decimal.
    if (p.scientific)
        roundDigits(d, std::min(kMaxDigits, p.placeholders()));
    else
        roundDigits(d, std::min(kMaxDigits, d.exponent + p.fracCount));
    return d;
}

// Works in two passes: first the digits are prepared and trimmed or padded to the required counts,
// then the picture is walked and they are put in its places. d must be rounded for this section
// already.
void appendPicture(QString &out, const QString &f, const Picture &p, const Decimal &d, bool minus,
                   const TFormatSettings &s)
{
    if (minus)
        out.append(u'-');
    QString intDigits;
    QString fracDigits;
    int exponent = 0;
    if (p.scientific) {
        // The integer placeholders take that many leading digits and the exponent makes up for it:
        // 1234.5 in "0.00E+00" is rounded to "123", has exponent 4 - 1 and gives 1.23E+03.
        exponent = d.isZero() ? 0 : d.exponent - p.intCount;
        if (!d.isZero())
            for (int i = 0; i < p.intCount; ++i)
                intDigits.append(QLatin1Char(d.at(i)));
        for (int k = 0; k < p.fracCount; ++k)
            fracDigits.append(QLatin1Char(d.at(p.intCount + k)));
    } else {
        // A value below one leaves the integer digits empty, so "#.00" shows .50 for 0.5 while
        // "0.00" gets its zero from the padding.
        for (int i = 0; i < d.exponent; ++i)
            intDigits.append(QLatin1Char(d.at(i)));
        for (int k = 0; k < p.fracCount; ++k)
            fracDigits.append(QLatin1Char(d.at(d.exponent + k)));
    }
    // Leading '#' placeholders drop leading zeros; trailing '#' drop trailing ones.
    while (!intDigits.isEmpty() && intDigits.front() == u'0' && intDigits.size() > p.intZeroCount)
        intDigits.remove(0, 1);
    // Required places are filled from the left: 7 in "000" becomes 007.
    if (intDigits.size() < p.intZeroCount)
        intDigits.prepend(QString(p.intZeroCount - intDigits.size(), u'0'));
    while (fracDigits.size() > p.fracZeroCount && fracDigits.back() == u'0')
        fracDigits.chop(1);

    const qsizetype len = intDigits.size();
    // Separators are placed by the distance to the right end, so the final number of digits must
    // be known first.
    auto emitInt = [&](qsizetype pos) {
        if (p.thousands && !p.scientific && pos > 0 && (len - pos) % 3 == 0)
            out.append(s.ThousandSeparator);
        out.append(intDigits[pos]);
    };
    bool point = false;
    bool intDone = false;
    int intIndex = 0;
    int fracIndex = 0;
    // Writes the integer digits that no placeholder has taken, as in ".00" where 12.5 still shows
    // 12.50. The flag keeps them from being written twice.
    auto finishInt = [&] {
        if (intDone)
            return;
        intDone = true;
        for (qsizetype pos = 0; pos < len; ++pos)
            emitInt(pos);
    };
    for (qsizetype i = p.begin; i < p.end; ++i) {
        const QChar c = f[i];
        if (c == u'"' || c == u'\'') {
            const qsizetype start = i + 1;
            // Moves i to the closing quote; the text between is copied as it stands.
            while (++i < p.end && f[i] != c) {
            }
            out.append(f.constData() + start, i - start);
            continue;
        }
        if ((c == u'0' || c == u'#') && !point) {
            // Right-aligned: the first placeholder also takes the digits that do not fit.
            const qsizetype pos = len - p.intCount + intIndex;
            // Digits beyond the placeholders come out before the first one: 1234567 in "00-00" has
            // three to spare and gives 12345-67.
            if (intIndex == 0)
                for (qsizetype k = 0; k < pos; ++k)
                    emitInt(k);
            // A negative position is a placeholder with no digit for it, and it prints nothing.
            if (pos >= 0)
                emitInt(pos);
            if (++intIndex == p.intCount)
                intDone = true;
        } else if ((c == u'0' || c == u'#') && point) {
            // The trailing zeros dropped before leave fewer digits than placeholders; the surplus
            // ones print nothing.
            if (fracIndex < fracDigits.size())
                out.append(fracDigits[fracIndex]);
            ++fracIndex;
        } else if (c == u'.') {
            if (point)
                continue;
            // Integer digits must be out before the separator. The separator itself is left out
            // when no decimals remain, so "0.##" shows 3 for 3.
            finishInt();
            point = true;
            if (!fracDigits.isEmpty())
                out.append(s.DecimalSeparator);
        } else if (c == u',') {
            // a flag only
        } else if (isExponentAt(f, i, p.end)) {
            finishInt();
            point = true; // placeholders after the exponent belong to it
            out.append(c);
            appendExponent(out, exponent, f[i + 1] == u'+', p.expDigits);
            // Steps over the sign, then over the placeholders of the exponent, which
            // appendExponent has already served.
            ++i;
            while (i + 1 < p.end && (f[i + 1] == u'0' || f[i + 1] == u'#'))
                ++i;
        } else {
            out.append(c);
        }
    }
    // A section of plain text shows that text alone: with "none" as the third section, zero prints
    // none and no digit.
    if (p.placeholders() > 0)
        finishInt();
}

// Sections are split at ";": positive, negative, zero. The value is rounded by the first one
// before a section is chosen, so the choice depends on what would be shown and not on the exact
// value.
void appendFormatFloat(QString &out, const QString &f, double value, const TFormatSettings &s)
{
    const Decimal d = toDecimal(value);
    if (appendSpecial(out, d))
        return;
    if (f.isEmpty()) {
        appendGeneral(out, d, 15, s);
        return;
    }
    Picture sections[3];
    int count = 0;
    qsizetype start = 0;
    // The index runs one past the text so that the last section is closed too. Text after a third
    // section is not read.
    for (qsizetype i = 0; i <= f.size() && count < 3; ++i) {
        if (i == f.size() || f[i] == u';') {
            sections[count++] = analyse(f, start, i);
            start = i + 1;
        } else if (f[i] == u'"' || f[i] == u'\'') {
            const QChar q = f[i];
            // A ";" inside quotes does not split the picture.
            while (++i < f.size() && f[i] != q) {
            }
            // The quote was not closed. One step back lets the loop's own increment reach the end
            // of the text, where the last section is recorded.
            if (i == f.size())
                --i;
        }
    }
    const Picture &positive = sections[0];
    // Too large for a picture: the general form.
    if (!positive.scientific && d.exponent > kMaxDigits) {
        appendGeneral(out, d, 15, s);
        return;
    }
    Decimal rounded = roundForPicture(d, positive);
    // Tested on the rounded value: 0.001 with "0.00;-0.00;zero" shows the third section.
    if (rounded.isZero() && count >= 3 && !sections[2].empty()) {
        appendPicture(out, f, sections[2], Decimal(), false, s);
        return;
    }
    // The negative section writes its own sign: -5 with "0.00;(0.00)" gives (5.00). It may have
    // other decimals than the first, so the value is rounded anew from the unrounded digits.
    if (d.negative && !rounded.isZero() && count >= 2 && !sections[1].empty()) {
        const Picture &neg = sections[1];
        if (!neg.scientific && d.exponent > kMaxDigits) {
            appendGeneral(out, d, 15, s);
            return;
        }
        appendPicture(out, f, neg, roundForPicture(d, neg), false, s);
        return;
    }
    // Without a section for it a negative value uses the first one with a minus in front, unless
    // it was rounded to zero.
    appendPicture(out, f, positive, rounded, d.negative && !rounded.isZero(), s);
}

// ---------------------------------------------------------------------------------------
// Format.

[[noreturn]] void formatError(const QString &format)
{
    throw EConvertError(
        QStringLiteral("Format '%1' invalid or incompatible with argument").arg(format));
}

// Negative 32-bit values print as their unsigned 32-bit pattern (the class library's
// Integer); wider negative values as 64 bits.
quint64 unsignedPattern(qint64 v)
{
    // -1 gives 4294967295 (FFFFFFFF in hex), while -3000000000 does not fit into 32 bits and keeps
    // its 64-bit pattern.
    if (v < 0 && v >= std::numeric_limits<qint32>::min())
        return static_cast<quint32>(static_cast<qint32>(v));
    return static_cast<quint64>(v);
}

// to_chars writes small hex letters, so they are raised to capitals. minDigits fills with zeros
// and does not cut.
void appendHex(QString &out, quint64 v, int minDigits)
{
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, 16);
    for (char *p = buf; p < res.ptr; ++p)
        if (*p >= 'a' && *p <= 'f')
            *p = static_cast<char>(*p - 'a' + 'A');
    appendRepeated(out, u'0', minDigits - (res.ptr - buf));
    appendAscii(out, buf, res.ptr - buf);
}

// Tells a width or precision that was left out from one that is zero.
constexpr int kNoValue = -1;
constexpr int kMaxWidth = 100000; // a width from data must not allocate without bound

// Carries out one call of Format: it walks the text once, copies what is literal and hands each
// "%" to spec. It keeps references to the format and the settings and a pointer to the arguments,
// so these must outlive it.
class FormatParser
{
public:
    FormatParser(const QString &format, const TVarRec *args, qsizetype count,
                 const TFormatSettings &settings)
        : m_format(format), m_args(args), m_count(count), m_s(settings)
    {}

    // Literal text is copied in runs: literal marks where the run began, and after each specifier
    // it moves to the place where spec stopped.
    QString run()
    {
        QString out;
        out.reserve(m_format.size() + 16 * m_count);
        const QChar *f = m_format.constData();
        const qsizetype n = m_format.size();
        qsizetype literal = 0;
        m_pos = 0;
        while (m_pos < n) {
            if (f[m_pos] != u'%') {
                ++m_pos;
                continue;
            }
            out.append(f + literal, m_pos - literal);
            ++m_pos;
            spec(out);
            literal = m_pos;
        }
        out.append(f + literal, n - literal);
        return out;
    }

private:
    // Past the end a null character comes back, which matches none of the characters asked for, so
    // the callers need no bounds test.
    QChar peek() const { return m_pos < m_format.size() ? m_format[m_pos] : QChar(); }

    const TVarRec &nextArg()
    {
        // Too few arguments, or an index beyond them, end in EConvertError here.
        if (m_arg < 0 || m_arg >= m_count)
            formatError(m_format);
        return m_args[m_arg++];
    }

    // Digits or "*"; kNoValue when neither is there.
    int number()
    {
        // A "*" uses up an integer argument, and this happens before the value itself is taken:
        // "%*d" needs the width first, then the number. A negative one counts as zero.
        if (peek() == u'*') {
            ++m_pos;
            const TVarRec &a = nextArg();
            if (a.kind() != TVarRec::vtInteger)
                formatError(m_format);
            const qint64 v = a.asInteger();
            if (v > kMaxWidth)
                formatError(m_format);
            return v < 0 ? 0 : static_cast<int>(v);
        }
        if (peek() < u'0' || peek() > u'9')
            return kNoValue;
        qint64 v = 0;
        while (m_pos < m_format.size() && m_format[m_pos] >= u'0' && m_format[m_pos] <= u'9') {
            v = v * 10 + (m_format[m_pos].unicode() - u'0');
            // Checked at each digit, so v stays small however long the number in the format is.
            if (v > kMaxWidth)
                formatError(m_format);
            ++m_pos;
        }
        return static_cast<int>(v);
    }

    // Reads "%", an index with ":", "-", a width, "." with a precision, and the type letter, in
    // this order. The item is written to out first and padded to the width afterwards.
    void spec(QString &out)
    {
        // "%%" prints one percent sign and uses no argument.
        if (peek() == u'%') {
            out.append(u'%');
            ++m_pos;
            return;
        }
        int width = number();
        // The number was an argument index, not a width: "%1:s %0:s" swaps two arguments. Later
        // specifiers without an index go on from the one after it.
        if (width != kNoValue && peek() == u':') {
            m_arg = width;
            ++m_pos;
            width = kNoValue;
        }
        bool left = false;
        if (width == kNoValue) {
            if (peek() == u'-') {
                left = true;
                ++m_pos;
            }
            width = number();
        }
        int prec = kNoValue;
        if (peek() == u'.') {
            ++m_pos;
            prec = number();
            // A point without digits means precision zero.
            if (prec == kNoValue)
                prec = 0;
        }
        // The text ended before the type letter, as in "%" or "%5".
        if (m_pos >= m_format.size())
            formatError(m_format);
        char16_t type = m_format[m_pos++].unicode();
        // Type letters work in either case, so "%d" and "%D" are the same.
        if (type >= u'a' && type <= u'z')
            type = static_cast<char16_t>(type - 32);
        const TVarRec &arg = nextArg();
        // Marks the start of this item in out, from which its length and the place for the padding
        // are worked out.
        const qsizetype start = out.size();
        switch (type) {
        case u'D':
        case u'U': {
            if (arg.kind() != TVarRec::vtInteger)
                formatError(m_format);
            const qint64 v = arg.asInteger();
            quint64 magnitude;
            if (type == u'U')
                magnitude = unsignedPattern(v);
            else if (v < 0) {
                out.append(u'-');
                // Negated as an unsigned number, which also holds for the smallest 64-bit value,
                // whose positive counterpart does not fit into qint64.
                magnitude = 0 - static_cast<quint64>(v);
            } else
                magnitude = static_cast<quint64>(v);
            char buf[24];
            const auto res = std::to_chars(buf, buf + sizeof buf, magnitude);
            // For integers the precision is a minimum number of digits. The sign is out already
            // and does not count: "%.3d" of -7 gives -007.
            if (prec != kNoValue)
                appendRepeated(out, u'0', prec - (res.ptr - buf));
            appendAscii(out, buf, res.ptr - buf);
            break;
        }
        case u'X':
            if (arg.kind() != TVarRec::vtInteger)
                formatError(m_format);
            appendHex(out, unsignedPattern(arg.asInteger()), prec == kNoValue ? 0 : prec);
            break;
        case u'P':
            if (arg.kind() != TVarRec::vtPointer)
                formatError(m_format);
            appendHex(out, static_cast<quint64>(arg.asInteger()), 8);
            break;
        case u'E':
            if (arg.kind() != TVarRec::vtFloat)
                formatError(m_format);
            // For E and G the precision counts significant digits, 15 when none is given.
            appendFloat(out, arg.asFloat(), ffExponent, prec == kNoValue ? 15 : prec, 3, m_s);
            break;
        case u'F':
        case u'G':
        case u'N':
        case u'M': {
            if (arg.kind() != TVarRec::vtFloat)
                formatError(m_format);
            if (type == u'G') {
                appendFloat(out, arg.asFloat(), ffGeneral, prec == kNoValue ? 15 : prec, 3, m_s);
                break;
            }
            const TFloatFormat ff = type == u'F' ? ffFixed : type == u'N' ? ffNumber : ffCurrency;
            // A given precision wins; otherwise M takes the decimals of the settings, F and N take
            // two.
            const int decimals = prec != kNoValue ? prec : type == u'M' ? m_s.CurrencyDecimals : 2;
            // The full number of digits is passed as precision, so that the decimals alone decide
            // where to round.
            appendFloat(out, arg.asFloat(), ff, kMaxDigits, decimals, m_s);
            break;
        }
        case u'S': {
            if (arg.kind() != TVarRec::vtString && arg.kind() != TVarRec::vtChar)
                formatError(m_format);
            const QString &text = arg.asString();
            // For text the precision is a maximum: "%.3s" of "abcdef" gives abc.
            const qsizetype len =
                prec == kNoValue ? text.size() : std::min<qsizetype>(prec, text.size());
            out.append(text.constData(), len);
            break;
        }
        default:
            formatError(m_format);
        }
        const qsizetype itemLen = out.size() - start;
        // The width is a minimum; a longer item is left whole.
        if (width == kNoValue || width <= itemLen)
            return;
        const qsizetype pad = width - itemLen;
        if (left) {
            appendRepeated(out, u' ', pad);
            return;
        }
        // Right alignment moves the item by the padding and fills the gap with blanks. The pointer
        // is taken after resize, which may have moved the buffer, and memmove is used because the
        // old and new places can overlap.
        out.resize(out.size() + pad);
        QChar *d = out.data();
        std::memmove(static_cast<void *>(d + start + pad), d + start, itemLen * sizeof(QChar));
        std::fill(d + start, d + start + pad, QChar(u' '));
    }

    const QString &m_format;
    const TVarRec *m_args;
    qsizetype m_count;
    const TFormatSettings &m_s;
    // Position of the next character to read.
    qsizetype m_pos = 0;
    // Index of the next argument; nextArg moves it on and an explicit index sets it.
    qsizetype m_arg = 0;
};

// ---------------------------------------------------------------------------------------
// FormatDateTime.

void appendNumber(QString &out, int v, int minDigits)
{
    char buf[16];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    appendRepeated(out, u'0', minDigits - (res.ptr - buf));
    appendAscii(out, buf, res.ptr - buf);
}

bool startsWithCi(const QString &f, qsizetype i, QStringView what)
{
    return QStringView(f).mid(i, what.size()).compare(what, Qt::CaseInsensitive) == 0 &&
           f.size() - i >= what.size();
}

// The mark may stand behind the hour ("h:nn am/pm"), so the pattern has to be searched before the
// first hour is written. Quoted text does not count.
bool usesTwelveHours(const QString &f)
{
    for (qsizetype i = 0; i < f.size(); ++i) {
        const QChar c = f[i];
        if (c == u'"' || c == u'\'') {
            while (++i < f.size() && f[i] != c) {
            }
            continue;
        }
        if (c == u'a' || c == u'A') {
            if (startsWithCi(f, i, u"am/pm") || startsWithCi(f, i, u"a/p") ||
                startsWithCi(f, i, u"ampm"))
                return true;
        }
    }
    return false;
}

// A date-time taken apart once, so that nested patterns use the same parts. weekday counts from 1
// and picks the day names at weekday - 1; midnight means that all time parts down to the
// millisecond are zero.
struct DateParts
{
    int year, month, day, hour, minute, second, msec, weekday;
    bool midnight;
};

// Walks the pattern and writes a part for each run of a letter. The letters c, t and long runs of
// d stand for patterns from the settings, which are written by a nested call; depth counts these.
void appendDateTime(QString &out, const QString &f, const DateParts &dt, const TFormatSettings &s,
                    int depth)
{
    if (depth > 3)
        return; // a settings pattern that refers to itself
    // Decided for each pattern by itself: a mark in the outer pattern does not change the hours of
    // a nested one.
    const bool twelve = usesTwelveHours(f);
    // Says that the last part written was an hour, so that a following m or mm means minutes.
    // Separators and other literal text leave it set ("hh:mm"); every other part clears it.
    bool afterHour = false;
    const qsizetype n = f.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = f[i];
        const char16_t lc = c.toLower().unicode();
        if (c == u'"' || c == u'\'') {
            const qsizetype start = ++i;
            while (i < n && f[i] != c)
                ++i;
            out.append(f.constData() + start, i - start);
            if (i < n)
                ++i;
            continue;
        }
        qsizetype run = 1;
        // Only these letters form runs; any other character stands for itself and is handled one
        // at a time.
        if (lc == u'd' || lc == u'm' || lc == u'y' || lc == u'h' || lc == u'n' || lc == u's' ||
            lc == u'z' || lc == u't') {
            while (i + run < n && f[i + run].toLower().unicode() == lc)
                ++run;
        }
        switch (lc) {
        case u'c':
            appendDateTime(out, s.ShortDateFormat, dt, s, depth + 1);
            // A date without a time shows the date alone.
            if (!dt.midnight) {
                out.append(u' ');
                appendDateTime(out, s.LongTimeFormat, dt, s, depth + 1);
            }
            afterHour = false;
            break;
        case u'd':
            // One or two letters give the number, three and four the day's name, five the short
            // date and more the long date.
            if (run == 1 || run == 2)
                appendNumber(out, dt.day, static_cast<int>(run));
            else if (run == 3)
                out.append(s.ShortDayNames[dt.weekday - 1]);
            else if (run == 4)
                out.append(s.LongDayNames[dt.weekday - 1]);
            else if (run == 5)
                appendDateTime(out, s.ShortDateFormat, dt, s, depth + 1);
            else
                appendDateTime(out, s.LongDateFormat, dt, s, depth + 1);
            afterHour = false;
            break;
        case u'm':
            // Three or more letters mean the month's name even after an hour.
            if (afterHour && run <= 2)
                appendNumber(out, dt.minute, static_cast<int>(run));
            else if (run <= 2)
                appendNumber(out, dt.month, static_cast<int>(run));
            else if (run == 3)
                out.append(s.ShortMonthNames[dt.month - 1]);
            else
                out.append(s.LongMonthNames[dt.month - 1]);
            afterHour = false;
            break;
        case u'y':
            // One or two letters show the last two digits of the year, more show at least four
            // digits.
            if (run <= 2)
                appendNumber(out, dt.year % 100, 2);
            else
                appendNumber(out, dt.year, 4);
            afterHour = false;
            break;
        case u'h': {
            int h = dt.hour;
            // Hours 0 and 12 both show as 12, and 13 shows as 1.
            if (twelve) {
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            appendNumber(out, h, run >= 2 ? 2 : 1);
            afterHour = true;
            break;
        }
        case u'n':
            appendNumber(out, dt.minute, run >= 2 ? 2 : 1);
            afterHour = false;
            break;
        case u's':
            appendNumber(out, dt.second, run >= 2 ? 2 : 1);
            afterHour = false;
            break;
        case u'z':
            // A single z writes the milliseconds without leading zeros, longer runs three digits.
            appendNumber(out, dt.msec, run >= 2 ? 3 : 1);
            afterHour = false;
            break;
        case u't':
            appendDateTime(out, run >= 2 ? s.LongTimeFormat : s.ShortTimeFormat, dt, s, depth + 1);
            afterHour = false;
            break;
        case u'a': {
            // The mark is written by the hour of the day: from 12 on it is the second half.
            const bool pm = dt.hour >= 12;
            if (startsWithCi(f, i, u"am/pm")) {
                // keeps the letter case the pattern was written in
                out.append(QStringView(f).mid(pm ? i + 3 : i, 2));
                // The mark is consumed whole; with a run of 1 its remaining letters would be read
                // as pattern letters, the "m" as a month.
                run = 5;
            } else if (startsWithCi(f, i, u"a/p")) {
                // The slash form picks the first or the third character of the pattern, in the
                // case it was written in.
                out.append(f[pm ? i + 2 : i]);
                run = 3;
            } else if (startsWithCi(f, i, u"ampm")) {
                // This form takes its text from the settings instead of the pattern.
                out.append(pm ? s.TimePMString : s.TimeAMString);
                run = 4;
            } else {
                out.append(c);
            }
            afterHour = false;
            break;
        }
        case u'/':
            out.append(s.DateSeparator);
            break;
        case u':':
            out.append(s.TimeSeparator);
            break;
        default:
            out.append(c);
            break;
        }
        i += run;
    }
}

DateParts splitDateTime(TDateTime value)
{
    // 1.1.0001 to 31.12.9999
    if (!(value > -693594.0 && value < 2958466.0))
        throw EConvertError(QStringLiteral("Invalid argument to date decode"));
    // The range has been checked before this point, with a comparison that is false for NaN too,
    // so the decoders get a real date.
    DateParts p{};
    DecodeDate(value, p.year, p.month, p.day);
    DecodeTime(value, p.hour, p.minute, p.second, p.msec);
    p.weekday = DayOfWeek(value);
    p.midnight = p.hour == 0 && p.minute == 0 && p.second == 0 && p.msec == 0;
    return p;
}

// ---------------------------------------------------------------------------------------
// Parsing.

bool isBlank(QChar c)
{
    // Control characters count as blanks along with the space; a no-break space does not.
    return c.unicode() <= u' ';
}

[[noreturn]] void convertError(const QString &text, const char16_t *what)
{
    throw EConvertError(
        QStringLiteral("'%1' is not a valid %2").arg(text, QString::fromUtf16(what)));
}

// Shared by the 32-bit and 64-bit conversions, which pass their limits. Leading blanks, one sign
// and a "$" or "0x" prefix are accepted. A blank or other character behind the digits makes it
// fail, and value is written only on success.
bool parseInteger(const QString &text, qint64 &value, qint64 min, qint64 max, quint64 hexMax)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    int base = 10;
    if (i < n && text[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // A blank text, a sign alone or a prefix alone is not a number.
    if (i >= n)
        return false;
    quint64 v = 0;
    // The limit is on the magnitude: a negative decimal may go one further than a positive one,
    // 2147483648 against 2147483647 for 32 bits.
    const quint64 limit =
        base == 16 ? hexMax
                   : (negative ? 0 - static_cast<quint64>(min) : static_cast<quint64>(max));
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return false;
        // Tests before multiplying, so v cannot wrap. With the limit 2147483647 and v at 214748364
        // the digit 7 passes, and 8 fails, because (limit - 8) / 10 is 214748363.
        if (v > (limit - digit) / base)
            return false;
        v = v * base + digit;
    }
    if (base == 16) {
        // Hex spells the bit pattern: $FFFFFFFF is -1 for a 32-bit integer. The minus
        // negates the pattern in unsigned arithmetic and wraps as the register does
        // ("-$80000000" is the smallest 32-bit integer, "-$FFFFFFFF" is 1).
        if (hexMax == std::numeric_limits<quint32>::max()) {
            quint32 bits = static_cast<quint32>(v);
            if (negative)
                bits = 0u - bits;
            value = static_cast<qint32>(bits);
        } else {
            value = static_cast<qint64>(negative ? 0 - v : v);
        }
        return true;
    }
    // Negated as unsigned, so that the smallest value comes through without an overflow.
    value = negative ? static_cast<qint64>(0 - v) : static_cast<qint64>(v);
    return true;
}

// Copies the number into an ASCII buffer with "." as the decimal point and lets from_chars read
// it, which knows no locale. On the way it notes where the first significant digit lies. Thousands
// separators are refused, and value is written only on success.
bool parseFloat(QStringView text, double &value, const TFormatSettings &s)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    qsizetype end = n;
    while (i < end && isBlank(text[i]))
        ++i;
    while (end > i && isBlank(text[end - 1]))
        --end;
    // Each character adds at most one to the buffer, so this limit keeps len below its size.
    if (end - i > 400)
        return false;
    char buf[416];
    int len = 0;
    if (i < end && (text[i] == u'-' || text[i] == u'+'))
        buf[len++] = static_cast<char>(text[i++].unicode());
    int intDigits = 0;
    int fracDigits = 0;
    int leadingZeros = 0; // zeros before the first significant digit
    bool significant = false;
    int magnitude = 0; // decimal position of the first significant digit
    while (i < end && text[i] >= u'0' && text[i] <= u'9') {
        if (text[i] != u'0')
            significant = true;
        // Counts the integer digits from the first one that is not zero: 3 for "00120".
        if (significant)
            ++magnitude;
        buf[len++] = static_cast<char>(text[i++].unicode());
        ++intDigits;
    }
    if (i < end && text[i] == s.DecimalSeparator) {
        buf[len++] = '.';
        ++i;
        while (i < end && text[i] >= u'0' && text[i] <= u'9') {
            if (text[i] != u'0')
                significant = true;
            else if (!significant)
                ++leadingZeros;
            buf[len++] = static_cast<char>(text[i++].unicode());
            ++fracDigits;
        }
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, a separator or a sign
    // alone does not.
    if (intDigits + fracDigits == 0)
        return false;
    int exponent = 0;
    if (i < end && (text[i] == u'e' || text[i] == u'E')) {
        buf[len++] = 'e';
        ++i;
        bool negExp = false;
        if (i < end && (text[i] == u'-' || text[i] == u'+')) {
            negExp = text[i] == u'-';
            buf[len++] = static_cast<char>(text[i++].unicode());
        }
        int expDigits = 0;
        while (i < end && text[i] >= u'0' && text[i] <= u'9') {
            // The exponent stops growing before it can overflow an int. All its digits still go to
            // the buffer, so from_chars sees the text as written.
            if (exponent < 100000)
                exponent = exponent * 10 + (text[i].unicode() - u'0');
            buf[len++] = static_cast<char>(text[i++].unicode());
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
        if (negExp)
            exponent = -exponent;
    }
    // Anything left over, such as a unit or a second separator, refuses the text.
    if (i != end)
        return false;
    double v = 0;
    // from_chars takes a minus but no plus, so the plus is skipped.
    const char *first = buf[0] == '+' ? buf + 1 : buf;
    const auto res = std::from_chars(first, buf + len, v);
    // The same error stands for too large and too small; the size of the number tells them apart.
    // "1e400" gives 1 + 400, above zero, and is refused, while "1e-400" gives 1 - 400 and becomes
    // zero.
    if (res.ec == std::errc::result_out_of_range) {
        if (!significant)
            v = 0;
        else if ((magnitude > 0 ? magnitude : -leadingZeros) + exponent > 0)
            return false; // too large
        else
            v = 0;
        // Keeps the sign of a number that was too small, as minus zero.
        if (buf[0] == '-')
            v = -v;
    } else if (res.ec != std::errc() || res.ptr != buf + len) {
        return false;
    }
    value = v;
    return true;
}

// A position moving forward through a date or time text. It refers to the text and must not
// outlive it. character and word put the position back when they do not match, so alternatives can
// be tried in turn; number does not.
class Scanner
{
public:
    explicit Scanner(const QString &text) : m_text(text) {}

    void skipBlanks()
    {
        while (m_pos < m_text.size() && isBlank(m_text[m_pos]))
            ++m_pos;
    }
    // Moves past blanks before it answers, so trailing blanks are accepted, and blankFollows must
    // be asked before it.
    bool atEnd()
    {
        skipBlanks();
        return m_pos >= m_text.size();
    }
    // Reads at most maxLen digits and fails on one more. len lets the caller tell "05" from "5"
    // and a short year from a full one.
    bool number(int &value, int &len, int maxLen)
    {
        skipBlanks();
        len = 0;
        value = 0;
        while (m_pos < m_text.size() && m_text[m_pos] >= u'0' && m_text[m_pos] <= u'9') {
            if (++len > maxLen)
                return false;
            value = value * 10 + (m_text[m_pos].unicode() - u'0');
            ++m_pos;
        }
        return len > 0;
    }
    bool character(QChar c)
    {
        const qsizetype save = m_pos;
        skipBlanks();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        // The skipped blanks are given back too: after "31.12 10:00" has no second separator,
        // blankFollows still sees the blank before the time.
        m_pos = save;
        return false;
    }
    bool word(const QString &w)
    {
        // An empty text from the settings must not count as found, since it would match anywhere.
        if (w.isEmpty())
            return false;
        const qsizetype save = m_pos;
        skipBlanks();
        if (QStringView(m_text).mid(m_pos, w.size()).compare(w, Qt::CaseInsensitive) == 0 &&
            m_text.size() - m_pos >= w.size()) {
            m_pos += w.size();
            return true;
        }
        m_pos = save;
        return false;
    }
    bool blankFollows() const { return m_pos < m_text.size() && isBlank(m_text[m_pos]); }

private:
    const QString &m_text;
    qsizetype m_pos = 0;
};

enum class DateOrder { DMY, MDY, YMD };

// The first d, m or y outside quotes in the short date format decides the order in which dates are
// read; without any of them it is day, month, year.
DateOrder dateOrder(const QString &shortDateFormat)
{
    for (qsizetype i = 0; i < shortDateFormat.size(); ++i) {
        const QChar c = shortDateFormat[i];
        if (c == u'"' || c == u'\'') {
            while (++i < shortDateFormat.size() && shortDateFormat[i] != c) {
            }
            continue;
        }
        switch (c.toLower().unicode()) {
        case u'd':
            return DateOrder::DMY;
        case u'm':
            return DateOrder::MDY;
        case u'y':
            return DateOrder::YMD;
        default:
            break;
        }
    }
    return DateOrder::DMY;
}

// Reads two or three numbers in the order of the settings. It does not ask for the end of the
// text, because a time may follow; the callers check that.
bool scanDate(Scanner &sc, TDateTime &value, const TFormatSettings &s)
{
    const DateOrder order = dateOrder(s.ShortDateFormat);
    const QChar sep = s.DateSeparator;
    int n1, n2, n3 = 0, l1, l2, l3 = 0;
    // Only a year in first place may have four digits.
    const int max1 = order == DateOrder::YMD ? 4 : 2;
    if (!sc.number(n1, l1, max1) || !sc.character(sep) || !sc.number(n2, l2, 2))
        return false;
    bool hasThird = false;
    if (sc.character(sep)) {
        // "31.12." leaves out the year as well as "31.12"
        hasThird = sc.number(n3, l3, order == DateOrder::YMD ? 2 : 4);
    }
    int year, month, day, yearLen;
    // With two numbers the year is missing. They are day and month, or month and day when the
    // format begins with the month or the year.
    if (!hasThird) {
        year = -1;
        yearLen = 4;
        if (order == DateOrder::DMY)
            day = n1, month = n2;
        else
            month = n1, day = n2;
    } else if (order == DateOrder::DMY) {
        day = n1, month = n2, year = n3, yearLen = l3;
    } else if (order == DateOrder::MDY) {
        month = n1, day = n2, year = n3, yearLen = l3;
    } else {
        year = n1, yearLen = l1, month = n2, day = n3;
    }
    // A date without a year belongs to the current one.
    if (year < 0) {
        int m, d;
        DecodeDate(Date(), year, m, d);
    } else if (yearLen <= 2) {
        int current, m, d;
        DecodeDate(Date(), current, m, d);
        // The window begins that many years before the current one. In 2024 with 50 it starts at
        // 1974: 80 becomes 1980, and 24 becomes 1924 first, lies before 1974 and moves to 2024.
        // With 0 the current century is used.
        const int window = s.TwoDigitYearCenturyWindow;
        const int century = current - window;
        year += century / 100 * 100;
        if (window > 0 && year < century)
            year += 100;
    }
    return TryEncodeDate(year, month, day, value);
}

// Hours and minutes are required; seconds, a fraction and an am or pm mark are optional. Like
// scanDate it leaves the rest of the text to the caller.
bool scanTime(Scanner &sc, TDateTime &value, const TFormatSettings &s)
{
    int hour, minute, second = 0, msec = 0, len;
    if (!sc.number(hour, len, 2) || !sc.character(s.TimeSeparator) || !sc.number(minute, len, 2))
        return false;
    if (sc.character(s.TimeSeparator)) {
        if (!sc.number(second, len, 2))
            return false;
        if (sc.character(u'.') || sc.character(s.DecimalSeparator)) {
            if (!sc.number(msec, len, 3))
                return false;
            // Fills up to three places: ".5" is read as 5 with length 1 and becomes 500.
            for (; len < 3; ++len)
                msec *= 10;
        }
    }
    int ampm = 0; // 1 am, 2 pm
    // The words of the settings are tried first, then the plain AM and PM, which work under any
    // settings.
    if (sc.word(s.TimeAMString) || sc.word(QStringLiteral("AM")))
        ampm = 1;
    else if (sc.word(s.TimePMString) || sc.word(QStringLiteral("PM")))
        ampm = 2;
    if (ampm != 0) {
        // With a mark the hour must be 1 to 12. The remainder turns 12 into 0, so 12 am is 0 and
        // 12 pm is 12.
        if (hour < 1 || hour > 12)
            return false;
        hour %= 12;
        if (ampm == 2)
            hour += 12;
    }
    return TryEncodeTime(hour, minute, second, msec, value);
}

// The caller passes the original and its rounded form. NaN gets its own exception, and the range
// is tested on the rounded value, since that is what must fit. Converting a double out of range
// would be undefined.
qint64 checkedInteger(double value, double integral)
{
    if (std::isnan(value))
        throw EInvalidArgument(QStringLiteral("Invalid floating point operation"));
    // 2^63 is exactly representable; everything from there on does not fit.
    if (!(integral < 9223372036854775808.0 && integral >= -9223372036854775808.0))
        throw EOverflow(QStringLiteral("Floating point overflow"));
    return static_cast<qint64>(integral);
}

// The 1-based substring behind both Copy functions. An index below 1 starts at the first character
// without shortening count, and a count past the end is cut: "abcdef" from 5 with count 9 gives
// "ef".
template <typename Text> Text copyClamped(const Text &text, int index, int count)
{
    if (index < 1)
        index = 1;
    if (count <= 0 || index > text.size())
        return Text();
    return text.mid(index - 1, std::min<qsizetype>(count, text.size() - index + 1));
}

} // namespace

// ---------------------------------------------------------------------------------------

QString Format(const QString &format, std::initializer_list<TVarRec> args)
{
    // The parser points into the argument list, which lives until the call ends, so it is run at
    // once and not kept.
    return FormatParser(format, args.begin(), static_cast<qsizetype>(args.size()), FormatSettings())
        .run();
}

QString Format(const QString &format, std::initializer_list<TVarRec> args,
               const TFormatSettings &settings)
{
    return FormatParser(format, args.begin(), static_cast<qsizetype>(args.size()), settings).run();
}

QString Format(const QString &format, const QList<TVarRec> &args, const TFormatSettings &settings)
{
    return FormatParser(format, args.constData(), args.size(), settings).run();
}

QString FloatToStr(double value)
{
    return FloatToStr(value, FormatSettings());
}

// Fifteen significant digits hide the noise of binary fractions: 0.1 + 0.2 shows as 0.3. The
// digits argument has no meaning for the general form.
QString FloatToStr(double value, const TFormatSettings &settings)
{
    QString out;
    appendFloat(out, value, ffGeneral, 15, 0, settings);
    return out;
}

QString FloatToStrF(double value, TFloatFormat format, int precision, int digits)
{
    return FloatToStrF(value, format, precision, digits, FormatSettings());
}

QString FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                    const TFormatSettings &settings)
{
    QString out;
    appendFloat(out, value, format, precision, digits, settings);
    return out;
}

QString FormatFloat(const QString &format, double value)
{
    return FormatFloat(format, value, FormatSettings());
}

QString FormatFloat(const QString &format, double value, const TFormatSettings &settings)
{
    QString out;
    appendFormatFloat(out, format, value, settings);
    return out;
}

// Trailing zeros are dropped and thousands are not separated: 12.50 gives 12.5, and 3 gives 3.
QString CurrToStr(double value)
{
    // The currency type keeps four decimals.
    return FormatFloat(QStringLiteral("0.####"), value);
}

QString FormatDateTime(const QString &format, TDateTime value)
{
    return FormatDateTime(format, value, FormatSettings());
}

// An empty format means "c", the short date with the time unless it is midnight. A value outside
// the range of splitDateTime throws EConvertError.
QString FormatDateTime(const QString &format, TDateTime value, const TFormatSettings &settings)
{
    QString out;
    out.reserve(format.size() + 16);
    appendDateTime(out, format.isEmpty() ? QStringLiteral("c") : format, splitDateTime(value),
                   settings, 0);
    return out;
}

QString DateToStr(TDateTime value)
{
    // Five d stand for the short date format of the settings.
    return FormatDateTime(QStringLiteral("ddddd"), value);
}

QString TimeToStr(TDateTime value)
{
    // Two t stand for the long time format of the settings.
    return FormatDateTime(QStringLiteral("tt"), value);
}

QString DateTimeToStr(TDateTime value)
{
    return FormatDateTime(QStringLiteral("c"), value);
}

// Uses no locale, so the result has no separators. The buffer holds the longest 64-bit number with
// its sign.
QString IntToStr(qint64 value)
{
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return QString::fromLatin1(buf, res.ptr - buf);
}

// Values from the 32-bit range give at most eight digits of their own, so -1 gives FFFFFFFF;
// digits only adds zeros in front and is limited to 32.
QString IntToHex(qint64 value, int digits)
{
    QString out;
    appendHex(out, unsignedPattern(value), std::min(digits, 32));
    return out;
}

// Hex input is taken as a 32-bit pattern, so "$FFFFFFFF" succeeds with -1, while the decimal
// 4294967295 is out of range and fails.
bool TryStrToInt(const QString &text, int &value)
{
    qint64 v;
    if (!parseInteger(text, v, std::numeric_limits<qint32>::min(),
                      std::numeric_limits<qint32>::max(), std::numeric_limits<quint32>::max()))
        return false;
    value = static_cast<int>(v);
    return true;
}

bool TryStrToInt64(const QString &text, qint64 &value)
{
    return parseInteger(text, value, std::numeric_limits<qint64>::min(),
                        std::numeric_limits<qint64>::max(), std::numeric_limits<quint64>::max());
}

// The throwing form of TryStrToInt; v is read only after success, and the exception carries the
// refused text.
int StrToInt(const QString &text)
{
    int v;
    if (!TryStrToInt(text, v))
        convertError(text, u"integer value");
    return v;
}

qint64 StrToInt64(const QString &text)
{
    qint64 v;
    if (!TryStrToInt64(text, v))
        convertError(text, u"integer value");
    return v;
}

// Any failure, an overflow included, gives the default without telling the caller why.
int StrToIntDef(const QString &text, int defaultValue)
{
    int v;
    return TryStrToInt(text, v) ? v : defaultValue;
}

qint64 StrToInt64Def(const QString &text, qint64 defaultValue)
{
    qint64 v;
    return TryStrToInt64(text, v) ? v : defaultValue;
}

double StrToFloat(const QString &text)
{
    return StrToFloat(text, FormatSettings());
}

double StrToFloat(const QString &text, const TFormatSettings &settings)
{
    double v;
    if (!parseFloat(text, v, settings))
        convertError(text, u"floating point value");
    return v;
}

double StrToFloatDef(const QString &text, double defaultValue)
{
    double v;
    return parseFloat(text, v, FormatSettings()) ? v : defaultValue;
}

bool TryStrToFloat(const QString &text, double &value)
{
    return parseFloat(text, value, FormatSettings());
}

bool TryStrToFloat(const QString &text, double &value, const TFormatSettings &settings)
{
    return parseFloat(text, value, settings);
}

// Takes a view, so a part of a longer text can be converted without a copy.
bool TryStrToFloat(QStringView text, double &value, const TFormatSettings &settings)
{
    return parseFloat(text, value, settings);
}

TDateTime StrToDate(const QString &text)
{
    return StrToDate(text, FormatSettings());
}

TDateTime StrToDate(const QString &text, const TFormatSettings &settings)
{
    TDateTime v;
    if (!TryStrToDate(text, v, settings))
        convertError(text, u"date");
    return v;
}

bool TryStrToDate(const QString &text, TDateTime &value)
{
    return TryStrToDate(text, value, FormatSettings());
}

// The whole text must be the date, apart from blanks at the end; "31.12.2024x" fails. The result
// is handed over only after both checks.
bool TryStrToDate(const QString &text, TDateTime &value, const TFormatSettings &settings)
{
    Scanner sc(text);
    TDateTime v;
    if (!scanDate(sc, v, settings) || !sc.atEnd())
        return false;
    value = v;
    return true;
}

TDateTime StrToTime(const QString &text)
{
    TDateTime v;
    if (!TryStrToTime(text, v))
        convertError(text, u"time");
    return v;
}

// Takes the global settings; the hour, minute and second follow the rules of scanTime, and text
// after them makes it fail.
bool TryStrToTime(const QString &text, TDateTime &value)
{
    Scanner sc(text);
    TDateTime v;
    if (!scanTime(sc, v, FormatSettings()) || !sc.atEnd())
        return false;
    value = v;
    return true;
}

TDateTime StrToDateTime(const QString &text)
{
    TDateTime v;
    if (!TryStrToDateTime(text, v))
        convertError(text, u"date and time");
    return v;
}

bool TryStrToDateTime(const QString &text, TDateTime &value)
{
    return TryStrToDateTime(text, value, FormatSettings());
}

// Tries a date first, alone or with a time, and then the whole text as a time. A failed attempt
// leaves its scanner somewhere in the text, so the second one starts with a new scanner.
bool TryStrToDateTime(const QString &text, TDateTime &value, const TFormatSettings &settings)
{
    Scanner sc(text);
    TDateTime date;
    if (scanDate(sc, date, settings)) {
        // Asked before atEnd, which skips the very blanks this looks for. A date and a time
        // written without a blank between them are not taken together.
        const bool separated = sc.blankFollows();
        if (sc.atEnd()) {
            value = date;
            return true;
        }
        TDateTime time;
        if (separated && scanTime(sc, time, settings) && sc.atEnd()) {
            // Before day zero the fraction still counts forward within the day while the whole
            // number is negative, so it is subtracted: day -1 at 6:00 is -1.25.
            value = date < 0 ? date - time : date + time;
            return true;
        }
    }
    Scanner timeOnly(text);
    TDateTime time;
    if (scanTime(timeOnly, time, settings) && timeOnly.atEnd()) {
        value = time;
        return true;
    }
    return false;
}

// Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. This differs from the text
// conversions, which round halves away from zero.
qint64 Round(double value)
{
    // nearbyint follows the FPU's rounding mode: to nearest, ties to even.
    return checkedInteger(value, std::nearbyint(value));
}

// Cuts towards zero, so -1.7 gives -1. NaN and values beyond 64 bits throw.
qint64 Trunc(double value)
{
    return checkedInteger(value, std::trunc(value));
}

// Stays a double, so large values pass without the range check of Trunc.
double Int(double value)
{
    return std::trunc(value);
}

// Keeps the sign of the value: -1.25 gives -0.25, and Int and Frac add up to the value again.
double Frac(double value)
{
    return value - std::trunc(value);
}

QString Trim(const QString &text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && isBlank(text[b]))
        ++b;
    while (e > b && isBlank(text[e - 1]))
        --e;
    // Unchanged text is returned as it is, which shares its data instead of building a new string.
    return b == 0 && e == text.size() ? text : text.mid(b, e - b);
}

QString TrimLeft(const QString &text)
{
    qsizetype b = 0;
    while (b < text.size() && isBlank(text[b]))
        ++b;
    return b == 0 ? text : text.mid(b);
}

QString TrimRight(const QString &text)
{
    qsizetype e = text.size();
    while (e > 0 && isBlank(text[e - 1]))
        --e;
    return e == text.size() ? text : text.left(e);
}

// The bytes are compared as unsigned: where char is signed, a byte from 0x80 on would be negative
// and would be cut as a blank.
QByteArray TrimBytes(const QByteArray &text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ')
        --e;
    return text.mid(b, e - b);
}

// Changes only a to z, whatever the locale; an umlaut stays as it is. Use AnsiUpperCase for those.
QString UpperCase(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return out;
}

QString LowerCase(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    return out;
}

// Follows the Unicode rules, so the length can change: "ß" becomes "SS".
QString AnsiUpperCase(const QString &text)
{
    return text.toUpper();
}

QString AnsiLowerCase(const QString &text)
{
    return text.toLower();
}

// Compares code units with a to z raised to capitals, not in the order of a language: "ä" comes
// after "z". If one text begins with the other, the shorter comes first. Only the sign of the
// result has a meaning.
int CompareText(const QString &a, const QString &b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        int ca = a[i].unicode();
        int cb = b[i].unicode();
        if (ca >= 'a' && ca <= 'z')
            ca -= 32;
        if (cb >= 'a' && cb <= 'z')
            cb -= 32;
        if (ca != cb)
            return ca - cb;
    }
    return static_cast<int>(a.size() - b.size());
}

// Gives the collator of the calling thread. The reference stays good for this thread, but a later
// call after a change of the locale puts another collator in its place.
const QCollator &TextCollator()
{
    // A collator is not shared between threads; building one costs more than a lookup.
    thread_local QString name;
    thread_local std::optional<QCollator> collator;
    const QString &wanted = FormatSettings().CollationLocale;
    // Built at the first use in a thread and again when the locale in the settings has changed;
    // otherwise the kept one serves.
    if (!collator || name != wanted) {
        name = wanted;
        collator.emplace(QLocale(wanted));
        collator->setCaseSensitivity(Qt::CaseSensitive);
    }
    return *collator;
}

// The collator itself minds case, so both texts are case-folded before they are compared.
int AnsiCompareText(const QString &a, const QString &b)
{
    return TextCollator().compare(a.toCaseFolded(), b.toCaseFolded());
}

int AnsiCompareStr(const QString &a, const QString &b)
{
    return TextCollator().compare(a, b);
}

bool SameText(const QString &a, const QString &b)
{
    // Raising letters to capitals here keeps the length, so texts of different length cannot be
    // equal and the comparison is saved.
    return a.size() == b.size() && CompareText(a, b) == 0;
}

// A quote inside is doubled, so it's becomes 'it''s'; an empty text gives two quotes.
QString QuotedStr(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out.append(u'\'');
    for (QChar c : text) {
        out.append(c);
        if (c == u'\'')
            out.append(c);
    }
    out.append(u'\'');
    return out;
}

QString StringOfChar(QChar ch, int count)
{
    return count > 0 ? QString(count, ch) : QString();
}

int Pos(const QString &sub, const QString &text)
{
    // indexOf finds an empty text at 0, which would come out as position 1, so it is answered here
    // as not found.
    if (sub.isEmpty())
        return 0;
    return static_cast<int>(text.indexOf(sub)) + 1;
}

// indexOf gives -1 when there is nothing, which becomes 0; a hit at the start becomes 1.
int Pos(QChar ch, const QString &text)
{
    return static_cast<int>(text.indexOf(ch)) + 1;
}

// "abcdef" from 3 with count 2 gives "cd"; a start past the end or a count of zero or less gives
// an empty string.
QString Copy(const QString &text, int index, int count)
{
    return copyClamped(text, index, count);
}

// Index and count are bytes here, so in UTF-8 text a cut can fall inside a character.
QByteArray Copy(const QByteArray &text, int index, int count)
{
    return copyClamped(text, index, count);
}

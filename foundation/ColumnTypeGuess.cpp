/*
 * Proposes a type and a number of decimal places for a text column by looking at its cells through
 * a callback. The type guess picks one sample cell, tries the parsers on it in a fixed order, then
 * tests a limited stretch of following rows and weakens the type where a text does not fit. The
 * decimal count instead reads every row. Nothing is kept between calls.
 */
#include "foundation/ColumnTypeGuess.h"

#include "foundation/UtStrin.h"
#include "foundation/uDate.h"
#include "platform/SysUtils.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Turns a parser that reports bad text by throwing into a yes/no test; the parsed value is
// dropped. Only exceptions derived from std::exception count as "does not read", others pass
// through to the caller.
template <class F> bool columnTypeReads(F &&parse)
{
    try {
        parse();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

bool columnReadsAsInt64(const QString &s)
{
    qint64 v = 0;
    return TryStrToInt64(s, v);
}
bool columnReadsAsPeriod(const QString &s)
{
    return columnTypeReads([&] { CheckedStrToPeriod(s); });
}
bool columnReadsAsKonto(const QString &s)
{
    return columnTypeReads([&] { StrToKonto(s, true); });
}
bool columnReadsAsDateTime(const QString &s)
{
    return columnTypeReads([&] { TextToDateTime(s); });
}
bool columnReadsAsFloat(const QString &s)
{
    return columnTypeReads([&] { ParseFloat(s); });
}

} // namespace

TSortColType GuessColumnType(int rowCount, const TColumnTextOf &cellText)
{
    const int n = rowCount;
    // Must come first: the fallback below would otherwise ask for row -1.
    if (n <= 0)
        return sctDetect;
    int i = 0;
    QString sample;
    for (; i < n; ++i) {
        sample = cellText(i);
        if (!sample.isEmpty() && sample != u"-"_s)
            break;
    }
    // No cell had a value, so the last one is the sample. The checking loop then starts at row n
    // and does not run.
    if (i == n) {
        i = n - 1;
        sample = cellText(i);
    }
    TSortColType type;
    if (Trim(sample) == u"0,00"_s)
        type = sctNumeric;
    else if (columnReadsAsInt64(sample))
        type = sctInteger;
    else if (columnReadsAsPeriod(sample))
        type = sctPeriod;
    else if (columnReadsAsKonto(sample))
        type = sctMorvekKonto;
    else if (columnReadsAsDateTime(sample))
        type = sctDateTime;
    else if (columnReadsAsFloat(sample))
        type = sctNumeric;
    else
        type = IsPhoneNumber(sample) ? sctTelephone : sctString;

    // Skipped blanks use up the window too: with the sample in row 3 of 100, rows 4 to 43 are
    // looked at. Text is final, so reaching it ends the loop.
    for (int r = i + 1; type != sctString && r <= std::min(i + 40, n - 1); ++r) {
        const QString text = cellText(r);
        const QString trimmed = Trim(text);
        if (trimmed.isEmpty() || trimmed == u"-"_s)
            continue;
        // Each row is tested against the type as weakened so far, and earlier rows are not tested
        // again.
        switch (type) {
        case sctNumeric:
            if (!columnReadsAsFloat(text))
                type = sctString;
            break;
        case sctDateTime:
            if (!columnReadsAsDateTime(text))
                type = columnReadsAsFloat(text) ? sctNumeric : sctString;
            break;
        case sctMorvekKonto:
            if (!columnReadsAsKonto(text))
                type = sctString;
            break;
        case sctInteger:
            if (!columnReadsAsInt64(text))
                type = columnReadsAsFloat(text) ? sctNumeric : sctString;
            break;
        case sctPeriod:
            if (!columnReadsAsPeriod(text))
                type = sctString;
            break;
        case sctTelephone:
            // Texts of up to five characters are tolerated among telephone numbers even if they
            // are none.
            if (!IsPhoneNumber(text) && trimmed.size() > 5)
                type = sctString;
            break;
        default:
            break;
        }
    }
    return type;
}

int GuessDecimalPlaces(int rowCount, const TColumnTextOf &cellText, QChar decimalSeparator)
{
    if (rowCount <= 0)
        return 0;
    int largest = 0;
    int sum = 0;
    for (int r = 0; r < rowCount; ++r) {
        const QString text = cellText(r);
        const qsizetype p = text.indexOf(decimalSeparator);
        const int places = p < 0 ? 0 : int(text.size() - p - 1);
        largest = std::max(largest, places);
        sum += places;
    }
    // Rows without a separator count as 0 in the mean: places 4, 4 and 3 give 11 / 3, rounded to
    // 4, while 0, 3 and 4 give 7 / 3, so 2.
    if (largest > 2)
        return std::max(2, int(Round(double(sum) / rowCount)));
    return largest;
}

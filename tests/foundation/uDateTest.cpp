/*
 * Runs the period and date conversions over tables of texts and numbers and compares values, error
 * messages and trace lines. A period is an integer of year and month, 202403 for March 2024, with
 * 12 or 15 months to a year; an integer date adds the day. The fixture sets the clock before each
 * test, because texts such as "3" or "Aktuell" are completed from the current date. Errors are
 * turned into strings, so that a table can hold the expected message next to the input.
 */
#include "foundation/uDate.h"

#include "common/TestSupport.h"
#include "common/TraceCapture.h"
#include "foundation/uTrace.h"
#include "platform/DataSet.h"
#include "platform/Exception.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Days are whole numbers and the time is a fraction of a day, so the sum of both is the point in
// time. Without an hour the result is midnight, which the month and year bounds are compared with.
TDateTime at(int y, int m, int d, int hour = 0)
{
    return EncodeDate(y, m, d) + EncodeTime(hour, 0, 0, 0);
}

// The clock stands at 15 May 2024 10:00 for every test.
class DateTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetNowProvider([] { return at(2024, 5, 15, 10); });
    }
};

using Parser = std::function<int(const QString &)>;

// The message of the exception the call raises, or "" when it raises none; the class
// name in front for conversion errors.
QString raised(const std::function<void()> &call)
{
    // The order of the handlers matters: EConvertError is an Exception too and would be caught by
    // the general handler if that came first. The prefix lets the tables tell a text that is no
    // number from one that is out of range.
    try {
        call();
    } catch (const EConvertError &e) {
        return u"EConvertError: "_s + e.Message();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QString();
}

} // namespace

TEST_F(DateTest, PeriodTextsAreRead)
{
    struct Case
    {
        const char *routine;
        Parser parse;
        QString text;
        int expected;
    };
    const Parser p12 = StrToPeriod12, p15 = StrToPeriod15;
    // A dot puts the month first, a slash the year. Without either, the end of the text is the
    // year: "32024" is month 3 of 2024, "324" month 3 of 24. Two-digit years up to 49 belong to
    // 2000 and from 50 on to 1900, so "3.49" gives 204903 and "3.50" gives 195003. A month alone
    // takes the year of the clock.
    const Case cases[] = {
        {"12", p12, QString(), 202405},         {"12", p12, u"*"_s, 202405},
        {"12", p12, u"aktuell"_s, 202405},      {"12", p12, u"  AKTUELL "_s, 202405},
        {"15", p15, u"Aktuell"_s, 202405},      {"12", p12, u"3"_s, 202403},
        {"12", p12, u"12"_s, 202412},           {"15", p15, u"13"_s, 202413},
        {"12", p12, u"03.2024"_s, 202403},      {"12", p12, u"3.24"_s, 202403},
        {"12", p12, u"2024/3"_s, 202403},       {"12", p12, u"24/03"_s, 202403},
        {"12", p12, u"0324"_s, 202403},         {"12", p12, u"324"_s, 202403},
        {"12", p12, u"1224"_s, 202412},         {"12", p12, u"032024"_s, 202403},
        {"12", p12, u"32024"_s, 202403},        {"12", p12, u"3.99"_s, 199903},
        {"12", p12, u"3.50"_s, 195003},         {"12", p12, u"3.49"_s, 204903},
        {"15", p15, u"15.2023"_s, 202315},      {"15", p15, u"2023/14"_s, 202314},
        {"12", p12, u"03.2024 Rest"_s, 202403},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.parse(c.text), c.expected) << c.routine << " " << c.text.toStdString();
}

TEST_F(DateTest, BadPeriodTextsRaise)
{
    struct Case
    {
        Parser parse;
        QString text;
        QString message;
    };
    const Parser p12 = StrToPeriod12, p15 = StrToPeriod15, checked = CheckedStrToPeriod;
    const QString range = u"Period out of range"_s;
    // The messages quote the text trimmed and in capitals, 'AB' for "ab" and AKTUELL for "
    // aktuell". The checked parser wants a four-digit year and does not know "aktuell", but it
    // allows months up to 15, so the 16 is out of range.
    const Case cases[] = {
        {p12, u"0"_s, range},
        {p12, u"13"_s, range},
        {p12, u"-1"_s, range},
        {p12, u"13.2024"_s, range},
        {p15, u"16"_s, range},
        {p12, u".2024"_s, u"Illegal date format; please use PP.YYYY"_s},
        {p12, u"ab"_s, u"EConvertError: 'AB' is not a valid integer value"_s},
        {checked, u"2024/16"_s, u"Month out of range"_s},
        {checked, u"00.2024"_s, u"Month out of range"_s},
        {checked, u"03.24"_s, u"Illegal period format [03.24], use MM.YYYY or YYYY/MM"_s},
        {checked, u"24/03"_s, u"Illegal period format [24/03], use MM.YYYY or YYYY/MM"_s},
        {checked, u" aktuell"_s, u"Illegal period format [AKTUELL], use MM.YYYY or YYYY/MM"_s},
        {checked, u"2024"_s, u"Illegal date format; please use MM.YYYY"_s},
        {checked, u".2024"_s, u"Illegal date format; please use MM.YYYY"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(raised([&] { c.parse(c.text); }), c.message) << c.text.toStdString();

    // parts that are no numbers raise the conversion error
    EXPECT_TRUE(raised([] { StrToPeriod12(u"2024/"_s); }).startsWith(u"EConvertError"_s));
    EXPECT_TRUE(raised([] { CheckedStrToPeriod(u"ab.2024"_s); }).startsWith(u"EConvertError"_s));
}

// The non-raising parsers (the row cache sorts by them) give what the raising ones give, and
// false with the period untouched where those raise.
TEST_F(DateTest, TryPeriodParsersAgreeWithTheRaisingOnes)
{
    const QString texts[] = {
        QString(),    u"*"_s,        u"Aktuell"_s, u"3"_s,       u"12"_s,
        u"13"_s,      u"0"_s,        u"-1"_s,      u"03.2024"_s, u"3.24"_s,
        u"13.2024"_s, u".2024"_s,    u"2024/3"_s,  u"24/03"_s,   u"2024/"_s,
        u"/2024"_s,   u"0324"_s,     u"324"_s,     u"032024"_s,  u"1524"_s,
        u"ab"_s,      u"ab.2024"_s,  u"3.ab"_s,    u"x324"_s,    u"03.2024 Rest"_s,
        u"15.2023"_s, u"99999999"_s,
    };
    // Both limits are needed, since some texts change sides: "13", "1524" and "15.2023" fail with
    // 12 and are valid with 15.
    for (const int maxPeriod : {12, 15}) {
        for (const QString &text : texts) {
            SCOPED_TRACE(text.toStdString() + " max " + std::to_string(maxPeriod));
            // No parser returns -7, so a result that was written in spite of a failure shows up.
            int period = -7;
            const bool ok = TryStrToPeriodMax(text, maxPeriod, period);
            const QString error = raised([&] { StrToPeriodMax(text, maxPeriod); });
            // An empty message counts as success here, so the comparison relies on each raised
            // error having a text.
            EXPECT_EQ(ok, error.isEmpty()) << error.toStdString();
            if (ok)
                EXPECT_EQ(period, StrToPeriodMax(text, maxPeriod));
            else
                EXPECT_EQ(period, -7);
        }
    }
    int period = 0;
    EXPECT_TRUE(TryStrToPeriod12(u"2024/12"_s, period));
    EXPECT_EQ(period, 202412);
    EXPECT_FALSE(TryStrToPeriod12(u"2024/13"_s, period));
    // Still the period of the successful call above, because the failed one must not overwrite it.
    EXPECT_EQ(period, 202412);
}

TEST_F(DateTest, StrictPeriodTexts)
{
    // The year in "12.0049" has the four digits the strict form asks for, but its value is 49 and
    // is then completed like a two-digit year, which gives 2049.
    const std::pair<QString, int> cases[] = {
        {u"03.2024"_s, 202403}, {u"3.2024"_s, 202403},  {u" 2024/3 "_s, 202403},
        {u"2024/13"_s, 202413}, {u"12.0049"_s, 204912},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(CheckedStrToPeriod(text), expected) << text.toStdString();
}

TEST_F(DateTest, PeriodArithmeticAndTexts)
{
    EXPECT_EQ(PeriodToStr12(202403), u"03.2024"_s);
    EXPECT_EQ(PeriodToStr12(202412), u"12.2024"_s);
    // An invalid period does not raise; it is shown as "Aktuell". Month 13 is invalid here and
    // valid for PeriodToStr15 below.
    for (int p : {202413, 202400, 0, 999999})
        EXPECT_EQ(PeriodToStr12(p), u"Aktuell"_s) << p;
    EXPECT_EQ(PeriodToStr15(202413), u"13.2024"_s);
    EXPECT_EQ(PeriodToStr15(202416), u"Aktuell"_s);

    struct Case
    {
        int (*inc)(int, int);
        int period;
        int offset;
        int expected;
    };
    // The step over the year end depends on the months in a year. With 12, 202412 plus 13 goes to
    // 202501 and 12 months on to 202601. With 15, 202410 plus 20 needs 5 steps to 202415 and 15
    // more to 202515. Month 0 counts as the month before January, so 202400 becomes 202312 even
    // with an offset of 0.
    const Case cases[] = {
        {IncPeriod12, 202401, -1, 202312}, {IncPeriod12, 202412, 1, 202501},
        {IncPeriod12, 202412, 13, 202601}, {IncPeriod12, 202401, -13, 202212},
        {IncPeriod12, 202403, 0, 202403},  {IncPeriod12, 202400, 0, 202312},
        {IncPeriod12, 202406, 30, 202612}, {IncPeriod12, 202406, -30, 202112},
        {IncPeriod15, 202415, 1, 202501},  {IncPeriod15, 202401, -1, 202315},
        {IncPeriod15, 202410, 20, 202515}, {IncPeriod15, 202401, -15, 202301},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.inc(c.period, c.offset), c.expected) << c.period << " " << c.offset;

    // Positive when the first period is the later one, and counted with 12 months to a year.
    EXPECT_EQ(MonthsBetweenPeriods(202403, 202312), 3);
    EXPECT_EQ(MonthsBetweenPeriods(202312, 202403), -3);
    EXPECT_EQ(MonthsBetweenPeriods(202403, 202403), 0);
}

TEST_F(DateTest, IntegerDates)
{
    // The last day of 1899 gives 0, the same as the empty date 0, while the first day of 1900
    // already gives a real number.
    EXPECT_EQ(DateToIntDate(at(1899, 12, 31)), 0);
    EXPECT_EQ(DateToIntDate(0), 0);
    EXPECT_EQ(DateToIntDate(at(1900, 1, 1)), 19000101);
    EXPECT_EQ(DateToIntDate(at(2024, 3, 31, 23)), 20240331);

    // A number that is no calendar day gives 0 and does not raise: 30 February, month 13, day 0
    // and negative numbers. Callers can test the result against 0.
    const std::pair<int, TDateTime> cases[] = {
        {20240229, at(2024, 2, 29)},
        {19000101, at(1900, 1, 1)},
        {20240230, 0},
        {20231301, 0},
        {20240100, 0},
        {0, 0},
        {-1, 0},
        {-20240101, 0},
    };
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(IntDateToDate(value), expected) << value;

    EXPECT_EQ(IntDateStrToDate(u"20240101"_s), at(2024, 1, 1));
    EXPECT_EQ(IntDateStrToDate(u"2024x"_s), 0);
    EXPECT_EQ(IntDateStrToDate(QString()), 0);
    EXPECT_TRUE(IsIntDateStr(u"20240229"_s));
    EXPECT_FALSE(IsIntDateStr(u"20230229"_s));
}

TEST_F(DateTest, MonthAndYearBounds)
{
    // Noon is chosen so that a bound which kept the time of day would differ from the expected
    // midnight.
    const TDateTime noon = at(2024, 2, 10, 12);
    EXPECT_EQ(FirstDayOfMonth(noon), at(2024, 2, 1));
    EXPECT_EQ(LastDayOfMonth(noon), at(2024, 2, 29));
    EXPECT_EQ(FirstDayOfYear(noon), at(2024, 1, 1));
    EXPECT_EQ(LastDayOfYear(noon), at(2024, 12, 31));
    EXPECT_EQ(LastDayOfMonth(at(2023, 2, 1)), at(2023, 2, 28));
    // 1900 can be divided by 100 but not by 400 and has no 29 February; 2000 can be divided by 400
    // and has one.
    EXPECT_EQ(LastDayOfMonth(at(1900, 2, 1)), at(1900, 2, 28));
    EXPECT_EQ(LastDayOfMonth(at(2000, 2, 1)), at(2000, 2, 29));
    EXPECT_EQ(LastDayOfMonth(at(2024, 4, 30, 23)), at(2024, 4, 30));
    EXPECT_EQ(LastDayOfMonth(at(2024, 12, 31)), at(2024, 12, 31));
}

TEST_F(DateTest, OffsetTextsRelativeToTheBaseDate)
{
    const TDateTime base = at(2024, 5, 15, 10);
    struct Case
    {
        QString text;
        bool endOfMonth;
        TDateTime expected;
    };
    // Months and years move to the first or last day of the target month at midnight: "8M" from
    // May 2024 reaches January 2025 and, with the end asked for, the 31st. Days keep the time of
    // the base and ignore that flag. T and J work like D and Y, a unit alone counts as 0, and with
    // the unknown unit W the base comes back unchanged.
    const Case cases[] = {
        {u"-1M"_s, false, at(2024, 4, 1)},
        {u"-1M"_s, true, at(2024, 4, 30)},
        {u"0M"_s, false, at(2024, 5, 1)},
        {u"M"_s, false, at(2024, 5, 1)},
        {u"-13m"_s, false, at(2023, 4, 1)},
        {u"8M"_s, true, at(2025, 1, 31)},
        {u"3D"_s, false, at(2024, 5, 18, 10)},
        {u"3T"_s, true, at(2024, 5, 18, 10)},
        {u"-20d"_s, false, at(2024, 4, 25, 10)},
        {u"-1Y"_s, true, at(2023, 5, 31)},
        {u"1J"_s, false, at(2025, 5, 1)},
        {u"2W"_s, true, base},
        {QString(), false, base},
        {u"  "_s, true, base},
        {u"20240101"_s, false, at(2024, 1, 1)},
        {u"2024-01-31"_s, false, at(2024, 1, 31)},
        // an integer date first: six digits are the year 31, not DDMMYY
        {u"310124"_s, false, at(31, 1, 24)},
        {u"17"_s, false, at(2024, 5, 17)},
        {u"xyz"_s, false, at(2024, 5, 1)},
        {u"Aktuell"_s, false, base},
        {u"Mai"_s, false, at(2024, 5, 1)},
        {u"31.12.2024"_s, false, at(2024, 12, 31)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OfsStringToDate(c.text, c.endOfMonth, base), c.expected)
            << c.text.toStdString() << " " << c.endOfMonth;

    // a year outside the calendar reaches the caller
    EXPECT_THROW(OfsStringToDate(u"9000Y"_s, false, base), EConvertError);
    // 99999 months are more than 8333 years, which leads from 2024 to before year 1.
    EXPECT_THROW(OfsStringToDate(u"-99999M"_s, false, base), EConvertError);
}

TEST_F(DateTest, UnreadableDateTextGivesTheFailureValueWithAWarning)
{
    const TDateTime base = at(2024, 5, 15, 10);
    TDateTime result = 0;
    // A text that is neither an offset nor a date does not raise, unlike a year out of range. The
    // caller gets the fixed failure value and has to compare with it.
    const QStringList lines =
        TestSupport::TracedLines([&] { result = OfsStringToDate(u"#?"_s, false, base); });
    EXPECT_EQ(result, OfsStringInvalidDate);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.first().startsWith(u"Warning"_s)) << lines.first().toStdString();
    EXPECT_TRUE(lines.first().contains(u"OfsStringToDate(#?): "_s));

    // A successful conversion leaves one hint with the computed date, and an empty text, which
    // returns the base, leaves no line.
    const QStringList hint =
        TestSupport::TracedLines([&] { OfsStringToDate(u"-1M"_s, false, base); });
    ASSERT_EQ(hint.size(), 1);
    EXPECT_TRUE(hint.first().startsWith(u"Hint"_s));
    EXPECT_TRUE(hint.first().endsWith(u"OfsStringToDate(01.04.2024 00:00)"_s));

    EXPECT_TRUE(
        TestSupport::TracedLines([&] { OfsStringToDate(QString(), false, base); }).isEmpty());
}

TEST_F(DateTest, OffsetOrAbsoluteDateText)
{
    // The two tests are not opposites: "#?", empty and blank texts fail both. So does "9000Y",
    // which has the form of an offset but leads to no valid year; here the answer is false, where
    // OfsStringToDate raises.
    const std::tuple<QString, bool, bool> cases[] = {
        // text, IsOfsString, IsAbsoluteDateStr
        {u"-1M"_s, true, false},        {u"3t"_s, true, false},         {u"9000Y"_s, false, false},
        {u"31.12.2024"_s, false, true}, {u"2024-12-31"_s, false, true}, {u"311224"_s, false, true},
        {u"#?"_s, false, false},        {QString(), false, false},      {u" "_s, false, false},
    };
    for (const auto &[text, offset, absolute] : cases) {
        EXPECT_EQ(IsOfsString(text), offset) << text.toStdString();
        EXPECT_EQ(IsAbsoluteDateStr(text), absolute) << text.toStdString();
    }
}

TEST_F(DateTest, DateFieldsAndIntegerDateFields)
{
    // Three columns hold a date in three ways: as a date-time, as an integer and as text with the
    // digits of an integer date. FieldToDateTime has to read each of them.
    TMemDataSet data;
    data.AddField(u"DATUM"_s, ftDateTime);
    data.AddField(u"BELEGDATUM"_s, ftInteger);
    data.AddField(u"TEXTDATUM"_s, ftString, 20);
    data.AppendRecord({at(2024, 3, 31, 12), 20240331, u"20240229"_s});
    data.AppendRecord({QVariant(), QVariant(), u"20240230"_s});
    data.AppendRecord({QVariant(), 0, u"kein Datum"_s});
    data.Open();

    // The references are taken once and follow the current record, so after Next the same fields
    // give the values of the next row.
    const TField &date = data.FieldByName(u"DATUM"_s);
    const TField &intDate = data.FieldByName(u"BELEGDATUM"_s);
    const TField &text = data.FieldByName(u"TEXTDATUM"_s);
    EXPECT_EQ(FieldToDateTime(date), at(2024, 3, 31, 12));
    EXPECT_EQ(FieldToDateTime(intDate), at(2024, 3, 31));
    EXPECT_EQ(FieldToDateTime(text), at(2024, 2, 29));
    EXPECT_EQ(SaveCall_AsString(text), u"20240229"_s);

    data.Next();
    EXPECT_EQ(FieldToDateTime(date), 0);
    EXPECT_EQ(FieldToDateTime(intDate), 0);
    EXPECT_EQ(FieldToDateTime(text), 0); // no valid date, but nothing failed

    data.Next();
    // Starts at -1, so that the 0 expected below can come from the call alone.
    TDateTime result = -1;
    // "kein Datum" is no number, so the conversion fails: the result is 0 as for the digits
    // before, but one error line names the field and its value. The line is what tells a failure
    // from a date that does not exist.
    const QStringList lines = TestSupport::TracedLines([&] { result = FieldToDateTime(text); });
    EXPECT_EQ(result, 0);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().startsWith(u"Error SQL"_s)) << lines.first().toStdString();
    EXPECT_TRUE(lines.first().contains(u"FieldToDateTime(TEXTDATUM).AsDateTime [kein Datum]: "_s))
        << lines.first().toStdString();
}

/*
 * Checks the conversion, formatting and parsing functions of platform/SysUtils.h by comparing
 * their results with exact expected values. Most tests walk a table of inputs and print the
 * failing row, so new behaviour is usually covered by adding a row. Expected texts depend on the
 * process-wide settings returned by FormatSettings(); a test that needs other conventions changes
 * a copy and passes it along, which leaves the shared settings alone for the other tests. Date
 * tests also replace the current time with a fixed one. Error cases check the exception type,
 * often its exact message, and that the Try variants leave their output untouched.
 */
#include "platform/SysUtils.h"

#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// The tests run under the German settings the test main installs:
// decimal ",", thousands ".", "dd.mm.yyyy", "1 €" / "-1 €".

using namespace Qt::Literals::StringLiterals;

namespace {

// Decodes as UTF-8, which lets the tables keep texts such as "€" in plain narrow literals.
QString q(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Converts to UTF-8 so that results compare by content with the narrow expected literals and
// appear readable in failure output.
std::string s(const QString &text)
{
    return text.toStdString();
}

// Typed as a pointer so that the argument list records it as one: %p accepts it, while %x must
// reject it.
const void *kPointer = reinterpret_cast<const void *>(quintptr(0x1234));

// One row of a Format table. The table of failing formats leaves expected at nullptr, because
// there the message is built from the format itself.
struct FormatCase
{
    const char *format;
    QList<TVarRec> args;
    const char *expected;
};

// Covers width, precision, argument indexes and the rounding of each specifier. Numbers round
// halves away from zero here (2.5 gives 3, -2.5 gives -3), unlike Round further down.
TEST(SysUtilsFormat, FormatsEachSpecifier)
{
    // A star takes its value from the argument list: "[%-*.*f]" with 8, 1, 2.25 reads width 8 and
    // precision 1, rounds to "2,3" and pads with five blanks on the right. Indexes count from 0,
    // and a specifier without one continues after the last used, so "%1:s %0:s %s" gives b, a, b.
    // In "%*:s" the star supplies the index: 1 selects "a", since the 1 itself is argument 0. For
    // %e and %g the precision counts significant digits, not decimals, so %.3e shows "1,23" and
    // %.3g turns 1234.5 into "1,23E3".
    const FormatCase cases[] = {
        {"%d", {42}, "42"},
        {"%d", {std::numeric_limits<qint64>::min()}, "-9223372036854775808"},
        {"[%5d]", {42}, "[   42]"},
        {"[%-5d]", {42}, "[42   ]"},
        {"[%2d]", {12345}, "[12345]"},
        {"%.5d", {-12}, "-00012"},
        {"[%*d]", {6, 42}, "[    42]"},
        {"[%-*.*f]", {8, 1, 2.25}, "[2,3     ]"},
        {"%u", {-1}, "4294967295"},
        {"%x %.4x %X", {255, 255, -1}, "FF 00FF FFFFFFFF"},
        {"%p", {kPointer}, "00001234"},
        {"%s und %s", {u"Soll", u"Haben"}, "Soll und Haben"},
        {"%s%s", {QChar(u'x'), u'y'}, "xy"},
        {"[%.3s][%6.2s][%-4s]", {u"abcdef", u"xyz", u"ab"}, "[abc][    xy][ab  ]"},
        {"%1:s %0:s %s", {u"a", u"b"}, "b a b"},
        {"%*:s", {1, u"a", u"b"}, "a"},
        {"100%% %s", {u"x"}, "100% x"},
        {"%f", {1234.5}, "1234,50"},
        {"%.0f %.0f %.0f", {0.5, 2.5, -2.5}, "1 3 -3"},
        {"%.2f", {-0.001}, "0,00"},
        {"%.3f", {-1.0625}, "-1,063"},
        {"%n", {1234567.891}, "1.234.567,89"},
        {"%.0n", {-1234.5}, "-1.235"},
        {"%n", {999.999}, "1.000,00"},
        {"%m", {1234.5}, "1.234,50 €"},
        {"%m", {-1234.5}, "-1.234,50 €"},
        {"%.0m", {0.4}, "0 €"},
        {"%e", {1234.5}, "1,23450000000000E+003"},
        {"%.3e", {-0.000123456}, "-1,23E-004"},
        {"%e", {0.0}, "0,00000000000000E+000"},
        {"%g", {1234.5}, "1234,5"},
        {"%g", {0.0001}, "0,0001"},
        {"%g", {0.00001}, "1E-5"},
        {"%g", {1e14}, "100000000000000"},
        {"%g", {1e15}, "1E15"},
        {"%.3g", {1234.5}, "1,23E3"},
        {"%g", {0.1 + 0.2}, "0,3"},
        {"%G", {-2.5}, "-2,5"},
        {"%d %s %.1f", {7, u"€", 0.25}, "7 € 0,3"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(s(Format(q(c.format), c.args, FormatSettings())), c.expected) << c.format;
}

// The call without settings falls back to the process settings, while the one with a changed copy
// must follow that copy for both separators.
TEST(SysUtilsFormat, InitializerListUsesProcessSettings)
{
    EXPECT_EQ(s(Format(u"%s: %.2f"_s, {u"Betrag", 1.5})), "Betrag: 1,50");
    TFormatSettings english = FormatSettings();
    english.DecimalSeparator = u'.';
    english.ThousandSeparator = u',';
    EXPECT_EQ(s(Format(u"%n"_s, {1234.5}, english)), "1,234.50");
}

// Argument types must match the specifier strictly: an integer is refused by %f, a floating point
// value by %d, and a bool or digits in a string are not converted either.
TEST(SysUtilsFormat, BadFormatOrArgumentRaises)
{
    // Besides wrong types, the rows cover specifiers that end too early, unknown letters, too few
    // arguments, a star fed with a non-integer and a width too large to hold. "%2:d" fails with
    // two arguments because the valid indexes are 0 and 1.
    const FormatCase cases[] = {
        {"%", {}, nullptr},
        {"Summe %", {1}, nullptr},
        {"%5", {1}, nullptr},
        {"%-", {1}, nullptr},
        {"%.", {1}, nullptr},
        {"%z", {1}, nullptr},
        {"% d", {1}, nullptr},
        {"%d %d", {1}, nullptr},
        {"%d", {}, nullptr},
        {"%d", {u"12"}, nullptr},
        {"%d", {1.5}, nullptr},
        {"%d", {true}, nullptr},
        {"%x", {kPointer}, nullptr},
        {"%s", {12}, nullptr},
        {"%f", {12}, nullptr},
        {"%m", {u"1"}, nullptr},
        {"%p", {1}, nullptr},
        {"%2:d", {1, 2}, nullptr},
        {"%*d", {u"x", 1}, nullptr},
        {"%.*f", {1.5, 1.5}, nullptr},
        {"%999999999999d", {1}, nullptr},
    };
    for (const auto &c : cases) {
        try {
            Format(q(c.format), c.args, FormatSettings());
            // Reached only when Format returns normally. It records the failure without leaving
            // the loop, so the remaining rows still run.
            ADD_FAILURE() << "no error for " << c.format;
        } catch (const EConvertError &e) {
            // The message quotes the whole format, not just the bad specifier, so "Summe %" must
            // appear in full.
            EXPECT_EQ(s(e.Message()), std::string("Format '") + c.format +
                                          "' invalid or incompatible with argument");
        }
    }
}

// One row for FloatToStrF. precision limits the significant digits; digits means decimals for the
// fixed, number and currency formats, and the minimum length of the exponent for ffExponent.
struct FloatCase
{
    double value;
    TFloatFormat format;
    int precision;
    int digits;
    const char *expected;
};

// FloatToStr works with 15 significant digits, which hides binary noise: 0.1 + 0.2 prints as
// "0,3". Negative zero loses its sign, and NaN and infinity come out as words instead of raising.
TEST(SysUtilsFloat, FloatToStrAndFloatToStrF)
{
    const std::pair<double, const char *> general[] = {
        {1.5, "1,5"},
        {100, "100"},
        {-0.0, "0"},
        {1.0 / 3, "0,333333333333333"},
        {2.0 / 3, "0,666666666666667"},
        {0.1 + 0.2, "0,3"},
        {123456789012345678.0, "1,23456789012346E17"},
        {-1e-5, "-1E-5"},
        {std::nan(""), "NAN"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
    };
    for (const auto &[value, expected] : general)
        EXPECT_EQ(s(FloatToStr(value)), expected) << value;

    // Precision is applied before the decimals: 0.123456 with precision 3 becomes 0.123 and is
    // then filled to five decimals, "0,12300". A value with more integer digits than the precision
    // allows, such as 1e20 with 15, switches to exponent notation even under ffFixed.
    const FloatCase cases[] = {
        {1234.567, ffFixed, 15, 2, "1234,57"},
        {1234.567, ffNumber, 15, 2, "1.234,57"},
        {-1234.567, ffNumber, 15, 0, "-1.235"},
        {0.123456, ffFixed, 3, 5, "0,12300"},
        {1e20, ffFixed, 15, 2, "1E20"},
        {1234.567, ffExponent, 4, 2, "1,235E+03"},
        {-1234.567, ffCurrency, 15, 2, "-1.234,57 €"},
        {1234.567, ffGeneral, 4, 0, "1235"},
        {0.125, ffFixed, 15, 2, "0,13"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(s(FloatToStrF(c.value, c.format, c.precision, c.digits)), c.expected)
            << c.value << " " << c.format;
}

// CurrencyFormat and NegCurrFormat are layout numbers for positive and negative amounts. Here 0
// puts the symbol directly in front, and a negative 0 uses parentheses instead of a minus sign.
TEST(SysUtilsFloat, CurrencyLayoutsFollowTheSettings)
{
    TFormatSettings us = FormatSettings();
    us.CurrencyString = u"$"_s;
    us.CurrencyFormat = 0;
    us.NegCurrFormat = 0;
    us.DecimalSeparator = u'.';
    us.ThousandSeparator = u',';
    EXPECT_EQ(s(FloatToStrF(1234.5, ffCurrency, 15, 2, us)), "$1,234.50");
    EXPECT_EQ(s(FloatToStrF(-1234.5, ffCurrency, 15, 2, us)), "($1,234.50)");
    // Layout 12 places the minus sign between the symbol and the number. Going through %m shows
    // that Format honours the same settings as FloatToStrF.
    us.NegCurrFormat = 12;
    EXPECT_EQ(s(Format(u"%m"_s, {-5.0}, us)), "$ -5.00");
}

// In a picture, 0 forces a digit and # shows one only where it is needed: 0.5 gives ",5" under
// "#.##", and 7 gives "007" under "000".
TEST(SysUtilsFloat, FormatFloatPictures)
{
    // Sections separated by semicolons serve positive, negative and zero values. The zero section
    // is chosen after rounding, so -0.001 under two decimals prints "null", not "(0,00)". An empty
    // negative section falls back to the first one with a minus sign. Literals may stand between
    // digits ("123-456"), and a percent sign does not scale the value. E+ writes the sign of a
    // positive exponent, E- leaves it out. At 1e25 the picture is dropped in favour of general
    // notation.
    const std::tuple<const char *, double, const char *> cases[] = {
        {"#,##0.00", 1234567.891, "1.234.567,89"},
        {"#,##0.00", -1234.5, "-1.234,50"},
        {"#,##0.00", 0, "0,00"},
        {"#,##0", 999.5, "1.000"},
        {"0.00", 0.125, "0,13"},
        {"0.00", -0.125, "-0,13"},
        {"0", 0.5, "1"},
        {"0", 2.5, "3"},
        {"0", -2.5, "-3"},
        {"0.00", -0.001, "0,00"},
        {"#.##", 0.5, ",5"},
        {"0.##", 1, "1"},
        {"0.0#", 1, "1,0"},
        {"0.0#", 1.25, "1,25"},
        {"#", 0, ""},
        {"000", 7, "007"},
        {"000-000", 123456, "123-456"},
        {"0 %", 5, "5 %"},
        {".00", 12.5, "12,50"},
        {"0.00E+00", 1234.5, "1,23E+03"},
        {"0.00E-00", 1234.5, "1,23E03"},
        {"0.00e-0", 0.000123, "1,23e-4"},
        {"0.00E+00", 0, "0,00E+00"},
        {"0.00;(0.00);'null'", -5, "(5,00)"},
        {"0.00;(0.00);'null'", 5, "5,00"},
        {"0.00;(0.00);'null'", 0, "null"},
        {"0.00;(0.00);'null'", -0.001, "null"},
        {"0.00;;'null'", -5, "-5,00"},
        {"'EUR' 0.00", 3, "EUR 3,00"},
        {"\"#;\"0", 5, "#;5"},
        {"", 1.5, "1,5"},
        {"0.00", 1e25, "1E25"},
    };
    for (const auto &[format, value, expected] : cases)
        EXPECT_EQ(s(FormatFloat(q(format), value)), expected) << format << " " << value;
}

// Rounds to four decimals but does not pad: 1234.56789 becomes "1234,5679", while -2 stays "-2".
TEST(SysUtilsFloat, CurrToStrKeepsFourDecimals)
{
    EXPECT_EQ(s(CurrToStr(1234.56789)), "1234,5679");
    EXPECT_EQ(s(CurrToStr(-2)), "-2");
    EXPECT_EQ(s(CurrToStr(0.5)), "0,5");
}

// Gives the date tests a fixed present and a sample moment whose day, month, minute and second
// have one digit, so missing or surplus leading zeros show up.
class SysUtilsDate : public testing::Test
{
protected:
    void SetUp() override
    {
        // Parsing fills in missing years and resolves two-digit ones from the current date.
        // Without a fixed year 2025, those expectations would change with the calendar.
        SetNowProvider([] { return EncodeDate(2025, 6, 15) + EncodeTime(9, 0, 0, 0); });
    }

    // Tuesday, 5 March 2024, 14:07:09.045
    const TDateTime m_value = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 45);
};

// The token mm is ambiguous: right after an hour it means minutes, otherwise the month. "hh:mm:ss
// dd.mm" therefore needs both readings in one picture, and "hh mmm" still yields the month name.
TEST_F(SysUtilsDate, FormatDateTimeTokens)
{
    // An am/pm marker turns the hour into 12-hour form although it comes after the hour, so the
    // formatter has to know of it before writing h. The marker's case is taken from the picture.
    // The slash stands for the date separator and prints as a dot here, whereas a hyphen is kept
    // as written.
    const std::pair<const char *, const char *> cases[] = {
        {"dd.mm.yyyy hh:nn:ss", "05.03.2024 14:07:09"},
        {"d.m.yy", "5.3.24"},
        {"DD.MM.YYYY", "05.03.2024"},
        {"hh:mm", "14:07"},
        {"h:m", "14:7"},
        {"hh:mm:ss dd.mm", "14:07:09 05.03"},
        {"mm hh", "03 14"},
        {"hh mmm", "14 März"},
        {"z zzz", "45 045"},
        {"dddd", "Dienstag"},
        {"mmmm", "März"},
        {"ddddd", "05.03.2024"},
        {"dddddd", "Dienstag, 5. März 2024"},
        {"c", "05.03.2024 14:07:09"},
        {"t|tt", "14:07|14:07:09"},
        {"dd/mm/yyyy hh:nn", "05.03.2024 14:07"},
        {"h:nn am/pm", "2:07 pm"},
        {"h:nn AM/PM", "2:07 PM"},
        {"h a/p", "2 p"},
        {"'dd' d \"mm\"", "dd 5 mm"},
        {"yyyy-mm-dd", "2024-03-05"},
        {"", "05.03.2024 14:07:09"},
    };
    for (const auto &[format, expected] : cases)
        EXPECT_EQ(s(FormatDateTime(q(format), m_value)), expected) << format;

    EXPECT_EQ(s(FormatDateTime(u"c"_s, EncodeDate(2024, 3, 5))), "05.03.2024");
    // Half past midnight has hour 0, which the 12-hour clock shows as 12, not 0.
    EXPECT_EQ(s(FormatDateTime(u"hh:nn am/pm"_s, EncodeDate(2024, 3, 5) + EncodeTime(0, 30, 0, 0))),
              "12:30 am");

    // The slash and colon are replaced by the configured separators, and ampm takes its texts from
    // the settings, unlike am/pm, which prints the letters of the picture.
    TFormatSettings other = FormatSettings();
    other.DateSeparator = u'/';
    other.TimeSeparator = u'.';
    other.TimeAMString = u"vorm."_s;
    other.TimePMString = u"nachm."_s;
    EXPECT_EQ(s(FormatDateTime(u"dd/mm/yy hh:nn ampm"_s, m_value, other)), "05/03/24 02.07 nachm.");
}

// A value without a time part prints as the bare date; TimeToStr and DateToStr each print just
// their half.
TEST_F(SysUtilsDate, DateTimeToStrLeavesOutMidnight)
{
    EXPECT_EQ(s(DateToStr(m_value)), "05.03.2024");
    EXPECT_EQ(s(TimeToStr(m_value)), "14:07:09");
    EXPECT_EQ(s(DateTimeToStr(m_value)), "05.03.2024 14:07:09");
    EXPECT_EQ(s(DateTimeToStr(EncodeDate(2024, 3, 5))), "05.03.2024");
    // NaN has no calendar date and must raise instead of producing text.
    EXPECT_THROW(FormatDateTime(u"c"_s, std::nan("")), EConvertError);
}

// The order of day, month and year is taken from ShortDateFormat, and the parts are split at
// DateSeparator.
TEST_F(SysUtilsDate, StrToDateReadsTheShortDateOrder)
{
    // With the clock in 2025, two-digit years fall into 1975 to 2074: 75 is the first year of that
    // window and 74 the last, which makes these two rows the boundary check.
    const std::pair<const char *, TDateTime> good[] = {
        {"31.12.2024", EncodeDate(2024, 12, 31)},
        {" 5.3.2024 ", EncodeDate(2024, 3, 5)},
        {"1.2.24", EncodeDate(2024, 2, 1)},
        {"1.2.75", EncodeDate(1975, 2, 1)}, // the window starts 50 years back
        {"1.2.74", EncodeDate(2074, 2, 1)},
        {"1.2.0", EncodeDate(2000, 2, 1)},
        {"5.3.", EncodeDate(2025, 3, 5)}, // no year: this year
        {"5.3", EncodeDate(2025, 3, 5)},
        {"29.2.2024", EncodeDate(2024, 2, 29)},
    };
    for (const auto &[text, expected] : good)
        EXPECT_EQ(StrToDate(q(text)), expected) << text;

    // The rows cover impossible days, a leap day in a common year, a foreign separator, too many
    // digits, an empty part and trailing text including a time.
    const char *bad[] = {"",           "31.02.2024", "29.2.2023", "31.12.2024 10:00",
                         "2024-12-31", "123.1.2024", "1.2.12345", "1..2024",
                         "x",          "31.12.2024x"};
    for (const char *text : bad) {
        // Since -1 is none of the dates tested here, finding it unchanged shows that a failed
        // parse does not write to the output.
        TDateTime v = -1;
        EXPECT_FALSE(TryStrToDate(q(text), v)) << text;
        EXPECT_EQ(v, -1) << text;
    }
    try {
        StrToDate(u"31.02.2024"_s);
        ADD_FAILURE();
    } catch (const EConvertError &e) {
        EXPECT_EQ(s(e.Message()), "'31.02.2024' is not a valid date");
    }

    // Year-first order also governs short input: "12-31" is read as month and day, with the year
    // taken from the fixed clock.
    TFormatSettings iso = FormatSettings();
    iso.ShortDateFormat = u"yyyy-mm-dd"_s;
    iso.DateSeparator = u'-';
    EXPECT_EQ(StrToDate(u"2024-12-31"_s, iso), EncodeDate(2024, 12, 31));
    EXPECT_EQ(StrToDate(u"12-31"_s, iso), EncodeDate(2025, 12, 31));
    TFormatSettings us = FormatSettings();
    us.ShortDateFormat = u"m/d/yyyy"_s;
    us.DateSeparator = u'/';
    // 99 lies within the window from 1975 on, so it becomes 1999, not 2099.
    EXPECT_EQ(StrToDate(u"12/31/99"_s, us), EncodeDate(1999, 12, 31));
}

// Times are fractions of a day, so the comparisons allow for tiny floating point differences.
TEST_F(SysUtilsDate, StrToTimeAndDateTime)
{
    EXPECT_DOUBLE_EQ(StrToTime(u"14:07"_s), EncodeTime(14, 7, 0, 0));
    EXPECT_DOUBLE_EQ(StrToTime(u" 14:07:09 "_s), EncodeTime(14, 7, 9, 0));
    // Digits after the seconds are a decimal fraction, not a count of milliseconds: ".5" means 500
    // ms. The dot is accepted although the decimal separator is a comma.
    EXPECT_DOUBLE_EQ(StrToTime(u"14:07:09.5"_s), EncodeTime(14, 7, 9, 500));
    EXPECT_DOUBLE_EQ(StrToTime(u"2:07 PM"_s), EncodeTime(14, 7, 0, 0));
    EXPECT_DOUBLE_EQ(StrToTime(u"12:00 am"_s), 0);
    // An hour alone is not enough, and with a pm marker the hour must fit the 12-hour clock, which
    // rules out 13.
    for (const char *text : {"25:00", "14", "14:60", "13:00 pm", "14:07x", ""}) {
        TDateTime v = -1;
        EXPECT_FALSE(TryStrToTime(q(text), v)) << text;
    }
    try {
        StrToTime(u"25:00"_s);
        ADD_FAILURE();
    } catch (const EConvertError &e) {
        EXPECT_EQ(s(e.Message()), "'25:00' is not a valid time");
    }

    EXPECT_DOUBLE_EQ(StrToDateTime(u"05.03.2024 14:07:09"_s),
                     EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0));
    // Either half may stand alone: a date means midnight, and a time has no date part.
    EXPECT_DOUBLE_EQ(StrToDateTime(u"05.03.2024"_s), EncodeDate(2024, 3, 5));
    EXPECT_DOUBLE_EQ(StrToDateTime(u"14:07"_s), EncodeTime(14, 7, 0, 0));
    try {
        StrToDateTime(u"05.03.2024x"_s);
        ADD_FAILURE();
    } catch (const EConvertError &e) {
        EXPECT_EQ(s(e.Message()), "'05.03.2024x' is not a valid date and time");
    }
}

// Hexadecimal input is taken as a 32-bit pattern, so $FFFFFFFF reads as -1. A minus sign then
// negates that result: -$FFFFFFFF gives 1, and -$80000000 wraps back to itself.
TEST(SysUtilsConvert, StrToIntForms)
{
    const std::pair<const char *, qint64> good[] = {
        {"12", 12},
        {" 12", 12},
        {"-12", -12},
        {"+7", 7},
        {"$FF", 255},
        {"0x1f", 31},
        {"-$10", -16},
        {"$FFFFFFFF", -1},
        {"-$80000000", -2147483648LL},
        {"-$FFFFFFFF", 1},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483648LL},
    };
    for (const auto &[text, expected] : good)
        EXPECT_EQ(StrToInt(q(text)), expected) << text;

    // Leading blanks are accepted above, but a trailing one is an error. 2147483648 is one more
    // than an int holds, and $100000000 needs 33 bits.
    for (const char *text :
         {"", " ", "12 ", "1.000", "1,5", "abc", "2147483648", "$100000000", "-", "$", "0x"}) {
        // The preset 99 must survive the failed call.
        int v = 99;
        EXPECT_FALSE(TryStrToInt(q(text), v)) << text;
        EXPECT_EQ(v, 99);
        EXPECT_EQ(StrToIntDef(q(text), -1), -1) << text;
    }
    // The same text fails in StrToInt above, because the value needs more than 32 bits.
    EXPECT_EQ(StrToInt64(u"2147483648"_s), 2147483648LL);
    EXPECT_EQ(StrToInt64(u"-9223372036854775808"_s), std::numeric_limits<qint64>::min());
    EXPECT_EQ(StrToInt64Def(u"9223372036854775808"_s, 5), 5);
    EXPECT_EQ(StrToInt64(u"$FFFFFFFFFFFFFFFF"_s), -1);
    // negated bit patterns wrap as in a 64-bit register
    const std::pair<const char *, qint64> negatedHex[] = {
        {"-$8000000000000000", std::numeric_limits<qint64>::min()},
        {"-$FFFFFFFFFFFFFFFF", 1},
        {"-$7FFFFFFFFFFFFFFF", -std::numeric_limits<qint64>::max()},
        {"-$80000000", -2147483648LL},
    };
    // At 64 bits $80000000 is an ordinary positive number, so negating it involves no wrapping;
    // that happens only from $8000000000000000 upwards.
    for (const auto &[text, expected] : negatedHex)
        EXPECT_EQ(StrToInt64(q(text)), expected) << text;
    try {
        StrToInt(u"abc"_s);
        ADD_FAILURE();
    } catch (const EConvertError &e) {
        EXPECT_EQ(s(e.Message()), "'abc' is not a valid integer value");
    }
    EXPECT_EQ(s(IntToStr(std::numeric_limits<qint64>::min())), "-9223372036854775808");
    EXPECT_EQ(s(IntToHex(255, 4)), "00FF");
    // The second argument is a minimum width, so the five digits are not cut down to two.
    EXPECT_EQ(s(IntToHex(0x12345, 2)), "12345");
    EXPECT_EQ(s(IntToHex(-1, 8)), "FFFFFFFF");
}

// Unlike StrToInt, blanks are accepted on both sides. The thousands separator is refused, so "1.5"
// raises under German settings instead of being read as 15.
TEST(SysUtilsConvert, StrToFloatUsesTheDecimalSeparatorOnly)
{
    // Digits may be missing on one side of the separator. An exponent too small for a double gives
    // 0 without an error.
    const std::pair<const char *, double> good[] = {
        {"1,5", 1.5}, {" -1,5E3 ", -1500}, {"+2e-2", 0.02}, {",5", 0.5},
        {"5,", 5},    {"1e-400", 0},       {"0001", 1},     {"1234567,125", 1234567.125},
    };
    for (const auto &[text, expected] : good)
        EXPECT_DOUBLE_EQ(StrToFloat(q(text)), expected) << text;

    // Rejected are a lone separator, an exponent without digits and a value too large for a
    // double. "NAN" is not read back although FloatToStr prints it.
    for (const char *text :
         {"", ",", "1.5", "1.000,5", "1e400", "1E", "1e+", "1,5 €", "NAN", "- 1", "1,2,3"}) {
        double v = 99;
        EXPECT_FALSE(TryStrToFloat(q(text), v)) << text;
        EXPECT_EQ(v, 99);
        EXPECT_EQ(StrToFloatDef(q(text), -1), -1) << text;
    }
    try {
        StrToFloat(u"1.5"_s);
        ADD_FAILURE();
    } catch (const EConvertError &e) {
        EXPECT_EQ(s(e.Message()), "'1.5' is not a valid floating point value");
    }
    TFormatSettings english = FormatSettings();
    english.DecimalSeparator = u'.';
    EXPECT_DOUBLE_EQ(StrToFloat(u"1.5"_s, english), 1.5);
}

// A half goes to the even neighbour, so 1.5 and 2.5 both give 2. The text formatting functions
// round halves away from zero instead; the two must not be swapped.
TEST(SysUtilsConvert, RoundHalvesToEven)
{
    const std::pair<double, qint64> cases[] = {
        {0.5, 0}, {1.5, 2}, {2.5, 2},   {-2.5, -2},  {-0.5, 0},
        {3.5, 4}, {2.6, 3}, {-2.6, -3}, {2.4999, 2},
    };
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(Round(value), expected) << value;
    EXPECT_THROW(Round(std::nan("")), EInvalidArgument);
    EXPECT_THROW(Round(1e19), EOverflow);
    EXPECT_THROW(Round(-std::numeric_limits<double>::infinity()), EOverflow);
    // This value is exactly the lowest qint64, so the range check has to include it.
    EXPECT_EQ(Round(-9223372036854775808.0), std::numeric_limits<qint64>::min());
    EXPECT_EQ(Trunc(-2.7), -2);
    // The largest qint64 is about 9.22e18, just below this value.
    EXPECT_THROW(Trunc(9.3e18), EOverflow);
    // Int and Frac split a number towards zero and both parts keep its sign: -2.75 is -2 plus
    // -0.75.
    EXPECT_DOUBLE_EQ(Int(-2.7), -2);
    EXPECT_DOUBLE_EQ(Frac(-2.75), -0.75);
}

// UpperCase, LowerCase and SameText treat only a to z as having case and leave umlauts alone; the
// Ansi variants convert them too.
TEST(SysUtilsText, TrimAndCase)
{
    EXPECT_EQ(s(Trim(u"\t a b \n"_s)), "a b");
    EXPECT_EQ(s(TrimLeft(u"\t a "_s)), "a ");
    EXPECT_EQ(s(TrimRight(u" a \r\n"_s)), " a");
    EXPECT_EQ(s(Trim(u" \u00a0x\u00a0 "_s)), "\u00a0x\u00a0"); // only codes up to the blank
    // The byte 0xE4 must stay. Where char is signed it is negative, so comparing it with the blank
    // as a plain char would trim it away.
    EXPECT_EQ(TrimBytes(QByteArray("\x01 ab\xe4 \t")), QByteArray("ab\xe4"));
    EXPECT_EQ(s(UpperCase(u"äbc"_s)), "äBC");
    EXPECT_EQ(s(LowerCase(u"ÄBC"_s)), "Äbc");
    EXPECT_EQ(s(AnsiUpperCase(u"äbc"_s)), "ÄBC");
    EXPECT_EQ(s(AnsiLowerCase(u"ÄBC"_s)), "äbc");
    EXPECT_LT(CompareText(u"abc"_s, u"ABD"_s), 0);
    EXPECT_GT(CompareText(u"b"_s, u"A"_s), 0);
    // When one text is a prefix of the other, the longer one is greater.
    EXPECT_GT(CompareText(u"abc"_s, u"AB"_s), 0);
    EXPECT_EQ(CompareText(u"Konto"_s, u"KONTO"_s), 0);
    EXPECT_TRUE(SameText(u"Abc"_s, u"aBC"_s));
    EXPECT_FALSE(SameText(u"ä"_s, u"Ä"_s));
    EXPECT_EQ(AnsiCompareText(u"äpfel"_s, u"ÄPFEL"_s), 0);
    EXPECT_NE(AnsiCompareStr(u"äpfel"_s, u"ÄPFEL"_s), 0);
    EXPECT_LT(AnsiCompareStr(u"apfel"_s, u"birne"_s), 0);
}

// Positions count from 1, which leaves 0 free to mean not found; an empty search text also gives
// 0.
TEST(SysUtilsText, QuotePosCopy)
{
    EXPECT_EQ(s(QuotedStr(u"it's"_s)), "'it''s'");
    EXPECT_EQ(s(QuotedStr(QString())), "''");
    EXPECT_EQ(s(StringOfChar(u'x', 3)), "xxx");
    EXPECT_EQ(s(StringOfChar(u'x', -1)), "");
    EXPECT_EQ(Pos(u"lo"_s, u"hello"_s), 4);
    EXPECT_EQ(Pos(QString(), u"hello"_s), 0);
    EXPECT_EQ(Pos(u"z"_s, u"hello"_s), 0);
    EXPECT_EQ(Pos(QChar(u'h'), u"hello"_s), 1);

    // An index below 1 is raised to 1 without shortening the count, so -5 with 2 still gives "Ha".
    // A count past the end stops at the end. The last row would overflow an int if index and count
    // were simply added.
    const std::tuple<int, int, const char *> cases[] = {
        {2, 3, "all"}, {0, 2, "Ha"}, {-5, 2, "Ha"}, {4, 10, "lo"},
        {6, 1, ""},    {2, -1, ""},  {2, 0, ""},    {1, std::numeric_limits<int>::max(), "Hallo"},
    };
    for (const auto &[index, count, expected] : cases) {
        EXPECT_EQ(s(Copy(u"Hallo"_s, index, count)), expected) << index << "," << count;
        // The byte overload must cut at the same places as the text overload; "Hallo" is plain
        // ASCII, so characters and bytes coincide.
        EXPECT_EQ(Copy(QByteArray("Hallo"), index, count), QByteArray(expected))
            << index << "," << count;
    }
}

} // namespace

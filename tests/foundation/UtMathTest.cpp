// Numbers, account numbers, dates and rounding of the shared text library.
#include "foundation/UtMath.h"
#include "foundation/UtStrin.h"

#include "platform/Codepages.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/FormatSettings.h"
#include "platform/SysUtils.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// Comparing UTF-8 text instead of QString lets a failed expectation print readable words, umlauts
// included.
std::string mathStr(const QString &s)
{
    return s.toStdString();
}

// Gives the byte form of a case text, so that one table can drive both the QString functions and
// their Ansi twins.
QByteArray Cp1252Of(const QString &s)
{
    return Cp1252::fromUnicode(s);
}

// Expects `call` to raise EConvertError with exactly `message`.
template <typename F> void ExpectConvertError(F call, const QString &message)
{
    // Only EConvertError is caught. If the call returns normally, the line after it records a
    // failure; an exception of another type leaves the helper and fails the test in the framework.
    try {
        call();
        ADD_FAILURE() << "no error, expected: " << mathStr(message);
    } catch (const EConvertError &e) {
        EXPECT_EQ(mathStr(e.Message()), mathStr(message));
    }
}

// An account is one int: the kind digit times 100000000 plus a number of up to eight digits. Here
// that is 300012345, which is written "12345.3" with the kind behind the point.
const int Account3_12345 = 3 * 100000000 + 12345;

// --- parsing numbers under German settings -------------------------------------------------

TEST(UtMathTest, AnAmountIsBoundByElevenDigitsBeforeThePoint)
{
    // Both ends of the range are inclusive: 99999999999.99 passes, 100000000000 with its twelfth
    // digit does not. NaN needs its own case because every ordering comparison with it is false,
    // so a check that only asks whether the amount is beyond a limit would let it through.
    const struct
    {
        double amount;
        bool inRange;
    } cases[] = {
        {0, true},
        {99999999999.99, true},
        {-99999999999.99, true},
        {100000000000.0, false},
        {-100000000000.0, false},
        {1e20, false},
        {std::numeric_limits<double>::infinity(), false},
        {std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AmountInRange(c.amount), c.inRange) << c.amount;
    EXPECT_EQ(AmountRangeMessage(QStringLiteral(u"Brutto")),
              QStringLiteral(u"Brutto: Der Betrag ist zu groß, höchstens 99.999.999.999,99 sind "
                             u"möglich."));
}

TEST(UtMathTest, ParseFloatReadsUserInput)
{
    struct Case
    {
        QString text;
        double value;
    };
    // The sign may stand before or behind the number, blanks around it do not count, and a short
    // text behind it is dropped. "12abcdefghij" carries exactly ten such characters, the longest
    // tail that still reads as 12.
    const Case cases[] = {
        {u"1.234,50"_s, 1234.5},
        {u"1.234,50-"_s, -1234.5},
        {u"12,50 EUR"_s, 12.5},
        {u"12 Stück"_s, 12},
        {u"12abcdefghij"_s, 12},
        {u"  7,25  "_s, 7.25},
        {u"-3"_s, -3},
        {u"3-"_s, -3},
        {u"5+"_s, 5},
        {u"1.000.000"_s, 1000000},
        {u"0,5"_s, 0.5},
    };
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(ParseFloat(c.text), c.value) << mathStr(c.text);
        EXPECT_DOUBLE_EQ(ParseFloatAnsi(Cp1252Of(c.text)), c.value) << mathStr(c.text);
        EXPECT_TRUE(IsFloatStr(c.text)) << mathStr(c.text);
        // No case has the value -1, so a call that returned true without writing its result would
        // show up in the comparison below.
        double value = -1;
        EXPECT_TRUE(TryParseFloat(c.text, value)) << mathStr(c.text);
        EXPECT_DOUBLE_EQ(value, c.value) << mathStr(c.text);
    }
}

TEST(UtMathTest, ParseFloatMessages)
{
    // Blanks and thousands separators are dropped before the text is tested for emptiness, so all
    // four calls that follow end in the same message as a really empty text.
    const QString empty = u"An empty string cannot be convertet to a number!"_s;
    ExpectConvertError([] { ParseFloat(QString()); }, empty);
    ExpectConvertError([] { ParseFloat(u"   "_s); }, empty);
    ExpectConvertError([] { ParseFloat(u"..."_s); }, empty); // only thousands separators
    ExpectConvertError([] { ParseFloatAnsi(QByteArray()); }, empty);
    // eleven characters of junk behind the number are too many, ten are tolerated
    ExpectConvertError([] { ParseFloat(u"12abcdefghijk"_s); },
                       u"\"12abcdefghijk\" is not a number"_s);
    ExpectConvertError([] { ParseFloatAnsi("12abcdefghijk"); },
                       u"\"12abcdefghijk\" is not a number"_s);

    // Each text must fail alike in every variant: false, an exception, 0 or NaN. The 0 of
    // ParseFloatOrZero cannot be told from a real zero; a caller who needs the difference has to
    // use the NaN or the Try variant.
    for (const QString &bad :
         {u"abc"_s, u"1,2,3"_s, u"-"_s, u"1-2"_s, QString(), u"12abcdefghijk"_s}) {
        double value = 0;
        EXPECT_FALSE(TryParseFloat(bad, value)) << mathStr(bad);
        EXPECT_THROW(ParseFloat(bad), EConvertError) << mathStr(bad);
        EXPECT_FALSE(IsFloatStr(bad)) << mathStr(bad);
        EXPECT_EQ(ParseFloatOrZero(bad), 0) << mathStr(bad);
        EXPECT_TRUE(std::isnan(ParseFloatOrNaN(bad))) << mathStr(bad);
    }
    EXPECT_FALSE(IsFloatStrAnsi("x"));
    EXPECT_EQ(ParseFloatOrZeroAnsi("relativ"), 0);
    EXPECT_TRUE(std::isnan(ParseFloatOrNaNAnsi("relativ")));
    EXPECT_DOUBLE_EQ(ParseFloatOrNaNAnsi("1,5"), 1.5);
}

TEST(UtMathTest, ParseFloatFollowsTheRegionalSettings)
{
    // The parser takes both separators from the current settings. With them swapped, the comma in
    // "1,234.50-" is the one to be dropped and the point starts the decimals, which gives -1234.5.
    TFormatSettings english = TFormatSettings::German();
    english.DecimalSeparator = u'.';
    english.ThousandSeparator = u',';
    SetFormatSettings(english);
    EXPECT_DOUBLE_EQ(ParseFloat(u"1,234.50-"_s), -1234.5);
    EXPECT_DOUBLE_EQ(ParseFloat(u"12.5"_s), 12.5);
}

TEST(UtMathTest, ParseIntRoundsHalvesToEven)
{
    struct Case
    {
        QString text;
        qint64 value;
    };
    // A half goes to the even neighbour, so 2,5 gives 2 but 3,5 gives 4, while 2,51 is no longer a
    // half and gives 3. The last case does not fit into 32 bits and holds the result to qint64.
    const Case cases[] = {
        {u"2,5"_s, 2},  {u"3,5"_s, 4},      {u"-2,5"_s, -2},   {u"2,51"_s, 3},
        {QString(), 0}, {u"1.234"_s, 1234}, {u"7 Stück"_s, 7}, {u"12345678901"_s, 12345678901},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ParseInt(c.text), c.value) << mathStr(c.text);
        EXPECT_EQ(ParseIntAnsi(Cp1252Of(c.text)), c.value) << mathStr(c.text);
    }
    EXPECT_THROW(ParseInt(u"relativ"_s), EConvertError);
    EXPECT_THROW(ParseInt(u" "_s), EConvertError); // only the empty text reads as 0
    EXPECT_EQ(ParseIntOrZero(u"relativ"_s), 0);
    EXPECT_EQ(ParseIntOrZeroAnsi("relativ"), 0);
    EXPECT_EQ(ParseIntOrZero(u"1e30"_s), 0); // beyond 64 bits
    EXPECT_EQ(ParseIntOrZeroAnsi("3,5"), 4);
}

TEST(UtMathTest, ParseSignedAmount)
{
    struct Case
    {
        QString text;
        double value;
    };
    // This reader never raises for the texts here: an empty or blank field, words and a lone sign
    // all count as 0. The sign is expected behind the digits, where a blank means plus just as "+"
    // does.
    const Case cases[] = {
        {u"150,00-"_s, -150},
        {u"150,00 "_s, 150},
        {u"150,00+"_s, 150},
        {u"1.234,56-"_s, -1234.56},
        {u"0000012,50-"_s, -12.5},
        {QString(), 0},
        {u"         "_s, 0},
        {u"abc"_s, 0},
        {u"-"_s, 0},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(ParseSignedAmount(c.text), c.value) << mathStr(c.text);
}

TEST(UtMathTest, NumericPrefixAndFetchInt)
{
    struct Case
    {
        QString text, prefix;
        double value;
    };
    // The prefix is the leading run of digits, points and signs after any blanks, or "0" if there
    // is none. It need not be a valid number: "1.2.3" stays whole as a prefix, while its value
    // stops before the second point and is 1.2. The point is the decimal separator here, unlike in
    // ParseFloat under German settings.
    const Case cases[] = {
        {u"  12abc"_s, u"12"_s, 12}, {QString(), u"0"_s, 0},          {u"   "_s, u"0"_s, 0},
        {u"abc"_s, u"0"_s, 0},       {u"12.5 kg"_s, u"12.5"_s, 12.5}, {u"-3x"_s, u"-3"_s, -3},
        {u"+7"_s, u"+7"_s, 7},       {u"1.2.3"_s, u"1.2.3"_s, 1.2},   {u"1-2"_s, u"1-2"_s, 1},
        {u"."_s, u"."_s, 0},
    };
    for (const Case &c : cases) {
        // NumericPrefix shortens its argument in place, so it works on a copy and c.text stays
        // intact for the value check and the messages.
        QString s = c.text;
        NumericPrefix(s);
        EXPECT_EQ(mathStr(s), mathStr(c.prefix)) << mathStr(c.text);
        EXPECT_DOUBLE_EQ(NumericPrefixValue(c.text), c.value) << mathStr(c.text);
        QByteArray b = Cp1252Of(c.text);
        NumericPrefixAnsi(b);
        EXPECT_EQ(mathStr(Cp1252::toUnicode(b)), mathStr(c.prefix));
    }

    // Each call removes the first item together with its separator, so the order of the calls is
    // the order of the items. An item that is no number, like "x", yields 0 and is still consumed;
    // otherwise the next call would meet it again.
    QString list = u"100;2.5;3.5;x;-7"_s;
    EXPECT_EQ(FetchInt(list, u";"_s), 100);
    EXPECT_EQ(mathStr(list), "2.5;3.5;x;-7");
    EXPECT_EQ(FetchInt(list, u";"_s), 2); // halves to even
    EXPECT_EQ(FetchInt(list, u";"_s), 4);
    EXPECT_EQ(FetchInt(list, u";"_s), 0);
    EXPECT_EQ(FetchInt(list, u";"_s), -7);
    // The last item has no separator behind it, and taking it must leave the list empty so that a
    // loop over the list can end.
    EXPECT_TRUE(list.isEmpty());

    QByteArray layout("12\t200\tName");
    EXPECT_EQ(FetchIntAnsi(layout, "\t"), 12);
    EXPECT_EQ(FetchIntAnsi(layout, "\t"), 200);
    // What follows the fetched numbers stays untouched, so a caller can read leading numbers and
    // then use the rest as text.
    EXPECT_EQ(layout, QByteArray("Name"));
}

// --- fixed-width fields of the posting records ------------------------------------------------

TEST(UtMathTest, FloatToSignedField)
{
    struct Case
    {
        int width, decimals;
        double value;
        const char *field;
    };
    // The width counts every character, the comma and the closing sign too: 13 with 2 decimals
    // leaves 9 digits before the comma, as in "000001234,50-". Negative zero must get a "+", since
    // the sign follows the value and not the sign bit.
    const Case cases[] = {
        {13, 2, -1234.5, "000001234,50-"},
        {13, 2, 1234.5, "000001234,50+"},
        {13, 2, 0, "000000000,00+"},
        {13, 2, -0.0, "000000000,00+"},
        {13, 2, 0.07, "000000000,07+"},
        {13, 2, -99999999.99, "099999999,99-"},
        {8, 0, 42, "0000042+"},
        {11, 3, 1.5, "000001,500+"},
        {5, 2, 12345.678, "12345,68+"}, // a number that does not fit makes the field longer
        {13, 2, 1234567890123.0, "1234567890123,00+"},
    };
    for (const Case &c : cases) {
        const QString field = FloatToSignedField(c.width, c.decimals, c.value);
        EXPECT_EQ(mathStr(field), c.field) << c.value;
        // Only a lower bound holds, because digits are never cut off: 12345.678 in width 5 becomes
        // "12345,68+" with nine characters. A caller that relies on fixed columns has to keep the
        // numbers small enough.
        EXPECT_GE(field.size(), c.width);
    }
    // the posting reader gets back what was written
    for (double v : {-1234.5, 0.01, 150.0, -99999.99})
        EXPECT_DOUBLE_EQ(ParseSignedAmount(FloatToSignedField(13, 2, v)), v) << v;
}

TEST(UtMathTest, FloatToMORVEKFloat)
{
    struct Case
    {
        int width, decimals;
        double value;
        const char *field;
    };
    // There is no place for a sign here, so width 8 with 2 decimals leaves five digits before the
    // comma. As with the signed field, a number that is too long widens the result: 123.45 in
    // width 4 gives "123,45".
    const Case cases[] = {
        {8, 2, 3.5, "00003,50"},  {8, 2, 0, "00000,00"}, {8, 2, -0.0, "00000,00"},
        {4, 2, 123.45, "123,45"}, {6, 0, 19, "000019"},  {10, 4, 16.0, "00016,0000"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mathStr(FloatToMORVEKFloat(c.width, c.decimals, c.value)), c.field) << c.value;
    // Without a sign in the field a negative number would read back as a positive one, so it is
    // refused. Negative zero is accepted above and written as plain zero.
    ExpectConvertError([] { FloatToMORVEKFloat(8, 2, -0.01); },
                       u"FloatToMORVEKFloat does not accept negative numbers"_s);
}

// --- account numbers --------------------------------------------------------------------------

TEST(UtMathTest, KontoToStr)
{
    // With true the kind is moved behind the point, 300012345 becoming "12345.3"; with false the
    // int is printed as it is. The digit count of KontoToStrDigits pads the part before the point
    // in the first form and the whole int in the second.
    EXPECT_EQ(mathStr(KontoToStr(Account3_12345, true)), "12345.3");
    EXPECT_EQ(mathStr(KontoToStr(Account3_12345, false)), "300012345");
    EXPECT_EQ(mathStr(KontoToStrDigits(Account3_12345, true, 8)), "00012345.3");
    EXPECT_EQ(mathStr(KontoToStrDigits(Account3_12345, false, 10)), "0300012345");
    EXPECT_EQ(mathStr(KontoToStrDigits(4711, false, 8)), "00004711");
    EXPECT_EQ(mathStr(KontoToStr(4711, true)), "4711.0");
    EXPECT_EQ(mathStr(KontoToStr(0, true)), "0.0");
    EXPECT_EQ(mathStr(KontoToStr(200000000, true)), "0.2");
    EXPECT_EQ(mathStr(KontoToStrDigits(12345, true, 3)), "12345.0"); // digits are a minimum
}

TEST(UtMathTest, StrToKonto)
{
    struct Case
    {
        QString text;
        bool lastDigitIsGroup;
        int account;
    };
    // The flag matters only for a text without a point: "123453" is kind 3 of account 12345 with
    // it, and simply the int 123453 without it. A single digit has nothing left to split off, so
    // "5" stays 5. In ".5" the number before the point is 0, which leaves 5 * 100000000.
    const Case cases[] = {
        {u"12345.3"_s, false, Account3_12345},
        {u"12345.3"_s, true, Account3_12345},
        {u"123453"_s, true, Account3_12345},
        {u"123453"_s, false, 123453},
        {u" 12345.3"_s, false, Account3_12345},
        {u".5"_s, false, 500000000},
        {u"5"_s, true, 5},
        {u"00012345.3"_s, false, Account3_12345},
        {u"99999999.9"_s, false, 999999999},
        {u"div."_s, false, 0},
        {u"DIV."_s, true, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StrToKonto(c.text, c.lastDigitIsGroup), c.account) << mathStr(c.text);

    // Exactly one digit must follow the point, so both "123.45" and "12345." are refused.
    // "123456789.1" has nine digits before the point, one more than the eight below the kind
    // digit.
    for (const QString &bad :
         {u"123.45"_s, u"1.2.3"_s, u"12a"_s, u"12 34"_s, u"12345."_s, u"-5"_s, u"123456789.1"_s}) {
        ExpectConvertError([&] { StrToKonto(bad, false); },
                           u'[' + bad + u"] is not a valid Accountno"_s);
        EXPECT_EQ(StrToKontoOrZero(bad, false), 0) << mathStr(bad);
    }
    // With the flag the last 1 is the kind, and the nine digits left over are again one too many.
    ExpectConvertError([] { StrToKonto(u"1234567891"_s, true); },
                       u"[1234567891] is not a valid Accountno"_s);
    // blanks pass the character check, the integer conversion then refuses them
    EXPECT_THROW(StrToKonto(u"12345 "_s, false), EConvertError);
    EXPECT_THROW(StrToKonto(u"12345 "_s, true), EConvertError);
    // An empty text is an error and not account 0; of the texts tested here, "div." is the one
    // that is no number and still gives 0.
    EXPECT_THROW(StrToKonto(QString(), false), EConvertError);
}

// The non-raising parser gives what StrToKonto gives, and false with the account untouched
// where StrToKonto raises.
TEST(UtMathTest, TryStrToKontoAgreesWithStrToKonto)
{
    const QString texts[] = {
        u"12345.3"_s, u"123453"_s, u" 12345.3"_s,   u".5"_s,          u"5"_s,          u"div."_s,
        u"123.45"_s,  u"1.2.3"_s,  u"12a"_s,        u"12 34"_s,       u"12345."_s,     u"-5"_s,
        u"12345 "_s,  QString(),   u"1234567891"_s, u"123456789.1"_s, u"99999999.9"_s, u"."_s,
    };
    // The expected result comes from StrToKonto itself and not from a table, so the two parsers
    // cannot drift apart on these texts. A new rule in one of them needs the same rule in the
    // other.
    for (const bool lastDigitIsGroup : {false, true}) {
        for (const QString &text : texts) {
            SCOPED_TRACE(mathStr(text) + (lastDigitIsGroup ? " with group" : ""));
            // The marker is -7 because 0 is a valid result, the one for "div.". With 0 as the
            // start value, a failed call that overwrote the account could go unnoticed.
            int konto = -7;
            const bool ok = TryStrToKonto(text, lastDigitIsGroup, konto);
            bool raised = false;
            int expected = 0;
            try {
                expected = StrToKonto(text, lastDigitIsGroup);
            } catch (const EConvertError &) {
                raised = true;
            }
            EXPECT_EQ(ok, !raised);
            EXPECT_EQ(konto, ok ? expected : -7);
        }
    }
}

TEST(UtMathTest, StrToKontoCommaAndRoundTrip)
{
    // With the flag set a comma is first turned into a point, which also shows in the error text
    // further down: "1,2,3" is reported as "[1.2.3]". Without the flag the comma stays and makes
    // the text invalid.
    EXPECT_EQ(StrToKontoComma(u"12345,3"_s, true), Account3_12345);
    EXPECT_EQ(StrToKontoComma(u"12345.3"_s, true), Account3_12345);
    EXPECT_EQ(StrToKontoComma(u"12345.3"_s, false), Account3_12345);
    ExpectConvertError([] { StrToKontoComma(u"12345,3"_s, false); },
                       u"[12345,3] is not a valid Accountno"_s);
    ExpectConvertError([] { StrToKontoComma(u"1,2,3"_s, true); },
                       u"[1.2.3] is not a valid Accountno"_s);
    EXPECT_EQ(StrToKontoOrZero(u"12345,3"_s, true), Account3_12345);
    EXPECT_EQ(StrToKontoOrZero(u"Kasse"_s, true), 0);

    // The values sit at the edges of both parts: 99999999 is the largest number of kind 0, and
    // 100000000 is number 0 of kind 1.
    for (int konto : {0, 1, 4711, 99999999, 100000000, Account3_12345, 999999999}) {
        EXPECT_EQ(StrToKontoComma(KontoToStr(konto, true), true), konto) << konto;
        EXPECT_EQ(StrToKontoComma(KontoToStrDigits(konto, true, 8), false), konto) << konto;
        // The plain form has to be read back with false. With true the last digit of "300012345"
        // would be taken for the kind, and another account would come out.
        EXPECT_EQ(StrToKonto(KontoToStr(konto, false), false), konto) << konto;
    }
}

// A typed account is read one way in every program: the kind after the point, a number
// without the point ending with its kind, blanks around it ignored and a comma as the point;
// without kinds a kind other than 0 names nothing (every road: TypedAccountTest).
TEST(UtMathTest, ReadTypedKontoReadsTheKindAfterThePointOrLast)
{
    // With kinds, "4930" splits into 493 and kind 0, while "700011" is number 70001 of kind 1, so
    // 100070001. "123456789" just fits with eight digits and kind 9; one digit more is refused.
    // Without kinds "4930" stays whole, and ",0" is allowed but ",1" is not.
    const struct
    {
        QString text;
        bool withKind;
        bool readable;
        int account;
    } cases[] = {
        {u"4930"_s, true, true, 493},      {u"49300"_s, true, true, 4930},
        {u"4930.0"_s, true, true, 4930},   {u"4930,0"_s, true, true, 4930},
        {u" 4930.0 "_s, true, true, 4930}, {u"700011"_s, true, true, 100070001},
        {u"8"_s, true, true, 8},           {u"4930"_s, false, true, 4930},
        {u"4930,0"_s, false, true, 4930},  {u"4930,1"_s, false, false, 0},
        {u"4930.00"_s, true, false, 0},    {u"123456789"_s, true, true, 912345678},
        {u"1234567890"_s, true, false, 0}, {QString(), true, false, 0},
        {u"  "_s, true, false, 0},         {u"49a"_s, true, false, 0},
        {u"4930."_s, true, false, 0},      {u"49 30"_s, true, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(mathStr(c.text) + (c.withKind ? " with kind" : ""));
        // As above, -7 shows that a refused text leaves the caller's account unchanged.
        int konto = -7;
        EXPECT_EQ(ReadTypedKonto(c.text, c.withKind, konto), c.readable);
        EXPECT_EQ(konto, c.readable ? c.account : -7);
    }
}

// --- dates ---------------------------------------------------------------------------------------

class UtMathDateTest : public testing::Test
{
protected:
    // Short dates take their missing parts from the current day, so the clock is fixed to 15
    // December 2024, 10:30; otherwise the results would change with the day of the run. It is set
    // again before each test of the fixture, which also undoes a clock changed inside a test.
    void SetUp() override
    {
        SetNowProvider([] { return EncodeDate(2024, 12, 15) + EncodeTime(10, 30, 0, 0); });
    }
};

TEST_F(UtMathDateTest, ParseDateTimeShortForms)
{
    struct Case
    {
        QString text;
        TDateTime value;
    };
    // Six digits are read as day, month and two-digit year. A day alone, with or without a point,
    // falls into the current month, so "5" is 5 December 2024. The empty text means now, including
    // the time of day.
    const Case cases[] = {
        {u"311224"_s, EncodeDate(2024, 12, 31)},
        {u"010125"_s, EncodeDate(2025, 1, 1)},
        {u"2024-12-31"_s, EncodeDate(2024, 12, 31)},
        {u"5"_s, EncodeDate(2024, 12, 5)},
        {u"5."_s, EncodeDate(2024, 12, 5)},
        {u"31"_s, EncodeDate(2024, 12, 31)},
        {u"31.12.2024"_s, EncodeDate(2024, 12, 31)},
        {u"1.2.2025"_s, EncodeDate(2025, 2, 1)},
        {u"31.12.2024 18:30"_s, EncodeDate(2024, 12, 31) + EncodeTime(18, 30, 0, 0)},
        {QString(), EncodeDate(2024, 12, 15) + EncodeTime(10, 30, 0, 0)},
    };
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(ParseDateTime(c.text), c.value) << mathStr(c.text);
        EXPECT_DOUBLE_EQ(ParseDateTimeOrZero(c.text), c.value) << mathStr(c.text);
    }
}

TEST_F(UtMathDateTest, ParseDateTimeRejectsNonDates)
{
    // Having the right shape is not enough: "311324" and "2024-13-01" name a month 13, and 31
    // February does not exist. The OrZero variant turns each of these errors into 0.
    for (const QString &bad :
         {u"32"_s, u"0"_s, u"2024-13-01"_s, u"311324"_s, u"x"_s, u"31.02.2024"_s, u"heute"_s}) {
        EXPECT_THROW(ParseDateTime(bad), EConvertError) << mathStr(bad);
        EXPECT_EQ(ParseDateTimeOrZero(bad), 0) << mathStr(bad);
    }
    // A lone day is checked against the length of the current month. On the fixture's date "30"
    // would be 30 December, so the clock moves to February to make it invalid.
    SetNowProvider([] { return EncodeDate(2025, 2, 10); });
    EXPECT_THROW(ParseDateTime(u"30"_s), EConvertError); // no 30th in February
}

TEST_F(UtMathDateTest, TextToDateTime)
{
    // Here an empty or blank text means no date and gives 0, whereas ParseDateTime reads the empty
    // text as now. Swapping the two functions would turn blank fields into today's date.
    EXPECT_EQ(TextToDateTime(QString()), 0);
    EXPECT_EQ(TextToDateTime(u"  \t"_s), 0);
    EXPECT_DOUBLE_EQ(TextToDateTime(u"31.12.2024"_s), EncodeDate(2024, 12, 31));
    EXPECT_EQ(TextToDateTimeOrZero(u"Silvester"_s), 0);
}

// --- formatting by a format text ----------------------------------------------------------------

TEST(UtMathTest, FormatVarType)
{
    struct Case
    {
        QString format;
        int kind;
    };
    // The character that ends the first placeholder decides the kind, and "%%" is skipped as a
    // literal percent sign, so "%% %8.2f" is judged by its "f". Case matters for dates:
    // "%DD.MM.YYYY#" gives 7, but "%dd.mm.yyyy#" gives 3, because its first "d" already counts as
    // "%d".
    const Case cases[] = {
        {u"%.2n"_s, 5},       {u"%d"_s, 3},           {u"%s"_s, 256},
        {u"%ja;nein&"_s, 11}, {u"%DD.MM.YYYY#"_s, 7}, {u"%dd.mm.yyyy#"_s, 3},
        {u"%16$"_s, 257},     {u"ohne"_s, 1},         {u"100%%"_s, 1},
        {u"%% %8.2f"_s, 5},   {u"%0:s"_s, 256},       {u"%-10x"_s, 3},
        {u"%"_s, 1},          {u"%D"_s, 1},           {u"Summe: %12.2m EUR"_s, 5},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatVarType(c.format), c.kind) << mathStr(c.format);
}

TEST(UtMathTest, FormatVariant)
{
    struct Case
    {
        QString format;
        QVariant value;
        // The kind is passed in and not derived from the format. That is how the lower-case
        // "%dd.mm.yyyy#" is still formatted as a date below, although FormatVarType would return 3
        // for it.
        int kind;
        QString text;
    };
    // A missing value gives an empty text for kind 3 but keeps the surrounding text for kind 256,
    // as "[]" shows. Text that cannot be read counts as 0. For "%d" a half goes to the even
    // neighbour: "12,50" gives 12 and "13,50" gives 14. The case 9007199254740993 is 2^53 + 1,
    // which a double cannot hold, so whole numbers in text must not pass through one.
    const Case cases[] = {
        {u"%d"_s, QVariant(), 3, QString()},
        {u"[%s]"_s, QVariant(), 256, u"[]"_s},
        {u"%5d"_s, QVariant(42), 3, u"   42"_s},
        {u"%d"_s, QVariant(u"abc"_s), 3, u"0"_s},
        {u"%.2n"_s, QVariant(1234.5), 5, u"1.234,50"_s},
        {u"%.2n"_s, QVariant(u"x"_s), 5, u"0,00"_s},
        {u"Datum: %dd.mm.yyyy# Uhr"_s, QVariant(QDate(2024, 12, 31)), 7,
         u"Datum: 31.12.2024 Uhr"_s},
        {u"%dd.mm.yyyy#"_s, QVariant(QByteArray("2024-12-31")), 7, u"31.12.2024"_s},
        {u"%dd.mm.yyyy#"_s, QVariant(QByteArray()), 7, QString()},
        {u"%dd.mm.yyyy#"_s, QVariant(EncodeDate(2024, 12, 31)), 7, u"31.12.2024"_s},
        {u"Gebucht: %ja;nein&"_s, QVariant(true), 11, u"Gebucht: ja"_s},
        {u"Gebucht: %ja; nein &!"_s, QVariant(false), 11, u"Gebucht: nein!"_s},
        {u"<%s>"_s,
         QVariant(QByteArray("Gr\xF6\xDF"
                             "e")),
         256, u"<Größe>"_s},
        {u"%s"_s, QVariant(12), 99, u"12"_s},
        // a number held as text is read as the user's settings wrote it
        {u"Betrag %.1f"_s, QVariant(u"12,50"_s), 5, u"Betrag 12,5"_s},
        {u"Betrag %m"_s, QVariant(u"12,50"_s), 5, u"Betrag 12,50 €"_s},
        {u"%.2n"_s, QVariant(u"1.234.567,89"_s), 5, u"1.234.567,89"_s},
        {u"%.2f"_s, QVariant(u"150,00-"_s), 5, u"-150,00"_s},
        {u"%.2f"_s, QVariant(u" 7,25 EUR"_s), 5, u"7,25"_s},
        {u"%.1f"_s, QVariant(QByteArray("3,75")), 5, u"3,8"_s},
        {u"%d"_s, QVariant(u"1.234"_s), 3, u"1234"_s},
        {u"%d"_s, QVariant(u"12,50"_s), 3, u"12"_s},
        {u"%d"_s, QVariant(u"13,50"_s), 3, u"14"_s},
        {u"%d"_s, QVariant(u"-42"_s), 3, u"-42"_s},
        {u"%d"_s, QVariant(u"9007199254740993"_s), 3, u"9007199254740993"_s},
        {u"%d"_s, QVariant(QByteArray("2.500")), 3, u"2500"_s},
        // a point stands between groups of three digits, or the text is in C notation
        {u"Faktor %m"_s, QVariant(u"12.50"_s), 5, u"Faktor 12,50 €"_s},
        {u"%m"_s, QVariant(u"0.5"_s), 5, u"0,50 €"_s},
        {u"%.2f"_s, QVariant(u"1.234"_s), 5, u"1234,00"_s},
        {u"%.2f"_s, QVariant(u"1.234,5"_s), 5, u"1234,50"_s},
        {u"%.2f"_s, QVariant(u"12,50"_s), 5, u"12,50"_s},
        {u"%.2f"_s, QVariant(u"kein Betrag"_s), 5, u"0,00"_s},
        {u"%.1f"_s, QVariant(u"38.5"_s), 5, u"38,5"_s},
        {u"%.2f"_s, QVariant(u"1234.56"_s), 5, u"1234,56"_s},
        {u"%.2f"_s, QVariant(u"12.5 EUR"_s), 5, u"12,50"_s},
        {u"%.2f"_s, QVariant(u"-0.1"_s), 5, u"-0,10"_s},
        {u"%.2f"_s, QVariant(u"1.234.567"_s), 5, u"1234567,00"_s},
        {u"%.4f"_s, QVariant(u"1.2345"_s), 5, u"1,2345"_s},
        {u"%.2f"_s, QVariant(u"1234.567,5"_s), 5, u"0,00"_s},
        {u"%.2f"_s, QVariant(u"1,234.5"_s), 5, u"0,00"_s},
        {u"%d"_s, QVariant(u"12.50"_s), 3, u"12"_s},
        {u"%d"_s, QVariant(u"0.5"_s), 3, u"0"_s},
        {u"%d"_s, QVariant(u"kein Betrag"_s), 3, u"0"_s},
        // typed values convert as they are
        {u"%.1f"_s, QVariant(12.5), 5, u"12,5"_s},
        {u"%d"_s, QVariant(qint64(1234)), 3, u"1234"_s},
    };
    // The point rule in numbers: "1.234" has a full group of three behind the point and reads as
    // 1234, while "12.50" and "1.2345" do not and read as decimals. "1234.567,5" fits neither
    // reading and ends as 0.
    for (const Case &c : cases)
        EXPECT_EQ(mathStr(FormatVariant(c.format, c.value, c.kind)), mathStr(c.text))
            << mathStr(c.format);

    // The number in "%4$" counts bytes of the UTF-16 text, low byte first, so four bytes cover the
    // two characters "AB".
    const QString dump = FormatVariant(u"Daten: %4$"_s, QVariant(u"AB"_s), 257);
    EXPECT_TRUE(dump.startsWith(u"Daten: 00000:  41 00 42 00 "_s)) << mathStr(dump);
    // a byte count beyond the text is cut to the text
    const QString longer = FormatVariant(u"%100$"_s, QVariant(u"A"_s), 257);
    EXPECT_TRUE(longer.startsWith(u"00000:  41 00 "_s)) << mathStr(longer);
    // The single line break shows that the dump stops after the two bytes of "A" and is not filled
    // up with further lines to 100 bytes.
    EXPECT_EQ(longer.count(u"\r\n"_s), 1);
}

// --- rounding
// --------------------------------------------------------------------------------------

TEST(UtMathTest, RoundToDecimals)
{
    struct Case
    {
        int decimals;
        double value, rounded;
    };
    // Halves go away from zero, so 2.5 gives 3 and -2.5 gives -3. Negative decimals round before
    // the point: with -2, 1250 becomes 1300. The double nearest to 1.005 lies slightly below it,
    // yet 1.01 is expected, so plain scaling and rounding would not do. Values like 1e20 exceed a
    // 64-bit integer and must come back unchanged.
    const Case cases[] = {
        {2, 2.345, 2.35},
        {2, -2.345, -2.35},
        {0, 2.5, 3},
        {0, -2.5, -3},
        {0, 3.5, 4},
        {-2, 1250, 1300},
        {-1, 15, 20},
        {-2, -1249, -1200},
        {2, 0, 0},
        {2, 1.005, 1.01},
        {2, 0.125, 0.13},
        {2, 123456789.125, 123456789.13},
        {2, 99999999.995, 100000000.0},
        {6, 1.23456749, 1.234567},
        {-6, 1500000, 2000000},
        {2, 1e20, 1e20},
        {0, -1e19, -1e19},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(RoundToDecimals(c.decimals, c.value), c.rounded)
            << c.decimals << " " << c.value;
    // NaN has to pass through as NaN; it needs isnan because NaN is not equal even to itself.
    EXPECT_TRUE(std::isnan(RoundToDecimals(2, NaNValue())));
}

TEST(UtMathTest, PlatformRoundHalvesToEven)
{
    // Round differs from RoundToDecimals on halves: 2.5 gives 2 here but 3 there. Exchanging one
    // for the other changes results only on such values, which makes it easy to miss.
    const std::pair<double, qint64> cases[] = {
        {2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {0.5, 0}, {1.5, 2}, {2.4999, 2}, {-0.6, -1},
    };
    for (const auto &[value, rounded] : cases)
        EXPECT_EQ(Round(value), rounded) << value;
}

TEST(UtMathTest, SignAndNaN)
{
    double x = 1;
    SetNaN(x);
    EXPECT_TRUE(std::isnan(x));
    // isnan accepts a great many bit patterns, so this line pins the exact one that SetNaN writes.
    // Code that compares or stores the raw bytes would notice a different NaN.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(x), 0x7FFFFFFFFFFFFFFFull);
    EXPECT_EQ(FloatSign(x), 0);
    EXPECT_EQ(FloatSign(0.0), 0);
    EXPECT_EQ(FloatSign(-0.0), 0);
    // There is no tolerance around zero: even -1e-300 counts as negative, while NaN and both zeros
    // give 0.
    EXPECT_EQ(FloatSign(-1e-300), -1);
    EXPECT_EQ(FloatSign(7), 1);
    EXPECT_DOUBLE_EQ(PowerOfTen(-2), 0.01);
    EXPECT_DOUBLE_EQ(PowerOfTen(6), 1e6);
}

} // namespace

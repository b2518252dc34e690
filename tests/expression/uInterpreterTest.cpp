/*
 * Checks the language itself: which kind an expression has, what it yields, and which error stands
 * at which position. The compiler normalises the text and, unless a kind is fixed, tries the kinds
 * in turn, beginning with the numeric one; some errors end that detection at once, others leave
 * the next attempt to decide. The first tests go through TEvaluate with a table of expressions,
 * later ones call the normaliser and the compiler directly and compare the exact program bytes.
 * The rest watches the limits: program size, nesting depth, counted work, and random texts that
 * must either compile or fail with a valid error.
 */
#include "expression/uInterpreter.h"

#include "expression/Evaluate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// The variables every case of the language table may read.
void fillVariables(TVariablenList &list)
{
    // The order matters, as the program refers to variables by position and a later test takes {s}
    // as item 1. The name {q} must stay out of this list, because the rows for unknown variables
    // rely on it.
    list.AddVariable(u"{n}"_s, erDouble, 5.0);
    list.AddVariable(u"{s}"_s, erString, u"abc"_s);
    list.AddVariable(u"{b}"_s, erBoolean, true);
    list.AddVariable(u"{x}"_s, erDouble, 2.0);
    list.AddVariable(u"{y}"_s, erDouble, 1.0);
    list.AddVariable(u"{z}"_s, erDouble, 3.0);
    // The blank belongs to the name, so it has to survive although blanks outside of braces and
    // quotes are removed.
    list.AddVariable(u"{mit Blank}"_s, erDouble, 7.0);
}

// One row of the table. Which of number and text counts depends on kind, and neither is read when
// error is not 0.
struct LanguageCase
{
    const char16_t *expression;
    TExpressionResults fixedKind; // erNone: detected
    TExpressionResults kind;
    int error;
    // Counted from 1 in the text as written; 0 means that there is no error.
    int position;
    double number;        // erDouble, and erBoolean as 1/0
    const char16_t *text; // erString
};

// These two fill the column that the kind of a row does not use.
constexpr double kNoNumber = 0;
constexpr const char16_t *kNoText = u"";

// Expression, kind, result or error with its position in the text as written.
const LanguageCase kLanguage[] = {
    // numbers: grouping and signs
    {u"2+3*4", erNone, erDouble, 0, 0, 14, kNoText},
    {u"(2+3)*4", erNone, erDouble, 0, 0, 20, kNoText},
    {u"10-4-3", erNone, erDouble, 0, 0, 3, kNoText},
    {u"8/4/2", erNone, erDouble, 0, 0, 4, kNoText},
    {u"8/4*2", erNone, erDouble, 0, 0, 4, kNoText},
    {u"2*3/4", erNone, erDouble, 0, 0, 1.5, kNoText},
    {u"2*-3", erNone, erDouble, 0, 0, -6, kNoText},
    {u"-(2+3)", erNone, erDouble, 0, 0, -5, kNoText},
    {u"5--3", erNone, erDouble, 0, 0, 8, kNoText},
    {u" 1 +\t2 ", erNone, erDouble, 0, 0, 3, kNoText},
    {u".5+1", erNone, erDouble, 0, 0, 1.5, kNoText},
    {u"1E3", erNone, erDouble, 0, 0, 1000, kNoText},
    {u"2*1E-3+1", erNone, erDouble, 0, 0, 1.002, kNoText},
    {u"1,5*2", erNone, erDouble, 0, 0, 3, kNoText}, // the user's decimal comma
    {u"{n}*2", erNone, erDouble, 0, 0, 10, kNoText},
    {u"-{n}", erNone, erDouble, 0, 0, -5, kNoText},
    {u"{N}+{mit Blank}", erNone, erDouble, 0, 0, 12, kNoText},
    // numeric functions
    {u"round(2.5)", erNone, erDouble, 0, 0, 2, kNoText},
    {u"round(3.5)", erNone, erDouble, 0, 0, 4, kNoText},
    {u"ROUND(-2.5)", erNone, erDouble, 0, 0, -2, kNoText},
    {u"trunc(-2.7)", erNone, erDouble, 0, 0, -2, kNoText},
    {u"AddWeek(202051,3)", erNone, erDouble, 0, 0, 202102, kNoText},
    {u"SubWeek(202102,202051)", erNone, erDouble, 0, 0, 3, kNoText},
    {u"AddMonth(202011,14)", erNone, erDouble, 0, 0, 202201, kNoText},
    {u"SubMonth(202201,202011)", erNone, erDouble, 0, 0, 14, kNoText},
    {u"sqrt(-4)", erNone, erDouble, 0, 0, 1, kNoText},
    {u"sqrt(16)+sqr(3)", erNone, erDouble, 0, 0, 13, kNoText},
    {u"abs(-2)*sgn(-7)", erNone, erDouble, 0, 0, -2, kNoText},
    {u"positive(-3)+positive(3)", erNone, erDouble, 0, 0, 3, kNoText},
    {u"negative(4)+negative(-4)", erNone, erDouble, 0, 0, -4, kNoText},
    {u"PI()", erNone, erDouble, 0, 0, 3.1415927654, kNoText},
    {u"e()*2", erNone, erDouble, 0, 0, 5.436564, kNoText},
    {u"Ord('A')+Ord('')", erNone, erDouble, 0, 0, 65, kNoText},
    {u"Length({s}+'de')", erNone, erDouble, 0, 0, 5, kNoText},
    {u"BtoN(1=1)", erNone, erDouble, 0, 0, 1, kNoText},
    {u"Value('1.234,5')+Val('x')", erNone, erDouble, 0, 0, 1234.5, kNoText},
    {u"if(1<2,10,20)", erNone, erDouble, 0, 0, 10, kNoText},
    {u"sum('1 2,5  3-')", erNone, erDouble, 0, 0, 0.5, kNoText},
    {u"sum('1 x 2')", erNone, erDouble, 0, 0, 3, kNoText},
    // texts
    {u"'abc'[2]", erNone, erString, 0, 0, kNoNumber, u"b"},
    {u"'abc'[2..5]", erNone, erString, 0, 0, kNoNumber, u"bc  "},
    {u"'abc'[2..]", erNone, erString, 0, 0, kNoNumber, u"bc"},
    {u"'abc'[2..0]", erNone, erString, 0, 0, kNoNumber, u"bc"},
    {u"'abc'[..2]", erNone, erString, 0, 0, kNoNumber, u"ab"},
    {u"'abc'[3..1]", erNone, erString, 0, 0, kNoNumber, u""},
    {u"{s}[2..3]+'!'", erNone, erString, 0, 0, kNoNumber, u"bc!"},
    {u"'a' + \"b\"", erNone, erString, 0, 0, kNoNumber, u"ab"},
    {u"\"it's\"", erNone, erString, 0, 0, kNoNumber, u"it's"},
    {u"'a <= b'", erNone, erString, 0, 0, kNoNumber, u"a <= b"},
    {u"'(x)'+(')'+'(')", erNone, erString, 0, 0, kNoNumber, u"(x))("},
    {u"Replace('a-b-c','-','/')", erNone, erString, 0, 0, kNoNumber, u"a/b/c"},
    {u"Replace('a-b','','/')", erNone, erString, 0, 0, kNoNumber, u"a-b"},
    {u"Erase('abcabc','b')", erNone, erString, 0, 0, kNoNumber, u"acac"},
    {u"Erase('aabb','ab')", erNone, erString, 0, 0, kNoNumber, u""},
    {u"Rep('*',3)+Rep('',3)+Rep('-',0)", erNone, erString, 0, 0, kNoNumber, u"***"},
    {u"Str(1234.5,10,2)", erNone, erString, 0, 0, kNoNumber, u"  1.234,50"},
    {u"Str(-1234.4,3,0)", erNone, erString, 0, 0, kNoNumber, u"-1.234"},
    {u"IStr(7,3)", erNone, erString, 0, 0, kNoNumber, u"  7"},
    {u"'Nr. '+IStr({n},1)", erNone, erString, 0, 0, kNoNumber, u"Nr. 5"},
    {u"upper('straße')+lower('ÄB')", erNone, erString, 0, 0, kNoNumber, u"STRAßEäb"},
    {u"'['+Trim('  a  ')+'|'+lTrim('  a ')+']'", erNone, erString, 0, 0, kNoNumber, u"[a|a ]"},
    {u"lStripN('-12.3 Stück')+lStripN('123')", erNone, erString, 0, 0, kNoNumber, u"Stück"},
    {u"Digits('a-1b2-3')+'/'+Digits('1-2')", erNone, erString, 0, 0, kNoNumber, u"-123/12"},
    {u"BtoS(1=1)+BtoSe(1=2)", erNone, erString, 0, 0, kNoNumber, u"JaFalse"},
    {u"IF({n}>3,'gross','klein')", erNone, erString, 0, 0, kNoNumber, u"gross"},
    {u"if({n}<3,'gross','klein')[1..3]", erNone, erString, 0, 0, kNoNumber, u"kle"},
    // truth values
    {u"1=1", erNone, erBoolean, 0, 0, 1, kNoText},
    {u"'a'+'b'='ab'", erNone, erBoolean, 0, 0, 1, kNoText},
    {u"'A'='a'", erNone, erBoolean, 0, 0, 0, kNoText},
    {u"'a'=\"a\"", erNone, erBoolean, 0, 0, 1, kNoText},
    {u"'abc'<'abd'", erNone, erBoolean, 0, 0, 1, kNoText},
    {u"'ab'<'abc'", erNone, erBoolean, 0, 0, 1, kNoText},
    {u"{x}>1 & {y}<2 \\ {z}=3", erNone, erBoolean, 0, 0, 1, kNoText},
    // "&" and "\" rank alike, from the left
    {u"1=1 \\ 1=2 & 1=2", erNone, erBoolean, 0, 0, 0, kNoText},
    {u"1=2 & 1=2 \\ 1=1", erNone, erBoolean, 0, 0, 1, kNoText},
    {u"true & false", erNone, erBoolean, 0, 0, 0, kNoText},
    {u"TRUE \\ false", erNone, erBoolean, 0, 0, 1, kNoText},
    {u"{b} & not(1=2)", erNone, erBoolean, 0, 0, 1, kNoText},
    {u"(1=2 \\ 1=1) & (2=2)", erNone, erBoolean, 0, 0, 1, kNoText},
    {u"1 >= 1 & 1 <= 1 & 1 <> 2 & 1 != 2 & 1#2 & 2>1 & 1<2", erNone, erBoolean, 0, 0, 1, kNoText},
    {u"1>=2 \\ 2<=1 \\ 1<>1 \\ 1!=1", erNone, erBoolean, 0, 0, 0, kNoText},
    {u"even(-3) \\ odd(-3)", erNone, erBoolean, 0, 0, 0, kNoText},
    {u"odd(3) & even(4) & even(2.5)", erNone, erBoolean, 0, 0, 1, kNoText},
    {u"In('b','abc') & not(In('','abc')) & not(In('B','abc'))", erNone, erBoolean, 0, 0, 1,
     kNoText},
    {u"Range(5,1,5) & not(Range(6,1,5))", erNone, erBoolean, 0, 0, 1, kNoText},
    {u"BitSet(5,0) & not(BitSet(5,1)) & BitSet(-1,31)", erNone, erBoolean, 0, 0, 1, kNoText},
    {u"if(1=1,1=2,1=1)", erNone, erBoolean, 0, 0, 0, kNoText},
    {u"{n}>=5 & {s}='abc'", erNone, erBoolean, 0, 0, 1, kNoText},
    // blank
    {u"", erNone, erNone, 0, 0, 0, kNoText},
    {u" \t ", erNone, erNone, 0, 0, 0, kNoText},
    // errors; the position counts blanks and "<=" as written
    {u"+5", erNone, erError, 2, 1, 0, kNoText},
    {u"+5", erDouble, erDouble, 2, 1, 0, kNoText},
    {u"5+-", erDouble, erDouble, 3, 3, 0, kNoText},
    {u"5+", erDouble, erDouble, 10, 3, 0, kNoText},
    {u"round(2", erNone, erDouble, 5, 1, 0, kNoText},
    {u"AddWeek(1)", erNone, erDouble, 15, 1, 0, kNoText},
    {u"round()", erDouble, erDouble, 10, 7, 0, kNoText},
    {u"1<2", erDouble, erDouble, 13, 1, 0, kNoText},
    {u"1a+", erDouble, erDouble, 10, 4, 0, kNoText},
    {u"'x'", erDouble, erDouble, 6, 1, 0, kNoText},
    {u"abc", erNone, erError, 6, 1, 0, kNoText},
    {u"{q}+1", erNone, erError, 7, 1, 0, kNoText},
    {u"1 >= 2 & {q}", erNone, erError, 7, 10, 0, kNoText},
    {u"  abc", erNone, erError, 6, 3, 0, kNoText},
    {u"'abc", erString, erString, 11, 1, 0, kNoText},
    {u"'abc", erNone, erString, 11, 1, 0, kNoText},
    {u"'abc'[2", erNone, erString, 12, 6, 0, kNoText},
    {u"'abc'[x]", erNone, erString, 12, 6, 0, kNoText},
    {u"'abc'[1..2x]", erNone, erString, 12, 6, 0, kNoText},
    {u"'abc'x", erString, erString, 13, 1, 0, kNoText},
    {u"'a'++'b'", erString, erString, 2, 5, 0, kNoText},
    {u"42", erString, erString, 6, 1, 0, kNoText},
    {u"{n}", erString, erString, 9, 1, 0, kNoText},
    {u"Str(1,1,1)", erString, erString, 17, 7, 0, kNoText},
    {u"Str(1,1,1)", erNone, erError, 6, 1, 0, kNoText},
    {u"Str(1,x,1)", erString, erString, 4, 7, 0, kNoText},
    {u"Str(1,10)", erString, erString, 15, 1, 0, kNoText},
    {u"IStr(1,0)", erString, erString, 17, 8, 0, kNoText},
    {u"Replace(abc,'a','b')", erNone, erString, 15, 9, 0, kNoText},
    {u"Replace('abc',,'b')", erNone, erString, 15, 15, 0, kNoText},
    {u"Rep(,2)", erNone, erString, 15, 5, 0, kNoText},
    {u"sum()", erNone, erDouble, 15, 5, 0, kNoText},
    {u"BitSet(1,32)", erBoolean, erBoolean, 18, 10, 0, kNoText},
    {u"BitSet(1, -1)", erNone, erError, 18, 11, 0, kNoText},
    {u"1=1,2", erBoolean, erBoolean, 13, 1, 0, kNoText},
    {u"1=1 & ", erBoolean, erBoolean, 10, 6, 0, kNoText},
    {u"{s}*2", erNone, erError, 7, 1, 0, kNoText},
    {u"{n} & {b}", erNone, erError, 16, 1, 0, kNoText},
    {u"{b}", erDouble, erDouble, 8, 1, 0, kNoText},
    {u"frobnicate(1)", erNone, erError, 6, 1, 0, kNoText},
};

} // namespace

TEST(LanguageTest, TableOfExpressions)
{
    for (const LanguageCase &c : kLanguage) {
        const QString expression = QString::fromUtf16(c.expression);
        SCOPED_TRACE(expression.toStdString());
        // A new evaluator for each row, so that no kind, error or program carries over from the
        // row before.
        TEvaluate e;
        fillVariables(e.VariablenList());
        // The kind has to be fixed before the expression is set, because setting it compiles.
        e.SetResultType(c.fixedKind);
        e.SetExpression(expression);
        // A fixed kind is kept even on failure: "+5" gives erError when detected but erDouble when
        // fixed to it, both with error 2.
        EXPECT_EQ(e.ResultType(), c.kind);
        EXPECT_EQ(e.Error(), c.error) << e.ErrorMsg().toStdString();
        // In "1 >= 2 & {q}" the unknown variable is the 10th character as written. Without blanks
        // and with ">=" folded to one character it would be the 5th, so the position has to be
        // mapped back.
        EXPECT_EQ(e.ErrorPos(), c.position);
        if (c.error != 0) {
            EXPECT_EQ(e.Tokenization()[0], Token::End) << "a failed program is cleared";
            continue;
        }
        switch (c.kind) {
        case erDouble:
            // The tolerance is tighter than the rounding of the language's own constant: e()*2 has
            // to give 5.436564, while twice Euler's number is about 5.4365637, so a constant of
            // full precision would fail here.
            EXPECT_NEAR(e.ResultDouble(), c.number, 1e-9);
            break;
        case erBoolean:
            // For truth values the number column holds 1 or 0 and is compared as a condition.
            EXPECT_EQ(e.ResultBoolean(), c.number != 0);
            EXPECT_EQ(e.ResultString(), c.number != 0 ? u"1"_s : u"0"_s);
            break;
        case erString:
            EXPECT_EQ(e.ResultString(), QString::fromUtf16(c.text));
            break;
        default:
            // Reached by the blank rows, which have no kind and give no text.
            EXPECT_EQ(e.ResultString(), QString());
            break;
        }
        // Running may set an error of its own, such as 1 for a fault, so a clean compile is not
        // enough.
        EXPECT_EQ(e.Error(), 0) << "after running";
    }
}

TEST(LanguageTest, ErrorsNameTheOperandForUnknownNamesAndTypes)
{
    // The last but one row has two blanks inside the braces where the list has a single one. They
    // are kept as written, so the name does not match and appears unchanged in the detail.
    const std::pair<const char16_t *, const char16_t *> cases[] = {
        {u"{q}+1", u"{q}+1"},   // the whole condition of the last attempt
        {u"abc", u"abc"},       //
        {u"{s} * 2", u"{s}*2"}, // as normalised: without the blanks
        {u"{mit  Blank}", u"{mit  Blank}"},
        {u"round(2", u""}, // other errors carry no detail
    };
    for (const auto &[expression, detail] : cases) {
        TEvaluate e;
        fillVariables(e.VariablenList());
        e.SetExpression(QString::fromUtf16(expression));
        // Makes sure that the row with the empty detail really failed.
        EXPECT_NE(e.Error(), 0);
        EXPECT_EQ(e.ErrorDetail(), QString::fromUtf16(detail)) << e.ErrorMsg().toStdString();
    }
}

TEST(LanguageTest, ErrorTextsAreTheTwentyOneOfTheTable)
{
    EXPECT_EQ(ExpressionErrorText(0), u"kein Fehler"_s);
    // The blank at the end belongs to the text, which is why the complete message of a division by
    // zero shows two blanks before its dash.
    EXPECT_EQ(ExpressionErrorText(1), u"Laufzeitfehler: Division durch 0, negative Wurzel "_s);
    EXPECT_EQ(ExpressionErrorText(5), u"Klammersetzung: \")\" zu wenig"_s);
    EXPECT_EQ(ExpressionErrorText(11), u"Schlußstriche fehlen"_s);
    EXPECT_EQ(ExpressionErrorText(17), u"Länge zu gering (Nachkommastellen?)"_s);
    EXPECT_EQ(ExpressionErrorText(20), u"Wert einer Variable ist undefiniert"_s);
    // The valid codes are 0 to 20; on either side of them the function returns an empty text
    // instead of reading past its table.
    EXPECT_TRUE(ExpressionErrorText(21).isEmpty());
    EXPECT_TRUE(ExpressionErrorText(-1).isEmpty());
    // Runs up to Count, so a code that is added without a text makes the test fail.
    for (int code = 0; code < ExprError::Count; ++code) {
        EXPECT_FALSE(ExpressionErrorText(code).isEmpty()) << code;
        EXPECT_LE(ExpressionErrorText(code).size(), 50) << code;
    }
}

TEST(LanguageTest, NormalisationKeepsQuotesAndBracesAndFoldsOperators)
{
    // Operators of two characters become a single byte: ">=" is 0xBB, "<=" is 0xAB, and "<>" and
    // "!=" both become "#". Control characters vanish like blanks, but within quotes or braces
    // nothing is touched. Some literals are split in two because a hex escape would otherwise
    // swallow a following "b" or "1" as a further digit.
    const std::pair<QByteArray, QByteArray> cases[] = {
        {" a >= b ", "a\xBB"
                     "b"},
        {"a<=b", "a\xAB"
                 "b"},
        {"a <> b != c", "a#b#c"},
        {"' x >= y '", "' x >= y '"},
        {"\"it's <= \"", "\"it's <= \""},
        {"{a b'c} >= 1", "{a b'c}\xBB"
                         "1"},
        {"'a\"b' + \" 'x' \"", "'a\"b'+\" 'x' \""},
        {"x\t\r\n\x01y", "xy"},
    };
    for (const auto &[written, normalised] : cases) {
        const TNormalizedExpression n = NormalizeExpression(written);
        EXPECT_EQ(n.Text, normalised) << written.constData();
        // There is one entry more than there are characters, so that an error at the end of the
        // text has a position as well.
        ASSERT_EQ(n.Origin.size(), size_t(n.Text.size()) + 1);
    }
    // each character knows where it was written; a folded operator where it began
    const TNormalizedExpression n = NormalizeExpression(" a >= {b c}");
    EXPECT_EQ(n.Text, "a\xBB{b c}");
    // These origins count from 0. "a" was written at 1, the folded operator began at 3 and the
    // brace at 6; the blank inside the braces keeps its entry 8, and the final 11 is the length of
    // the written text.
    EXPECT_EQ(n.Origin, (std::vector<int>{1, 3, 6, 7, 8, 9, 10, 11}));
}

namespace {

// Copies a program by stepping from token to token. Looking for the first 0 would not do, since
// operands contain zeros: the double 1.0 alone has six zero bytes. The loop stops at the end token
// only, so the buffer has to hold a complete program.
QByteArray programBytes(const TTokenBuffer &buffer)
{
    // up to and including the terminating 0; texts hold no 0 before their own
    QByteArray out;
    size_t i = 0;
    for (;;) {
        const std::uint8_t code = buffer[i];
        out.append(char(code));
        ++i;
        if (code == Token::End)
            return out;
        // Bytes that follow the token: 8 for a number, 4 for an integer, and for a text its two
        // length bytes, the characters and the closing 0. For 'ab' that is 2+2+1 = 5. Other tokens
        // have none.
        size_t extra = 0;
        if (code == Token::Number)
            extra = 8;
        else if (code == Token::Integer)
            extra = 4;
        else if (code == Token::Text)
            extra = 2 + (buffer[i] | (buffer[i + 1] << 8)) + 1;
        out.append(reinterpret_cast<const char *>(&buffer[i]), qsizetype(extra));
        i += extra;
    }
}

// Builds the expected bytes of a number: the token and the double in the machine's own byte order.
QByteArray number(double v)
{
    QByteArray b(1, char(Token::Number));
    b.append(reinterpret_cast<const char *>(&v), 8);
    return b;
}

// Writes the lowest byte first whatever the machine, so 999 becomes E7 03 00 00 after the token.
QByteArray integer(std::int32_t v)
{
    QByteArray b(1, char(Token::Integer));
    const unsigned char le[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                 static_cast<unsigned char>(v >> 16),
                                 static_cast<unsigned char>(v >> 24)};
    b.append(reinterpret_cast<const char *>(le), 4);
    return b;
}

QByteArray code(std::uint8_t c)
{
    return QByteArray(1, char(c));
}

} // namespace

TEST(TokenProgramTest, ExactBytes)
{
    TVariablenList variables;
    variables.AddVariable(u"{x}"_s, erDouble, 0.0);
    // The length has to be given, as the constructor would otherwise stop at the first 0. Token 3,
    // the length 3 in two bytes, "abc" and the closing 0 make 7 bytes.
    const QByteArray abcLiteral("\x03\x03\x00"
                                "abc\x00",
                                7);
    // Token codes are written as plain numbers, so renumbering a token fails here. A variable is
    // its position in the list followed by the code that loads it. The range [2..5] is stored as
    // start 2 and count 4, an open end as count 999. Str puts the decimals before the width, so
    // Str({x},10,2) stores 2 and then 10. A comparison has its kind as an integer right before its
    // operation.
    const std::pair<const char16_t *, QByteArray> cases[] = {
        {u"1+2", number(1) + number(2) + code(8) + code(0)},
        {u"'ab'", QByteArray("\x03\x02\x00"
                             "ab\x00\x00",
                             7)},
        {u"{x}>1", integer(0) + code(54) + number(1) + integer(2) + code(46) + code(0)},
        {u"true & false", code(4) + code(5) + code(48) + code(0)},
        {u"'abc'[2..5]", abcLiteral + integer(2) + integer(4) + code(33) + code(0)},
        {u"'abc'[2..]", abcLiteral + integer(2) + integer(999) + code(33) + code(0)},
        {u"-{x}", integer(0) + code(54) + code(10) + code(0)},
        {u"Str({x},10,2)", integer(0) + code(54) + integer(2) + integer(10) + code(34) + code(0)},
        {u"'a'='b'", QByteArray("\x03\x01\x00"
                                "a\x00\x03\x01\x00"
                                "b\x00",
                                10) +
                         integer(0) + code(47) + code(0)},
    };
    for (const auto &[expression, expected] : cases) {
        // Each case gets a zeroed buffer, so nothing left over from a longer program can pass for
        // output.
        TTokenBuffer buffer{};
        TExpressionCompiler compiler(buffer, &variables, true);
        compiler.CompileExpression(QString::fromUtf16(expression));
        ASSERT_EQ(compiler.Error(), 0) << QString::fromUtf16(expression).toStdString();
        // Compared as hex text, which makes a difference readable when the test fails.
        EXPECT_EQ(programBytes(buffer).toHex(' '), expected.toHex(' '))
            << QString::fromUtf16(expression).toStdString();
    }
    // 1+2: 19 bytes of operations and the terminating 0
    TTokenBuffer buffer{};
    // Two numbers of 9 bytes and the addition are the 19 bytes. No list is needed, as the text
    // names no variable.
    TExpressionCompiler(buffer, nullptr, true).CompileExpression(u"1+2"_s);
    EXPECT_EQ(programBytes(buffer).size(), 20);
}

TEST(TokenProgramTest, ProgramLimit)
{
    // 120 literals of 10 bytes each do not fit into 1024 bytes
    QString sum = u"1"_s;
    // The first number takes 9 bytes, and each further "+1" takes 9 for its number and 1 for the
    // addition.
    for (int i = 1; i < 120; ++i)
        sum += u"+1"_s;
    TTokenBuffer buffer{};
    TExpressionCompiler compiler(buffer, nullptr, true);
    // With a fixed kind there is one attempt, so its error 19 is seen directly.
    compiler.CompileExpressionAs(sum, erDouble);
    EXPECT_EQ(compiler.Error(), ExprError::ProgramFull);
    EXPECT_GT(compiler.ErrorPos(), 0);
    // the written part stays inside the buffer with its terminator
    EXPECT_TRUE(std::find(buffer.begin(), buffer.end(), 0) != buffer.end());

    // left to detection, 19 ends nothing early: the last attempt's error is kept
    EXPECT_EQ(compiler.CompileExpression(sum), erError);
    // The text attempts made after the numeric one cannot read the sum and replace its 19 by their
    // own error.
    EXPECT_EQ(compiler.Error(), ExprError::UnknownFunction);

    // 102 literals fit: 9 + 101 * 10 = 1019 bytes and the terminator
    QString fits = u"1"_s;
    // This loop includes its upper bound: 101 additions and the leading 1 make 102 literals.
    for (int i = 1; i <= 101; ++i)
        fits += u"+1"_s;
    // The same compiler has just failed twice, so this also shows that an error does not stick to
    // it.
    EXPECT_EQ(compiler.CompileExpression(fits), erDouble);
    EXPECT_EQ(compiler.Error(), 0);
    TEvaluate e;
    e.SetExpression(fits);
    // Each addition is carried out before the next number is pushed, so a long sum needs little
    // room on the value stack.
    EXPECT_EQ(e.ResultDouble(), 102);

    // a text literal that does not fit
    const QString longText = u"'"_s + QString(1020, u'x') + u"'"_s;
    // Token, two length bytes, 1020 characters and the closing 0 fill all 1024 bytes and leave no
    // room for the end token. With one character less the program ends exactly at the last byte.
    compiler.CompileExpressionAs(longText, erString);
    EXPECT_EQ(compiler.Error(), ExprError::ProgramFull);
    compiler.CompileExpressionAs(u"'"_s + QString(1019, u'x') + u"'"_s, erString);
    // Compiled but not run: a text of this length is larger than the value stack can take.
    EXPECT_EQ(compiler.Error(), 0);
}

TEST(TokenProgramTest, BlankTextGivesTheEmptyProgram)
{
    TTokenBuffer buffer{};
    TExpressionCompiler compiler(buffer, nullptr, true);
    EXPECT_EQ(compiler.CompileExpression(u"2*3"_s), erDouble);
    // If the buffer were empty already, the checks after the blank text would prove nothing.
    ASSERT_NE(buffer[0], Token::End);
    EXPECT_EQ(compiler.CompileExpression(u"  "_s), erNone);
    EXPECT_EQ(buffer[0], Token::End);
    EXPECT_EQ(compiler.Error(), 0);
    EXPECT_EQ(compiler.ErrorPos(), 0);
}

TEST(TokenProgramTest, EarlyErrorsEndTheDetection)
{
    // an unclosed group ends the numeric attempt: the kind stays numeric
    TTokenBuffer buffer{};
    TExpressionCompiler compiler(buffer, nullptr, true);
    // The kind tells which attempt was under way when the error ended the detection. That is why
    // 'a'+('b' and not(1=1 are reported as numeric: the missing bracket was noticed in the first
    // attempt, before the text or truth value was tried. In('a') gets as far as the attempt for
    // truth values.
    const std::tuple<const char16_t *, TExpressionResults, int> cases[] = {
        {u"(1+2", erDouble, 5},       {u"if(1=1,2)", erDouble, 15},
        {u"'a'+('b'", erDouble, 5},   {u"'a'+'b", erString, 11},
        {u"'a'[1..x]", erString, 12}, {u"Replace('a','b')", erString, 15},
        {u"not(1=1", erDouble, 5},    {u"In('a')", erBoolean, 15},
    };
    for (const auto &[expression, kind, error] : cases) {
        const QString text = QString::fromUtf16(expression);
        EXPECT_EQ(compiler.CompileExpression(text), kind) << text.toStdString();
        EXPECT_EQ(compiler.Error(), error) << text.toStdString();
    }
}

namespace {

// Nested formulas of the kinds that once cost time doubling with every level: a text
// comparison of an IF (compiled as a number first, then as a text), brackets, functions
// and a numeric if.
QString nestedComparison(int depth)
{
    // Depth 2 gives IF(IF({s}="c","a","b")="c","a","b"). The variable stands only in the innermost
    // condition, and each outer level compares the text that the level inside it returns.
    return u"IF("_s.repeated(depth) + u"{s}"_s + u"=\"c\",\"a\",\"b\")"_s.repeated(depth);
}

QString nestedBrackets(int depth)
{
    // Brackets add no operation to the program, so the nesting limit is what stops this form and
    // not the program size.
    return QString(depth, u'(') + u"1"_s + QString(depth, u')');
}

QString nestedFunctions(int depth)
{
    // Depth 2 gives upper(upper('x')), which adds one operation for each level.
    return u"upper("_s.repeated(depth) + u"'x'"_s + QString(depth, u')');
}

QString nestedNumericIf(int depth)
{
    // Depth 2 gives if(if({n}>1,1,-{n})>1,1,-{n}), so every level adds a comparison and both of
    // its branches.
    return u"if("_s.repeated(depth) + u"{n}"_s + u">1,1,-{n})"_s.repeated(depth);
}

} // namespace

// The work of a compilation, counted by the compiler, stays within a fixed multiple of the
// text's length at every depth. Up to where the program is full a text compiles; beyond the
// nesting limit the compilation ends with error 19, in the detection too.
TEST(CompileTimeTest, WorkGrowsWithTheLengthOnly)
{
    struct Case
    {
        const char *shape;
        QString (*make)(int);
        TExpressionResults kind;
        // Set by the 1024 bytes of a program. A level of the IF comparison takes 22 bytes: three
        // text literals of 5, the comparison with its kind 6, and the IF 1. With {s} and the end
        // token, 46 levels need 46*22+7 = 1019 bytes, and a 47th would need 1041. A level of the
        // numeric if takes 32, which gives 999 bytes for 31 levels and 1031 for 32.
        int fitsUpTo; // the deepest text whose program fits
    };
    const Case shapes[] = {
        {"IF(...)=\"c\"", nestedComparison, erString, 46},
        {"brackets", nestedBrackets, erDouble, TExpressionCompiler::NestingLimit},
        {"functions", nestedFunctions, erString, TExpressionCompiler::NestingLimit},
        {"numeric if", nestedNumericIf, erDouble, 31},
    };
    // The pairs 31/32 and 46/47 lie on both sides of the two depths at which a program becomes
    // full. Changing what an operation writes moves these limits, so this list and the table above
    // belong together.
    const int depths[] = {1, 2, 5, 10, 20, 30, 31, 32, 40, 46, 47, 60, 100, 256, 257, 400};
    // Generous for a linear compiler; one whose work doubles per level passes it by depth 20.
    constexpr qsizetype kStepsPerCharacter = 100;

    TVariablenList variables;
    fillVariables(variables);
    TTokenBuffer buffer{};
    // One compiler serves all texts, so Steps has to count each compilation anew; a running total
    // would soon pass the bound.
    TExpressionCompiler compiler(buffer, &variables, true);
    for (const Case &c : shapes) {
        for (int depth : depths) {
            const QString text = c.make(depth);
            SCOPED_TRACE(std::string(c.shape) + " depth " + std::to_string(depth));
            const TExpressionResults kind = compiler.CompileExpression(text);
            // Checked before it is known whether the text fits, because a compilation that fails
            // must not take excessive work either.
            EXPECT_LE(compiler.Steps(), kStepsPerCharacter * text.size());
            if (depth <= c.fitsUpTo) {
                EXPECT_EQ(kind, c.kind);
                EXPECT_EQ(compiler.Error(), 0);
                continue;
            }
            // Between the depth that fits and the nesting limit only a failure is required: the
            // detection may end with the error of a later attempt instead of 19.
            EXPECT_NE(compiler.Error(), 0);
            if (depth > TExpressionCompiler::NestingLimit) {
                EXPECT_EQ(kind, erError);
                EXPECT_EQ(compiler.Error(), ExprError::ProgramFull);
            }
            // The same text again with its kind fixed, which makes a single attempt and keeps that
            // attempt's own error.
            compiler.CompileExpressionAs(text, c.kind);
            EXPECT_LE(compiler.Steps(), kStepsPerCharacter * text.size());
            EXPECT_NE(compiler.Error(), 0);
            if (depth > TExpressionCompiler::NestingLimit) {
                EXPECT_EQ(compiler.Error(), ExprError::ProgramFull);
            }
        }
    }
}

TEST(CompileTimeTest, NestedComparisonsKeepTheirResults)
{
    TEvaluate e;
    fillVariables(e.VariablenList());
    e.SetExpression(nestedComparison(1));
    EXPECT_EQ(e.ResultType(), erString);
    // {s} is "abc" and not "c", so the second branch is taken.
    EXPECT_EQ(e.ResultString(), u"b"_s);
    e.SetExpression(nestedComparison(2));
    EXPECT_EQ(e.ResultString(), u"b"_s) << "\"b\" is no \"c\" either";
    e.VariablenList().Items(1)->SetAsString(u"c"_s);
    // Item 1 is {s}. Now the inner IF gives "a", which is not "c", so the outer one still answers
    // "b".
    EXPECT_EQ(e.ResultString(), u"b"_s);
    e.SetExpression(nestedComparison(1));
    // With a single level the changed {s} meets the comparison directly.
    EXPECT_EQ(e.ResultString(), u"a"_s);
    // 40 levels are below the 46 that fit. From the second level on the compared text is "a" or
    // "b" and never "c", so any greater depth gives "b".
    e.SetExpression(nestedComparison(40));
    EXPECT_EQ(e.Error(), 0);
    EXPECT_EQ(e.ResultString(), u"b"_s);
    // {n} is 5: if(5>1,1,-5) is 1, if(1>1,1,-5) is -5
    e.SetExpression(nestedNumericIf(1));
    EXPECT_EQ(e.ResultType(), erDouble);
    EXPECT_EQ(e.ResultDouble(), 1);
    e.SetExpression(nestedNumericIf(2));
    EXPECT_EQ(e.ResultDouble(), -5);
}

TEST(CompileTimeTest, DeepTextsEndWithTooComplexInsteadOfOverflowingTheStack)
{
    TTokenBuffer buffer{};
    TExpressionCompiler compiler(buffer, nullptr, true);
    // A compiler that calls itself for every sign or bracket without a limit would use up the
    // thread's stack on texts of this size and end the process, where an error is expected.
    const std::pair<const char *, QString> cases[] = {
        {"a million signs", QString(1000000, u'-') + u"1"_s},
        {"60,000 brackets", nestedBrackets(60000)},
        {"60,000 open brackets", QString(60000, u'(') + u"1"_s},
        {"60,000 functions", nestedFunctions(60000)},
    };
    for (const auto &[name, text] : cases) {
        SCOPED_TRACE(name);
        compiler.CompileExpressionAs(text, erDouble);
        EXPECT_NE(compiler.Error(), 0);
        compiler.CompileExpression(text);
        EXPECT_NE(compiler.Error(), 0);
        // The bound is the one used for moderate depths, so giving up on a very long text may not
        // cost more per character.
        EXPECT_LE(compiler.Steps(), 100 * text.size());
    }
    compiler.CompileExpressionAs(QString(1000000, u'-') + u"1"_s, erDouble);
    EXPECT_EQ(compiler.Error(), ExprError::ProgramFull);
    compiler.CompileExpressionAs(nestedBrackets(60000), erDouble);
    EXPECT_EQ(compiler.Error(), ExprError::ProgramFull);
    // In this text the n-th bracket is also the n-th character, so the position shows directly at
    // which depth the compiler stopped.
    EXPECT_EQ(compiler.ErrorPos(), TExpressionCompiler::NestingLimit + 1)
        << "at the bracket one past the limit";
    // signs are counted, not nested: as many as the program holds compile
    EXPECT_EQ(compiler.CompileExpression(QString(1000, u'-') + u"2"_s), erDouble);
    EXPECT_EQ(compiler.Error(), 0);
    TEvaluate e;
    e.SetExpression(QString(1001, u'-') + u"2"_s);
    // An odd number of signs leaves the value negative. The check would notice if signs were
    // dropped instead of counted.
    EXPECT_EQ(e.ResultDouble(), -2);
}

// Pieces of expressions thrown together: whatever the text, compiling ends with a known
// error code and a position inside the text, and a program that compiled runs.
TEST(LanguageTest, AnyTextCompilesOrFailsCleanly)
{
    const char16_t *operands[] = {
        u"1",          u"2.5",     u"{n}",        u"{s}",         u"{b}",
        u"'ab'",       u"\"c\"",   u"round({n})", u"Str(1,5,2)",  u"IF({b},'x','y')",
        u"sum('1 2')", u"true",    u"Date",       u"E()",         u"{s}[2..3]",
        u"0",          u"(1+{n})", u"not({b})",   u"In('a',{s})", u"Rep('*',2)"};
    const char16_t *operators[] = {u"+", u"-", u"*", u"/", u"&", u"\\", u"=", u"<", u">=", u"<>"};
    const char16_t *junk[] = {u"(",   u")",    u"[",       u"]",  u"..",       u",",      u"'",
                              u"\"",  u" ",    u"{",       u"}",  u"#",        u"round(", u"Str(",
                              u"IF(", u"sum(", u"BitSet(", u"!=", u"Replace(", u"-"};
    // A fixed seed gives the same sequence of numbers in every run, so a text that fails turns up
    // again.
    std::uint32_t seed = 12345;
    auto random = [&seed](int n) {
        // The unsigned arithmetic wraps around by definition. The lowest bits of such a generator
        // repeat after short periods, so they are shifted out before the remainder is taken.
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % std::uint32_t(n));
    };
    auto pick = [&](const auto &array) {
        // Takes the length from the array itself, so pieces can be added to the lists without
        // touching anything else.
        return QString::fromUtf16(array[random(int(std::size(array)))]);
    };
    TEvaluate e;
    fillVariables(e.VariablenList());
    int compiled = 0;
    for (int i = 0; i < 20000; ++i) {
        QString text = pick(operands);
        // None to five further pairs of operator and operand follow the first operand, and about
        // one in five has a stray piece in front of it.
        const int length = random(6);
        for (int k = 0; k < length; ++k) {
            if (random(5) == 0)
                text += pick(junk);
            text += pick(operators) + pick(operands);
        }
        // Every fourth text is left to detection. The others get one of the kind values 3, 4 and 5
        // in turn, so this line depends on the numbering of TExpressionResults.
        e.SetResultType(i % 4 == 0 ? erNone : TExpressionResults(3 + i % 3));
        e.SetExpression(text);
        ASSERT_GE(e.Error(), 0) << text.toStdString();
        ASSERT_LT(e.Error(), ExprError::Count) << text.toStdString();
        ASSERT_GE(e.ErrorPos(), 0) << text.toStdString();
        // One past the end is allowed: in "5+" the missing operand is reported at position 3.
        ASSERT_LE(e.ErrorPos(), text.size() + 1) << text.toStdString();
        if (e.Error() != 0) {
            // A compile error has to name a place, since 0 stands for no error.
            ASSERT_GT(e.ErrorPos(), 0) << text.toStdString();
            ASSERT_EQ(e.Tokenization()[0], Token::End) << text.toStdString();
            continue;
        }
        ++compiled;
        // Read for its own sake: ResultString must come back without an exception even if the run
        // faults. ResultDouble below may throw.
        e.ResultString();
        try {
            e.ResultDouble();
        } catch (const EExecFunction &x) {
            // Random operands include 0 and long chains, so a floating-point fault or a full stack
            // is acceptable. Another code fails the check, and another type of exception is not
            // caught here and fails the test.
            ASSERT_TRUE(x.Code() == 1 || x.Code() == 19) << text.toStdString();
        }
    }
    // Guards the test itself: if nearly all texts failed to compile, the loop would pass without
    // having run anything.
    EXPECT_GT(compiled, 2000) << "the texts should reach the executor too";
}

/*
 * Exercises the string helpers of UtStrin through GoogleTest, from the appending buffer through
 * replacing, token and bracket parsing, character sets and comparison to hex dumps and OEM output.
 * Many tests walk a table of inputs and expected results, so a new edge case is usually one more
 * row. Text results pass through Str() so that a failure prints readable text, while results in a
 * single-byte code page are compared as QByteArray. The tests share only constants and no changing
 * state, so they can run in any order.
 */
#include "foundation/UtStrin.h"

#include "platform/Codepages.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace {

// Converts to UTF-8, so expectations with umlauts rely on narrow literals being UTF-8 too. A null
// and an empty QString both become "", so a comparison through Str() cannot tell them apart.
std::string Str(const QString &s)
{
    return s.toStdString();
}

// Copies the bytes without decoding them, so both sides of a comparison must be in the same
// encoding.
std::string Str(const QByteArray &s)
{
    return s.toStdString();
}

// Replacement for two line breaks in a row. It differs from the single-break form below only in
// its last character, and that difference lets RestoreLineBreaks tell the two apart.
const QString NoBreakDotNoBreak = u"\u00A0\u00B7\u00A0"_s;
const QString NoBreakDotBlank = u"\u00A0\u00B7 "_s;
// The literal is split because a hex escape takes in every hex digit that follows: written
// together, the final "e" would become part of \xDF. Other literals below are split for the same
// reason.
const QByteArray Cp1252Umlaut = QByteArray("Gr\xF6\xDF"
                                           "e");

// --- TFastString ---------------------------------------------------------------------

TEST(UtStrinTest, FastStringKeepsTextAlreadyInTarget)
{
    QString target = u"abc"_s;
    {
        // The inner block matters: while the buffer lives, the target's size is the buffer's
        // capacity. Only after the closing brace does the target have its real length, here 4.
        TFastString buffer(target);
        EXPECT_FALSE(buffer.IsEmpty());
        buffer.Add(u"d"_s);
        buffer.Add(QString());
    }
    EXPECT_EQ(Str(target), "abcd");

    QString untouched = u"abc"_s;
    {
        // Even without any append, the end of the buffer's life has to bring the target back to
        // its 3 characters.
        TFastString buffer(untouched);
    }
    EXPECT_EQ(Str(untouched), "abc");
}

TEST(UtStrinTest, FastStringGrowsInSteps)
{
    QString target;
    TFastString buffer(target);
    EXPECT_TRUE(buffer.IsEmpty());
    EXPECT_EQ(buffer.Capacity(), 10001);
    EXPECT_EQ(target.size(), 10001); // the target holds the capacity while the buffer lives

    // 10000 characters fit into 10001 without growth. The one added next would fill the capacity
    // exactly, yet it already triggers a step of 10000, so one place stays spare.
    const QString block(10000, u'x');
    buffer.Add(block);
    EXPECT_EQ(buffer.Capacity(), 10001);
    buffer.Add(u"y"_s);
    EXPECT_EQ(buffer.Capacity(), 20001);

    QString other;
    TFastString big(other);
    // A block larger than the step grows the buffer by its own length plus 10000, here 25000 +
    // 10000 = 35000, on top of the initial 10001.
    big.Add(QString(25000, u'z'));
    EXPECT_EQ(big.Capacity(), 10001 + 35000);
    EXPECT_EQ(big.UsedLength(), 25000);
}

TEST(UtStrinTest, FastStringDelimitedAppends)
{
    QString target;
    {
        TFastString buffer(target);
        buffer.SetDelimiter(u";"_s);
        EXPECT_EQ(Str(buffer.GetDelimiter()), ";");
        // Traced as text followed by its delimiter, the calls add ";", "a;" and "bc;". AddL2 then
        // joins "b" and "d" without a delimiter, and AddL with length 0 adds nothing, which gives
        // ";a;bc;bd".
        buffer.AddDelimited(QString());
        buffer.AddDelimited(u"a"_s);
        const QString run = u"bcd"_s;
        buffer.AddLDelimited(run.constData(), 2);
        buffer.AddL2(run.constData(), 1, run.constData() + 2, 1);
        buffer.AddL(run.constData(), 0);
    }
    EXPECT_EQ(Str(target), ";a;bc;bd");
}

TEST(UtStrinTest, FastStringDoesNotWriteIntoSharedCopies)
{
    QString target = u"abc"_s;
    // QString copies share their data until one of them is changed. The buffer must detach the
    // target before writing into it, or this copy would change as well.
    const QString copy = target;
    {
        TFastString buffer(target);
        buffer.Add(u"def"_s);
    }
    EXPECT_EQ(Str(target), "abcdef");
    EXPECT_EQ(Str(copy), "abc");
}

// --- replacing and removing -----------------------------------------------------------

TEST(UtStrinTest, ReplaceStr)
{
    struct Case
    {
        QString s, search, replacement, expected;
    };
    // An empty search text leaves the input as it is. In "aaa" the scan goes on behind the first
    // match, so "aa" is replaced once and the last "a" stays. The row with search equal to
    // replacement has to return the text unchanged, although a replacement that merely contains
    // the search text is refused in the next test.
    const Case cases[] = {
        {u"a.b.c"_s, u"."_s, u", "_s, u"a, b, c"_s},
        {u"aaa"_s, u"aa"_s, u"b"_s, u"ba"_s},  // no overlap
        {u"abab"_s, u"ab"_s, u"b"_s, u"bb"_s}, // inserted text is not searched again
        {u"abc"_s, u"b"_s, QString(), u"ac"_s},
        {u"abc"_s, u"x"_s, u"y"_s, u"abc"_s},
        {u"abc"_s, QString(), u"y"_s, u"abc"_s},
        {QString(), u"a"_s, u"b"_s, QString()},
        {u"abc"_s, u"abc"_s, u"abc"_s, u"abc"_s},
        {u"xxabcxx"_s, u"abc"_s, u"-"_s, u"xx-xx"_s},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Str(ReplaceStr(c.s, c.search, c.replacement)), Str(c.expected))
            << Str(c.s) << " / " << Str(c.search);
        // The in-place variant runs on a copy through the same table, so both variants are held to
        // the same results.
        QString inPlace = c.s;
        ReplaceStrVar(inPlace, c.search, c.replacement);
        EXPECT_EQ(Str(inPlace), Str(c.expected));
    }
}

TEST(UtStrinTest, ReplaceStrRefusesReplacementHoldingSearch)
{
    try {
        ReplaceStr(u"abc"_s, u"a"_s, u"ab"_s);
        // Reached only if nothing was thrown. FAIL() records the failure and returns from the
        // test, so the checks further down are then skipped.
        FAIL() << "no error";
    } catch (const EConvertError &e) {
        EXPECT_EQ(Str(e.Message()), "ReplaceStr: replacement contains search string");
    }
    // The refusal must leave the caller's text untouched, hence the check after the throw.
    QString s = u"abc"_s;
    EXPECT_THROW(ReplaceStrVar(s, u"a"_s, u"ab"_s), EConvertError);
    EXPECT_EQ(Str(s), "abc");
}

TEST(UtStrinTest, ReplaceStrResultDoesNotKeepTheBufferReserve)
{
    const QString r = ReplaceStr(u"a.b"_s, u"."_s, u","_s);
    EXPECT_EQ(Str(r), "a,b");
    // A TFastString starts with room for 10001 characters. A result that kept such a reserve would
    // hold all of it for three characters.
    EXPECT_LT(r.capacity(), 1000);
}

TEST(UtStrinTest, RemoveStrAlsoRemovesJoinedOccurrences)
{
    // Removal repeats until no occurrence is left: "aaabbb" becomes "aabb", then "ab", then "". A
    // single pass would stop at "aabb". An empty search text must end at once and change nothing.
    const std::array<std::array<const char *, 3>, 5> cases = {{
        {"aabb", "ab", ""},
        {"xabyab", "ab", "xy"},
        {"aaabbb", "ab", ""},
        {"abc", "", "abc"},
        {"abc", "x", "abc"},
    }};
    for (const auto &c : cases) {
        EXPECT_EQ(Str(RemoveStr(QString::fromLatin1(c[0]), QString::fromLatin1(c[1]))), c[2])
            << c[0];
        EXPECT_EQ(Str(RemoveStrAnsi(QByteArray(c[0]), QByteArray(c[1]))), c[2]) << c[0];
    }
}

// --- parts of texts ------------------------------------------------------------------------

TEST(UtStrinTest, PaddingCutsFromTheRight)
{
    // Text that is too long loses its right end even when padding on the left: "12345" at width 3
    // gives "123", not "345". A width of zero or less gives an empty text.
    EXPECT_EQ(Str(PadLeft(u"12345"_s, 3, u'0')), "123");
    EXPECT_EQ(Str(PadLeft(u"7"_s, 3, u'0')), "007");
    EXPECT_EQ(Str(PadRight(u"12345"_s, 3, u'0')), "123");
    EXPECT_EQ(Str(PadRight(u"7"_s, 3, u'.')), "7..");
    EXPECT_EQ(Str(PadRight(u"7"_s, 0)), "");
    EXPECT_EQ(Str(PadRight(u"7"_s, -2)), "");
    EXPECT_EQ(Str(LeftPart(u"abc"_s, 2)), "ab");
    EXPECT_EQ(Str(LeftPart(u"abc"_s, 9)), "abc");
    EXPECT_EQ(Str(LeftPart(u"abc"_s, -1)), "");
}

TEST(UtStrinTest, CopyPart)
{
    struct Case
    {
        int from, to;
        const char *expected;
    };
    // Positions count from 1 and the end is included, so 2 to 4 gives "bcd". A start of 0 acts
    // like 1, and an end of 0 means up to the end of the text. An end beyond the text is cut to
    // its length, while a start behind the end position or behind the text gives an empty result.
    const Case cases[] = {
        {0, 0, "abcdef"}, {2, 2, "b"}, {0, 3, "abc"},   {4, 0, "def"},
        {2, 4, "bcd"},    {5, 3, ""},  {3, 99, "cdef"}, {9, 0, ""},
    };
    for (const Case &c : cases) {
        QString s = u"abcdef"_s;
        CopyPart(s, c.from, c.to);
        EXPECT_EQ(Str(s), c.expected) << c.from << ".." << c.to;
    }
}

TEST(UtStrinTest, FetchTokenTakesTextBeforeDelimiter)
{
    QString s = u"A;B;C"_s;
    // The delimiter is consumed with the token, so the remaining text starts directly with the
    // next one.
    EXPECT_EQ(Str(FetchToken(s, u";"_s)), "A");
    EXPECT_EQ(Str(s), "B;C");
    QString token;
    FetchToken(s, u";"_s, token);
    EXPECT_EQ(Str(token), "B");
    EXPECT_EQ(Str(s), "C");

    // Without a delimiter the whole text is the token and the source becomes empty, which is what
    // ends a loop that runs until nothing is left.
    s = u"ABC"_s;
    EXPECT_EQ(Str(FetchToken(s, u";"_s)), "ABC");
    EXPECT_TRUE(s.isEmpty());

    // Adjacent delimiters are not merged: the empty field between the two tabs comes back as an
    // empty token, which keeps columns in step.
    s = u"a\t\tb"_s;
    EXPECT_EQ(Str(FetchToken(s, u"\t"_s)), "a");
    EXPECT_EQ(Str(FetchToken(s, u"\t"_s)), "");
    EXPECT_EQ(Str(s), "b");

    s = u"x..y"_s;
    EXPECT_EQ(Str(FetchToken(s, u".."_s)), "x");
    EXPECT_EQ(Str(s), "y");

    // an empty delimiter takes everything instead of looping forever in callers
    s = u"abc"_s;
    EXPECT_EQ(Str(FetchToken(s, QString())), "abc");
    EXPECT_TRUE(s.isEmpty());

    // Bytes above 127 have to pass through the byte variant unchanged.
    QByteArray b = QByteArray("12\t") + Cp1252Umlaut;
    EXPECT_EQ(Str(FetchTokenAnsi(b, "\t")), "12");
    EXPECT_EQ(b, Cp1252Umlaut);
    QByteArray t;
    FetchTokenAnsi(b, "\t", t);
    EXPECT_EQ(t, Cp1252Umlaut);
    EXPECT_TRUE(b.isEmpty());
}

TEST(UtStrinTest, BracketParts)
{
    struct Case
    {
        QString name, bracket, stripped;
        bool ok;
        int a, b;
    };
    // The bracket part starts at "[" or, as "Konto-" shows, at a hyphen, and is returned even when
    // "]" is missing; only the range parsing then reports false. A single number fills both ends.
    // An upper end below the lower one comes back as 0, and a number too large for int is held at
    // 2147483647.
    const Case cases[] = {
        {u"Konto[100..200]"_s, u"[100..200]"_s, u"Konto"_s, true, 100, 200},
        {u"X[7]"_s, u"[7]"_s, u"X"_s, true, 7, 7},
        {u"X[200..100]"_s, u"[200..100]"_s, u"X"_s, true, 200, 0},
        {u"X[-5]"_s, u"[-5]"_s, u"X"_s, true, 5, 5},
        {u"X[..]"_s, u"[..]"_s, u"X"_s, true, 0, 0},
        {u"X[7"_s, u"[7"_s, u"X"_s, false, 0, 0},
        {u"Konto-"_s, u"-"_s, u"Konto"_s, false, 0, 0},
        {u"Konto"_s, QString(), u"Konto"_s, false, 0, 0},
        {u"X[99999999999999999999]"_s, u"[99999999999999999999]"_s, u"X"_s, true, 2147483647,
         2147483647},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Str(BracketPart(c.name)), Str(c.bracket)) << Str(c.name);
        EXPECT_EQ(Str(StripBracketPart(c.name)), Str(c.stripped)) << Str(c.name);
        // Starting at -1 shows that both outputs are written in each case, with 0 when parsing
        // fails.
        int a = -1, b = -1;
        EXPECT_EQ(ParseBracketRange(c.name, a, b), c.ok) << Str(c.name);
        EXPECT_EQ(a, c.a) << Str(c.name);
        EXPECT_EQ(b, c.b) << Str(c.name);
    }
    // The bracket part is limited in length: "[" and 2000 digits would be 2001 characters, of
    // which 999 are returned.
    EXPECT_EQ(BracketPart(u"X["_s + QString(2000, u'1')).size(), 999);
}

TEST(UtStrinTest, SmallTextHelpers)
{
    EXPECT_EQ(Str(UnquoteStr(u"\"abc\""_s)), "abc");
    // A lone quote counts as both opening and closing quote and gives an empty text, whereas a
    // quote without its partner is left in place.
    EXPECT_EQ(Str(UnquoteStr(u"\""_s)), "");
    EXPECT_EQ(Str(UnquoteStr(u"\"abc"_s)), "\"abc");
    EXPECT_EQ(Str(UnquoteStr(QString())), "");
    EXPECT_EQ(Str(AddTrailingBackslash(QString())), "\\");
    EXPECT_EQ(Str(AddTrailingBackslash(u"C:\\Daten"_s)), "C:\\Daten\\");
    EXPECT_EQ(Str(AddTrailingBackslash(u"C:\\"_s)), "C:\\");
    EXPECT_EQ(Str(BlankIfEmpty(QString())), " ");
    EXPECT_EQ(Str(BlankIfEmpty(u"a"_s)), "a");
    // Inner quotes are doubled, the tab becomes a blank and the whole is put in quotes. The
    // input's last quote therefore appears as three: two for itself and one that closes the field.
    EXPECT_EQ(Str(QuoteCsvField(u"a\"b\tc\""_s)), "\"a\"\"b c\"\"\"");
}

TEST(UtStrinTest, MemRangeStaysInsideRange)
{
    const char data[] = "abcdef";
    // The end pointer is excluded: offsets 1 to 4 give the three bytes at 1, 2 and 3. A reversed
    // range or a null start gives an empty result instead of a negative length.
    EXPECT_EQ(Str(MemRangeToStrAnsi(data + 1, data + 4)), "bcd");
    EXPECT_TRUE(MemRangeToStrAnsi(data + 4, data + 1).isEmpty());
    EXPECT_TRUE(MemRangeToStrAnsi(data, data).isEmpty());
    EXPECT_TRUE(MemRangeToStrAnsi(nullptr, data).isEmpty());
}

// --- cleaning and character sets ---------------------------------------------------------------

TEST(UtStrinTest, TrimmingAndControlCharacters)
{
    EXPECT_EQ(TrimAnsi(QByteArray(" \t") + Cp1252Umlaut + " \r\n"), Cp1252Umlaut);
    EXPECT_TRUE(TrimAnsi(" \t\x01 ").isEmpty());
    EXPECT_EQ(Str(TrimTrailing(u"  ab \t\r\n"_s)), "  ab");
    // Each control character becomes one blank, so CR LF leaves two and the text keeps its length.
    EXPECT_EQ(Str(CtrlCharsToBlanks(u"a\tb\r\nc"_s)), "a b  c");
    EXPECT_EQ(Str(RemoveCtrlChars(u"a\tb c\x1f"_s)), "ab c");
    EXPECT_EQ(Str(RemoveBlanksAndCtrlChars(u" a\tb c "_s)), "abc");
    EXPECT_TRUE(IsBlank(QString()));
    EXPECT_TRUE(IsBlank(u" \t\r\n"_s));
    EXPECT_FALSE(IsBlank(u" x "_s));
    // QChar::isSpace() counts the no-break space as white space, so a test built on it or on
    // QString::trimmed() would give the opposite answer here.
    EXPECT_FALSE(IsBlank(u"\u00A0"_s));
    EXPECT_TRUE(IsBlankAnsi(" \t"));
    // Where char is signed, 0xA0 is negative and would compare as less than a blank. The byte has
    // to be taken as unsigned to count as text.
    EXPECT_FALSE(IsBlankAnsi("\xA0"));
}

TEST(UtStrinTest, LineBreaksFlattenAndRestore)
{
    const QString text = u"Zeile 1\r\n\r\nZeile 2\r\nZeile 3"_s;
    // The empty line, two breaks in a row, becomes one mark with no-break spaces on both sides;
    // the single break gets a mark ending in a plain blank. Pairs have to be recognised before
    // single breaks, or the empty line would turn into two single marks.
    const QString flat = FlattenLineBreaks(text);
    EXPECT_EQ(Str(flat), Str(u"Zeile 1"_s + NoBreakDotNoBreak + u"Zeile 2"_s + NoBreakDotBlank +
                             u"Zeile 3"_s));
    EXPECT_FALSE(flat.contains(u'\r'));
    EXPECT_EQ(Str(RestoreLineBreaks(flat)), Str(text));

    // Three breaks in a row cover an odd run, and the other rows put a break at either end of the
    // text or leave it out.
    for (const QString &t : {u"\r\n\r\n\r\n"_s, u"a\r\n"_s, u"\r\nb"_s, u"ohne"_s, QString()})
        EXPECT_EQ(Str(RestoreLineBreaks(FlattenLineBreaks(t))), Str(t));
}

TEST(UtStrinTest, CharacterSets)
{
    const TCharSet digits = TCharSet::Range('0', '9');
    EXPECT_EQ(Str(KeepCharsInSet(u"a1-2 b3"_s, digits)), "123");
    EXPECT_TRUE(HasCharInSet(u"ab3"_s, digits));
    EXPECT_FALSE(HasCharInSet(u"abc"_s, digits));
    // The result counts from 1, with 0 for not found. The start position is included in the
    // search, and one behind the end of the text finds nothing.
    EXPECT_EQ(PosOfCharInSet(digits, u"a1b2"_s, 1), 2);
    EXPECT_EQ(PosOfCharInSet(digits, u"a1b2"_s, 3), 4);
    EXPECT_EQ(PosOfCharInSet(digits, u"a1b2"_s, 5), 0);
    EXPECT_EQ(PosOfCharInSet(digits, u"abc"_s, 1), 0);

    // a 16-bit character above 255 is never a member, whatever its low byte
    TCharSet low;
    low.Include(0xAC);
    EXPECT_FALSE(low.Contains(QChar(0x20AC)));
    EXPECT_TRUE(low.Contains(QChar(0xAC)));
    // As a signed char this value is negative, so it must be converted to unsigned before it is
    // looked up in the set.
    EXPECT_TRUE(low.Contains('\xAC'));

    QString s = u"a,b;c€"_s;
    ReplaceCharsInSet(s, TCharSet(",;"), u' ');
    EXPECT_EQ(Str(s), "a b c€");
    EXPECT_EQ(Str(ReplaceChar(u"a.b.c"_s, u'.', u'/')), "a/b/c");
    EXPECT_EQ(ReplaceCharAnsi("a.b", '.', '\xF6'), QByteArray("a\xF6"
                                                              "b"));
    EXPECT_EQ(CountChar(u'.', u"1.2.3"_s), 2);

    int pos = -1;
    EXPECT_TRUE(FindStr(u"cd"_s, u"abcd"_s, pos));
    EXPECT_EQ(pos, 3);
    // A failed search resets the position to 0 instead of leaving the 3 from before. An empty
    // search text counts as not found, unlike with QString::indexOf().
    EXPECT_FALSE(FindStr(u"x"_s, u"abcd"_s, pos));
    EXPECT_EQ(pos, 0);
    EXPECT_FALSE(FindStr(QString(), u"abcd"_s, pos));

    EXPECT_EQ(PosCharAnsi(';', "a;b;c", 1), 2);
    EXPECT_EQ(PosCharAnsi(';', "a;b;c", 3), 4);
    EXPECT_EQ(PosCharAnsi(';', "a;b;c", 5), 0);
    EXPECT_EQ(PosCharAnsi(';', QByteArray(), 1), 0);
}

// --- tests and comparison -----------------------------------------------------------------------

TEST(UtStrinTest, Predicates)
{
    // An empty prefix does not match, although an empty suffix does a few lines below.
    // QString::startsWith() accepts an empty prefix and so cannot simply replace this function.
    EXPECT_FALSE(BeginsWith(u"abc"_s, QString()));
    EXPECT_TRUE(BeginsWith(u"abc"_s, u"ab"_s));
    EXPECT_FALSE(BeginsWith(u"ab"_s, u"abc"_s));
    EXPECT_TRUE(EndsWith(u"abc"_s, QString()));
    EXPECT_TRUE(EndsWith(u"abc"_s, u"bc"_s));
    EXPECT_FALSE(EndsWith(u"abc"_s, u"ab"_s));
    // Unlike the position functions, this one counts from 0 and reports a miss as -1. Of two
    // matching entries the first wins.
    EXPECT_EQ(IndexOfPrefix({u"Konto"_s, u"KST=1"_s, u"KST=2"_s}, u"KST="_s), 1);
    EXPECT_EQ(IndexOfPrefix({u"Konto"_s}, QString()), -1);

    for (const QString &yes : {u"J"_s, u"ja"_s, u"T"_s, u"w"_s, u"1"_s, u"X"_s})
        EXPECT_TRUE(IsYesStr(yes)) << Str(yes);
    // "X" means yes only as a capital letter, and a leading blank is not skipped.
    for (const QString &no : {u"x"_s, u"N"_s, u"0"_s, QString(), u" J"_s})
        EXPECT_FALSE(IsYesStr(no)) << Str(no);

    for (const QString &id : {u"a"_s, u"Konto_Nr2"_s, u"Z9"_s})
        EXPECT_TRUE(IsIdentifier(id)) << Str(id);
    // An underscore is allowed inside but not at the start, and letters outside ASCII are refused,
    // so QChar::isLetter() would be too generous here.
    for (const QString &id : {QString(), u"_a"_s, u"9a"_s, u"a-b"_s, u"Größe"_s})
        EXPECT_FALSE(IsIdentifier(id)) << Str(id);
}

TEST(UtStrinTest, PhoneNumbers)
{
    struct Case
    {
        QString text;
        bool phone;
    };
    // Digits without any separator pass in the rows starting with 01 but not in "0711123456",
    // which needs a blank, hyphen or slash after the area code. Separators alone are not enough,
    // as "0 - /" shows.
    const Case cases[] = {
        {u"0711 12345"_s, true},     {u"0711-12345"_s, true},   {u"0711/12345"_s, true},
        {u" +49 711 1234 "_s, true}, {u"0171234567"_s, true},   {u"01612345"_s, true},
        {u"0711123456"_s, false},    {u"12345"_s, false},       {u"0 - /"_s, false},
        {QString(), false},          {u"Musterweg 5"_s, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsPhoneNumber(c.text), c.phone) << Str(c.text);
}

TEST(UtStrinTest, CaseAndEmptyLastComparison)
{
    // Only the first three letters are compared, which leaves open what upper case makes of "ß".
    EXPECT_TRUE(UpperCaseOrEmpty(u"größe"_s).startsWith(u"GRÖ"_s));
    EXPECT_EQ(Str(LowerCaseOrEmpty(u"ÄBC"_s)), "äbc");
    EXPECT_TRUE(UpperText(QString()).isEmpty());

    struct Case
    {
        QString a, b;
        int expected;
    };
    // Upper and lower case count as equal, umlauts included, and an empty text sorts behind any
    // other text. The expected values are exactly -1, 0 and 1, not just a sign.
    const Case cases[] = {
        {QString(), QString(), 0}, {QString(), u"a"_s, 1},      {u"a"_s, QString(), -1},
        {u"abc"_s, u"ABD"_s, -1},  {u"Äpfel"_s, u"äpfel"_s, 0}, {u"b"_s, u"A"_s, 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CompareStrEmptyLast(c.a, c.b), c.expected) << Str(c.a) << "/" << Str(c.b);
        // utf16() on a null QString returns a pointer to an empty text, not a null pointer, so
        // null has to be passed explicitly. The first row thereby compares null with an empty text
        // and expects them to be equal.
        const auto *p1 = c.a.isNull() ? nullptr : reinterpret_cast<const char16_t *>(c.a.utf16());
        const auto *p2 = reinterpret_cast<const char16_t *>(c.b.utf16());
        EXPECT_EQ(CompareTextEmptyLast(p1, p2), c.expected);
    }
}

TEST(UtStrinTest, StrDifference)
{
    struct Case
    {
        QString a, b;
        bool skip;
        int expected;
    };
    // Without skipping, characters are compared place by place and the difference in length is
    // added: "Müller" and "Mueller" differ in four places, plus 1 for the length, which makes 5.
    // With skipping, the common "M" and "ller" drop out and "ü" against "ue" leaves 1 + 1 = 2.
    const Case cases[] = {
        {u"Müller"_s, u"Mueller"_s, false, 5},
        {u"Müller"_s, u"Mueller"_s, true, 2},
        {u"Mueller"_s, u"Müller"_s, true, 2},
        {u"abc"_s, u"abc"_s, true, 0},
        {u"abc"_s, u"abcde"_s, true, 2}, // same start: only the length counts
        {u"abc"_s, u"xabc"_s, false, 4},
        {u"abc"_s, u"xabc"_s, true, 2}, // the end matches, the start does not
        {u"Schmidt"_s, u"Schmitt"_s, true, 1},
        {QString(), u"abc"_s, true, 3},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StrDifference(c.a, c.b, c.skip), c.expected)
            << Str(c.a) << "/" << Str(c.b) << " " << c.skip;
}

TEST(UtStrinTest, CompareNormalizedNames)
{
    struct Case
    {
        QString a, b;
        int result, differs, distance, length1;
    };
    // A result of 0 means equal apart from case, and the length is then that of the plain name, 10
    // for "Meier GmbH". A result of 1 comes with normalized forms that match, so the distance is 0
    // although the names differ. In the "Schmidt" row one letter still differs after normalizing,
    // which gives distance 1 and result 3.
    const Case cases[] = {
        {u"Meier GmbH & Co. KG"_s, u"Meier GmbH & Co KG"_s, 1, 1, 0, 6}, // "MEIERC"
        {u"Meier GmbH"_s, u"MEIER gmbh"_s, 0, 0, 0, 10},
        {u"Hauptstraße 5"_s, u"Hauptstr. 5"_s, 1, 1, 0, 7}, // "HAUPTS5"
        {u"Müller GmbH"_s, u"Mueller GmbH"_s, 1, 1, 0, 8},  // "MUELLERG"
        {u"Schmidt AG"_s, u"Schmitt AG"_s, 3, 1, 1, 7},
        {u"Lindenallee 3"_s, u"Linden-Allee 3"_s, 1, 1, 0, 7},
    };
    for (const Case &c : cases) {
        // All three outputs start at -1, a value no row expects, so one that was never written
        // shows up as a failure.
        int differs = -1, distance = -1, length1 = -1;
        EXPECT_EQ(CompareNormalizedNames(c.a, c.b, differs, distance, length1), c.result)
            << Str(c.a) << "/" << Str(c.b);
        EXPECT_EQ(differs, c.differs) << Str(c.a);
        EXPECT_EQ(distance, c.distance) << Str(c.a);
        EXPECT_EQ(length1, c.length1) << Str(c.a);
    }
}

// --- encodings, dumps and fixed-width output -----------------------------------------------------

TEST(UtStrinTest, EscapingControlCharactersRoundTrips)
{
    const QByteArray texts[] = {
        QByteArray("a\tb\r\nc"), QByteArray("\x01\x1f"), Cp1252Umlaut, QByteArray(),
        QByteArray("ohne"),
    };
    for (const QByteArray &t : texts) {
        const QByteArray escaped = EscapeCtrlCharsAnsi(t, '|');
        // The escaped form must be free of control characters. The cast matters because umlaut
        // bytes are negative where char is signed and would fail the comparison.
        for (char c : escaped)
            EXPECT_GE(static_cast<unsigned char>(c), 32);
        EXPECT_EQ(UnescapeCtrlCharsAnsi(escaped, '|'), t);
    }
    // A control character becomes the escape character followed by its code plus 128: the tab,
    // 0x09, turns into "|" and 0x89.
    EXPECT_EQ(EscapeCtrlCharsAnsi("a\tb", '|'), QByteArray("a|\x89"
                                                           "b"));
    // a stored text with character 255 was escaped with 255, whatever is passed now
    EXPECT_EQ(UnescapeCtrlCharsAnsi("a\xFF\x89"
                                    "b|",
                                    '|'),
              QByteArray("a\tb|"));
    // An escape character at the very end has nothing to decode and is dropped. In the text above,
    // "|" was kept because 255 was the escape character there.
    EXPECT_EQ(UnescapeCtrlCharsAnsi("ab|", '|'), QByteArray("ab"));
}

TEST(UtStrinTest, HexConversionsStayInsideTheirRanges)
{
    // The leading zero byte shows that the given length decides and not a terminator; the bytes
    // above 127 must still give exactly two digits each.
    const char bytes[] = {'\x00', '\xAB', '\xFF', '\x10'};
    EXPECT_EQ(Str(BytesToHex(bytes, 4)), "00ABFF10");
    EXPECT_EQ(Str(BytesToHex(bytes, 0)), "");

    // The array is longer than any conversion here needs, and the "#" filling reveals a write
    // beyond the requested count.
    std::array<char, 6> dest;
    dest.fill('#');
    EXPECT_TRUE(HexToBytes(u"00abFF10"_s, dest.data(), 4));
    EXPECT_EQ(0, std::memcmp(dest.data(), bytes, 4));
    EXPECT_EQ(dest[4], '#');

    dest.fill('#');
    EXPECT_FALSE(HexToBytes(u"41G2"_s, dest.data(), 2)); // first byte written, then stop
    EXPECT_EQ(dest[0], 'A');
    EXPECT_EQ(dest[1], '#');

    dest.fill('#');
    EXPECT_FALSE(HexToBytes(u"414"_s, dest.data(), 2)); // too short
    EXPECT_EQ(dest[0], 'A');
    EXPECT_EQ(dest[1], '#');
    EXPECT_TRUE(HexToBytes(u"4142FFFF"_s, dest.data(), 2)); // reads no more than it needs
    EXPECT_EQ(dest[2], '#');
}

TEST(UtStrinTest, HexDumpLayout)
{
    const QByteArray data("ABCDEFGHIJKLMNOPQR\tT");
    const QString dump = HexDump(data.constData(), 20, true);
    const QString line0 = u"00000:  41 42 43 44 45 46 47 48 - 49 4A 4B 4C 4D 4E 4F 50 "_s;
    const QString line1 = u"00010:  51 52 09 54 "_s;
    // The hex part is filled up to 59 characters and three blanks follow, so the text column
    // starts at the same place in full and short lines. The tab appears there as "_".
    EXPECT_EQ(Str(dump), Str(PadRight(line0, 59) + u"   ABCDEFGHIJKLMNOP\r\n"_s +
                             PadRight(line1, 59) + u"   QR_T\r\n"_s));

    const QString withHeader = HexDump(data.constData(), 16, false);
    EXPECT_TRUE(
        withHeader.startsWith(u"MemSize: 00016 = $0010\r\n------------------\r\n00000:  "_s))
        << Str(withHeader);
    EXPECT_EQ(withHeader.count(u"\r\n"_s), 3); // a full line gives no empty line after it

    // A length of zero still gives one line: 8 characters of address and 54 blanks reach the same
    // 62 as 59 + 3 in a full line. A null pointer gives no output at all.
    EXPECT_EQ(Str(HexDump(data.constData(), 0, true)),
              Str(u"00000:  "_s + QString(54, u' ') + u"\r\n"_s));
    EXPECT_TRUE(HexDump(nullptr, 16, false).isEmpty());

    const QByteArray umlaut = Cp1252Umlaut;
    // The text column shows the bytes decoded as characters, so F6 and DF appear as "ö" and "ß".
    EXPECT_TRUE(HexDump(umlaut.constData(), umlaut.size(), true).contains(u"Größe"_s));
}

TEST(UtStrinTest, OemOutput)
{
    EXPECT_EQ(StrToOem(u"Größe"_s), QByteArray("Gr\x94\xE1"
                                               "e"));
    // Backslashes are doubled and each quote is written as \#250, so no bare quote is left in the
    // output.
    EXPECT_EQ(EscapeToOem(u"C:\\a\"b\""_s), QByteArray("C:\\\\a\\#250b\\#250"));
}

TEST(UtStrinTest, StrToBufferWritesExactlyTheField)
{
    // The field is 5 wide inside 8 bytes, and the last three show that nothing is written behind
    // it, not even a terminating zero. Longer text is cut and shorter text is filled with blanks.
    std::array<char, 8> field;
    field.fill('#');
    StrToBuffer("12345678", field.data(), 5);
    EXPECT_EQ(std::string(field.data(), 8), "12345###");
    field.fill('#');
    StrToBuffer("12", field.data(), 5);
    EXPECT_EQ(std::string(field.data(), 8), "12   ###");
    // No expectation follows: a width of zero and a null destination only have to return without
    // crashing.
    StrToBuffer("12", field.data(), 0);
    StrToBuffer("12", nullptr, 5);
}

TEST(UtStrinTest, SpreadsheetRanges)
{
    // The arguments are column before row for both corners, so 27, 5 is AA5.
    EXPECT_EQ(Str(CellRangeStr(1, 1, 27, 5)), "A1:AA5");
    EXPECT_EQ(Str(CellRangeStr(2, 3, 27, 10)), "B3:AA10");
    // Column letters count in base 26 without a zero digit: 52 is 1 * 26 + 26, "AZ", and 703 is
    // 676 + 26 + 1, "AAA". The rows sit on both sides of each change, where a plain base-26
    // conversion would go wrong.
    const std::array<std::pair<int, const char *>, 7> letters = {{
        {1, "A"},
        {26, "Z"},
        {27, "AA"},
        {52, "AZ"},
        {53, "BA"},
        {702, "ZZ"},
        {703, "AAA"},
    }};
    for (const auto &[col, text] : letters)
        EXPECT_EQ(Str(ColumnLetters(col)), text) << col;
    EXPECT_EQ(Str(ColumnRangeStr(1, 3)), "A:C");
    EXPECT_EQ(Str(RowRangeStr(2, 7)), "2:7");
}

} // namespace

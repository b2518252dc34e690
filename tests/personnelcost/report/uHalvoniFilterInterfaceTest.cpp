/*
 * Checks the path of a report filter from text to result: a cell's operation and values become a
 * filter text, the text is split into conditions, and these either test a value or are rendered as
 * SQL. The anonymous helpers reduce a parse to plain strings, so that tables of inputs can be
 * compared with expected conditions or messages. The tests need no database, and each builds its
 * own lists. Parsing must come before checking or rendering, because both work on the conditions
 * that SetFilterText left in the list.
 */
#include "personnelcost/report/uHalvoniFilterInterface.h"

#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// All three start with "=" and hold no comma, so the parser can take everything behind the
// operator as one value. The doubled backslash in the third is C++ escaping; the text itself holds
// one.
const QString kQuoteInjection = u"=x' OR '1'='1"_s;
const QString kSemicolonInjection = u"=1; DROP TABLE PWANST"_s;
const QString kBackslashEscape = u"='abc\\' OR 1=1 -- '"_s;

struct FilterCondition
{
    QString op;
    QString from;
    QString to;
};

// Copies the conditions out as strings, since the list and its items end with this call. A text
// that is refused leaves as EConvertError, so use this only for readable texts.
std::vector<FilterCondition> parsedFilter(const QString &text)
{
    TFilterList list;
    list.SetFilterText(text);
    std::vector<FilterCondition> out;
    for (const auto &c : list)
        out.push_back({c->Operator, c->FromValue, c->ToValue});
    return out;
}

// An empty result stands for a text that was accepted; other exception types pass through.
QString parseError(const QString &text)
{
    TFilterList list;
    try {
        list.SetFilterText(text);
    } catch (const EConvertError &e) {
        return e.Message();
    }
    return QString();
}

TFilterDefListItem filterCell(int op, const QString &from, const QString &to = QString())
{
    TFilterDefListItem c;
    c.DataField = u"KOSTENSTELLE"_s;
    // The cast narrows to eight bits, so test operations must stay within -128 to 127; the
    // out-of-range samples -1 and 42 do.
    c.Operation = qint8(op);
    c.FromValue = from;
    c.ToValue = to;
    return c;
}

} // namespace

TEST(HalvoniFilterOperationsTest, CaptionsAndSymbolsMapBothWays)
{
    // Going from index to text and back also proves the texts distinct: if two operations shared a
    // caption, the search would return the same index for both and one comparison would fail.
    for (int i = 0; i < FilterOperationCount; ++i) {
        EXPECT_EQ(FilterOperationIndex(FilterOperationCaption(i)), i);
        EXPECT_EQ(FilterSymbolIndex(FilterOperationSymbol(i)), i);
    }
    EXPECT_EQ(FilterOperationCaption(7), u"enthält nicht"_s);
    // The trailing blank belongs to the symbol. That is why the bare "in" further down is refused.
    EXPECT_EQ(FilterOperationSymbol(7), u"not in "_s);
    // Written as try and catch because the message is checked too. FAIL leaves the test at once,
    // so a missing exception also skips the checks after it.
    try {
        FilterOperationIndex(u"Gleich"_s);
        FAIL() << "no exception";
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.Message(), u"Ungültige Filteroperation : Gleich"_s);
    }
    try {
        FilterSymbolIndex(u"in"_s);
        FAIL() << "no exception";
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.Message(), u"Ungültiges Filtersymbol : in"_s);
    }
}

TEST(HalvoniFilterOperationsTest, CellTextsFollowTheOperation)
{
    // An operation outside the table, -1 here and 42 below, gives an empty text instead of an
    // exception.
    EXPECT_EQ(FilterDefItemToText(filterCell(-1, u"5"_s)), QString());
    EXPECT_EQ(FilterDefItemToText(filterCell(0, u"100"_s, u"200"_s)), u"100-200"_s);
    // Two blanks are expected: the symbol ends with one and the cell text adds another. The parser
    // cases below therefore start from "in  " and "not in  " and find a blank in front of the
    // values.
    EXPECT_EQ(FilterDefItemToText(filterCell(6, u"1, 2, 3"_s)), u"in  1, 2, 3"_s);
    EXPECT_EQ(FilterDefItemToText(filterCell(7, u"4, 5"_s)), u"not in  4, 5"_s);
    EXPECT_EQ(FilterDefItemToText(filterCell(3, u"7"_s)), u">=7"_s);
    EXPECT_EQ(FilterDefItemToText(filterCell(42, u"7"_s)), QString());
}

TEST(HalvoniFilterOperationsTest, IsIntegerListTable)
{
    // Blanks and a sign around a number are accepted, and so is one comma at the end. An empty
    // element anywhere else refuses the list: "1,2," would pass, "1,2,," does not.
    const struct
    {
        QString text;
        bool expected;
    } cases[] = {
        {u"1, 2, 3"_s, true}, {u"7"_s, true},      {u"1,2,"_s, true}, {u" -4 , +5 "_s, true},
        {u"1,,2"_s, false},   {u"a"_s, false},     {u""_s, false},    {u","_s, false},
        {u",1"_s, false},     {u"1,2,,"_s, false}, {u"1.5"_s, false}, {u"1 2"_s, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsIntegerList(c.text), c.expected) << c.text.toStdString();
}

TEST(HalvoniFilterOperationsTest, CopyFilterCellKeepsThePlace)
{
    // Every field of the two cells differs, so a value left behind or copied too much shows up.
    // Field, operation and both values must come from the source, while column and row stay 3 and
    // 2.
    TFilterDefListItem dest = filterCell(1, u"1"_s);
    dest.Column = 3;
    dest.Row = 2;
    TFilterDefListItem source = filterCell(0, u"5"_s, u"9"_s);
    source.DataField = u"LOHNARTENNUMMER"_s;
    source.Column = 7;
    source.Row = 9;
    CopyFilterCell(dest, source);
    EXPECT_EQ(dest.DataField, u"LOHNARTENNUMMER"_s);
    EXPECT_EQ(dest.Operation, 0);
    EXPECT_EQ(dest.FromValue, u"5"_s);
    EXPECT_EQ(dest.ToValue, u"9"_s);
    EXPECT_EQ(dest.Column, 3);
    EXPECT_EQ(dest.Row, 2);
}

TEST(HalvoniFilterDefListTest, AddSortedKeepsCellsOfOneFieldTogether)
{
    TFilterDefList list;
    for (const QString &f : {u"A"_s, u"B"_s, u"C"_s}) {
        auto c = std::make_unique<TFilterDefListItem>();
        c->DataField = f;
        list.AddSorted(std::move(c));
    }
    // The second B must go behind the first and ahead of C, giving A, B, B, C, D. Row 2 tells the
    // two B cells apart.
    auto b = std::make_unique<TFilterDefListItem>();
    b->DataField = u"B"_s;
    b->Row = 2;
    list.AddSorted(std::move(b));
    auto d = std::make_unique<TFilterDefListItem>();
    d->DataField = u"D"_s;
    list.AddSorted(std::move(d));
    // Fatal on purpose, as the lines below index up to 4.
    ASSERT_EQ(list.Count(), 5);
    EXPECT_EQ(list[2]->DataField, u"B"_s);
    EXPECT_EQ(list[2]->Row, 2);
    EXPECT_EQ(list[3]->DataField, u"C"_s);
    EXPECT_EQ(list[4]->DataField, u"D"_s);
}

TEST(HalvoniFilterDefListTest, IndexHelpersAndOldCellConversion)
{
    TFilterDefList list;
    const struct
    {
        const char16_t *field;
        int column;
        int row;
    } cells[] = {{u"A", 2, 1}, {u"A", 0, 2}, {u"B", 0, 1}, {u"C", 0, 1}, {u"B", 0, 2}};
    // Add appends, so the indexes 0 to 4 used below follow the order of the table.
    for (const auto &c : cells) {
        auto item = std::make_unique<TFilterDefListItem>();
        item->DataField = QString::fromUtf16(c.field);
        item->Column = c.column;
        item->Row = c.row;
        list.Add(std::move(item));
    }
    EXPECT_TRUE(list.DatafieldExists(u"A"_s, 2)); // the old cell of A has column 0
    EXPECT_FALSE(list.DatafieldExists(u"D"_s, 1));
    // Column comes first, then row. For a place without a cell the index search returns -1,
    // whereas the item search throws.
    EXPECT_EQ(list.GetIndexByColRow(2, 1), 0);
    EXPECT_EQ(list.GetIndexByColRow(5, 1), -1);
    EXPECT_THROW(list.GetItemByColRow(5, 1), EListError);

    // Works in place on the cells with column 0. The highest column in use is 2, so the new
    // numbers go on with 3.
    list.KonvertOlderVersions();
    EXPECT_EQ(list[1]->Column, 2); // A keeps its column
    EXPECT_EQ(list[2]->Column, 3); // B: a new one
    EXPECT_EQ(list[3]->Column, 4); // C: the next
    EXPECT_EQ(list[4]->Column, 3); // the second B joins the first
    EXPECT_EQ(list[4]->Row, 2);
    // Both A cells now stand in column 2, the column passed in, so A no longer occurs in another
    // one. Before the conversion the same call was true.
    EXPECT_FALSE(list.DatafieldExists(u"A"_s, 2));

    TFilterDefList copy;
    copy.Assign(&list);
    ASSERT_EQ(copy.Count(), list.Count());
    // GetItemByColRow throws when nothing is found, so two failed searches cannot agree on -1 and
    // pass unnoticed.
    EXPECT_EQ(copy.GetIndexByColRow(3, 2), copy.IndexOf(copy.GetItemByColRow(3, 2)));
    // Assigning null empties the list.
    copy.Assign(nullptr);
    EXPECT_EQ(copy.Count(), 0);
}

TEST(HalvoniFilterListTest, ParsesFilterTexts)
{
    // A single value gets "0" as its upper bound. Empty pieces between commas are dropped, and a
    // hyphen inside quotes does not make a range. "not in " carries over to each later piece, but
    // "in " holds for the first only: in "in  4, 5" the 5 becomes an "=" condition.
    const struct
    {
        QString text;
        std::vector<FilterCondition> expected;
    } cases[] = {
        {u"100-200"_s, {{u"-"_s, u"100"_s, u"200"_s}}},
        {u"100 - 200"_s, {{u"-"_s, u"100"_s, u"200"_s}}},
        {u"not in  4, 5, 6"_s,
         {{u"not in "_s, u" 4"_s, u"0"_s},
          {u"not in "_s, u" 5"_s, u"0"_s},
          {u"not in "_s, u" 6"_s, u"0"_s}}},
        {u"in  4, 5"_s, {{u"in "_s, u" 4"_s, u"0"_s}, {u"="_s, u"5"_s, u"0"_s}}},
        {u"<>3"_s, {{u"<>"_s, u"3"_s, u"0"_s}}},
        {u"=>3"_s, {{u"="_s, u">3"_s, u"0"_s}}},
        {u">=7"_s, {{u">="_s, u"7"_s, u"0"_s}}},
        {u"<"_s, {{u"<"_s, u""_s, u"0"_s}}},
        {u"'a-b'"_s, {{u"="_s, u"'a-b'"_s, u"0"_s}}},
        {u"1,,2"_s, {{u"="_s, u"1"_s, u"0"_s}, {u"="_s, u"2"_s, u"0"_s}}},
        {u" , ,"_s, {}},
        {u"not in  1,,2"_s, {{u"not in "_s, u" 1"_s, u"0"_s}, {u"not in "_s, u"2"_s, u"0"_s}}},
        {u"in =5"_s, {{u"in "_s, u"=5"_s, u"0"_s}}},
    };
    for (const auto &c : cases) {
        const auto got = parsedFilter(c.text);
        // Stops before the loop would index past the end of the expected conditions.
        ASSERT_EQ(got.size(), c.expected.size()) << c.text.toStdString();
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].op, c.expected[i].op) << c.text.toStdString() << " #" << i;
            EXPECT_EQ(got[i].from, c.expected[i].from) << c.text.toStdString() << " #" << i;
            EXPECT_EQ(got[i].to, c.expected[i].to) << c.text.toStdString() << " #" << i;
        }
    }
}

TEST(HalvoniFilterListTest, RefusesTextsItCannotRead)
{
    // The message quotes only the rest that could not be read: "100" is consumed and "x" remains.
    EXPECT_EQ(parseError(u"100x"_s),
              u"An der Stelle x steht kein gültigert Wert oder ein Bereich"_s);
    EXPECT_EQ(parseError(u"abc"_s),
              u"Der Ausdruck abc beginnt nicht mit einem Vergleichsoperator (<, >, =, <=, >=)"_s);
    // "Abt 1" passes because it follows "in ". The next piece has no operator of its own and is
    // neither a number nor quoted, so it is refused.
    EXPECT_EQ(parseError(u"in  Abt 1, Abt 2"_s),
              u"Der Ausdruck Abt 2 beginnt nicht mit einem Vergleichsoperator (<, >, =, <=, >=)"_s);
    // Without an operator a leading minus is not read as a sign; "=-3" is the readable form.
    EXPECT_EQ(parseError(u"-5"_s),
              u"Der Ausdruck -5 beginnt nicht mit einem Vergleichsoperator (<, >, =, <=, >=)"_s);

    // A failing piece leaves the pieces before it.
    TFilterList list;
    // After the exception the list is partly filled, and FilterText still holds the whole input. A
    // caller that catches the error must not take the list for empty or complete.
    EXPECT_THROW(list.SetFilterText(u"1, 2, x"_s), EConvertError);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.FilterText, u"1, 2, x"_s);
}

TEST(HalvoniFilterListTest, CutsLongValuesAndOperators)
{
    // Values are cut to 100 characters without an error, and the upper bound of a range likewise.
    const auto got = parsedFilter(u"="_s + QString(300, u'9'));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].from.size(), 100);
    const auto range = parsedFilter(u"1-"_s + QString(300, u'9'));
    EXPECT_EQ(range[0].to.size(), 100);
}

TEST(HalvoniFilterListTest, CheckStringValueModes)
{
    TFilterList list;
    // Without conditions a value passes in either mode.
    EXPECT_TRUE(list.CheckStringValue(u"x"_s, 0));
    EXPECT_TRUE(list.CheckStringValue(u"x"_s, 1));
    // Mode 1 accepts a value when one condition fits, mode 0 only when all of them do. "b"
    // therefore passes "=a, =b" in mode 1 and fails in mode 0.
    list.SetFilterText(u"=a, =b"_s);
    EXPECT_TRUE(list.CheckStringValue(u"b"_s, 1));
    EXPECT_FALSE(list.CheckStringValue(u"c"_s, 1));
    EXPECT_FALSE(list.CheckStringValue(u"b"_s, 0)); // stops at "=a"
    // Exclusions need mode 0: "c" must differ from each listed value. The blank kept in front of "
    // b" does not stop it from matching "b".
    list.SetFilterText(u"not in  a, b"_s);
    EXPECT_TRUE(list.CheckStringValue(u"c"_s, 0));
    EXPECT_FALSE(list.CheckStringValue(u"b"_s, 0));
    // The quotes stay part of the bounds, so the tested value has to carry them as well.
    list.SetFilterText(u"'B'-'D'"_s);
    EXPECT_TRUE(list.CheckStringValue(u"'C'"_s, 0));
    EXPECT_FALSE(list.CheckStringValue(u"'c'"_s, 0)); // ordinal: lower case sorts behind
}

TEST(HalvoniFilterListTest, CheckFloatValueComparesNumbers)
{
    // CheckFloatValue takes the mode first and the value second, the reverse of CheckStringValue.
    // Bounds of a range are inclusive. Comparison is in hundredths: 1234.004 rounds to 1234.00 and
    // equals 1234, while 1234.006 becomes 1234.01 and does not.
    const struct
    {
        QString filter;
        int mode;
        double value;
        bool expected;
    } cases[] = {
        {u"1-10"_s, 1, 5, true},          {u"1-10"_s, 1, 10, true},
        {u"1-10"_s, 1, 10.01, false},     {u"1-12x"_s, 1, 5, false}, // a bound that is no number
        {u"<-5"_s, 1, 0, false},                                     // "<-5": "<" on "-5"
        {u"<-5"_s, 1, -7.5, true},        {u">-100"_s, 1, -20, true},
        {u">-100"_s, 1, -200, false},     {u"<=-1"_s, 1, -1, true},
        {u"1,5"_s, 1, 1.5, false}, // the comma separates "1" and "5"
        {u"=-3"_s, 1, -3, true},          {u"not in  -1, 2"_s, 0, -1, false},
        {u"not in  -1, 2"_s, 0, 3, true}, {u"in  4, 5"_s, 1, 4, true},
        {u"in  4, 5"_s, 1, 5, true},      {u"in  4, 5"_s, 1, 6, false},
        {u"=1234"_s, 1, 1234.004, true}, // whole cents
        {u"=1234"_s, 1, 1234.006, false}, {u"99999999999-100000000000"_s, 1, 99999999999.5, true},
        {u"<"_s, 1, -1e9, false}, // no bound before the first: below every value
        {u">"_s, 1, -1e9, true},
    };
    for (const auto &c : cases) {
        TFilterList list;
        list.SetFilterText(c.filter);
        EXPECT_EQ(list.CheckFloatValue(c.mode, c.value), c.expected)
            << c.filter.toStdString() << " with " << c.value;
    }
}

TEST(HalvoniFilterListTest, BlankBoundTakesThePreviousOne)
{
    // The items are built by hand to give the second range a blank lower bound.
    TFilterList list;
    auto a = std::make_unique<TFilterListItem>();
    a->Operator = u"-"_s;
    a->FromValue = u"-10"_s;
    a->ToValue = u"-5"_s;
    list.Add(std::move(a));
    auto b = std::make_unique<TFilterListItem>();
    b->Operator = u"-"_s;
    b->FromValue = u" "_s; // keeps -10
    b->ToValue = u"20"_s;
    list.Add(std::move(b));
    EXPECT_TRUE(list.CheckFloatValue(1, 15)); // second range: -10..20
    // Mode 0 needs both ranges, and 15 lies outside -10 to -5.
    EXPECT_FALSE(list.CheckFloatValue(0, 15));
    // This check proves that -10 was carried over: with a lower bound of 0 the second range would
    // exclude -7, though 15 would still fit.
    EXPECT_TRUE(list.CheckFloatValue(0, -7));
}

TEST(HalvoniFilterListTest, GetSqlTextRendersLiterals)
{
    // Conjunction 1 joins with OR, 0 with AND. Whole numbers appear bare; other values, even 1.5,
    // become quoted literals with inner quotes doubled. In "1-9 OR 1=1" the upper bound is
    // everything behind the hyphen, which is no number and so ends up inside a literal. An empty
    // filter gives an empty text without parentheses.
    const struct
    {
        QString filter;
        int conjunction;
        QString expected;
    } cases[] = {
        {u"1-9"_s, 1, u"((t.X BETWEEN  1 AND 9))"_s},
        {u"1, 2, 3"_s, 1, u"((t.X = 1) OR (t.X = 2) OR (t.X = 3))"_s},
        {u"not in  1, 2"_s, 0, u"( (t.X <>  1) AND (t.X <>  2))"_s},
        {u"in  4, 5"_s, 1, u"((t.X =  4) OR (t.X = 5))"_s},
        {u">=7, <2"_s, 1, u"((t.X >= 7) OR (t.X < 2))"_s},
        {u"=-3"_s, 1, u"((t.X = -3))"_s},
        {u"'Abt 1'"_s, 1, u"((t.X = 'Abt 1'))"_s},
        {u"in  'Abt 1', 'Abt 2'"_s, 1, u"((t.X = 'Abt 1') OR (t.X = 'Abt 2'))"_s},
        {u"=1.5"_s, 1, u"((t.X = '1.5'))"_s},
        {u"''-'Z'"_s, 1, u"((t.X BETWEEN  '' AND 'Z'))"_s},
        {u""_s, 1, u""_s},
        {kQuoteInjection, 1, u"((t.X = 'x'' OR ''1''=''1'))"_s},
        {kSemicolonInjection, 1, u"((t.X = '1; DROP TABLE PWANST'))"_s},
        {u"1-9 OR 1=1"_s, 1, u"((t.X BETWEEN  1 AND '9 OR 1=1'))"_s},
    };
    for (const auto &c : cases) {
        TFilterList list;
        list.SetFilterText(c.filter);
        EXPECT_EQ(list.GetSqlText(c.conjunction, u"t.X"_s), c.expected) << c.filter.toStdString();
    }
}

// Hostile texts never crash the parser, and whatever it accepts reaches SQL only as a
// number or as a closed literal.
TEST(HalvoniFilterListTest, HostileTextsNeverReachSqlUnquoted)
{
    // Besides quotes and control characters, the very long entries put the parser under load with
    // 100000 apostrophes or 50000 empty pieces.
    std::vector<QString> texts = {
        kQuoteInjection,
        kSemicolonInjection,
        kBackslashEscape,
        u"=a"_s + QChar(0) + u"b"_s,
        u"=a\nb"_s,
        u"in  '; --, 2"_s,
        u"'''"_s,
        u"'"_s,
        u"1-'"_s,
        u"not in "_s,
        u"<>' OR ''='"_s,
        u"="_s + QString(100000, u'\''),
        QString(50000, u','),
        u"not in  "_s + QString(5000, u'1') + u",x"_s,
        u"=\u00e4\u00f6\u00fc\U0001F600"_s,
    };
    // Adds each control character from 0 to 31 as the start of a value.
    for (int c = 0; c < 32; ++c)
        texts.push_back(u"="_s + QChar(c) + u"1"_s);
    for (const QString &text : texts) {
        TFilterList list;
        try {
            list.SetFilterText(text);
        } catch (const EConvertError &) {
            // Refusing the text is a valid outcome; only accepted texts go on to the rendering.
            continue;
        }
        QString sql;
        try {
            sql = list.GetSqlText(1, u"F"_s);
        } catch (const EConvertError &e) {
            // Rendering may refuse a value as well, but only with its own message, so that a
            // different conversion error does not pass as a refusal.
            EXPECT_TRUE(e.Message().startsWith(u"Der Filterwert"_s));
            continue;
        }
        // Outside the literals only the frame, the field, operators and numbers remain.
        QString outside;
        // Each quote flips the state. A doubled quote flips it twice, so the scan is back inside
        // the literal: in 'x''y' both x and y count as inside.
        bool inLiteral = false;
        for (const QChar ch : std::as_const(sql)) {
            if (ch == u'\'')
                inLiteral = !inLiteral;
            else if (!inLiteral)
                outside += ch;
            else
                EXPECT_TRUE(ch != u'\\' && ch.unicode() >= 0x20) << text.toStdString();
        }
        // An odd number of quotes would leave the last literal open.
        EXPECT_FALSE(inLiteral) << text.toStdString();
        // The set holds the field F, digits, signs, blanks, parentheses and the letters of OR, AND
        // and BETWEEN. A character from a value that got outside its literal, such as ";" or "x",
        // is not in it and fails here.
        for (const QChar ch : std::as_const(outside))
            EXPECT_TRUE(QStringView(u"()F=<>+-0123456789 ORANDBETWEEN").contains(ch))
                << text.toStdString() << " -> " << sql.toStdString();
    }
}

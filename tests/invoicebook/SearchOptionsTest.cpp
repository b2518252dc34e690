// The search of the invoice list: the history as the dialog keeps it (per user, nine texts,
// newest first), the number check, and which rows pass as text and as number.
#include "invoicebook/SearchOptions.h"

#include "common/TestSettings.h"
#include "common/TestSupport.h"
#include "foundation/uRegistry.h"
#include "platform/DataSet.h"
#include "platform/SysUtils.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Copies the history slots into a list, empty ones included, so that one comparison covers both
// texts and order.
QStringList history(const TSearchOptions &o)
{
    QStringList h;
    for (const QString &e : o.Expressions)
        h << e;
    return h;
}

TEST(SearchOptionsTest, HistoryKeepsNineDistinctTextsNewestFirst)
{
    // A fresh folder holds no saved search, so the load must give the defaults: case ignored and
    // every slot empty.
    TestSupport::InitSettingsIn(TestSupport::FreshDir(u"search"_s));
    LoadSearchOptions();
    // A reference to the shared options, not a copy: what is accepted or assigned through o is
    // what saving and loading work on.
    TSearchOptions &o = SearchOptions();
    EXPECT_TRUE(o.IgnoreCase);
    EXPECT_EQ(history(o), QStringList(SearchHistoryCount, QString()));

    for (int i = 1; i <= 9; ++i)
        AcceptSearch(o, u"Text %1"_s.arg(i), true, false, false);
    EXPECT_EQ(history(o).first(), u"Text 9"_s);
    EXPECT_EQ(history(o).last(), u"Text 1"_s);
    // the same text again moves to the top and stays once
    AcceptSearch(o, u"Text 4"_s, true, false, false);
    EXPECT_EQ(history(o),
              (QStringList{u"Text 4"_s, u"Text 9"_s, u"Text 8"_s, u"Text 7"_s, u"Text 6"_s,
                           u"Text 5"_s, u"Text 3"_s, u"Text 2"_s, u"Text 1"_s}));
    // a tenth distinct text pushes the oldest out
    AcceptSearch(o, u"Müller"_s, true, false, false);
    // Before this search the list ran from "Text 4" down to "Text 1". The new text takes the top,
    // the others move down one and "Text 1" falls out.
    EXPECT_EQ(history(o).first(), u"Müller"_s);
    EXPECT_FALSE(history(o).contains(u"Text 1"_s));
    // Only the expression to search for is upper-cased; the history keeps the spelling as typed.
    EXPECT_EQ(o.Expression, u"MÜLLER"_s) << "upper-cased when case is ignored";

    // kept per user, read back by the next start
    SaveSearchOptions();
    const QStringList saved = history(o);
    // Empties the shared options first, otherwise the comparison below would hold even if nothing
    // had been read back.
    o = TSearchOptions();
    LoadSearchOptions();
    EXPECT_EQ(history(SearchOptions()), saved);
    EXPECT_EQ(GetHKLocalText(u"Search Options"_s, u"__Search00"_s, QString(), true), u"Müller"_s);
}

TEST(SearchOptionsTest, NumbersWithAndWithoutDecimals)
{
    const struct
    {
        const char16_t *text;
        // "enabled" serves twice: as the expected result of SearchTextValue and as an argument of
        // AcceptSearch. A search is numeric only when both flags are true.
        bool checked, enabled;
        bool numeric, floating;
        // Set even when the search stays a text search: "100042" unchecked still gives 100042,
        // while "RE-2024" leaves 0.
        double value;
    } cases[] = {
        {u"12,50", true, true, true, true, 12.5},
        {u"1.190,00", true, true, true, true, 1190.0},
        {u"100042", true, true, true, false, 100042},
        {u"100042", false, true, false, false, 100042},
        // checked but not offered (the text is no number): a text search
        {u"RE-2024", true, false, false, false, 0},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        // Receives the number of the check only; the value compared below is the one AcceptSearch
        // puts into the options.
        double value = -1;
        EXPECT_EQ(SearchTextValue(text, value), c.enabled) << text.toStdString();
        TSearchOptions o;
        AcceptSearch(o, text, true, c.checked, c.enabled);
        EXPECT_EQ(o.SearchNumeric, c.numeric) << text.toStdString();
        EXPECT_EQ(o.SearchFloat, c.floating) << text.toStdString();
        EXPECT_DOUBLE_EQ(o.Value, c.value) << text.toStdString();
    }
}

TEST(SearchOptionsTest, RowsPassByTextOrByNumber)
{
    TMemDataSet row({{u"KontoNr"_s, ftInteger},
                     {u"Buchungstext"_s, ftString, 50},
                     {u"Betrag"_s, ftFloat},
                     {u"Menge"_s, ftFloat},
                     {u"LfdNr"_s, ftInteger}});
    row.AppendRecord({200070001, u"Büromaterial Schröder"_s, -1190.5, 12.0, 4711});
    row.Open();
    // Gives the account a shown text unlike its stored number: 200070001 / 100000000 is 2, so the
    // field shows "70001.2", which the text search has to find.
    row.FieldByName(u"KontoNr"_s).SetOnGetText([](const TField &f, QString &text, bool) {
        text = u"70001."_s + QString::number(f.AsInteger() / 100000000);
    });
    // The two formats decide the numeric cases: Betrag shows decimals, Menge does not, though both
    // are ftFloat.
    row.FieldByName(u"Betrag"_s).SetDisplayFormat(u"#,##0.00"_s);
    row.FieldByName(u"Menge"_s).SetDisplayFormat(u"#,##0"_s);

    // A number typed with decimals is compared only with fields that show them: "-1190,50" finds
    // Betrag, but "12,00" misses Menge although it holds 12.0. Typed as "12" it finds Menge. In
    // the text search "ÿ" stands between the fields' texts, so "SCHRÖDERÿ" matches at the end of
    // Buchungstext.
    const struct
    {
        const char *what;
        const char16_t *text;
        bool ignoreCase, numeric;
        bool passes;
    } cases[] = {
        {"part of a text, any case", u"schröder", true, false, true},
        {"case matters when asked", u"schröder", false, false, false},
        {"account as shown", u"70001.2", true, false, true},
        {"amount as shown", u"-1.190,50", true, false, true},
        {"across two fields only with the separator", u"SCHRÖDERÿ", true, false, true},
        {"absent text", u"Meier", true, false, false},
        {"number equal to an integer field", u"4711", true, true, true},
        {"number with decimals: only fields showing decimals", u"-1190,50", true, true, true},
        {"decimals do not compare with a field without", u"12,00", true, true, false},
        {"without decimals any numeric field", u"12", true, true, true},
        {"absent number", u"4712", true, true, false},
    };
    for (const auto &c : cases) {
        TSearchOptions o;
        const QString text = QString::fromUtf16(c.text);
        double value = 0;
        // SearchTextValue is called here for its result, which says whether the text can be
        // searched as a number; the value it fills in is not used.
        AcceptSearch(o, text, c.ignoreCase, c.numeric, SearchTextValue(text, value));
        EXPECT_EQ(SearchRowMatches(row, o), c.passes) << c.what;
    }
}

} // namespace

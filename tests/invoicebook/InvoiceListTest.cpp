// The invoice list's query on both engines: which heads a filter brings (company, current
// or history, dates, assignment text, voucher kinds), the fixed field order that saved
// layouts rely on, the computed columns and the texts shown; the exact text of the last
// line and the bound values.
#include "invoicebook/InvoiceList.h"

#include "common/TestSupport.h"
#include "foundation/SharedTableNames.h"
#include "foundation/UtStrin.h"
#include "foundation/uFilterUtilities.h"
#include "invoicebook/InvoiceTable.h"
#include "invoicebook/uDataModule.h"
#include "invoicebook/uSharedFunc.h"
#include "masterdata/MorvekZahlkond32TypeDef.h"
#include "masterdata/SuiteEngine.h"
#include "platform/Codepages.h"
#include "platform/Database.h"
#include "platform/Exception.h"
#include "platform/FormatSettings.h"
#include "platform/SysUtils.h"
#include "tests/invoicebook/InvoiceBookTableNames.h"

#include <QtCore/QScopeGuard>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

using namespace Qt::Literals::StringLiterals;

namespace {

// An assignment text with a quote: it must reach the database as a value.
const QString kQuoted = u"x' OR '1'='1"_s;

// Gives the position of a name in the fixed field order, or -1 for a name the list does not have.
// The layout test compares the column tags with it, and the order test reads fields by it.
int fieldOf(const QString &name)
{
    return int(InvoiceListFieldNames().indexOf(name));
}

// The fixture's invoice heads that a filter should bring, as the fixture wrote them.
QList<QVariantMap> expectedHeads(const SuiteDb::TSuiteDatabase &builder,
                                 const std::function<bool(const QVariantMap &)> &wanted)
{
    // Works from the rows the builder holds and not from the database, so the expectation does not
    // depend on the SQL under test. Rows of no company (number 0 or less) and rows that belong to
    // a head (KopfsatzLfdNr other than 0) drop out before the wanted condition is asked, as the
    // query's own "KopfsatzLfdNr = 0" demands.
    QList<QVariantMap> heads;
    for (const QVariantMap &row : builder.Table(u"LMRechnungen"_s).Rows) {
        if (row.value(u"Firmennummer"_s).toInt() > 0 &&
            row.value(u"KopfsatzLfdNr"_s).toInt() == 0 && wanted(row))
            heads << row;
    }
    return heads;
}

// Reduces rows to their LfdNr as a set, so that two lists compare by which heads they hold; the
// order of the rows plays no part in it.
std::set<int> lfdNrs(const QList<QVariantMap> &rows)
{
    std::set<int> result;
    for (const QVariantMap &r : rows)
        result.insert(r.value(u"LfdNr"_s).toInt());
    return result;
}

// Runs every test once per engine named at the INSTANTIATE_TEST_SUITE_P below. Each test gets its
// own builder, database and engine, because googletest makes a new fixture object for each.
class InvoiceListTest : public testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps googletest from running the test's body, so no test goes on
        // with a database that did not open; TearDown still runs. The shared table names are set
        // after that, for the kind of the engine just opened, and before any query is built.
        if (!engine.Open(QString::fromLatin1(GetParam()), db, builder))
            GTEST_FAIL() << "no MariaDB server";
        UseInvoiceBookTableNames(engine.Kind);
    }
    void TearDown() override { ResetCurrentDatasourceType(); }

    // Every row of the query: field name -> value, and name + "#" -> the text shown.
    QList<QVariantMap> rows(TInvoiceListQuery &q)
    {
        // Opens and closes the query itself, so it must be handed over closed and with its filter
        // set. A second call without a new SetFilter is a new opening with the same filter, which
        // the voucher number and date setting tests rely on.
        QList<QVariantMap> result;
        q.Open();
        for (; !q.Eof(); q.Next()) {
            QVariantMap row;
            for (int i = 0; i < q.FieldCount(); ++i) {
                // Value and shown text are taken while the cursor stands on the row. The "#" keeps
                // them apart under one field name: "BelegDat" holds the number 20240315,
                // "BelegDat#" the text "15.03.2024".
                row.insert(q.Fields(i).FieldName(), q.Fields(i).Value());
                row.insert(q.Fields(i).FieldName() + u'#', q.Fields(i).DisplayText());
            }
            result << row;
        }
        q.Close();
        return result;
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // engine, which was given the other two in SetUp, goes before the database and the builder.
    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
};

TEST_P(InvoiceListTest, FiltersBringTheHeadsTheyAskFor)
{
    // The status is held as text and is bound as text by the query, hence the way over the string
    // to a number. Up to 2 counts as current, from 3 on as history.
    const auto status = [](const QVariantMap &r) {
        return r.value(u"Status"_s).toString().toInt();
    };
    const auto keyIn = [](const QVariantMap &r, std::initializer_list<int> keys) {
        return std::find(keys.begin(), keys.end(), r.value(u"Buchungsschluessel"_s).toInt()) !=
               keys.end();
    };
    // all four buttons: the keys of ER, EG, AR, AG and their reversals, no other keys
    const auto anyKind = [&](const QVariantMap &r) {
        return keyIn(r, {4, -4, 96, 6, -6, 94, 3, -3, 97, 5, -5, 95});
    };
    // Dates are whole numbers in the form yyyymmdd, so comparing them as numbers is comparing them
    // by calendar. Both ends belong to the range, as with BETWEEN in the query.
    const int from = 20240101, to = 20240331;
    struct Case
    {
        const char *what;
        TInvoiceListFilter filter;
        std::function<bool(const QVariantMap &)> wanted;
    };
    // A filter lists company, history, first date, last date, assignment text and kinds. 0 to
    // 29991231 leaves the dates open in practice, and an empty text adds no condition. Each wanted
    // condition repeats the filter's meaning in plain C++ so that the two can be compared.
    const Case cases[] = {
        {"current invoices of company 1",
         {1, false, 0, 29991231, {}, bfAlle},
         [&](const QVariantMap &r) {
             return r.value(u"Firmennummer"_s).toInt() == 1 && status(r) <= 2 && anyKind(r);
         }},
        {"history of company 2",
         {2, true, 0, 29991231, {}, bfAlle},
         [&](const QVariantMap &r) {
             return r.value(u"Firmennummer"_s).toInt() == 2 && status(r) >= 3 && anyKind(r);
         }},
        {"one assignment text",
         {1, false, 0, 29991231, u"Rechnung prüfen"_s, bfAlle},
         [&](const QVariantMap &r) {
             return r.value(u"Firmennummer"_s).toInt() == 1 && status(r) <= 2 &&
                    r.value(u"Zuordnungstext"_s).toString() == u"Rechnung prüfen"_s && anyKind(r);
         }},
        {"a text longer than the column is cut to 20 characters",
         {3, false, 0, 29991231, u"Eingangsrechnung Material"_s, bfAlle},
         [&](const QVariantMap &r) {
             // "Eingangsrechnung" has 16 characters, the blank makes 17, so "Mat" fills the 20.
             // Without the cut, the whole text would be compared with a column that cannot hold it
             // and no head would match.
             return r.value(u"Firmennummer"_s).toInt() == 3 && status(r) <= 2 &&
                    r.value(u"Zuordnungstext"_s).toString() == u"Eingangsrechnung Mat"_s &&
                    anyKind(r);
         }},
        {"a quote in the text is a value, not SQL",
         {1, false, 0, 29991231, kQuoted, bfAlle},
         [](const QVariantMap &) { return false; }},
        {"incoming invoices and their reversals",
         {1, false, 0, 29991231, {}, bfER},
         [&](const QVariantMap &r) {
             return r.value(u"Firmennummer"_s).toInt() == 1 && status(r) <= 2 &&
                    keyIn(r, {4, -4, 96});
         }},
        {"credit notes in and out, history",
         {2, true, 0, 29991231, {}, bfEG | bfAG},
         [&](const QVariantMap &r) {
             return r.value(u"Firmennummer"_s).toInt() == 2 && status(r) >= 3 &&
                    keyIn(r, {6, -6, 94, 5, -5, 95});
         }},
        {"outgoing invoices in a date range",
         {1, false, from, to, {}, bfAR},
         [&](const QVariantMap &r) {
             const int d = r.value(u"BelegDat"_s).toInt();
             return r.value(u"Firmennummer"_s).toInt() == 1 && status(r) <= 2 &&
                    keyIn(r, {3, -3, 97}) && d >= from && d <= to;
         }},
    };
    // One query object serves all cases, so this also covers that a new filter fully replaces the
    // last one: the assignment text of one case must not linger in the next.
    TInvoiceListQuery q(&db);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(q.SetFilter(c.filter));
        const QList<QVariantMap> expected = expectedHeads(builder, c.wanted);
        EXPECT_EQ(lfdNrs(rows(q)), lfdNrs(expected));
    }
    // the first case's set is not empty: the comparison means something
    EXPECT_FALSE(expectedHeads(builder, cases[0].wanted).isEmpty());
    // Case 5 is the one for incoming invoices. The indices refer to the order of the table above;
    // a case put in before it moves them. The case with the quote is meant to be empty: pasted
    // into the SQL, its OR would have brought heads.
    EXPECT_FALSE(expectedHeads(builder, cases[5].wanted).isEmpty());

    // With no kind chosen the filter's last line is a single blank and would not narrow the
    // voucher kinds at all. SetFilter therefore has to answer false, and the caller must not open
    // the query then.
    TInvoiceListFilter none{1, false, 0, 29991231, {}, 0};
    EXPECT_FALSE(q.SetFilter(none)) << "no kind: the list is emptied, not queried";
}

TEST_P(InvoiceListTest, FieldsComeInTheFixedOrderWithTheirLabels)
{
    TInvoiceListQuery q(&db);
    ASSERT_TRUE(q.SetFilter({1, false, 0, 29991231, {}, bfAlle}));
    q.Open();
    // Has to stop the test on failure, as the cases below reach up to index 53 and need all the
    // fields to be there.
    ASSERT_EQ(q.FieldCount(), InvoiceListFieldNames().size());
    EXPECT_EQ(q.FieldNames(), InvoiceListFieldNames());
    // Position, label and origin of chosen fields. Name and label can differ: the computed
    // "Betrag" at 7 is shown as "Nettobetrag", while the stored "FW_Betrag" at 8 is shown as
    // "Betrag [FW]". The currency's label is one blank, not an empty text.
    const struct
    {
        int index;
        const char16_t *name, *label;
        bool calculated;
    } cases[] = {
        {0, u"Zuordnungstext", u"Zuordnungstext", false},
        {2, u"KontoNr", u"Konto", false},
        {3, u"KontoBez", u"KontoBez", true},
        {6, u"Buchungsschluessel", u"BS", false},
        {7, u"Betrag", u"Nettobetrag", true},
        {8, u"FW_Betrag", u"Betrag [FW]", false},
        {10, u"Waehrung", u" ", false},
        {19, u"LfdNr", u"LfdNr", false},
        {20, u"Status", u"Status", false},
        {25, u"HatBemerkung", u"HatBemerkung", false},
        {37, u"BetragSkontofaehig", u"Skontofähig", false},
        {38, u"UebergabeNr", u"ÜbergabeNr", false},
        {44, u"FaelligDat", u"FälligDat", false},
        {52, u"Waehrungskurs", u"Währungskurs", true},
        {53, u"KontoKurzanschrift", u"KontoKurzanschrift", true},
    };
    for (const auto &c : cases) {
        const TField &f = q.Fields(c.index);
        EXPECT_EQ(f.FieldName(), QString::fromUtf16(c.name)) << c.index;
        EXPECT_EQ(f.DisplayLabel(), QString::fromUtf16(c.label)) << c.index;
        EXPECT_EQ(f.Calculated(), c.calculated) << c.index;
    }
    // a second opening keeps the order (the fields are made again)
    q.Close();
    q.Open();
    EXPECT_EQ(q.FieldNames(), InvoiceListFieldNames());
    // The label is checked again too, since the fields made at the second opening must get their
    // labels anew and not fall back to the field name.
    EXPECT_EQ(q.Fields(fieldOf(u"KontoNr"_s)).DisplayLabel(), u"Konto"_s);
}

TEST_P(InvoiceListTest, ComputedColumnsAndTextsOfEachRow)
{
    // payment terms 1: 2 % in 10 days, 30 days net
    TZahlkondListItem term1;
    // Declared before the query and handed out by address from the look-up, so it outlives every
    // row that is computed from it.
    term1.Schluessel = 1;
    term1.Bezeichnung = u"10 Tage 2 %, 30 Tage netto"_s;
    term1.SkontoTage = 10;
    term1.SkontoProzent = 2;
    term1.NettoTage = 30;
    TInvoiceListQuery q(&db);
    // company 1's invoices carry term 1, company 2's term 2, which is unknown here
    q.Lookups.Zahlkond = [&](int key) -> const TZahlkondListItem * {
        // A null pointer is the look-up's way to say that a key is unknown; the query then has to
        // show "ungültig" and leave the computed dates without a value.
        return key == 1 ? &term1 : nullptr;
    };
    ASSERT_TRUE(q.SetFilter({1, false, 0, 29991231, {}, bfAlle}));
    // This first pass serves only to find an account that occurs in the list. The rows are read
    // again below, once the account look-up is set, and only those are checked.
    QList<QVariantMap> list = rows(q);
    ASSERT_TRUE(q.SetFilter({2, false, 0, 29991231, {}, bfAlle}));
    list += rows(q);
    ASSERT_FALSE(list.isEmpty());
    // the look-up of one account fails (as while its list is read)
    const int failing = list.first().value(u"KontoNr"_s).toInt();
    // Kind 2 asks for the short address, any other kind for the name; the different prefixes show
    // whether each column asked for the right one. The exception for one account must not leave
    // the query: the row has to come all the same, with "[Konto]" in place of the name.
    q.Lookups.KontoText = [failing](int konto, int kind) {
        if (konto == failing)
            throw Exception(u"Liste wird gelesen"_s);
        return (kind == 2 ? u"kurz "_s : u"Name "_s) + QString::number(konto);
    };
    ASSERT_TRUE(q.SetFilter({1, false, 0, 29991231, {}, bfAlle}));
    list = rows(q);
    ASSERT_TRUE(q.SetFilter({2, false, 0, 29991231, {}, bfAlle}));
    list += rows(q);

    // Count how often each special branch was reached, for the check after the loop.
    int seenTerms = 0, seenUnknown = 0, seenForeign = 0, seenFailedLookup = 0;
    for (const QVariantMap &r : list) {
        SCOPED_TRACE(r.value(u"LfdNr"_s).toInt());
        const double fw = r.value(u"FW_Betrag"_s).toDouble();
        const double tax = r.value(u"Steuerbetrag"_s).toDouble();
        const int konto = r.value(u"KontoNr"_s).toInt();
        EXPECT_DOUBLE_EQ(r.value(u"Betrag"_s).toDouble(), fw + tax);
        // The account number carries a second part in front of its last eight digits, and the text
        // puts that part behind a dot: 300001200 gives 300001200 % 100000000 = 1200 and 300001200
        // / 100000000 = 3, shown as "1200.3".
        EXPECT_EQ(r.value(u"KontoNr#"_s).toString(),
                  QString::number(konto % 100000000) + u'.' + QString::number(konto / 100000000));
        EXPECT_EQ(r.value(u"Buchungsschluessel#"_s).toString(),
                  BuchungsschluesselText(r.value(u"Buchungsschluessel"_s).toInt()));
        // heads carry no contra account: a split booking, "div" in both columns
        EXPECT_EQ(r.value(u"Gegenkonto"_s).toInt(), 0);
        EXPECT_EQ(r.value(u"Gegenkonto#"_s).toString(), u"div"_s);
        EXPECT_EQ(r.value(u"GegenkontoBez"_s).toString(), u"div"_s);
        if (konto == failing) {
            ++seenFailedLookup;
            // A failed look-up is told apart from a missing one: here the placeholder "[Konto]"
            // stands, whereas without any look-up the column stays empty.
            EXPECT_EQ(r.value(u"KontoBez"_s).toString(), u"[Konto]"_s);
        } else {
            EXPECT_EQ(r.value(u"KontoBez"_s).toString(), u"Name "_s + QString::number(konto));
            EXPECT_EQ(r.value(u"KontoKurzanschrift"_s).toString(),
                      u"kurz "_s + QString::number(konto));
        }
        // Takes the number apart: 20240315 % 100 is the day 15, 20240315 / 100 % 100 the month 3,
        // 20240315 / 10000 the year 2024, which gives "15.03.2024".
        const int belegDat = r.value(u"BelegDat"_s).toInt();
        EXPECT_EQ(r.value(u"BelegDat#"_s).toString(),
                  QString::asprintf("%02d.%02d.%04d", belegDat % 100, belegDat / 100 % 100,
                                    belegDat / 10000));
        EXPECT_EQ(r.value(u"UebergabeDat#"_s).toString(), QString()) << "0 shows nothing";
        // The voucher number is a floating point value but must show all its digits, with no
        // decimals and no exponent.
        EXPECT_EQ(r.value(u"Belegnummer#"_s).toString(),
                  QString::number(r.value(u"Belegnummer"_s).toDouble(), 'f', 0));
        // The cost column writes "div." with a dot, unlike the "div" of the contra account above;
        // the two texts are not interchangeable.
        EXPECT_EQ(r.value(u"KST#"_s).toString(), u"div."_s);

        const int key = r.value(u"ZahlkondSchluessel"_s).toInt();
        const double skontofaehig = r.value(u"BetragSkontofaehig"_s).toDouble();
        if (key == 1) {
            ++seenTerms;
            // Both due dates count from the voucher date, not from each other: for 25 January 2024
            // the discount ends on 4 February and the net term on 24 February.
            const QDate beleg = QDate(belegDat / 10000, belegDat / 100 % 100, belegDat % 100);
            EXPECT_EQ(r.value(u"Zahlungskondition"_s).toString(), term1.Bezeichnung);
            EXPECT_DOUBLE_EQ(r.value(u"SkontoProzent"_s).toDouble(), 2.0);
            // The discount is taken from the part of the amount that allows it, not from the
            // whole: 2 % of 1000.00 is 20.00.
            EXPECT_DOUBLE_EQ(r.value(u"Skontobetrag"_s).toDouble(), 2.0 * skontofaehig / 100);
            EXPECT_EQ(r.value(u"SkontoDat"_s).toDate(), beleg.addDays(10));
            EXPECT_EQ(r.value(u"NettoFaelligDat"_s).toDate(), beleg.addDays(30));
            EXPECT_EQ(r.value(u"NettoFaelligDat#"_s).toString(),
                      beleg.addDays(30).toString(u"dd.MM.yyyy"_s));
            EXPECT_EQ(r.value(u"SkontoProzent#"_s).toString(), u"2,0"_s);
        } else {
            // Rows with any other key land here. The discount is a plain 0, but the due date has
            // no value at all, so that its text is empty and no made-up date appears.
            ++seenUnknown;
            EXPECT_EQ(r.value(u"Zahlungskondition"_s).toString(), u"ungültig"_s);
            EXPECT_DOUBLE_EQ(r.value(u"Skontobetrag"_s).toDouble(), 0.0);
            EXPECT_FALSE(r.value(u"NettoFaelligDat"_s).isValid());
            EXPECT_EQ(r.value(u"NettoFaelligDat#"_s).toString(), QString());
        }
        // Trimmed because a currency may come with blanks around it, which would make the
        // comparisons below miss it.
        const QString currency = r.value(u"Waehrung"_s).toString().trimmed();
        const double rate = r.value(u"Waehrungskurs"_s).toDouble();
        if (currency == u"USD"_s) {
            ++seenForeign;
            // the rate as the voucher print decodes it, not a hundred times that
            EXPECT_NEAR(rate, 1.0856, 1e-9);
            EXPECT_EQ(r.value(u"Waehrungskurs#"_s).toString(), u"1,0856"_s);
        } else if (currency == u"EUR"_s) {
            EXPECT_NEAR(rate, 1.0, 1e-9);
        }
    }
    // The checks above sit in branches, so they would pass unseen if the fixture had no such row.
    // These counts make sure that known terms, unknown terms, foreign currency and the failed
    // look-up all occurred.
    EXPECT_GT(seenTerms, 0);
    EXPECT_GT(seenUnknown, 0);
    EXPECT_GT(seenForeign, 0);
    EXPECT_GT(seenFailedLookup, 0);
}

TEST_P(InvoiceListTest, VoucherNumbersShowAsTheirFormatMakesThem)
{
    // whole voucher numbers take a shorter way to their text than the format: both ways
    // must give the same text, also for zero, negative, huge and broken numbers
    const double values[] = {0.0, -0.0, 7.0,   -17.0, 123456789012.0, 999999999999999.0,
                             2.5, -3.5, 12.25, 1e16};
    TInvoiceListQuery q(&db);
    ASSERT_TRUE(q.SetFilter({1, false, 0, 29991231, {}, bfAlle}));
    // Read once before the change to learn which heads the filter brings; their numbers are then
    // overwritten one by one. There must be at least as many heads as values, ten, or the indexing
    // below would run past the list.
    const QList<QVariantMap> before = rows(q);
    ASSERT_GE(before.size(), qsizetype(std::size(values)));
    TQuery update(&db);
    update.SQL().Add(u"UPDATE LMRechnungen SET Belegnummer = :Beleg WHERE LfdNr = :LfdNr"_s);
    // Must come after the SQL text is complete and before the first ExecSQL, since it works on the
    // table names in that text. The statement is then run again for each value with new parameters
    // only.
    MapDataSetTableNames(update);
    std::set<int> changed;
    for (std::size_t i = 0; i < std::size(values); ++i) {
        const int lfdNr = before[qsizetype(i)].value(u"LfdNr"_s).toInt();
        update.ParamByName(u"Beleg"_s).SetAsFloat(values[i]);
        update.ParamByName(u"LfdNr"_s).SetAsInteger(lfdNr);
        update.ExecSQL();
        changed.insert(lfdNr);
    }
    int seen = 0;
    // The same query is opened anew, so the texts come from the changed rows. Heads that were not
    // changed are skipped by their LfdNr, as the order of the rows is not relied on.
    for (const QVariantMap &r : rows(q)) {
        if (!changed.count(r.value(u"LfdNr"_s).toInt()))
            continue;
        ++seen;
        // Compares with the value as read back and not with the one written, so a value that an
        // engine stores differently still gets a fair comparison: only the way from value to text
        // is tested.
        const double value = r.value(u"Belegnummer"_s).toDouble();
        EXPECT_EQ(r.value(u"Belegnummer#"_s).toString(), FormatFloat(u"#0"_s, value)) << value;
    }
    // Every changed head must turn up again; otherwise a value could go unchecked without notice.
    EXPECT_EQ(seen, int(std::size(values)));
}

TEST_P(InvoiceListTest, WithoutLookupsTheTextsStayEmptyAndTheTermsUnknown)
{
    // The Lookups stay as the query made them, with nothing assigned. Opening must work all the
    // same: names come out empty, not as the "[Konto]" of a failed look-up, and the terms count as
    // unknown even for keys that exist.
    TInvoiceListQuery q(&db);
    ASSERT_TRUE(q.SetFilter({2, false, 0, 29991231, {}, bfAlle}));
    const QList<QVariantMap> list = rows(q);
    ASSERT_FALSE(list.isEmpty());
    for (const QVariantMap &r : list) {
        EXPECT_EQ(r.value(u"KontoBez"_s).toString(), QString());
        EXPECT_EQ(r.value(u"Zahlungskondition"_s).toString(), u"ungültig"_s);
        EXPECT_FALSE(r.value(u"SkontoDat"_s).isValid());
    }
}

// The query keeps the texts it made while it is open (they repeat from row to row): an
// opening after the date settings changed must not show the texts of the last one.
TEST_P(InvoiceListTest, TextsFollowTheDateSettingsOfEachOpening)
{
    // The format settings are shared by the whole program. The guard puts them back on every way
    // out, including the early return of a failed ASSERT, so that later tests find their usual
    // dates.
    const TFormatSettings saved = FormatSettings();
    const auto restore = qScopeGuard([&] { SetFormatSettings(saved); });
    TInvoiceListQuery q(&db);
    ASSERT_TRUE(q.SetFilter({1, false, 0, 29991231, {}, bfAlle}));
    const QList<QVariantMap> before = rows(q);
    ASSERT_FALSE(before.isEmpty());
    TFormatSettings slashes = saved;
    slashes.DateSeparator = u'/';
    slashes.ShortDateFormat = u"yyyy/mm/dd"_s;
    SetFormatSettings(slashes);
    // No SetFilter in between: the new opening alone has to drop the texts kept from the last one.
    // For 20240315 the rows held "15.03.2024" before and must hold "2024/03/15" now.
    const QList<QVariantMap> after = rows(q);
    ASSERT_EQ(after.size(), before.size());
    for (const QVariantMap &r : before) {
        const int belegDat = r.value(u"BelegDat"_s).toInt();
        EXPECT_EQ(r.value(u"BelegDat#"_s).toString(),
                  QString::asprintf("%02d.%02d.%04d", belegDat % 100, belegDat / 100 % 100,
                                    belegDat / 10000));
    }
    for (const QVariantMap &r : after) {
        const int belegDat = r.value(u"BelegDat"_s).toInt();
        EXPECT_EQ(r.value(u"BelegDat#"_s).toString(),
                  QString::asprintf("%04d/%02d/%02d", belegDat / 10000, belegDat / 100 % 100,
                                    belegDat % 100));
    }
}

// The parameter is the engine name that SetUp passes on to Open.
INSTANTIATE_TEST_SUITE_P(Engines, InvoiceListTest, testing::Values("sqlite", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             // Puts the engine's name in place of a running number at the end of
                             // the test's name, so that a failure or a test filter shows which
                             // engine is meant. Such a name may hold only letters, digits and
                             // underscores and must be unique.
                             return std::string(info.param);
                         });

// ---- The text of the query ----------------------------------------------------------------

TEST(InvoiceListSqlTest, LastLineByAssignmentAndKinds)
{
    // Each kind stands for three keys: the key, its negative and the one that makes 100 with it,
    // as in 4, -4 and 96. The texts are compared letter by letter, so the order of the keys counts
    // as well.
    const QString er = u"Buchungsschluessel = 4 OR Buchungsschluessel = -4 OR "
                       u"Buchungsschluessel = 96"_s;
    const QString eg = u"Buchungsschluessel = 6 OR Buchungsschluessel = -6 OR "
                       u"Buchungsschluessel = 94"_s;
    const QString ar = u"Buchungsschluessel = 3 OR Buchungsschluessel = -3 OR "
                       u"Buchungsschluessel = 97"_s;
    const QString ag = u"Buchungsschluessel = 5 OR Buchungsschluessel = -5 OR "
                       u"Buchungsschluessel = 95"_s;
    // The blanks at the start belong to the expected text. The kinds come in the fixed order EG,
    // ER, AR, AG, and they stand in brackets because AND binds tighter than OR: without the
    // brackets, the later keys would bring heads of every company, status and date.
    const struct
    {
        const char *what;
        QString zuordnung;
        int kinds;
        QString expected;
    } cases[] = {
        {"nothing chosen", {}, 0, u" "_s},
        {"all kinds, EG first",
         {},
         bfAlle,
         u"  AND ("_s + eg + u" OR "_s + er + u" OR "_s + ar + u" OR "_s + ag + u')'},
        {"one kind", {}, bfAR, u"  AND ("_s + ar + u')'},
        {"a text: bound, never in the SQL", kQuoted, bfER,
         u" AND Zuordnungstext = :Zuordnung  AND ("_s + er + u')'},
    };
    for (const auto &c : cases) {
        TInvoiceListFilter f;
        f.Zuordnung = c.zuordnung;
        f.Kinds = c.kinds;
        EXPECT_EQ(InvoiceListFilterLine(f), c.expected) << c.what;
    }
}

TEST(InvoiceListSqlTest, ParametersAreBoundAndTheTextCutToTheColumn)
{
    UseInvoiceBookTableNames(dtMSSQL);
    TDatabase db;
    // With recording on, the statement and its parameters can be read from Recorded(); this test
    // opens no engine.
    db.SetRecording(true);
    TInvoiceListQuery q(&db);
    TInvoiceListFilter f{7, true, 20240101, 20241231, u"Fremdleistungen Subunternehmer"_s, bfER};
    ASSERT_TRUE(q.SetFilter(f));
    q.Open();
    // SetFilter and Open together may send just one statement. The check also has to stop the test
    // before first() is asked of an empty list.
    ASSERT_EQ(db.Recorded().size(), 1);
    const TRecordedStatement &s = db.Recorded().first();
    // Only the six fixed lines are compared here; the line for text and kinds that follows them
    // has its own test above.
    EXPECT_EQ(s.lines.mid(0, 6),
              (QStringList{u"SELECT *"_s, u"FROM  LMRechnungen"_s, u"WHERE Firmennummer = :Firma"_s,
                           u"  AND Status BETWEEN :MinStatus AND :MaxStatus"_s,
                           u"  AND KopfsatzLfdNr = 0"_s,
                           u"  AND BelegDat BETWEEN :vonDat AND :bisDat"_s}));
    EXPECT_EQ(s.Param(u"Firma"_s), QVariant(7));
    // History is bound as the range "3" to "4", as text and not as numbers, matching the column.
    EXPECT_EQ(s.Param(u"MinStatus"_s), QVariant(u"3"_s));
    EXPECT_EQ(s.Param(u"MaxStatus"_s), QVariant(u"4"_s));
    EXPECT_EQ(s.Param(u"vonDat"_s), QVariant(20240101));
    EXPECT_EQ(s.Param(u"bisDat"_s), QVariant(20241231));
    // "Fremdleistungen" and the blank make 16 characters, so four more fit: "Subu". The check
    // after it makes sure that the text, cut or whole, is not in the SQL itself.
    EXPECT_EQ(s.Param(u"Zuordnung"_s), QVariant(u"Fremdleistungen Subu"_s));
    EXPECT_FALSE(s.text.contains(u"Fremdleistungen"_s));
    // The names are shared between tests, so the ones for this kind are cleared again at the end.
    ResetSharedTableNames();
}

TEST(InvoiceListSqlTest, DefaultLayoutNamesItsColumnsByField)
{
    // "tag, width, alignment, caption" per column, as the list view reads its layouts
    QByteArray layout = UnescapeCtrlCharsAnsi(InvoiceListDefaultLayout(), '|');
    const QList<QByteArray> parts = layout.split('\t');
    // 26 columns of four parts each and one closing part give 105. Stopping here on failure keeps
    // the indexing below within the list.
    ASSERT_EQ(parts.size(), 26 * 4 + 1);
    const struct
    {
        int column;
        const char16_t *field, *caption;
        int width, alignment;
    } cases[] = {
        {0, u"Zuordnungstext", u"Zuordnungstext", 154, 0},
        {2, u"KontoNr", u"Konto", 74, 1},
        {7, u"Betrag", u"Nettobetrag", 89, 1},
        {10, u"Waehrung", u" ", 73, 0},
        {21, u"KST", u"KST", 74, 1},
        {25, u"Buchungsperiode", u"Buchungsperiode", 74, 1},
    };
    for (const auto &c : cases) {
        // The tag is the field's place in the fixed order, which is why that order must not
        // change: a layout would then show other fields. Column 7 starts at part 28, whose tag is
        // the place of "Betrag"; width, alignment and caption follow at 29, 30 and 31.
        EXPECT_EQ(parts[c.column * 4].toInt(), fieldOf(QString::fromUtf16(c.field))) << c.column;
        EXPECT_EQ(parts[c.column * 4 + 1].toInt(), c.width) << c.column;
        EXPECT_EQ(parts[c.column * 4 + 2].toInt(), c.alignment) << c.column;
        // The layout is kept as bytes in code page 1252, so the caption has to be decoded before
        // it can be compared.
        EXPECT_EQ(Cp1252::toUnicode(parts[c.column * 4 + 3]), QString::fromUtf16(c.caption))
            << c.column;
    }
    EXPECT_EQ(parts.last(), "-1S0S");
}

// A foreign amount carries its currency; the home currency's, and an amount of no
// currency, stand alone.
TEST(InvoiceListSqlTest, AForeignAmountCarriesItsCurrency)
{
    // The currencies compare without regard to case or blanks, so "eur " is the home currency EUR.
    // Which one is home comes from the caller: EUR is foreign where CHF is home. A zero amount
    // keeps its currency, but an empty text stays empty and never becomes a lone "USD".
    const struct
    {
        const char16_t *text, *waehrung, *haus, *shown;
    } cases[] = {
        {u"-6.891,32", u"USD", u"EUR", u"-6.891,32 USD"},
        {u"1.234,50", u"EUR", u"EUR", u"1.234,50"},
        {u"1.234,50", u"eur ", u"EUR", u"1.234,50"},
        {u"0,00", u"JPY", u"EUR", u"0,00 JPY"},
        {u"12,00", u" ", u"EUR", u"12,00"},
        {u"12,00", u"EUR", u"CHF", u"12,00 EUR"},
        {u"", u"USD", u"EUR", u""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BetragMitWaehrung(QString::fromUtf16(c.text), QString::fromUtf16(c.waehrung),
                                    QString::fromUtf16(c.haus)),
                  QString::fromUtf16(c.shown))
            << QString::fromUtf16(c.text).toStdString();
}

TEST(InvoiceListSqlTest, SumColumnsAndDateRanges)
{
    // Sum columns are known by their caption, whatever its case. That a caption contains "Betrag"
    // is not enough, as "Betrag [FW]" shows.
    for (const char16_t *c : {u"Nettobetrag", u"Steuerbetrag", u"Skontobetrag2", u"BRUTTOBETRAG"})
        EXPECT_TRUE(IsSumColumnCaption(QString::fromUtf16(c)));
    for (const char16_t *c : {u"Betrag [FW]", u"Zahlungskondition", u"USt %", u"betrag [fw]"})
        EXPECT_FALSE(IsSumColumnCaption(QString::fromUtf16(c)));
    // the amounts in the invoice's currency; the gross amount is the home currency's
    const QStringList fields = InvoiceListFieldNames();
    QStringList inInvoiceCurrency;
    // Goes through all fields and not just the six expected, so that a field wrongly counted in is
    // noticed too.
    for (int i = 0; i < fields.size(); ++i) {
        if (IsInvoiceCurrencyField(i))
            inInvoiceCurrency << fields[i];
    }
    EXPECT_EQ(inInvoiceCurrency,
              (QStringList{u"Betrag"_s, u"FW_Betrag"_s, u"Steuerbetrag"_s, u"Skontobetrag"_s,
                           u"BetragSkontofaehig"_s, u"Skontobetrag2"_s}));

    const auto d = [](int y, int m, int day) { return EncodeDate(y, m, day); };
    // The tags choose the range, and the days are picked where the calendar is awkward: the day
    // before 1 March 2024 is 29 February, the month before January lies in the old year, and tag 5
    // takes the year of yesterday, so 1 January 2024 gives the whole of 2023.
    const struct
    {
        const char *what;
        int tag;
        TDateTime today, von, bis;
    } cases[] = {
        {"today", 1, d(2024, 5, 15), d(2024, 5, 15), d(2024, 5, 15)},
        {"yesterday", 2, d(2024, 3, 1), d(2024, 2, 29), d(2024, 2, 29)},
        {"this month", 3, d(2024, 2, 10), d(2024, 2, 1), d(2024, 2, 29)},
        {"previous month in March of a leap year", 4, d(2024, 3, 20), d(2024, 2, 1),
         d(2024, 2, 29)},
        {"previous month in January", 4, d(2024, 1, 5), d(2023, 12, 1), d(2023, 12, 31)},
        {"year of yesterday", 5, d(2024, 5, 15), d(2024, 1, 1), d(2024, 12, 31)},
        {"on the first of January the year before", 5, d(2024, 1, 1), d(2023, 1, 1),
         d(2023, 12, 31)},
    };
    for (const auto &c : cases) {
        TDateTime von = 0, bis = 0;
        // Half a day is added, which makes it noon: the time of day must not get into the bounds,
        // which have to be whole days.
        ASSERT_TRUE(DateRangeOf(c.tag, c.today + 0.5, von, bis)) << c.what;
        EXPECT_EQ(von, c.von) << c.what;
        EXPECT_EQ(bis, c.bis) << c.what;
    }
    TDateTime von = 0, bis = 0;
    // A tag with no range is answered with false.
    EXPECT_FALSE(DateRangeOf(6, d(2024, 1, 1), von, bis));
}

TEST(InvoiceListSqlTest, CostObjectTexts)
{
    EXPECT_EQ(KSTText(0, false), u"div."_s);
    EXPECT_EQ(KSTText(0, true), u"div."_s);
    // The flag decides whether the second part of the number is shown: with it, 100001200 is split
    // like an account number into 1200 and 1, giving "1200.1". A zero is "div." either way.
    EXPECT_EQ(KSTText(1200, false), u"1200"_s);
    EXPECT_EQ(KSTText(100001200, true), u"1200.1"_s);
    EXPECT_EQ(IntDateText(0), QString());
    EXPECT_EQ(IntDateText(20240231), QString()) << "no such day";
    EXPECT_EQ(IntDateText(20240229), u"29.02.2024"_s);
    EXPECT_EQ(DateText(0), QString());
    // German form whatever the size: a dot between the thousands, a comma and always two decimals.
    EXPECT_EQ(BetragText(-1234.5), u"-1.234,50"_s);
}

} // namespace

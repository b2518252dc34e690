// The movement query run on the suite's database (SQLite with the short payroll files, MariaDB
// with the long tables) and its records evaluated: both passes, German marks converted,
// origin 8 not read, origin 5 without quantity, recalculated payroll accounts left out.

#include "FilterCells.h"
#include "masterdata/SuiteEngine.h"
#include "personnelcost/data/MorvekPersonalstamm32TypeDef.h"
#include "personnelcost/report/uHalvoniEvaluation.h"
#include "personnelcost/report/uHalvoniFilterInterface.h"
#include "personnelcost/report/uHalvoniList.h"
#include "personnelcost/report/uHalvoniMovementQuery.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "platform/Database.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <tuple>

using namespace Qt::Literals::StringLiterals;

namespace {

class MovementEngineTest : public testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        MorvekPersonalstamm32TypeDef::FreeMasterDataLists();
        if (!engine.Open(QString::fromLatin1(GetParam()), db, builder))
            GTEST_FAIL() << "no MariaDB server";
    }
    void TearDown() override
    {
        list.Clear();
        MorvekPersonalstamm32TypeDef::FreeMasterDataLists();
    }

    // "company/wage type | DM | euro | quantity" per entry.
    QStringList entries() const
    {
        QStringList out;
        for (int i = 0; i < list.Count(); ++i) {
            const ThvListItem *e = list.Items(i);
            double dm = 0, euro = 0, qty = 0;
            for (int p = 0; p < e->Periods.Count(); ++p) {
                dm += e->Periods.Items(p)->AmountDM;
                euro += e->Periods.Items(p)->AmountEuro;
                qty += e->Periods.Items(p)->Quantity;
            }
            out.append(u"%1/%2 | %3 | %4 | %5"_s.arg(e->Fields.Items(0)->AsInteger())
                           .arg(e->Fields.Items(1)->AsInteger())
                           .arg(dm, 0, 'f', 2)
                           .arg(euro, 0, 'f', 2)
                           .arg(qty, 0, 'f', 2));
        }
        return out;
    }

    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
    ThvList list;
};

} // namespace

TEST_P(MovementEngineTest, BothPassesReadAndEvaluateTheMovements)
{
    TFilterDefList filter;
    AddFilterCell(filter, 1, 1, u"LOHNARTENNUMMER"_s, 6, u"100, 200, 300"_s);

    TMovementQueryReport report;
    report.Kind = engine.Kind;
    report.Groups = {{1, u"FIRMENNUMMER"_s}, {2, u"LOHNARTENNUMMER"_s}};
    report.Periods = {{202401, 202403}};
    report.Filter = &filter;

    TEvaluationSettings settings;
    for (const TMovementQueryGroup &g : report.Groups) {
        TEvaluationGroup eg;
        eg.DataFieldName = g.DataFieldName;
        settings.Groups.push_back(eg);
    }
    settings.Filter = &filter;
    settings.CompanyRight = [](int) { return true; };

    THalvoniMovementQuery builderOfSql(report);
    std::vector<std::unique_ptr<TQuery>> queries;
    ASSERT_TRUE(RunHalvoniEvaluation(settings, list, [&](TMovementPass pass) -> TDataSet * {
        auto q = std::make_unique<TQuery>(&db);
        q->SQL().SetText(builderOfSql.BuildMovementSelect(pass));
        q->Open();
        EXPECT_EQ(q->FieldCount(), THalvoniMovementQuery::FixedSelectColumns + 2);
        queries.push_back(std::move(q));
        return queries.back().get();
    }));
    // 1/100: 3000 + 3000 + 2500 (history) + 3100 (current); 2023 and origin 8 stay out
    EXPECT_EQ(entries(), QStringList({u"1/100 | 22687.63 | 11600.00 | 4.00"_s,
                                      u"1/200 | 586.75 | 300.00 | 10.00"_s,
                                      u"2/300 | 2347.00 | 1200.00 | 400.00"_s}))
        << entries().join(u'\n').toStdString();
    EXPECT_TRUE(builderOfSql.Warnings().isEmpty());
}

namespace {

// What the filter's cells read of an entry of the grouping below.
struct TEntryKey
{
    int firma, nr, kst, loa, schule;
};

struct TFilterCell
{
    int column;
    const char16_t *field;
    int operation;
    const char16_t *from;
};

// The rows of a filter as the user wrote them, and what the filter means; with sub-groups on
// the cost-centre column, which then names its groups "KSt 1xx", "KSt 2xx", "KSt 3xx".
struct TFilterCase
{
    const char *name;
    std::vector<std::vector<TFilterCell>> rows;
    std::function<bool(const TEntryKey &)> meaning;
    bool costCentreSubGroups = false;
};

// One entry of a run: its key, the text its cost-centre field shows, its euro amount.
struct TFilteredEntry
{
    TEntryKey key;
    QString costCentre;
    double euro = 0;
    QString text() const
    {
        return u"%1/%2/%3/%4/%5 | %6"_s.arg(key.firma)
            .arg(key.nr)
            .arg(costCentre)
            .arg(key.loa)
            .arg(key.schule)
            .arg(euro, 0, 'f', 2);
    }
};

} // namespace

// The rows of the general filter are alternatives: a record passes when, for some row, all of
// that row's cells hold, those the query tests and those tested in memory (cost centre,
// computed fields) alike; "enthält nicht" holds when none of its values matches, and a
// cost-centre cell tests the record's cost centre also when sub-groups name it. The rows in
// another order give the same entries, those of the unfiltered run that the filter's meaning
// keeps.
TEST_P(MovementEngineTest, FilterRowsAreAlternativesInEveryOrder)
{
    // the school education is computed from the employee master in memory
    auto &lists = MorvekPersonalstamm32TypeDef::MasterDataLists();
    lists.PersonalstammList = std::make_unique<MorvekPersonalstamm32TypeDef::TPersonalstammList>();
    for (const auto &[firma, nr, schule] : {std::tuple{1, 1, 3}, {1, 2, 2}, {2, 1, 2}}) {
        auto person = std::make_unique<MorvekPersonalstamm32TypeDef::TPersonalstammListItem>();
        person->FIRMENNUMMER = firma;
        person->PERSONALNUMMER = nr;
        person->SCHUL_BILDUNG = schule;
        lists.PersonalstammList->Add(std::move(person));
    }

    TMovementQueryReport report;
    report.Kind = engine.Kind;
    report.Groups = {{1, u"FIRMENNUMMER"_s},
                     {2, u"PERSONALNUMMER"_s},
                     {3, u"KOSTENSTELLE"_s},
                     {4, u"LOHNARTENNUMMER"_s},
                     {5, u"SCHUL_BILDUNG"_s}};
    report.Periods = {{202401, 202403}};
    TEvaluationSettings settings;
    for (const TMovementQueryGroup &g : report.Groups) {
        TEvaluationGroup eg;
        eg.DataFieldName = g.DataFieldName;
        settings.Groups.push_back(eg);
    }
    settings.CompanyRight = [](int) { return true; };
    // the cost centres by their hundreds
    TFilterDefList costCentreSubGroups;
    for (const int hundred : {1, 2, 3})
        AddFilterCell(costCentreSubGroups, 1, hundred, u"KSt %1xx"_s.arg(hundred), 0,
                      QString::number(hundred * 100), QString::number(hundred * 100 + 99));
    const auto subGroupOf = [](int costCentre) { return u"KSt %1xx"_s.arg(costCentre / 100); };

    // "company/employee/cost centre/wage type/school | euro" per entry
    const auto run = [&](const TFilterDefList *filter, bool subGroups) {
        report.Filter = filter;
        settings.Filter = filter;
        settings.Groups[2].SubGroups = subGroups ? &costCentreSubGroups : nullptr;
        THalvoniMovementQuery builderOfSql(report);
        std::vector<std::unique_ptr<TQuery>> queries;
        EXPECT_TRUE(RunHalvoniEvaluation(settings, list, [&](TMovementPass pass) -> TDataSet * {
            auto q = std::make_unique<TQuery>(&db);
            q->SQL().SetText(builderOfSql.BuildMovementSelect(pass));
            q->Open();
            queries.push_back(std::move(q));
            return queries.back().get();
        }));
        std::vector<TFilteredEntry> out;
        for (int i = 0; i < list.Count(); ++i) {
            const ThvListItem *e = list.Items(i);
            TFilteredEntry entry;
            for (int p = 0; p < e->Periods.Count(); ++p)
                entry.euro += e->Periods.Items(p)->AmountEuro;
            TEntryKey &k = entry.key;
            int *fields[] = {&k.firma, &k.nr, &k.kst, &k.loa, &k.schule};
            for (int f = 0; f < 5; ++f)
                *fields[f] = int(e->Fields.Items(f)->AsInteger());
            entry.costCentre = subGroups ? e->Fields.Items(2)->Text : QString::number(k.kst);
            out.push_back(entry);
        }
        return out;
    };
    const auto texts = [](const std::vector<TFilteredEntry> &entries) {
        QStringList out;
        for (const TFilteredEntry &e : entries)
            out << e.text();
        return out;
    };

    // 1/1/100/100 | 11600.00, 1/2/200/100 | 2500.00, 1/2/200/200 | 300.00,
    // 2/1/100/300 | 1200.00: the cost centres are the payroll accounts' (100 per employee)
    const auto all = run(nullptr, false);
    ASSERT_EQ(all.size(), 4u) << texts(all).join(u'\n').toStdString();

    const TFilterCase cases[] = {
        {"wage types and cost centre, or one wage type",
         {{{1, u"LOHNARTENNUMMER", 6, u"100, 200, 300"}, {2, u"KOSTENSTELLE", 1, u"200"}},
          {{1, u"LOHNARTENNUMMER", 1, u"300"}}},
         [](const TEntryKey &k) {
             return ((k.loa == 100 || k.loa == 200 || k.loa == 300) && k.kst == 200) ||
                    k.loa == 300;
         }},
        {"a cost centre alone, or company and wage type",
         {{{3, u"KOSTENSTELLE", 1, u"100"}},
          {{1, u"FIRMENNUMMER", 1, u"1"}, {2, u"LOHNARTENNUMMER", 1, u"200"}}},
         [](const TEntryKey &k) { return k.kst == 100 || (k.firma == 1 && k.loa == 200); }},
        {"each row mixing query and memory cells",
         {{{1, u"FIRMENNUMMER", 1, u"2"}, {3, u"KOSTENSTELLE", 1, u"200"}},
          {{2, u"PERSONALNUMMER", 1, u"2"}, {4, u"SCHUL_BILDUNG", 1, u"2"}}},
         [](const TEntryKey &k) {
             return (k.firma == 2 && k.kst == 200) || (k.nr == 2 && k.schule == 2);
         }},
        {"three rows: a cost centre excluded, a wage type, an employee's education",
         {{{3, u"KOSTENSTELLE", 7, u"100"}},
          {{1, u"LOHNARTENNUMMER", 1, u"300"}},
          {{2, u"PERSONALNUMMER", 1, u"1"}, {4, u"SCHUL_BILDUNG", 2, u"3"}}},
         [](const TEntryKey &k) {
             return k.kst != 100 || k.loa == 300 || (k.nr == 1 && k.schule > 3);
         }},
        {"an education range, or a company",
         {{{4, u"SCHUL_BILDUNG", 0, u"3-4"}, {3, u"KOSTENSTELLE", 8, u"200"}},
          {{1, u"FIRMENNUMMER", 1, u"2"}}},
         [](const TEntryKey &k) {
             return (k.schule >= 3 && k.schule <= 4 && k.kst != 200) || k.firma == 2;
         }},
        {"query cells only",
         {{{1, u"FIRMENNUMMER", 1, u"2"}}, {{2, u"LOHNARTENNUMMER", 1, u"200"}}},
         [](const TEntryKey &k) { return k.firma == 2 || k.loa == 200; }},
        // "enthält nicht" holds when none of its values matches
        {"wage types at cost centres other than two, or one wage type",
         {{{1, u"LOHNARTENNUMMER", 6, u"100, 200, 300"}, {2, u"KOSTENSTELLE", 7, u"100, 200"}},
          {{1, u"LOHNARTENNUMMER", 1, u"300"}}},
         [](const TEntryKey &k) {
             return ((k.loa == 100 || k.loa == 200 || k.loa == 300) && k.kst != 100 &&
                     k.kst != 200) ||
                    k.loa == 300;
         }},
        {"an education other than two, alone",
         {{{4, u"SCHUL_BILDUNG", 7, u"2, 4"}}},
         [](const TEntryKey &k) { return k.schule != 2 && k.schule != 4; }},
        {"an education other than two, or a company",
         {{{4, u"SCHUL_BILDUNG", 7, u"3, 4"}}, {{1, u"FIRMENNUMMER", 1, u"2"}}},
         [](const TEntryKey &k) { return (k.schule != 3 && k.schule != 4) || k.firma == 2; }},
        // the cost-centre cells test the record's cost centre, whatever sub-group names it
        {"wage types and a cost centre, its column in sub-groups",
         {{{1, u"LOHNARTENNUMMER", 6, u"100, 200, 300"}, {2, u"KOSTENSTELLE", 1, u"200"}}},
         [](const TEntryKey &k) {
             return (k.loa == 100 || k.loa == 200 || k.loa == 300) && k.kst == 200;
         },
         true},
        {"cost centres other than two, or a company, the column in sub-groups",
         {{{2, u"KOSTENSTELLE", 7, u"100, 300"}}, {{1, u"FIRMENNUMMER", 1, u"2"}}},
         [](const TEntryKey &k) { return (k.kst != 100 && k.kst != 300) || k.firma == 2; },
         true},
    };
    for (const TFilterCase &c : cases) {
        SCOPED_TRACE(c.name);
        // the unfiltered entries that the filter's meaning keeps, named by their sub-groups
        // where the column has them (entries that then fall together are one)
        QStringList meant;
        std::vector<TFilteredEntry> kept;
        for (const TFilteredEntry &e : all) {
            if (!c.meaning(e.key))
                continue;
            TFilteredEntry named = e;
            if (c.costCentreSubGroups)
                named.costCentre = subGroupOf(e.key.kst);
            if (!kept.empty() &&
                kept.back().text().section(u" | "_s, 0, 0) == named.text().section(u" | "_s, 0, 0))
                kept.back().euro += named.euro;
            else
                kept.push_back(named);
        }
        meant = texts(kept);
        // the rows as written and in the reverse order
        for (const bool reversed : {false, true}) {
            SCOPED_TRACE(reversed ? "reversed" : "as written");
            TFilterDefList filter;
            const int rows = int(c.rows.size());
            std::map<int, QString> columns; // bound column -> field
            for (int r = 0; r < rows; ++r) {
                for (const TFilterCell &f : c.rows[size_t(r)]) {
                    const QString field = QString::fromUtf16(f.field);
                    const QString from = QString::fromUtf16(f.from);
                    AddFilterCell(filter, f.column, reversed ? rows - r : r + 1, field, f.operation,
                                  f.operation == 0 ? from.section(u'-', 0, 0) : from,
                                  f.operation == 0 ? from.section(u'-', 1, 1) : QString());
                    columns[f.column] = field;
                }
            }
            // a bound column has a cell in every row, empty where the row sets nothing
            for (const auto &[column, field] : columns) {
                for (int r = 1; r <= rows; ++r) {
                    if (filter.GetIndexByColRow(column, r) < 0)
                        AddFilterCell(filter, column, r, field, -1, QString());
                }
            }
            EXPECT_EQ(texts(run(&filter, c.costCentreSubGroups)).join(u" ; "_s).toStdString(),
                      meant.join(u" ; "_s).toStdString());
        }
    }
}

namespace {

// What a value filter reads of a record: its company, wage type, cost centre (after the split
// over secondary cost centres) and cost type.
struct TRecordFields
{
    int firma, loa, kst, kostenart;
};

struct TValueFilterCase
{
    const char *name;
    std::vector<TFilterCell> cells; // the column index is not used
    std::function<bool(const TRecordFields &)> meaning;
};

// Wage types 100 and 300 are split over secondary cost centres, 200 is not; their account
// assignments give the cost types 6100 (wage types 100 and 300) and 6200 (200). Employee 1 of
// Brenner splits a quarter onto cost centre 300, employee 1 of Hofmann two fifths onto 200; the
// rest stays on the payroll account's cost centre (100 per employee number).
void loadCostMasterData()
{
    namespace mp = MorvekPersonalstamm32TypeDef;
    auto &lists = mp::MasterDataLists();
    lists.LohnartenList = std::make_unique<mp::TLohnartenList>();
    lists.KontenList = std::make_unique<mp::TKontenList>();
    for (const auto &[loa, distributed, assignment, kostenart] :
         {std::tuple{100, 1, 10, 6100}, {200, 0, 20, 6200}, {300, 1, 30, 6100}}) {
        auto wageType = std::make_unique<mp::TLohnartenListItem>();
        wageType->LOHNARTENNUMMER = loa;
        wageType->KOSTENVERTEIL_SZ = distributed;
        wageType->KTO_BUCHZEILE_SL = assignment;
        wageType->BIS_MONATSDATUM = 999999;
        lists.LohnartenList->Add(std::move(wageType));
        auto account = std::make_unique<mp::TKontenListItem>();
        account->KONTOZUORDNUNGS_NR = assignment;
        account->KOSTENART_NR = kostenart;
        lists.KontenList->Add(std::move(account));
    }
    lists.NebenKstList = std::make_unique<mp::TNebenKstList>();
    for (const auto &[firma, kst, share] : {std::tuple{1, 300, 25.0}, {2, 200, 40.0}}) {
        auto split = std::make_unique<mp::TNebenKstListItem>();
        split->FIRMENNUMMER = firma;
        split->PERSONALNUMMER = 1;
        split->FOLGENUMMER = 1;
        split->BIS_MONATSDATUM = 999999;
        split->NEBENKOSTENST[0] = kst;
        split->NEBENKST_ANTEIL[0] = share;
        lists.NebenKstList->Add(std::move(split));
    }
}

} // namespace

// A period column's value filters count the records they name also when the report has no
// group column for the cost centre or the cost type: each record is tested on its own cost
// centre (after the split over secondary cost centres) and cost type, as a report that
// groups by both reads them. The filtered sums of each company and wage type equal those of
// the grouped run's entries that the filter's meaning keeps.
TEST_P(MovementEngineTest, ValueFiltersCountWhatTheyNameWithoutTheirGroupColumns)
{
    loadCostMasterData();
    TEvaluationSettings grouped;
    for (const char16_t *field :
         {u"FIRMENNUMMER", u"LOHNARTENNUMMER", u"KOSTENSTELLE", u"KOSTENART_NR"}) {
        TEvaluationGroup g;
        g.DataFieldName = QString::fromUtf16(field);
        grouped.Groups.push_back(g);
    }
    grouped.CompanyRight = [](int) { return true; };
    TMovementQueryReport groupedReport;
    groupedReport.Kind = engine.Kind;
    groupedReport.Groups = {{1, u"FIRMENNUMMER"_s},
                            {2, u"LOHNARTENNUMMER"_s},
                            {3, u"KOSTENSTELLE"_s},
                            {4, u"KOSTENART_NR"_s}};
    groupedReport.Periods = {{202401, 202403}};
    const auto evaluate = [&](const TMovementQueryReport &report,
                              const TEvaluationSettings &settings) {
        THalvoniMovementQuery sql(report);
        std::vector<std::unique_ptr<TQuery>> queries;
        EXPECT_TRUE(RunHalvoniEvaluation(settings, list, [&](TMovementPass pass) -> TDataSet * {
            auto q = std::make_unique<TQuery>(&db);
            q->SQL().SetText(sql.BuildMovementSelect(pass));
            q->Open();
            queries.push_back(std::move(q));
            return queries.back().get();
        }));
    };
    evaluate(groupedReport, grouped);
    std::vector<std::pair<TRecordFields, double>> records;
    for (int i = 0; i < list.Count(); ++i) {
        const ThvFieldList &key = list.Items(i)->Fields;
        double euro = 0;
        for (int p = 0; p < list.Items(i)->Periods.Count(); ++p)
            euro += list.Items(i)->Periods.Items(p)->AmountEuro;
        records.push_back({{int(key.Items(0)->AsInteger()), int(key.Items(1)->AsInteger()),
                            int(key.Items(2)->AsInteger()), int(key.Items(3)->AsInteger())},
                           euro});
    }
    // the split and the cost types reach the grouped run: 1/100 on 100 and 300, 2/300 on
    // 100 and 200, 1/200 (not distributed) on employee 2's 200
    QStringList seen;
    for (const auto &[r, euro] : records)
        seen << u"%1/%2/%3/%4"_s.arg(r.firma).arg(r.loa).arg(r.kst).arg(r.kostenart);
    ASSERT_EQ(seen.join(u' ').toStdString(),
              "1/100/100/6100 1/100/200/6100 1/100/300/6100 1/200/200/6200 2/300/100/6100 "
              "2/300/200/6100");

    // the report by company and wage type, one period column per case
    THalvoniGrid grid;
    grid.SetColCount(THalvoniGridChange(grid, u"Rastergröße").Write(), 4);
    for (int c = 1; c <= 2; ++c) {
        auto group = std::make_unique<TPersColObjGroup>(&grid, c);
        group->SetDataFieldName(c == 1 ? u"FIRMENNUMMER"_s : u"LOHNARTENNUMMER"_s);
        grid.SetColObject(THalvoniGridChange(grid, u"Spaltenobjekt").Write(), c, std::move(group));
    }
    auto column = std::make_unique<TPersColObjRange>(&grid, 3);
    column->SetPeriodFrom(202401);
    column->SetPeriodTo(202403);
    TPersColObjRange *range = column.get();
    grid.SetColObject(THalvoniGridChange(grid, u"Spaltenobjekt").Write(), 3, std::move(column));

    const TValueFilterCase cases[] = {
        {"one cost centre",
         {{0, u"KOSTENSTELLE", 1, u"100"}},
         [](const TRecordFields &r) { return r.kst == 100; }},
        {"cost centres other than one",
         {{0, u"KOSTENSTELLE", 7, u"100"}},
         [](const TRecordFields &r) { return r.kst != 100; }},
        {"two cost centres as alternatives",
         {{0, u"KOSTENSTELLE", 1, u"300"}, {0, u"KOSTENSTELLE", 1, u"200"}},
         [](const TRecordFields &r) { return r.kst == 300 || r.kst == 200; }},
        {"one cost type",
         {{0, u"KOSTENART_NR", 1, u"6100"}},
         [](const TRecordFields &r) { return r.kostenart == 6100; }},
        {"a cost type at a cost centre",
         {{0, u"KOSTENART_NR", 1, u"6100"}, {0, u"KOSTENSTELLE", 1, u"200"}},
         [](const TRecordFields &r) { return r.kostenart == 6100 && r.kst == 200; }},
        {"a wage type at cost centres other than one",
         {{0, u"LOHNARTENNUMMER", 1, u"100"}, {0, u"KOSTENSTELLE", 7, u"300"}},
         [](const TRecordFields &r) { return r.loa == 100 && r.kst != 300; }},
        {"a company and a cost type",
         {{0, u"FIRMENNUMMER", 1, u"2"}, {0, u"KOSTENART_NR", 7, u"6200"}},
         [](const TRecordFields &r) { return r.firma == 2 && r.kostenart != 6200; }},
        // the records' plant and payroll circle are 0: the first cell keeps them all, the
        // second none
        {"a plant, and a cost centre",
         {{0, u"BETRIEBSSTAETTENNR", 1, u"0"}, {0, u"KOSTENSTELLE", 1, u"300"}},
         [](const TRecordFields &r) { return r.kst == 300; }},
        {"a payroll circle other than the records'",
         {{0, u"ABRECHNUNGSKREISNR", 1, u"1"}},
         [](const TRecordFields &) { return false; }},
    };
    for (const TValueFilterCase &c : cases) {
        SCOPED_TRACE(c.name);
        range->ValueFilters().Clear();
        for (const TFilterCell &f : c.cells)
            AddFilterCell(range->ValueFilters(), 1, range->ValueFilters().Count() + 1,
                          QString::fromUtf16(f.field), f.operation, QString::fromUtf16(f.from));
        range->ValueFiltersChanged();
        TMovementQueryReport report = TMovementQueryReport::FromGrid(grid, engine.Kind);
        TEvaluationSettings settings = TEvaluationSettings::FromGrid(grid);
        settings.CompanyRight = [](int) { return true; };
        evaluate(report, settings);
        const ThvValueFilter filter(range->ValueFilters());
        QStringList got, meant;
        for (int i = 0; i < list.Count(); ++i) {
            const ThvFieldList &key = list.Items(i)->Fields;
            const int firma = int(key.Items(0)->AsInteger()), loa = int(key.Items(1)->AsInteger());
            double expected = 0;
            for (const auto &[r, euro] : records)
                if (r.firma == firma && r.loa == loa && c.meaning(r))
                    expected += euro;
            const QString entry = u"%1/%2 | "_s.arg(firma).arg(loa);
            got << entry + QString::number(list.GetSums(i, 1, 202401, 202403,
                                                        HalvoniPanelDefs::waValue, 0, filter),
                                           'f', 2);
            meant << entry + QString::number(expected, 'f', 2);
        }
        EXPECT_EQ(got.join(u" ; "_s).toStdString(), meant.join(u" ; "_s).toStdString());
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, MovementEngineTest, testing::Values("sqlite", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

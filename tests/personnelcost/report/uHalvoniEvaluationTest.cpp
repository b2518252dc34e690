// The evaluation core: movement records in, keyed records of the evaluation list out. Currency,
// quantity and sign rules, the cost-centre split, sub-groups with the rest group, the filter
// cells tested in memory, cancellation and failures leaving an empty list.

#include "personnelcost/report/uHalvoniEvaluation.h"
#include "FilterCells.h"
#include "common/TestSupport.h"
#include "common/TraceCapture.h"
#include "personnelcost/data/MorvekPersonalstamm32TypeDef.h"
#include "personnelcost/report/uHalvoniFilterInterface.h"
#include "personnelcost/report/uHalvoniList.h"
#include "personnelcost/report/uTLogger.h"
#include "platform/Codepages.h"
#include "platform/DataSet.h"
#include "platform/Exception.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
namespace mp = MorvekPersonalstamm32TypeDef;

namespace {

constexpr int Company = 1;
constexpr int WageTypeSalary = 100; // cost distribution on
constexpr int WageTypeDeduction = 1205;
constexpr int WageTypeHours = 1130; // its quantity is the booked amount

struct Movement
{
    int period;
    QString currency;
    double amount;
    double quantity;
    int persNr;
    int wageType;
    int origin = 0;
    int masterKst = 900;
    QVariantList groups = {}; // one value per group column
};

// Counts the records it is asked about and cancels from record CancelAt on.
class CancellingProgress : public Platform::IProgressSink
{
public:
    explicit CancellingProgress(int cancelAt) : CancelAt(cancelAt) {}
    void SetStatus(const QString &Text) override { Statuses.append(Text); }
    bool Cancelled() override { return ++Asked >= CancelAt; }
    int CancelAt;
    int Asked = 0;
    QStringList Statuses;
};

class EvaluationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mp::FreeMasterDataLists();
        auto &lists = mp::MasterDataLists();
        lists.LohnartenList = std::make_unique<mp::TLohnartenList>();
        addWageType(WageTypeSalary, 1, 0);
        addWageType(WageTypeDeduction, 0, 3); // quantity factor 0.01
        addWageType(WageTypeHours, 0, 1);
        lists.LohnartenList->Sort();
        lists.PersonalstammList = std::make_unique<mp::TPersonalstammList>();
        auto person = std::make_unique<mp::TPersonalstammListItem>();
        person->FIRMENNUMMER = Company;
        person->PERSONALNUMMER = 17;
        lists.PersonalstammList->Add(std::move(person));
        lists.NebenKstList = std::make_unique<mp::TNebenKstList>();
        auto split = std::make_unique<mp::TNebenKstListItem>();
        split->FIRMENNUMMER = Company;
        split->PERSONALNUMMER = 17;
        split->FOLGENUMMER = 1;
        split->VON_MONATSDATUM = 200001;
        split->BIS_MONATSDATUM = 999999;
        split->NEBENKOSTENST[0] = 100;
        split->NEBENKST_ANTEIL[0] = 60;
        split->NEBENKOSTENST[1] = 200;
        split->NEBENKST_ANTEIL[1] = 40;
        lists.NebenKstList->Add(std::move(split));
        settings.CompanyRight = [](int) { return true; };
        list.Clear();
    }
    void TearDown() override
    {
        mp::FreeMasterDataLists();
        list.Clear();
    }

    void addWageType(int number, int costDistribution, int istMenge)
    {
        auto wt = std::make_unique<mp::TLohnartenListItem>();
        wt->FIRMENNUMMER = Company;
        wt->LOHNARTENNUMMER = number;
        wt->KOSTENVERTEIL_SZ = costDistribution;
        wt->IST_MENGE_SZ = istMenge;
        wt->VON_MONATSDATUM = 200001;
        wt->BIS_MONATSDATUM = 999999;
        mp::MasterDataLists().LohnartenList->Add(std::move(wt));
    }

    void setGroups(const QStringList &fields)
    {
        settings.Groups.clear();
        for (const QString &f : fields) {
            TEvaluationGroup g;
            g.DataFieldName = f;
            settings.Groups.push_back(g);
        }
    }

    // One value group that classifies the amounts of a range column of the months From..To.
    TEvaluationGroup &setValueGroup(const TFilterDefList &subGroups, int from, int to)
    {
        setGroups({u"WERTEGRUPPE"_s});
        TEvaluationGroup &g = settings.Groups[0];
        g.IsValueGroup = true;
        g.SubGroups = &subGroups;
        g.ValueColumnIsRange = true;
        g.ValueFrom = from;
        g.ValueTo = to;
        return g;
    }

    // The result columns of the movement query with the group columns' types, then the flag
    // columns of the filter rows named (their values follow the group values of a movement).
    std::unique_ptr<TMemDataSet> records(const std::vector<Movement> &rows,
                                         const QList<TFieldType> &groupTypes,
                                         const QList<int> &filterRowFlags = {})
    {
        QList<TFieldDef> defs = {
            {u"ABRECHNUNGSMONAT"_s, ftInteger},   {u"WAEHRUNGS_SZ"_s, ftString, 1},
            {u"END_BETRAG"_s, ftFloat},           {u"MENGE"_s, ftFloat},
            {u"FIRMENNUMMER"_s, ftInteger},       {u"PERSONALNUMMER"_s, ftInteger},
            {u"LOHNARTENNUMMER"_s, ftInteger},    {u"BETRIEBSSTAETTENNR"_s, ftInteger},
            {u"ABRECHNUNGSKREISNR"_s, ftInteger}, {u"PWKONTOSTAMMKST"_s, ftInteger},
            {u"PWKONTOSTAMMKTR"_s, ftInteger},    {u"HERKUNFT_SZ"_s, ftInteger},
        };
        for (int g = 0; g < groupTypes.size(); ++g)
            defs.append({u"G%1"_s.arg(g), groupTypes[g], 20});
        for (const int row : filterRowFlags)
            defs.append({FilterRowFlagName(row), ftInteger});
        auto ds = std::make_unique<TMemDataSet>(defs);
        for (const Movement &m : rows) {
            QVariantList values = {m.period, m.currency,  m.amount,   m.quantity,
                                   Company,  m.persNr,    m.wageType, 1,
                                   2,        m.masterKst, 0,          m.origin};
            values.append(m.groups);
            ds->AppendRecord(values);
        }
        ds->Open();
        return ds;
    }

    // Files the records of Rows as the history pass's (the current pass reads none).
    bool fileHistory(const std::vector<Movement> &rows, const QList<TFieldType> &groupTypes,
                     const QList<int> &filterRowFlags = {})
    {
        auto ds = records(rows, groupTypes, filterRowFlags);
        return RunHalvoniEvaluation(settings, list, [&](TMovementPass p) {
            return p == TMovementPass::History ? ds.get() : nullptr;
        });
    }

    // "key texts | DM | euro | quantity" per entry, summed over its periods.
    QStringList entries() const
    {
        QStringList out;
        for (int i = 0; i < list.Count(); ++i) {
            const ThvListItem *e = list.Items(i);
            QStringList keys;
            for (int f = 0; f < e->Fields.Count(); ++f)
                keys.append(e->Fields.Items(f)->Text.trimmed());
            double dm = 0, euro = 0, qty = 0;
            for (int p = 0; p < e->Periods.Count(); ++p) {
                dm += e->Periods.Items(p)->AmountDM;
                euro += e->Periods.Items(p)->AmountEuro;
                qty += e->Periods.Items(p)->Quantity;
            }
            out.append(
                keys.join(u'/') +
                u" | %1 | %2 | %3"_s.arg(dm, 0, 'f', 2).arg(euro, 0, 'f', 2).arg(qty, 0, 'f', 2));
        }
        return out;
    }

    TEvaluationSettings settings;
    ThvList list;
};

} // namespace

TEST_F(EvaluationTest, CurrencyQuantityAndSignRules)
{
    struct Case
    {
        const char *name;
        TMovementPass pass;
        TMovementRecord record;
        double dm, euro, quantity;
    };
    const auto rec = [](int wageType, bool euro, double amount, double quantity, int origin = 0) {
        TMovementRecord r;
        r.Period = 202305;
        r.Company = Company;
        r.PersNr = 17;
        r.WageType = wageType;
        r.Euro = euro;
        r.Amount = amount;
        r.Quantity = quantity;
        r.Origin = origin;
        return r;
    };
    const Case cases[] = {
        {"DM record", TMovementPass::History, rec(500, false, 100, 1), 100.00, 51.13, 1},
        {"euro record", TMovementPass::History, rec(500, true, 100, 1), 195.58, 100.00, 1},
        {"deduction 1205: sign and factor", TMovementPass::History,
         rec(WageTypeDeduction, true, 10, 2), -19.56, -10.00, -0.02},
        {"1130 counting its amount", TMovementPass::History, rec(WageTypeHours, true, 25, 3), 0, 0,
         25},
        {"current record of origin 5", TMovementPass::Current, rec(500, true, 100, 4, 5), 195.58,
         100.00, 0},
        {"history record of origin 5", TMovementPass::History, rec(500, true, 100, 4, 5), 195.58,
         100.00, 4},
        {"current record of origin 8", TMovementPass::Current, rec(500, true, 100, 4, 8), 195.58,
         100.00, 4},
    };
    THalvoniEvaluation evaluation(settings, list);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ThvFieldList key;
        evaluation.ConvertAmounts(c.record, c.pass, key);
        EXPECT_DOUBLE_EQ(key.AmountDM, c.dm);
        EXPECT_DOUBLE_EQ(key.AmountEuro, c.euro);
        EXPECT_DOUBLE_EQ(key.Quantity, c.quantity);
    }
}

TEST_F(EvaluationTest, CostCentreSplitAndItsFilter)
{
    setGroups({u"KOSTENSTELLE"_s, u"LOHNARTENNUMMER"_s});
    const std::vector<Movement> rows = {
        {202305, u"E"_s, 100, 10, 17, WageTypeSalary, 0, 900, {0, WageTypeSalary}},
        // a cost centre booked on the record stays
        {202305, u"E"_s, 50, 0, 17, WageTypeSalary, 0, 900, {300, WageTypeSalary}},
    };
    {
        ASSERT_TRUE(fileHistory(rows, {ftInteger, ftInteger}));
        EXPECT_EQ(entries(), QStringList({u"00000000000100/100,00 | 117.35 | 60.00 | 6.00"_s,
                                          u"00000000000200/100,00 | 78.23 | 40.00 | 4.00"_s,
                                          u"00000000000300/100,00 | 97.79 | 50.00 | 0.00"_s}))
            << entries().join(u'\n').toStdString();
    }
    {
        // A cost-centre filter of 200 keeps only that part of the split record.
        TFilterDefList filter;
        AddFilterCell(filter, 1, 1, u"KOSTENSTELLE"_s, 1, u"200"_s);
        settings.Filter = &filter;
        fileHistory(rows, {ftInteger, ftInteger});
        EXPECT_EQ(entries(), QStringList({u"00000000000200/100,00 | 78.23 | 40.00 | 4.00"_s}));
        settings.Filter = nullptr;
    }
    {
        // Ignoring secondary cost centres files the record once on the master cost centre.
        settings.IgnoreNebenKst = true;
        fileHistory({rows[0]}, {ftInteger, ftInteger});
        EXPECT_EQ(entries(), QStringList({u"00000000000900/100,00 | 195.58 | 100.00 | 10.00"_s}));
    }
}

TEST_F(EvaluationTest, ValueGroupsSendOtherRecordsToTheRestGroup)
{
    TFilterDefList subGroups;
    AddFilterCell(subGroups, 1, 1, u"Groß"_s, 2, u"1000"_s); // more than 1000 euro
    TEvaluationGroup &g = setValueGroup(subGroups, 200301, 200312);
    const std::vector<Movement> rows = {
        {200305, u"E"_s, 1600, 0, 17, 500, 0, 900, {0}},
        {200306, u"E"_s, 400, 0, 17, 500, 0, 900, {0}},
        {200401, u"E"_s, 2000, 0, 17, 500, 0, 900, {0}},
    };
    auto ds = records(rows, {ftInteger});
    const auto history = [&](TMovementPass p) {
        return p == TMovementPass::History ? ds.get() : nullptr;
    };
    RunHalvoniEvaluation(settings, list, history);
    EXPECT_EQ(entries(), QStringList({u"Groß | 3129.33 | 1600.00 | 0.00"_s,
                                      u"Sonstige | 4693.99 | 2400.00 | 0.00"_s}));
    EXPECT_EQ(list.Items(0)->Fields.Items(0)->FieldName, u"@@Subgroup@@Groß"_s);

    g.OthersActive = false;
    RunHalvoniEvaluation(settings, list, history);
    EXPECT_EQ(entries(), QStringList({u"Groß | 3129.33 | 1600.00 | 0.00"_s}));
}

// A sub-group of "enthält nicht" takes the records that match none of its values; one of
// "enthält" those that match one, also when it classifies an amount.
TEST_F(EvaluationTest, SubGroupListsOfValuesTakeOneOrNoneOfTheirValues)
{
    TFilterDefList subGroups;
    AddFilterCell(subGroups, 1, 1, u"Andere"_s, 7, u"100, 200"_s);
    setGroups({u"LOHNARTENNUMMER"_s});
    settings.Groups[0].SubGroups = &subGroups;
    const std::vector<Movement> rows = {
        {202401, u"E"_s, 1, 0, 17, 100, 0, 900, {100}},
        {202401, u"E"_s, 2, 0, 17, 200, 0, 900, {200}},
        {202401, u"E"_s, 4, 0, 17, 300, 0, 900, {300}},
    };
    fileHistory(rows, {ftInteger});
    EXPECT_EQ(entries(),
              QStringList({u"Andere | 7.82 | 4.00 | 0.00"_s, u"Sonstige | 5.87 | 3.00 | 0.00"_s}))
        << entries().join(u'\n').toStdString();

    TFilterDefList amounts;
    AddFilterCell(amounts, 1, 1, u"Genau"_s, 6, u"2, 4"_s);
    setValueGroup(amounts, 202401, 202412);
    fileHistory(rows, {ftInteger});
    EXPECT_EQ(entries(),
              QStringList({u"Genau | 11.73 | 6.00 | 0.00"_s, u"Sonstige | 1.96 | 1.00 | 0.00"_s}))
        << entries().join(u'\n').toStdString();
}

// Sub-groups on the cost-centre column name the key only after the filter tested the record's
// own cost centre; the record keeps it for the value filters and the single values.
TEST_F(EvaluationTest, CostCentreSubGroupsNameTheKeyAfterTheFilterAndTheRecordKeepsIt)
{
    TFilterDefList subGroups;
    AddFilterCell(subGroups, 1, 1, u"KSt 1xx"_s, 0, u"100"_s, u"199"_s);
    AddFilterCell(subGroups, 1, 2, u"KSt 2xx"_s, 0, u"200"_s, u"299"_s);
    setGroups({u"KOSTENSTELLE"_s});
    settings.Groups[0].SubGroups = &subGroups;
    TFilterDefList filter;
    AddFilterCell(filter, 1, 1, u"KOSTENSTELLE"_s, 1, u"200"_s);
    settings.Filter = &filter;
    const std::vector<Movement> rows = {
        {202401, u"E"_s, 1, 0, 17, 500, 0, 900, {100}},
        {202401, u"E"_s, 2, 0, 17, 500, 0, 900, {200}},
        {202401, u"E"_s, 4, 0, 17, 500, 0, 900, {210}},
    };
    fileHistory(rows, {ftInteger});
    settings.Filter = nullptr;
    EXPECT_EQ(entries(), QStringList({u"KSt 2xx | 3.91 | 2.00 | 0.00"_s}))
        << entries().join(u'\n').toStdString();
    ASSERT_EQ(list.Count(), 1);
    const ThvDataRowList &filed = list.Items(0)->Periods.Items(0)->DataRows;
    ASSERT_EQ(filed.Count(), 1);
    EXPECT_EQ(filed[0]->Kostenstelle, 200);
    TFilterDefList valueFilter;
    AddFilterCell(valueFilter, 1, 1, u"KOSTENSTELLE"_s, 1, u"200"_s);
    EXPECT_DOUBLE_EQ(list.GetSums(0, 0, 202401, 202401, HalvoniPanelDefs::waValue, 0, &valueFilter),
                     2.0);
}

// A record filed under an existing entry leaves its key to the next record: that record's
// key must be built afresh, not from the sub-group name and text form left in it.
TEST_F(EvaluationTest, EachRecordIsKeyedAfreshAfterAnExistingEntry)
{
    TFilterDefList subGroups;
    AddFilterCell(subGroups, 1, 1, u"Hoch"_s, 2, u"50"_s); // more than 50
    setGroups({u"PERSONALNUMMER"_s, u"LOHNARTENNUMMER"_s});
    settings.Groups[0].SubGroups = &subGroups;
    const std::vector<Movement> rows = {
        {202401, u"E"_s, 1, 0, 17, 500, 0, 900, {60, 500}},
        {202401, u"E"_s, 2, 0, 17, 500, 0, 900, {70, 500}}, // same entry
        {202402, u"E"_s, 4, 0, 17, 500, 0, 900, {10, 500}}, // the rest group
        {202402, u"E"_s, 8, 0, 17, 500, 0, 900, {80, 600}},
        {202403, u"E"_s, 16, 0, 17, 500, 0, 900, {60, 500}},
    };
    fileHistory(rows, {ftInteger, ftInteger});
    EXPECT_EQ(entries(), QStringList({u"Hoch/500,00 | 37.16 | 19.00 | 0.00"_s,
                                      u"Hoch/600,00 | 15.65 | 8.00 | 0.00"_s,
                                      u"Sonstige/500,00 | 7.82 | 4.00 | 0.00"_s}));
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Items(2)->Fields.Items(0)->FieldName, u"@@Subgroup@@Sonstige"_s);
    EXPECT_EQ(list.Items(2)->Fields.Items(1)->FieldName, u"LOHNARTENNUMMER"_s);
    EXPECT_EQ(list.Items(2)->Fields.Items(1)->FieldType, ftInteger);
}

// The rows of the general filter are alternatives: a record passes through a row when the
// query found that row's own cells to hold (its flag column) and the row's memory cells hold
// on the key; a row that failed leaves the next one its chance.
TEST_F(EvaluationTest, EachFilterRowTestsItsMemoryCellsWithItsOwnQueryCells)
{
    setGroups({u"KOSTENSTELLE"_s});
    TFilterDefList filter;
    // row 1: company 1 at cost centre 200; row 2: company 2 (query only); row 3: cost centre
    // 300 (memory only)
    AddFilterCell(filter, 1, 1, u"KOSTENSTELLE"_s, 1, u"200"_s);
    AddFilterCell(filter, 2, 1, u"FIRMENNUMMER"_s, 1, u"1"_s);
    AddFilterCell(filter, 1, 2, u"KOSTENSTELLE"_s, -1, QString());
    AddFilterCell(filter, 2, 2, u"FIRMENNUMMER"_s, 1, u"2"_s);
    AddFilterCell(filter, 1, 3, u"KOSTENSTELLE"_s, 1, u"300"_s);
    AddFilterCell(filter, 2, 3, u"FIRMENNUMMER"_s, -1, QString());
    settings.Filter = &filter;
    struct Case
    {
        const char *name;
        int costCentre;
        std::vector<bool> queryRows; // rows 1 and 2 as the query found them
        bool passes;
    };
    const Case cases[] = {
        {"row 1 whole", 200, {true, false}, true},
        {"row 1's cost centre without its company", 200, {false, false}, false},
        {"row 1's cost centre failing, row 2 holding", 100, {true, true}, true},
        {"row 2 alone", 200, {false, true}, true},
        {"no row", 100, {true, false}, false},
        {"row 3 in memory alone", 300, {false, false}, true},
        // rows the query did not tell apart count as held
        {"no flags", 200, {}, true},
    };
    THalvoniEvaluation evaluation(settings, list);
    ThvFieldList key;
    auto field = std::make_unique<ThvFieldListItem>();
    field->FieldName = u"KOSTENSTELLE"_s;
    field->FieldType = ftInteger;
    ThvFieldListItem *kst = key.Add(std::move(field));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TMovementRecord rec;
        rec.FilterRowsHeld = c.queryRows;
        kst->SetAsInteger(c.costCentre);
        EXPECT_EQ(evaluation.CheckMemoryFilters(rec, key), c.passes);
    }

    // the query's flag columns, found by their names behind the group column
    const std::vector<Movement> rows = {
        {202305, u"E"_s, 10, 0, 17, 500, 0, 900, {100, 1, 1}}, // row 2
        {202305, u"E"_s, 20, 0, 17, 500, 0, 900, {100, 1, 0}}, // none
        {202305, u"E"_s, 40, 0, 17, 500, 0, 900, {200, 1, 0}}, // row 1
        {202305, u"E"_s, 80, 0, 17, 500, 0, 900, {300, 0, 0}}, // row 3
    };
    fileHistory(rows, {ftInteger}, {1, 2});
    EXPECT_EQ(entries(), QStringList({u"00000000000100 | 19.56 | 10.00 | 0.00"_s,
                                      u"00000000000200 | 78.23 | 40.00 | 0.00"_s,
                                      u"00000000000300 | 156.47 | 80.00 | 0.00"_s}))
        << entries().join(u'\n').toStdString();

    // without a filter, or with rows that test nothing (no operation, a field no test applies
    // to), every record passes
    settings.Filter = nullptr;
    TMovementRecord rec;
    kst->SetAsInteger(100);
    EXPECT_TRUE(THalvoniEvaluation(settings, list).CheckMemoryFilters(rec, key));
    TFilterDefList untested;
    AddFilterCell(untested, 1, 1, u"KOSTENSTELLE"_s, -1, QString());
    AddFilterCell(untested, 2, 1, u"HAUSHALTSSTELLE"_s, 1, u"4"_s);
    settings.Filter = &untested;
    EXPECT_TRUE(THalvoniEvaluation(settings, list).CheckMemoryFilters(rec, key));
    settings.Filter = nullptr;
}

TEST_F(EvaluationTest, KeyDigitsAndCompaniesWithoutRight)
{
    setGroups({u"STELLUNG_IM_BERUF"_s, u"BEITRAGSGRUPPE_RV"_s});
    settings.CompanyRight = [](int company) { return company != Company; };
    auto ds = records({{202305, u"E"_s, 10, 0, 17, 500, 0, 900, {u"123456789"_s, 1211}}},
                      {ftString, ftInteger});
    const auto history = [&](TMovementPass p) {
        return p == TMovementPass::History ? ds.get() : nullptr;
    };
    RunHalvoniEvaluation(settings, list, history);
    EXPECT_EQ(list.Count(), 0);

    settings.CompanyRight = [](int) { return true; };
    RunHalvoniEvaluation(settings, list, history);
    EXPECT_EQ(entries(), QStringList({u"4,00/2,00 | 19.56 | 10.00 | 0.00"_s}));
}

TEST_F(EvaluationTest, CancelAndFailureLeaveAnEmptyList)
{
    setGroups({u"LOHNARTENNUMMER"_s});
    const std::vector<Movement> rows = {
        {202305, u"E"_s, 10, 0, 17, 500, 0, 900, {500}},
        {202305, u"E"_s, 10, 0, 17, 501, 0, 900, {501}},
    };
    auto ds = records(rows, {ftInteger});
    const auto history = [&](TMovementPass p) {
        return p == TMovementPass::History ? ds.get() : nullptr;
    };
    CancellingProgress cancel(2);
    EXPECT_FALSE(RunHalvoniEvaluation(settings, list, history, &cancel));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(cancel.Asked, 2); // the loop stopped at the second record

    // a record without a period cannot be filed: the run ends and leaves nothing behind
    auto broken = records({rows[0], {0, u"E"_s, 10, 0, 17, 502, 0, 900, {502}}}, {ftInteger});
    EXPECT_THROW(RunHalvoniEvaluation(settings, list,
                                      [&](TMovementPass p) {
                                          return p == TMovementPass::History ? broken.get()
                                                                             : nullptr;
                                      }),
                 Exception);
    EXPECT_EQ(list.Count(), 0);

    // and the next run works again
    EXPECT_TRUE(RunHalvoniEvaluation(settings, list, history));
    EXPECT_EQ(list.Count(), 2);
}

// The per-record steps go to the transaction log and the cost-centre split to the trace, each
// only while it is switched on: a split record, a cost centre booked on the record, a wage
// type without cost distribution and a system wage type.
TEST_F(EvaluationTest, LogsEachRecordsStepsAndTracesTheSplitOnlyWhileSwitchedOn)
{
    setGroups({u"KOSTENSTELLE"_s, u"LOHNARTENNUMMER"_s});
    const std::vector<Movement> rows = {
        {202305, u"E"_s, 100, 10, 17, WageTypeSalary, 0, 900, {0, WageTypeSalary}},
        {202305, u"E"_s, 50, 0, 17, WageTypeSalary, 0, 900, {300, WageTypeSalary}},
        {202305, u"E"_s, 20, 0, 17, 500, 0, 900, {0, 500}},
        {202305, u"E"_s, 10, 0, 17, WageTypeDeduction, 0, 900, {0, WageTypeDeduction}},
    };
    const auto run = [&] { ASSERT_TRUE(fileHistory(rows, {ftInteger, ftInteger})); };
    const QString logFile = TestSupport::FreshDir(u"evaluation-log"_s) + u"/Halvoni.log"_s;
    TLogger &log = Logger();
    struct LoggerOff
    {
        ~LoggerOff()
        {
            Logger().Active = false;
            Logger().FileOk = false;
            Logger().Clear();
        }
    } loggerOff;
    QStringList filedWhileOff;

    // Off: no transaction, no file, no trace record.
    {
        ResetTrace();
        TraceCapture viewer(TraceCapture::ListenOnly);
        run();
        EXPECT_EQ(log.TransactionId, 0);
        EXPECT_EQ(log.Count(), 0);
        EXPECT_FALSE(QFile::exists(logFile));
        viewer.Stop();
        filedWhileOff = entries();
        EXPECT_TRUE(viewer.OfKind(tkStart).empty());
        EXPECT_TRUE(viewer.OfKind(tkFinish).empty());
    }

    // On.
    log.Active = true;
    log.StartLogging(logFile);
    std::vector<TraceRec::Decoded> starts, finishes;
    {
        TraceCapture viewer;
        run();
        viewer.Stop();
        starts = viewer.OfKind(tkStart);
        finishes = viewer.OfKind(tkFinish);
    }
    log.EndTransaction(true);
    EXPECT_EQ(entries(), filedWhileOff); // the same result either way
    EXPECT_EQ(filedWhileOff.size(), 6);

    // without the secondary cost-centre list's own traces
    QStringList split, finished;
    for (const TraceRec::Decoded &r : starts) {
        if (!r.text.startsWith(u"GetBuchList"_s))
            split << r.text;
    }
    for (const TraceRec::Decoded &r : finishes) {
        if (!r.text.startsWith(u"GetBuchList"_s))
            finished << r.text;
    }
    EXPECT_EQ(split, QStringList({
                         u"MakeKstDividing(Firma=1,LoaNr=100, PersNr=17, LohnkontoStammKst=900)"_s,
                         u"MakeKstDividing(Firma=1,LoaNr=100, PersNr=17, LohnkontoStammKst=900)"_s,
                         u"Kostenstelle 300 found in PWHIS/PWAUS => EXIT"_s,
                         u"MakeKstDividing(Firma=1,LoaNr=500, PersNr=17, LohnkontoStammKst=900)"_s,
                         u"Lohnart 500 Kostenverteilung=kvKeineVerteilung => EXIT"_s,
                         u"MakeKstDividing(Firma=1,LoaNr=1205, PersNr=17, LohnkontoStammKst=900)"_s,
                         u"Systemlohnart  1205 => ignore setting for Kostenverteilung"_s,
                     }))
        << split.join(u'\n').toStdString();
    EXPECT_EQ(finished, QStringList(qsizetype(rows.size()), u"MakeKstDividing"_s))
        << finished.join(u'\n').toStdString();

    // The transactions begun, in order, without the evaluation list's own.
    QStringList steps;
    const QStringList lines =
        Cp1252::toUnicode(TestSupport::ReadFile(logFile)).split(u"\r\n"_s, Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const QStringList f = line.split(u'\t');
        if (f.size() > 7 && f[6] == u"Transaktion"_s && f[7] == u"gestartet"_s &&
            !f[2].startsWith(u"ThvList."_s))
            steps << f[2];
    }
    const QStringList head = {u"Aufbau FieldList"_s, u"Felder umsetzen"_s, u"MakeKstDividing"_s,
                              u"FieldList aus FieldsHolder aufbauen"_s};
    const QStringList filed = {u"FieldsHolder Teil 1"_s, u"FieldsHolder Teil 2"_s};
    const auto record = [&](int n, int parts) {
        QStringList s = QStringList{u"Lese Query-Datensatz %1"_s.arg(n)} + head;
        for (int i = 0; i < parts; ++i)
            s += filed;
        return s + QStringList{u"FieldList aus FieldsHolder aufbauen beendet"_s,
                               u"Lesen beendet Query-Datensatz %1"_s.arg(n),
                               u"Wechsel zum nächsten Query-Datensatz %1"_s.arg(n + 1)};
    };
    EXPECT_EQ(steps, record(1, 2) + record(2, 1) + record(3, 1) + record(4, 2))
        << steps.join(u'\n').toStdString();
}

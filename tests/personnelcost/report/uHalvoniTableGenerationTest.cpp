// The worksheet rows from the evaluation list: value, header and closing sum rows, page breaks
// with column headers, the empty-evaluation message; and a small report from movement records
// through the evaluation, the rows and the calculation, cell for cell.

#include "personnelcost/report/uHalvoniTableGeneration.h"

#include "HalvoniTestHost.h"

#include "common/TestSupport.h"
#include "personnelcost/data/MorvekPersonalstamm32TypeDef.h"
#include "personnelcost/report/uHalvoniEvaluation.h"
#include "personnelcost/report/uHalvoniFilterInterface.h"
#include "personnelcost/report/uHalvoniList.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "personnelcost/report/uHalvoniPanelRowObjects.h"
#include "platform/DataSet.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace HalvoniPanelDefs;
namespace mp = MorvekPersonalstamm32TypeDef;

namespace {

// Company (level 0) and wage type (level 1) grouped, one range column for 2024.
class TableGenerationTest : public ::testing::Test
{
protected:
    // Builds the grid anew for each test, in a fixed order: rows and columns go first, then the
    // column count, then the column objects, and only then their properties. Tests change the
    // result through company, wageType and range before they generate rows.
    void SetUp() override
    {
        mp::FreeMasterDataLists();
        list.Clear();
        // Calls that change the grid's structure take a token from Write(). The THalvoniGridChange
        // behind it is a temporary, so it lives until the end of its own statement and each call
        // creates another.
        grid.DeleteAll(THalvoniGridChange(grid, u"Bericht leeren").Write());
        grid.DeleteAllColumns(THalvoniGridChange(grid, u"Spalten löschen").Write(), false);
        // Four columns means indexes 0 to 3. The report uses 1 to 3, and rows() leaves out column
        // 0.
        grid.SetColCount(THalvoniGridChange(grid, u"Rastergröße").Write(), 4);
        grid.SetColObject(THalvoniGridChange(grid, u"Spaltenobjekt").Write(), 1,
                          std::make_unique<TPersColObjGroup>(&grid));
        // The grid takes ownership through the unique_ptr, so the fixture fetches a plain pointer
        // back. It is valid only as long as the column object stays in the grid.
        company = qobject_cast<TPersColObjGroup *>(grid.GetColObject(1));
        grid.SetColObject(THalvoniGridChange(grid, u"Spaltenobjekt").Write(), 2,
                          std::make_unique<TPersColObjGroup>(&grid));
        wageType = qobject_cast<TPersColObjGroup *>(grid.GetColObject(2));
        // Only the wage type column is given a field name here. The company column relies on its
        // default, which SettingsFromTheGrid expects to be FIRMENNUMMER.
        wageType->SetDataFieldName(u"LOHNARTENNUMMER"_s);
        company->SetSumShowType(mp::sstFooter);
        company->SetAndruckArt(mp::aaNurWert);
        wageType->SetAndruckArt(mp::aaNurWert);
        grid.SetColObject(THalvoniGridChange(grid, u"Spaltenobjekt").Write(), 3,
                          std::make_unique<TPersColObjRange>(&grid));
        range = qobject_cast<TPersColObjRange *>(grid.GetColObject(3));
        // Periods are numbers of the form year times 100 plus month, and both ends count: 202401
        // to 202412 covers the twelve months of 2024, while 202312 falls outside.
        range->SetPeriodFrom(202401);
        range->SetPeriodTo(202412);
        grid.DeleteAllRows(THalvoniGridChange(grid, u"Zeilen löschen").Write(), false);
        grid.ValueSource = &list;
        // Grants the right to every company number, so no movement drops out of the expected rows
        // for lack of a right.
        settings.CompanyRight = [](int) { return true; };
        // Set by hand instead of through FromGrid, so the order has to match the grid: the first
        // group is level 0 in column 1, the second is level 1 in column 2.
        settings.Groups = {group(u"FIRMENNUMMER"_s), group(u"LOHNARTENNUMMER"_s)};
    }
    // The master data lists are reached through free functions and do not belong to the fixture,
    // so they are freed both before and after a test to keep one test's data out of the next.
    void TearDown() override
    {
        list.Clear();
        mp::FreeMasterDataLists();
    }

    static TEvaluationGroup group(const QString &field)
    {
        TEvaluationGroup g;
        g.DataFieldName = field;
        return g;
    }

    using Movements = std::vector<std::tuple<int, int, int, QString, double>>;

    // company, wage type, period, currency, amount
    static std::unique_ptr<TMemDataSet> dataset(const Movements &movements)
    {
        // FIRMENNUMMER and LOHNARTENNUMMER appear twice on purpose. The last two fields are the
        // group values and follow the order of settings.Groups; a test with other groups would
        // need other trailing fields. AppendRecord fills by position, so its fourteen values must
        // stay in step with this list.
        auto ds =
            std::make_unique<TMemDataSet>(QList<TFieldDef>{{u"ABRECHNUNGSMONAT"_s, ftInteger},
                                                           {u"WAEHRUNGS_SZ"_s, ftString, 1},
                                                           {u"END_BETRAG"_s, ftFloat},
                                                           {u"MENGE"_s, ftFloat},
                                                           {u"FIRMENNUMMER"_s, ftInteger},
                                                           {u"PERSONALNUMMER"_s, ftInteger},
                                                           {u"LOHNARTENNUMMER"_s, ftInteger},
                                                           {u"BETRIEBSSTAETTENNR"_s, ftInteger},
                                                           {u"ABRECHNUNGSKREISNR"_s, ftInteger},
                                                           {u"PWKONTOSTAMMKST"_s, ftInteger},
                                                           {u"PWKONTOSTAMMKTR"_s, ftInteger},
                                                           {u"HERKUNFT_SZ"_s, ftInteger},
                                                           {u"FIRMENNUMMER"_s, ftInteger},
                                                           {u"LOHNARTENNUMMER"_s, ftInteger}});
        // Quantity 1, personnel number 7 and cost centre account 100 are the same in every record,
        // so entries differ only by company, wage type, period, currency and amount.
        for (const auto &[firm, wt, period, currency, amount] : movements)
            ds->AppendRecord({period, currency, amount, 1, firm, 7, wt, 0, 0, 100, 0, 0, firm, wt});
        ds->Open();
        return ds;
    }

    // Fills the list from the history pass alone; the other passes get a null data set. The data
    // set is destroyed on return, so tests work on what the list has taken from it. ASSERT_TRUE
    // leaves only this helper: after a failure the calling test still goes on.
    void evaluate(const Movements &movements)
    {
        auto ds = dataset(movements);
        ASSERT_TRUE(RunHalvoniEvaluation(settings, list, [&](TMovementPass p) {
            return p == TMovementPass::History ? ds.get() : nullptr;
        }));
    }

    // "name|type|level|entry|col1|col2|col3" per row below the header rows.
    QStringList rows() const
    {
        QStringList out;
        // Starts below the two header rows. The tests that count rows take the header count from
        // grid.RowCount() before generating.
        for (int r = 2; r < grid.RowCount(); ++r) {
            const TPersRowObject *row = grid.GetRowObject(r);
            out.append(QStringList{row->PanelName(), QString::number(int(row->PanelType())),
                                   QString::number(row->PanelLevel()),
                                   QString::number(row->PwHisIndex()), grid.Cells(1, r),
                                   grid.Cells(2, r), grid.Cells(3, r)}
                           .join(u'|'));
        }
        return out;
    }

    TEvaluationSettings settings;
    // Declared before the grid, which points to it through ValueSource. Members are destroyed in
    // reverse order, so the grid goes first and its pointer never outlives the list.
    ThvList list;
    THalvoniGrid grid;
    TPersColObjGroup *company = nullptr;
    TPersColObjGroup *wageType = nullptr;
    TPersColObjRange *range = nullptr;
};

} // namespace

TEST_F(TableGenerationTest, ASmallReportCellForCell)
{
    // a DM record is converted; a record of 2023 lies outside the column's months
    evaluate({{1, 1000, 202401, u"E"_s, 1000},
              {1, 1000, 202402, u"E"_s, 500.5},
              {1, 2000, 202403, u" "_s, 195.58},
              {2, 1000, 202401, u"E"_s, 300},
              {2, 1000, 202312, u"E"_s, 999}});
    const int headerRows = grid.RowCount();
    // Generating creates the row objects from the list entries; UpdateGridData then calculates the
    // cells that rows() compares.
    ASSERT_TRUE(GenerateTable(THalvoniGridChange(grid, u"Daten aktualisieren").Write(), list));
    grid.UpdateGridData(THalvoniGridChange(grid, u"Berechnen").Write(), false);
    // the company column sums in its footers only: its header rows stay blank
    const QString v = QString::number(int(ptValue)), s = QString::number(int(ptSum)),
                  x = QString::number(int(ptSumPrevious));
    // The number in a row's name is its grid row, so names count up from the first row below the
    // header. The fourth field is the list entry: a company header carries the first entry of its
    // group, a closing sum the last. Company 1 has entries 0 and 1, hence 0 in its header and 1 in
    // its closing sum. Its amounts are 1000 + 500.5 = 1500.5 in one entry, and 195.58 / 1.95583,
    // about 99.998, shown as 100,00. The sum is about 1600.498, shown as 1.600,50.
    const int n = headerRows;
    EXPECT_EQ(rows(), QStringList({
                          u"Summe%1|%2|0|0|1|| "_s.arg(n).arg(s),
                          u"Wert%1|%2|1|0||1000|1.500,50"_s.arg(n + 1).arg(v),
                          u"Wert%1|%2|1|1||2000|100,00"_s.arg(n + 2).arg(v),
                          u"xSumme%1|%2|0|1|1||1.600,50"_s.arg(n + 3).arg(x),
                          u"Summe%1|%2|0|2|2|| "_s.arg(n + 4).arg(s),
                          u"Wert%1|%2|1|2||1000|300,00"_s.arg(n + 5).arg(v),
                          u"xSumme%1|%2|0|2|2||300,00"_s.arg(n + 6).arg(x),
                      }))
        << rows().join(u'\n').toStdString();
    EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty());
}

// Switching off the company sums removes the closing rows, so only breaks and headers stand
// between the groups. Three companies give three pairs of header and value row plus two breaks of
// two rows each, ten rows in all.
TEST_F(TableGenerationTest, PageBreaksBeforeEveryGroupButTheFirst)
{
    company->SetFormFeedPrev(true);
    company->SetSumShowType(mp::sstNone);
    evaluate({{1, 1000, 202401, u"E"_s, 10},
              {2, 1000, 202401, u"E"_s, 20},
              {3, 1000, 202401, u"E"_s, 30}});
    ASSERT_TRUE(GenerateTable(THalvoniGridChange(grid, u"Daten aktualisieren").Write(), list));
    QStringList kinds;
    for (int r = 2; r < grid.RowCount(); ++r)
        kinds.append(QString::number(int(grid.GetRowObject(r)->PanelType())));
    const QString s = QString::number(int(ptSum)), v = QString::number(int(ptValue)),
                  ff = QString::number(int(ptFF)), h = QString::number(int(ptColHeader));
    EXPECT_EQ(kinds, QStringList({s, v, ff, h, s, v, ff, h, s, v}));
}

// An empty list counts as success: the result is true, no row is added and exactly one message
// appears. A cancelled run returns false instead.
TEST_F(TableGenerationTest, EmptyEvaluationAndCancel)
{
    const std::shared_ptr<THalvoniTestHost> host = THalvoniTestHost::Install(grid);
    const int headerRows = grid.RowCount();
    ASSERT_TRUE(GenerateTable(THalvoniGridChange(grid, u"Daten aktualisieren").Write(), list));
    EXPECT_EQ(grid.RowCount(), headerRows);
    EXPECT_EQ(host->Messages, (std::vector<THalvoniTestHost::TMessage>{
                                  {u"Es konnten keine Datensatze ermittelt werden!"_s, mtCustom}}));

    class Cancel : public Platform::IProgressSink
    {
    public:
        void SetStatus(const QString &) override {}
        // Cancels at the first question. The list holds an entry by then, so the false result
        // comes from the cancel and not from an empty evaluation.
        bool Cancelled() override { return true; }
    } cancel;
    evaluate({{1, 1000, 202401, u"E"_s, 10}});
    EXPECT_FALSE(
        GenerateTable(THalvoniGridChange(grid, u"Daten aktualisieren").Write(), list, &cancel));
    EXPECT_EQ(grid.RowCount(), headerRows);
}

// The message of an empty evaluation comes after the status display has gone, not over it.
TEST_F(TableGenerationTest, TheEmptyEvaluationsMessageComesAfterTheStatusIsHidden)
{
    // Records how many messages the host had received at the moment the status was hidden.
    class Status : public Platform::IProgressSink
    {
    public:
        void SetStatus(const QString &) override { shown = true; }
        bool Cancelled() override { return false; }
        void HideStatus() override
        {
            shown = false;
            messagesWhenHidden = int(host->Messages.size());
        }
        std::shared_ptr<THalvoniTestHost> host;
        bool shown = false;
        // Stays at -1 if HideStatus is never called, so the expected 0 proves both that the status
        // was hidden and that no message came before it.
        int messagesWhenHidden = -1;
    } status;
    // Has to be set before the run, because HideStatus reads the host's messages through this
    // pointer.
    status.host = THalvoniTestHost::Install(grid);
    ASSERT_TRUE(
        GenerateTable(THalvoniGridChange(grid, u"Daten aktualisieren").Write(), list, &status));
    EXPECT_FALSE(status.shown);
    EXPECT_EQ(status.messagesWhenHidden, 0);
    ASSERT_EQ(status.host->Messages.size(), 1u);
    EXPECT_EQ(status.host->Messages.front().Text,
              u"Es konnten keine Datensatze ermittelt werden!"_s);
}

TEST_F(TableGenerationTest, SettingsFromTheGrid)
{
    TFilterDefList filter;
    grid.FilterDefinition = &filter;
    grid.SetCurrency(THalvoniGridChange(grid, u"Eigenschaften").Write(), 1);
    grid.SetIgnoreNebenKst(THalvoniGridChange(grid, u"Eigenschaften").Write(), true);
    grid.SetSuppressNullValues(THalvoniGridChange(grid, u"Eigenschaften").Write(), true);
    wageType->SetIsValueGroup(true);
    // Caption and column name get the same text, and the caption is set before GetCaptionText is
    // read below. The wage type group refers to the range column by that text, and FromGrid turns
    // the reference into the column's months, 202401 to 202412.
    range->SetCaption(u"Ist 2024"_s);
    range->SetColumnName(u"Ist 2024"_s);
    wageType->SetValueGroupColumn(range->GetCaptionText());
    const TEvaluationSettings s = TEvaluationSettings::FromGrid(grid);
    ASSERT_EQ(s.Groups.size(), 2u);
    EXPECT_EQ(s.Groups[0].DataFieldName, u"FIRMENNUMMER"_s);
    EXPECT_FALSE(s.Groups[0].IsValueGroup);
    EXPECT_TRUE(s.Groups[1].IsValueGroup);
    EXPECT_TRUE(s.Groups[1].ValueColumnIsRange);
    EXPECT_EQ(s.Groups[1].ValueFrom, 202401);
    EXPECT_EQ(s.Groups[1].ValueTo, 202412);
    // The settings carry the pointer itself, not a copy of the filter, so the filter must live as
    // long as the settings are used.
    EXPECT_EQ(s.Filter, &filter);
    EXPECT_EQ(s.Currency, 1);
    EXPECT_TRUE(s.IgnoreNebenKst);
    EXPECT_TRUE(s.SuppressNullValues);
}

// The records are kept while a view may drill down to them or a range column reads them.
TEST_F(TableGenerationTest, RecordsAreKeptWhenAViewOrAColumnReadsThem)
{
    EXPECT_FALSE(TEvaluationSettings::FromGrid(grid).KeepRows);
    grid.Visible = true;
    EXPECT_TRUE(TEvaluationSettings::FromGrid(grid).KeepRows);
    // Hidden again, so that the following checks depend on the range column alone.
    grid.Visible = false;
    range->SetWerteArt(waPersonalNrCount);
    EXPECT_TRUE(TEvaluationSettings::FromGrid(grid).KeepRows);
    // A quantity can be read from the sums, so this takes the setting back to false before the
    // value filter is tried as a reason of its own.
    range->SetWerteArt(waQuantity);
    EXPECT_FALSE(TEvaluationSettings::FromGrid(grid).KeepRows);
    auto cell = std::make_unique<TFilterDefListItem>();
    cell->DataField = u"LOHNARTENNUMMER"_s;
    cell->FromValue = u"1000"_s;
    range->ValueFilters().AddSorted(std::move(cell));
    EXPECT_TRUE(TEvaluationSettings::FromGrid(grid).KeepRows);
}

// Without the records the sums, and so every cell, stay the same.
TEST_F(TableGenerationTest, AReportWithoutRecordsShowsTheSameCells)
{
    auto ds = dataset({{1, 1000, 202401, u"E"_s, 1000},
                       {1, 1000, 202402, u"E"_s, 500.5},
                       {1, 2000, 202403, u" "_s, 195.58},
                       {2, 1000, 202401, u"E"_s, 300},
                       {2, 2000, 202406, u"E"_s, -12.25}});
    // Hands out the same data set for both runs, so the two results can differ only through
    // KeepRows.
    const auto history = [&](TMovementPass p) -> TDataSet * {
        return p == TMovementPass::History ? ds.get() : nullptr;
    };
    settings.KeepRows = true;
    ASSERT_TRUE(RunHalvoniReport(grid, settings, list, history));
    EXPECT_TRUE(list.RowsKept());
    const QStringList kept = rows();
    settings.KeepRows = false;
    ASSERT_TRUE(RunHalvoniReport(grid, settings, list, history));
    EXPECT_FALSE(list.RowsKept());
    EXPECT_EQ(rows(), kept);
}

TEST_F(TableGenerationTest, CancelOrFailureDuringARunLeaveAnEmptyGridAndList)
{
    const int headerRows = grid.RowCount();
    auto ds = dataset({{1, 1000, 202401, u"E"_s, 10}, {2, 1000, 202401, u"E"_s, 20}});
    const auto history = [&](TMovementPass p) -> TDataSet * {
        return p == TMovementPass::History ? ds.get() : nullptr;
    };
    ASSERT_TRUE(RunHalvoniReport(grid, settings, list, history));
    EXPECT_EQ(grid.RowCount(), headerRows + 6); // per company: header, value, closing sum
    EXPECT_EQ(list.Count(), 2);

    // cancelled while the rows are generated: the passes ran, the table did not
    class CancelLate : public Platform::IProgressSink
    {
    public:
        // Ignores the status text; only the number of times Cancelled is asked matters here.
        void SetStatus(const QString &) override {}
        // The first two questions are answered with no and the third with yes, which lets the run
        // get past its start before it stops.
        bool Cancelled() override { return ++asked > 2; }
        int asked = 0;
    } cancel;
    // Set to a known value first, so the check after the run shows that the run puts the flag back
    // even when it is cancelled.
    grid.SnapshotsSuspended = false;
    EXPECT_FALSE(RunHalvoniReport(grid, settings, list, history, &cancel));
    EXPECT_GT(cancel.asked, 2);
    // The grid and the list were full from the successful run before, so these counts show that a
    // cancelled run clears the old result as well.
    EXPECT_EQ(grid.RowCount(), headerRows);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(grid.SnapshotsSuspended);

    // a failing pass: the same empty state, and the error reaches the caller
    const auto failing = [&](TMovementPass p) -> TDataSet * {
        // Only the Current pass throws; any other pass gets the good data set.
        if (p == TMovementPass::Current)
            throw EDatabaseError(u"Verbindung verloren"_s);
        return ds.get();
    };
    EXPECT_THROW(RunHalvoniReport(grid, settings, list, failing), EDatabaseError);
    EXPECT_EQ(grid.RowCount(), headerRows);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(grid.SnapshotsSuspended);

    // and the next run works
    EXPECT_TRUE(RunHalvoniReport(grid, settings, list, history));
    EXPECT_EQ(list.Count(), 2);
}

/*
 * Tests how a row of the balance grid expands into generated rows, is refreshed, collapsed and
 * folded, and how the grid carries its contents along when rows are inserted, moved or deleted.
 * Most tests use one fixture that opens a suite database for the company data and sets up a grid
 * with a caption column and a scripted data column. A test then fills the cost-centre or
 * ledger-account cache, adds rows, calls ExpandRow with mode 1 or 2, with 3 to refresh or 0 to
 * collapse, and checks the rows by index. The caches and the caption mask live outside the grid,
 * so loops clear the cost-centre cache per pass and tests put a changed mask back. A second
 * fixture runs the value filter on SQLite and MariaDB and compares computed cells with columns
 * asked directly.
 */
#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelRegistry.h"
#include "balancepanel/uBalancePanelRowObjects.h"
#include "balancepanel/uSarveloVarG.h"
#include "common/TestSupport.h"
#include "common/TraceCollector.h"
#include "fixtures/BalanceClientUser.h"
#include "fixtures/BalanceTestChange.h"
#include "fixtures/BalanceTestHost.h"
#include "fixtures/SuiteDatabase.h"
#include "masterdata/MorvekKST32TypeDef.h"
#include "masterdata/MorvekKontenstamm32TypeDef.h"
#include "masterdata/SuiteEngine.h"
#include "masterdata/uBezeichList.h"
#include "masterdata/uMorvekFirmen32.h"
#include "masterdata/uMorvekKST32.h"
#include "masterdata/uMorvekKontenstamm32.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <QtCore/QBuffer>
#include <QtGui/QGuiApplication>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <utility>

using namespace Qt::Literals::StringLiterals;
using namespace BalanceRowDefs;
using TestSupport::Responder;

namespace {

// A data column that answers every row from a table: the value of the company and account
// of the row's first range (0 when the table has none). A value of NaN raises instead, an
// infinite one fails through the error path of the balance queries.
class TFixedColumn : public TColObject
{
public:
    explicit TFixedColumn(TBalanceGrid *Grid, int Column) : TColObject(Grid, Column) {}
    bool DataColumn() const override { return true; }
    void GetValue(TRowObject *Row, QString &Text) override
    {
        // Counted and hooked before any early exit, so a read that ends in an exception counts in
        // Calls too.
        ++Calls;
        if (OnGetValue)
            OnGetValue();
        // A row without ranges leaves Text as the caller passed it.
        if (Row->AccountList().Count() == 0)
            return;
        // Only the first range forms the key; a row of several ranges is answered by its first
        // company and account alone.
        const TAccountListItem *range = Row->AccountList().Items(0);
        const auto it = Values.find({range->CompanyNumber, range->AccountFrom});
        const double value = it == Values.end() ? 0 : it->second;
        // The two failures take different ways out: NaN throws a plain Exception, which the filter
        // tests see treated like a value of 0, while infinity goes through RaiseBalanceQueryError
        // and ends in a message of the host.
        if (std::isnan(value))
            throw Exception(u"Abfrage fehlgeschlagen"_s);
        if (std::isinf(value))
            RaiseBalanceQueryError(u"Fehler bei der Datenabfrage!"_s);
        // The text is all the caller gets, so the formatting has to keep 1000.01 apart from 1000
        // for the test of the exact limit to work.
        Text = FormatRounded(value);
    }
    // Keyed by company and the full stored number, so cost centre 10 of company 1 is {1,
    // 100000010}, not {1, 10}.
    std::map<std::pair<int, int>, double> Values;
    int Calls = 0;
    // Runs inside each GetValue, which lets a test look at the state in the middle of an
    // expansion. Left empty, it is skipped.
    std::function<void()> OnGetValue;
};

constexpr int Company = 1;

// A grid with a caption column, one data column and the rows a test adds; the cost-object
// cache holds the cost centres a test puts in. The captions of the single rows pad the
// numbers to the companies' account lengths: the companies come from a suite database.
class ExpandTest : public testing::Test
{
protected:
    // The database has to be open before InitFirmen32 reads the companies from it. A failure here
    // is fatal for the test, so googletest skips the test body.
    void SetUp() override
    {
        if (!engine.Open(u"sqlite"_s, db, builder))
            GTEST_FAIL() << "no suite database";
        InitFirmen32(QString(), varFiBu, &db);
        // Row 0 remains as the grid's fixed first row, so the first row a test adds has index 1.
        grid.SetRowCount(1); // the rows come from the tests
        grid.SetColCount(3);
        grid.SetColObject(1, std::make_unique<TColObjHeadline>(&grid, 1));
        auto data = std::make_unique<TFixedColumn>(&grid, 2);
        // The pointer is taken before the move, because the grid owns the column afterwards.
        column = data.get();
        grid.SetColObject(2, std::move(data));
        // Expansions need the loading state to be over: while it lasts, ExpandRow only stores the
        // mode and adds no rows.
        grid.EndLoading();
    }

    // Appends a row at the end: its index is the row count before the call. The grid owns it, and
    // the returned pointer follows the row when an expansion shifts it, so tests ask TheRow() for
    // the present index instead of remembering one.
    TRowObject *addRow(TRowType type, int level = 0, const QString &accounts = QString())
    {
        const int r = grid.RowCount();
        grid.SetRowCount(r + 1);
        auto row = std::make_unique<TRowObject>(&grid);
        row->SetPanelType(type);
        row->SetPanelLevel(level);
        row->SetAccounts(accounts);
        row->SetCaption(u"Zeile %1"_s.arg(r));
        TRowObject *raw = row.get();
        grid.SetRowObject(r, std::move(row));
        return raw;
    }

    // Sorts after each add, so tests may add cost centres in whatever order they like. The cache
    // is not part of the grid: setting the row count back does not empty it, and loops clear it
    // themselves.
    static void addCostCentre(int number, const QString &name)
    {
        auto item = std::make_unique<TKSTListItem>();
        item->Firmennummer = Company;
        // Number 10 is kept as 100000010, the form in which the range texts of the tests name it.
        item->KST = 100000000 + number;
        item->Satzart = 1;
        item->Bezeichnung = name;
        CostObjectCache().Add(std::move(item));
        CostObjectCache().SortList();
    }

    // The first ranges of the rows from..to as "company/account".
    QStringList keys(int from, int to)
    {
        QStringList list;
        for (int r = from; r <= to; ++r) {
            // Each index in the span must have a row object. A span whose end lies before its
            // start gives an empty list, which is what an expansion without rows yields.
            const TRowObject *row = grid.GetRowObject(r);
            const TAccountListItem *range =
                row->AccountList().Count() > 0 ? row->AccountList().Items(0) : nullptr;
            // The remainder takes the leading 100000000 off again: 100000010 becomes "1/10", while
            // a ledger account such as 1000 stays "1/1000". A row without ranges shows as "-".
            list << (range
                         ? u"%1/%2"_s.arg(range->CompanyNumber).arg(range->AccountFrom % 100000000)
                         : u"-"_s);
        }
        return list;
    }

    // googletest calls this even after a fatal failure in SetUp, so it can run without a preceding
    // InitFirmen32.
    void TearDown() override { DoneFirmen32(); }

    // Members are destroyed in reverse order: the grid goes first, then the engine, the database
    // and last the builder they were opened with. Keep that order when adding members.
    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
    TBalanceGrid grid;
    // Not owned: it points at the object in the grid's column 2 and must not be used once a test
    // has put another object there.
    TFixedColumn *column = nullptr;
};

// Company 1, cost centres 10 to 30 with both ends included; 40 and 50, which some tests add, lie
// outside.
const QString ThreeCostCentres = u"[1] 100000010 - 100000030; "_s;

} // namespace

// ---- cost centres: mode 1 ----------------------------------------------------------------------

TEST_F(ExpandTest, CostCentreRowExpandsIntoAscendingSingleRowsOnEitherSide)
{
    // Both sides run on the same fixture, so each pass first sets the row count back to 1 and
    // empties the cache.
    for (const bool down : {true, false}) {
        SCOPED_TRACE(down ? "below" : "above");
        grid.SetRowCount(1);
        CostObjectCache().Clear();
        // Added as 30, 10, 20, so the ascending order checked below cannot come from the order of
        // adding.
        addCostCentre(30, u"Vertrieb"_s);
        addCostCentre(10, u"Verwaltung"_s);
        addCostCentre(20, u"Fertigung"_s);
        addCostCentre(40, u"Außerhalb"_s); // outside the range
        grid.SetSingleLineDown(down);
        // A spacer before and after the parent puts it at index 2 and shows on which side the
        // block went in: below leaves it at 2, above pushes it to 2 + 3 = 5.
        addRow(ptSpace, 0);
        TRowObject *parent = addRow(ptKST, 2, ThreeCostCentres);
        // Bold type and a colour are set to tell what is handed down: the generated rows take the
        // colour but not the bold type.
        QFont bold = parent->Font();
        bold.setBold(true);
        parent->SetFont(bold);
        parent->SetColor(0x00FF00);
        addRow(ptSpace, 0);
        // Adding the rows may have marked the grid as changed; cleared here, the mark checked
        // below can only come from the expansion.
        SetGridChanged(grid, false);

        parent->ExpandRow(1);

        // Row 0, the three rows added here and three generated ones.
        ASSERT_EQ(grid.RowCount(), 7);
        const int p = down ? 2 : 5;
        EXPECT_EQ(parent->TheRow(), p);
        EXPECT_EQ(grid.GetRowObject(p), parent);
        const int first = down ? 3 : 2;
        EXPECT_EQ(keys(first, first + 2), (QStringList{u"1/10"_s, u"1/20"_s, u"1/30"_s}));
        // The parent turns into a sum over its generated rows; its former kind moves to
        // OrgPanelType, from which a collapse restores it.
        EXPECT_EQ(parent->PanelType(), ptSum);
        EXPECT_EQ(parent->OrgPanelType(), ptKST);
        EXPECT_EQ(parent->ExpandedInt(), 1);
        EXPECT_EQ(parent->SumDown(), down);
        EXPECT_TRUE(parent->HasExpandedRows());
        EXPECT_TRUE(grid.Changed());
        for (int r = first; r < first + 3; ++r) {
            const TRowObject *row = grid.GetRowObject(r);
            EXPECT_EQ(row->TheRow(), r);
            EXPECT_EQ(row->PanelType(), ptSingleKST);
            EXPECT_EQ(row->ExpandedFrom(), ptKST);
            EXPECT_EQ(row->ExpandedInt(), 1);
            // One level below the parent: 2 + 1. That makes the rows belong to the parent's sum
            // and lets it fold them.
            EXPECT_EQ(row->PanelLevel(), 3);
            EXPECT_EQ(row->Color(), 0x00FF00);
            EXPECT_FALSE(row->Font().bold());
            EXPECT_EQ(row->SumDown(), down);
            EXPECT_EQ(row->AccountList().Count(), 1);
        }
        // captions by the single-account mask: number text and name
        EXPECT_TRUE(grid.GetRowObject(first)->Caption().endsWith(u" - Verwaltung"_s));
        EXPECT_TRUE(grid.GetRowObject(first + 2)->Caption().endsWith(u" - Vertrieb"_s));
    }
}

TEST_F(ExpandTest, RowWithoutMatchingObjectsStaysUnexpanded)
{
    // Cost centre 50 is outside 10 to 30, so the search finds nothing and the row has to stay
    // exactly as it was.
    addCostCentre(50, u"Lager"_s);
    TRowObject *parent = addRow(ptKST, 0, ThreeCostCentres);
    TRowObject *text = addRow(ptLeft, 0);
    // Set to true so that a sum direction taken over by mistake would show in the check of
    // SumDown.
    grid.SetSingleLineDown(true);
    parent->ExpandRow(1);
    EXPECT_EQ(parent->ExpandedInt(), 0);
    EXPECT_EQ(parent->PanelType(), ptKST);
    // nor does the sum direction change
    EXPECT_FALSE(parent->SumDown());
    EXPECT_EQ(grid.RowCount(), 3);
    // a kind that does not expand is left alone
    text->ExpandRow(2);
    EXPECT_EQ(text->ExpandedInt(), 0);
    EXPECT_EQ(text->PanelType(), ptLeft);
}

TEST_F(ExpandTest, TheStoredModeChangesNoRowsAndAnExpansionWhileReadingOnlyStoresIt)
{
    addCostCentre(10, u"Verwaltung"_s);
    TRowObject *parent = addRow(ptKST, 0, ThreeCostCentres);
    // the property a report stream writes, on a live row too
    parent->SetExpandedInt(1);
    // Storing the mode alone must not generate rows, because a report stream brings the generated
    // rows itself.
    EXPECT_EQ(parent->ExpandedInt(), 1);
    EXPECT_EQ(grid.RowCount(), 2);
    // Back to 0, so that the 1 checked at the end can only come from ExpandRow.
    parent->SetExpandedInt(0);
    // Holds the loading flag until the end of the test; both calls below run under it.
    const TBalanceFlagScope loading(grid, TBalanceFlag::Loading);
    parent->ExpandRow(1);
    parent->SetFolded(true);
    EXPECT_EQ(parent->ExpandedInt(), 1);
    EXPECT_TRUE(parent->Folded());
    // Row 0 and the parent: the cost centre matched, but no row was generated under the loading
    // flag.
    EXPECT_EQ(grid.RowCount(), 2);
}

// ---- the value filter ---------------------------------------------------------------------------

TEST_F(ExpandTest, ValueFilterKeepsRowsThatPassInOneDataColumn)
{
    // One filter setting and the keys it should leave, in row order. The limit of 1000 equals the
    // value of cost centre 20, so a comparison that included the limit would show up as an extra
    // row.
    struct Case
    {
        const char *name;
        TSingleLineFilter filter;
        double limit;
        QStringList expected;
    };
    // values: 10 -> 999, 20 -> exactly 1000, 30 -> 1001, 40 -> 0, 50 -> a failing column
    const Case cases[] = {
        {"greater than 1000", slfGreaterThan, 1000, {u"1/30"_s}},
        {"less than 1000", slfLessThan, 1000, {u"1/10"_s, u"1/40"_s, u"1/50"_s}},
        {"not zero", slfNotZero, 0, {u"1/10"_s, u"1/20"_s, u"1/30"_s}},
        {"none", slfNone, 0, {u"1/10"_s, u"1/20"_s, u"1/30"_s, u"1/40"_s, u"1/50"_s}},
    };
    // The settings survive from one pass to the next, so each pass sets both the filter and the
    // limit.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        grid.SetRowCount(1);
        CostObjectCache().Clear();
        for (int n : {10, 20, 30, 40, 50})
            addCostCentre(n, u"KST %1"_s.arg(n));
        // Cost centre 50 raises an exception when read and then counts like the 0 of cost centre
        // 40: "less than 1000" keeps both, "greater than 1000" and "not zero" drop both.
        column->Values = {{{Company, 100000010}, 999},
                          {{Company, 100000020}, 1000},
                          {{Company, 100000030}, 1001},
                          {{Company, 100000040}, 0},
                          {{Company, 100000050}, std::nan("")}};
        grid.ChangeSettings([&](TBalanceReportSettings &s) { s.SingleLineFilter = c.filter; });
        grid.ChangeSettings([&](TBalanceReportSettings &s) { s.SingleLineFValue = c.limit; });
        grid.SetSingleLineDown(true);
        TRowObject *parent = addRow(ptKST, 0, u"[1] 100000010 - 100000050; "_s);
        parent->ExpandRow(1);
        // The parent stands at row 1 with its rows below it, so the generated rows run from 2 to
        // the last one.
        EXPECT_EQ(keys(2, grid.RowCount() - 1), c.expected);
    }
}

TEST_F(ExpandTest, ValueOfExactlyTheLimitInEveryColumnGivesNoRow)
{
    // a second data column: the row passes when one column passes
    grid.SetColCount(4);
    // As with the fixture's column, the raw pointer is needed later to read Calls after the grid
    // has taken the object.
    auto second = std::make_unique<TFixedColumn>(&grid, 3);
    TFixedColumn *other = second.get();
    grid.SetColObject(3, std::move(second));
    addCostCentre(10, u"Verwaltung"_s);
    addCostCentre(20, u"Fertigung"_s);
    column->Values = {{{Company, 100000010}, 1000}, {{Company, 100000020}, 1000}};
    // Neither object passes in the first column, since 1000 is not greater than 1000, so the
    // second is asked for both: 10 gives 1000 again and drops out, 20 gives 1000.01 and stays.
    other->Values = {{{Company, 100000010}, 1000}, {{Company, 100000020}, 1000.01}};
    grid.ChangeSettings([&](TBalanceReportSettings &s) { s.SingleLineFilter = slfGreaterThan; });
    grid.ChangeSettings([&](TBalanceReportSettings &s) { s.SingleLineFValue = 1000; });
    grid.SetSingleLineDown(true);
    TRowObject *parent = addRow(ptKST, 0, ThreeCostCentres);
    parent->ExpandRow(1);
    EXPECT_EQ(keys(2, grid.RowCount() - 1), QStringList{u"1/20"_s});
    // every data column was asked for each object until one passed
    EXPECT_EQ(column->Calls, 2);
    // A filter that stopped at the first column that fails would give 0 here, one that asked a
    // column twice would give more than 2.
    EXPECT_EQ(other->Calls, 2);
}

TEST_F(ExpandTest, FailingQueriesOfTheValueFilterAreReportedOnce)
{
    for (int n : {10, 20, 30})
        addCostCentre(n, u"KST %1"_s.arg(n));
    // Infinity makes the scripted column fail through the error path of the balance queries
    // instead of throwing a plain exception.
    const double failed = std::numeric_limits<double>::infinity();
    column->Values = {
        {{Company, 100000010}, failed}, {{Company, 100000020}, 5}, {{Company, 100000030}, failed}};
    grid.ChangeSettings([&](TBalanceReportSettings &s) { s.SingleLineFilter = slfNotZero; });
    grid.SetSingleLineDown(true);
    TRowObject *parent = addRow(ptKST, 0, ThreeCostCentres);
    // the grid's host shows it; the engine shows nothing itself
    QStringList shown;
    // Installed before the expansion, so that each message the host is given lands in the list.
    TestHost(grid).Error = [&shown](const QString &message) { shown << message; };
    parent->ExpandRow(1);
    EXPECT_EQ(keys(2, grid.RowCount() - 1), QStringList{u"1/20"_s});
    // Two of the three objects fail, 10 and 30, yet the list holds one entry: the failures of one
    // expansion are gathered into a single message, and the objects concerned count as not
    // passing.
    EXPECT_EQ(shown, QStringList{u"Fehler bei der Datenabfrage!"_s});
    // The message went through the host only, none through the message responder.
    EXPECT_TRUE(Responder().messages.isEmpty());
}

TEST_F(ExpandTest, TheRowsChangeWithoutACursorOfTheEngine)
{
    for (int n : {10, 20})
        addCostCentre(n, u"KST %1"_s.arg(n));
    column->Values = {{{Company, 100000010}, 5}, {{Company, 100000020}, 7}};
    // the value filter asks the column while the rows are being changed
    QList<bool> waitCursor;
    // Records for each read whether Qt has an override cursor at that moment; looking only after
    // the call would miss a cursor that was set and taken back.
    column->OnGetValue = [&] { waitCursor << (QGuiApplication::overrideCursor() != nullptr); };
    grid.ChangeSettings([&](TBalanceReportSettings &s) { s.SingleLineFilter = slfNotZero; });
    grid.SetSingleLineDown(true);
    TRowObject *parent = addRow(ptKST, 0, ThreeCostCentres);
    parent->ExpandRow(1);
    EXPECT_EQ(keys(2, grid.RowCount() - 1), (QStringList{u"1/10"_s, u"1/20"_s}));
    // One entry for each cost centre, 10 and 20. The length also proves that the hook ran at all.
    EXPECT_EQ(waitCursor, (QList<bool>{false, false}));
    // The collapse is checked too: it takes the two rows away again and leaves no cursor behind.
    parent->ExpandRow(0);
    EXPECT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(ExpandTest, ValueFilterWithoutDataColumnKeepsNothing)
{
    // Takes the place of the grid's only data column, so no column is left that could let an
    // object pass. The fixture's column pointer must not be used from here on.
    grid.SetColObject(2, std::make_unique<TColObjHeadline>(&grid, 2));
    addCostCentre(10, u"Verwaltung"_s);
    grid.ChangeSettings([&](TBalanceReportSettings &s) { s.SingleLineFilter = slfNotZero; });
    TRowObject *parent = addRow(ptKST, 0, ThreeCostCentres);
    parent->ExpandRow(1);
    // The cost centre matches the range, but the filter drops it, so the row ends like one without
    // matching objects: same kind, mode 0, no new rows.
    EXPECT_EQ(parent->ExpandedInt(), 0);
    EXPECT_EQ(parent->PanelType(), ptKST);
    EXPECT_EQ(grid.RowCount(), 2);
}

// ---- refresh and collapse -----------------------------------------------------------------------

TEST_F(ExpandTest, RefreshRemovesOnlyTheLostRowAndAddsTheNewOnes)
{
    for (int n : {10, 20, 30})
        addCostCentre(n, u"KST %1"_s.arg(n));
    grid.SetSingleLineDown(true);
    // The range reaches to 50, so that 15 and 40, which come later, fall into it.
    TRowObject *parent = addRow(ptKST, 0, u"[1] 100000010 - 100000050; "_s);
    // A row after the block, to see that it moves along when the block grows or disappears.
    TRowObject *after = addRow(ptLeft, 0);
    parent->ExpandRow(1);
    ASSERT_EQ(keys(2, 4), (QStringList{u"1/10"_s, u"1/20"_s, u"1/30"_s}));
    // Kept as pointers, because the refresh has to leave the surviving row objects in place; rows
    // built anew with the same accounts would pass a check of the keys alone.
    TRowObject *kept10 = grid.GetRowObject(2);
    TRowObject *kept30 = grid.GetRowObject(4);

    // 20 is gone, 15 and 40 are new
    CostObjectCache().Clear();
    for (int n : {10, 15, 30, 40})
        addCostCentre(n, u"KST %1"_s.arg(n));
    // the grid's side changed meanwhile: the refresh stays on the side of its rows
    grid.SetSingleLineDown(false);
    // Mode 3 compares the rows with the objects found now: 20 goes, 15 and 40 come in at their
    // sorted places, 10 and 30 stay.
    parent->ExpandRow(3);

    // The 3 is an instruction, not a mode that is kept; the row remains expanded in mode 1.
    EXPECT_EQ(parent->ExpandedInt(), 1);
    EXPECT_EQ(parent->PanelType(), ptSum);
    EXPECT_EQ(parent->TheRow(), 1);
    EXPECT_EQ(keys(2, 5), (QStringList{u"1/10"_s, u"1/15"_s, u"1/30"_s, u"1/40"_s}));
    EXPECT_EQ(grid.GetRowObject(2), kept10);
    EXPECT_EQ(grid.GetRowObject(4), kept30);
    // The parent at 1 and four generated rows at 2 to 5 put this row at 6.
    EXPECT_EQ(after->TheRow(), 6);
    EXPECT_EQ(grid.RowCount(), 7);

    // nothing left: the refresh removes every row and gives the row its kind back
    CostObjectCache().Clear();
    // With the cache empty, each generated row has lost its object.
    parent->ExpandRow(3);
    EXPECT_EQ(parent->ExpandedInt(), 0);
    EXPECT_EQ(parent->PanelType(), ptKST);
    EXPECT_EQ(grid.RowCount(), 3);
}

TEST_F(ExpandTest, RefreshOfAnUnexpandedRowDoesNothing)
{
    addCostCentre(10, u"Verwaltung"_s);
    TRowObject *parent = addRow(ptKST, 0, ThreeCostCentres);
    // The cost centre would match, but without a stored mode there is nothing to refresh: a
    // refresh must not act as a first expansion.
    parent->ExpandRow(3);
    EXPECT_EQ(parent->ExpandedInt(), 0);
    EXPECT_EQ(grid.RowCount(), 2);
}

TEST_F(ExpandTest, CollapseRemovesTheGeneratedRowsAndRestoresTheKind)
{
    for (int n : {10, 20, 30})
        addCostCentre(n, u"KST %1"_s.arg(n));
    grid.SetSingleLineDown(false);
    addRow(ptLeft, 0);
    // One header line, so row 1 belongs to the header. The block goes in at row 2, behind it,
    // which is why the count must still be 1 after expanding and collapsing.
    grid.ChangeSettings([&](TBalanceReportSettings &s) { s.HeaderLines = 1; });
    TRowObject *parent = addRow(ptKST, 1, ThreeCostCentres);
    addRow(ptKST, 1, ThreeCostCentres); // a neighbour of the same kind stays
    grid.SetCells(1, 2, u"Kopf"_s);
    parent->ExpandRow(1);
    ASSERT_EQ(grid.RowCount(), 7);
    // Three rows went in above the parent, which stood at row 2.
    EXPECT_EQ(parent->TheRow(), 5);

    parent->ExpandRow(0);

    EXPECT_EQ(parent->ExpandedInt(), 0);
    EXPECT_EQ(parent->PanelType(), ptKST);
    EXPECT_EQ(grid.RowCount(), 4);
    EXPECT_EQ(parent->TheRow(), 2);
    // The neighbour is back at row 3 with its own kind: the collapse removes the generated rows,
    // not rows of the same kind as the parent.
    EXPECT_EQ(grid.GetRowObject(3)->PanelType(), ptKST);
    EXPECT_EQ(grid.Cells(1, 2), u"Kopf"_s);
    EXPECT_EQ(grid.Settings().HeaderLines, 1);

    // collapsing a row that is no expanded sum keeps its kind
    TRowObject *plain = grid.GetRowObject(3);
    // Called directly instead of through ExpandRow(0), so that Collapse itself meets a row that
    // was never expanded.
    plain->Collapse();
    EXPECT_EQ(plain->PanelType(), ptKST);
    EXPECT_EQ(grid.RowCount(), 4);
}

TEST_F(ExpandTest, ChangingTheModeOfAnExpandedRowReplacesItsRows)
{
    for (int n : {10, 20})
        addCostCentre(n, u"KST %1"_s.arg(n));
    grid.SetSingleLineDown(true);
    TRowObject *parent = addRow(ptKST, 0, ThreeCostCentres);
    parent->ExpandRow(1);
    ASSERT_EQ(grid.RowCount(), 4);
    // Goes from one row per object to mode 2 without a collapse in between: two rows leave and two
    // come, so the count stays at 4.
    parent->ExpandRow(2);
    EXPECT_EQ(grid.RowCount(), 4);
    // The kind must still be the first one. Taking the parent's present kind again at this point
    // would store ptSum, and a later collapse could not give the row its kind back.
    EXPECT_EQ(parent->OrgPanelType(), ptKST);
    EXPECT_EQ(parent->PanelType(), ptSum);
    // The rows themselves carry the new mode, so they are new and not left over from mode 1.
    EXPECT_EQ(grid.GetRowObject(2)->ExpandedInt(), 2);
}

// ---- attributes of the generated rows ---------------------------------------------------------

TEST_F(ExpandTest, NewRowsCopySideFramesFromBelowAndThresholdsFromTheRow)
{
    for (const bool down : {true, false}) {
        SCOPED_TRACE(down ? "below" : "above");
        grid.SetRowCount(1);
        CostObjectCache().Clear();
        addCostCentre(10, u"Verwaltung"_s);
        addCostCentre(20, u"Fertigung"_s);
        grid.SetSingleLineDown(down);
        TRowObject *parent = addRow(ptKST, 0, ThreeCostCentres);
        addRow(ptLeft, 0);
        // The attributes are split over two rows to show where each copy comes from: number
        // format, thresholds and left frame are set on the parent at row 1, right frame, bar group
        // and top frame on its neighbour at row 2. The arguments are column, row, value.
        grid.SetNumberFormat(2, 1, 7);
        grid.SetYellowThreshold(2, 1, 50);
        grid.SetRedThreshold(2, 1, 80);
        grid.SetFrameLeft(2, 1, 3);
        grid.SetFrameRight(2, 2, 5);
        grid.SetBarGroup(2, 2, 42);
        grid.SetFrameTop(2, 2, 4);

        parent->ExpandRow(1);

        const int first = down ? 2 : 1;
        for (int r = first; r < first + 2; ++r) {
            SCOPED_TRACE(r);
            EXPECT_EQ(grid.GetNumberFormat(2, r), 0); // hidden becomes shown
            EXPECT_EQ(grid.GetYellowThreshold(2, r), 50);
            EXPECT_EQ(grid.GetRedThreshold(2, r), 80);
            // below: the row the block pushed down; above: the parent row itself
            EXPECT_EQ(grid.GetFrameLeft(2, r), down ? 0 : 3);
            EXPECT_EQ(grid.GetFrameRight(2, r), down ? 5 : 0);
            EXPECT_EQ(grid.GetBarGroup(2, r), down ? 42 : 0);
        }
        // The top frame belongs to the neighbour and moves with it from row 2 to row 4 on both
        // sides: two generated rows go in before it, whether above or below the parent.
        EXPECT_EQ(grid.GetFrameTop(2, 4), 4);
    }
}

TEST_F(ExpandTest, GeneratedRowsAreSortedByCaptionInTheCaptionColumn)
{
    // The mask is shared by all rows and tests, so the old one is kept and put back right after
    // the expansion.
    const QString mask = AccountStrFormat();
    // Gives captions of the name alone. By number the order would be Zentrale, Ausbildung,
    // Marketing; by caption it is Ausbildung, Marketing, Zentrale.
    SetAccountStrFormat(u"%1:s"_s);
    addCostCentre(10, u"Zentrale"_s);
    addCostCentre(20, u"Ausbildung"_s);
    addCostCentre(30, u"Marketing"_s);
    grid.SetSingleLineDown(true);
    TRowObject *parent = addRow(ptKST, 0, ThreeCostCentres);
    parent->ExpandRow(1);
    // Can be put back before the checks, because the captions were built during ExpandRow.
    SetAccountStrFormat(mask);
    EXPECT_EQ(grid.GetRowObject(2)->Caption(), u"Ausbildung"_s);
    EXPECT_EQ(grid.GetRowObject(3)->Caption(), u"Marketing"_s);
    EXPECT_EQ(grid.GetRowObject(4)->Caption(), u"Zentrale"_s);
    // After the sorting, each row object must know its new index, not the one it was created with.
    for (int r = 1; r <= 4; ++r)
        EXPECT_EQ(grid.GetRowObject(r)->TheRow(), r);
}

// ---- many rows in the middle of a sheet ---------------------------------------------------------

namespace {

// Returns the sheet as the bytes of the memory stream kind, the form in which undo snapshots are
// compared below. The name passed along is no file on disk: the data goes into the buffer.
QByteArray memoryStream(TBalanceGrid &grid)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadWrite);
    grid.SaveToFile(u"bericht.bpr"_s, buffer, TBalanceStreamKind::Memory);
    return data;
}

} // namespace

TEST_F(ExpandTest, ManyRowsInTheMiddleComeInOrderWithIdsAndCellsAndUndoInOneStep)
{
    // Enough rows for mistakes in shifting a large block, or in giving out ids, to show.
    constexpr int Objects = 300;
    const QString mask = AccountStrFormat();
    // columns of registered classes, so that an undo step reads the sheet back whole
    RegisterBalancePanelClasses();
    grid.SetColObject(2, std::make_unique<TColObject>(&grid, 2));
    // The scripted column went with the replacement above, so the pointer is cleared.
    column = nullptr;
    struct Case
    {
        bool down;
        bool byName; // captions of names only, two objects to a name, in the opposite order
    };
    for (const Case c :
         {Case{true, false}, Case{false, false}, Case{true, true}, Case{false, true}}) {
        SCOPED_TRACE(testing::Message()
                     << (c.down ? "below" : "above") << (c.byName ? ", by name" : ", by number"));
        grid.SetRowCount(1);
        // Cleared for each pass, so that earlier steps cannot push out the one this expansion
        // adds.
        grid.ClearUndo();
        CostObjectCache().Clear();
        // Gives two neighbouring numbers one name and lets the names fall as the numbers rise: 1
        // and 2 give (302 - 1) / 2 = 150 and 300 / 2 = 150, while 299 and 300 both give 1. The
        // padding to four digits makes the text order equal the number order.
        const auto nameOf = [](int n) {
            return u"Stelle %1"_s.arg(int((Objects + 2 - n) / 2), 4, 10, QChar(u'0'));
        };
        for (int n = 1; n <= Objects; ++n)
            addCostCentre(n, nameOf(n));
        grid.SetSingleLineDown(c.down);
        grid.ChangeSettings([&](TBalanceReportSettings &s) { s.SingleLineFilter = slfNone; });
        // Three rows above the parent, the parent at 4 and three rows below, with different texts
        // and cell attributes, so that a wrong shift on either side can be told apart.
        for (int r = 1; r <= 3; ++r) {
            addRow(ptAccount);
            grid.SetCells(2, r, u"oben %1"_s.arg(r));
            grid.SetNumberFormat(2, r, 3);
        }
        TRowObject *parent = addRow(ptKST, 1, u"[1] 100000001 - 100000300; "_s);
        grid.SetNumberFormat(2, 4, 2);
        grid.SetYellowThreshold(2, 4, 10);
        for (int r = 5; r <= 7; ++r) {
            addRow(ptAccount);
            grid.SetCells(2, r, u"unten %1"_s.arg(r));
            grid.SetFrameTop(2, r, 1);
        }
        std::vector<int> ids;
        // Stored by old index minus one, so ids[3] is the parent's.
        for (int r = 1; r <= 7; ++r)
            ids.push_back(grid.GetRowObject(r)->GetObjectID());
        // Read before the expansion: the new rows have to get ids above this one.
        const int highest = grid.HighestRowID();
        const QByteArray before = memoryStream(grid);
        const int steps = grid.UndoCount();

        // The names-only mask holds just for the expansion and is put back in both cases before
        // the first assertion can leave the test.
        if (c.byName)
            SetAccountStrFormat(u"%1:s"_s);
        parent->ExpandRow(1);
        SetAccountStrFormat(mask);

        ASSERT_EQ(grid.RowCount(), 8 + Objects);
        ASSERT_EQ(grid.UndoCount(), steps + 1);
        // The step count before the expansion is also the index of the snapshot it adds, and that
        // snapshot has to hold the sheet as it was.
        EXPECT_EQ(grid.UndoSnapshot(steps), before);
        // Below, the block starts at 5, right after the parent. Above, it starts at 4, where the
        // parent stood, and the parent moves to 304.
        const int block = c.down ? 5 : 4;
        const int shift = c.down ? 0 : Objects;
        EXPECT_EQ(parent->TheRow(), 4 + shift);
        EXPECT_EQ(parent->StoredObjectID(), ids[3]);
        // the rows around the block keep their ids, texts and cells
        for (int r = 1; r <= 3; ++r) {
            EXPECT_EQ(grid.GetRowObject(r)->StoredObjectID(), ids[size_t(r - 1)]);
            EXPECT_EQ(grid.Cells(2, r), u"oben %1"_s.arg(r));
            EXPECT_EQ(grid.GetNumberFormat(2, r), 3);
        }
        for (int r = 5; r <= 7; ++r) {
            // The rows after the parent move by the full 300 on either side, since the block lies
            // before them in both cases.
            const int now = r + Objects;
            EXPECT_EQ(grid.GetRowObject(now)->StoredObjectID(), ids[size_t(r - 1)]);
            EXPECT_EQ(grid.GetRowObject(now)->TheRow(), now);
            EXPECT_EQ(grid.Cells(2, now), u"unten %1"_s.arg(r));
            EXPECT_EQ(grid.GetFrameTop(2, now), 1);
        }
        // the block in the order of the captions (equal names in the order of the numbers);
        // the ids follow the numbers, above every id the sheet had
        std::vector<int> order(Objects);
        for (int n = 1; n <= Objects; ++n)
            order[size_t(n - 1)] = n;
        // A stable sort keeps equal names in number order. By name the block therefore begins with
        // 299, 300, 297, 298 and ends with 1, 2.
        if (c.byName)
            std::stable_sort(order.begin(), order.end(),
                             [&nameOf](int a, int b) { return nameOf(a) < nameOf(b); });
        for (int i = 0; i < Objects; ++i) {
            const int r = block + i;
            const TRowObject *row = grid.GetRowObject(r);
            ASSERT_NE(row, nullptr);
            SCOPED_TRACE(r);
            const int n = order[size_t(i)];
            EXPECT_EQ(row->TheRow(), r);
            EXPECT_EQ(row->PanelType(), ptSingleKST);
            EXPECT_EQ(row->PanelLevel(), 2);
            ASSERT_EQ(row->AccountList().Count(), 1);
            EXPECT_EQ(row->AccountList().Items(0)->AccountFrom, 100000000 + n);
            // The ids go by object number, not by position: in the order by name, the first row of
            // the block is object 299 and has the id highest + 299.
            EXPECT_EQ(row->StoredObjectID(), highest + n);
            EXPECT_TRUE(grid.Cells(1, r).isEmpty());
            EXPECT_TRUE(grid.Cells(2, r).isEmpty());
            // This format is taken over from the parent as it is, unlike the hiding one in the
            // test of the copied attributes, which becomes 0.
            EXPECT_EQ(grid.GetNumberFormat(2, r), 2);
            EXPECT_EQ(grid.GetYellowThreshold(2, r), 10);
        }
        // one undo step gives the sheet before, byte for byte
        ASSERT_TRUE(grid.Undo());
        // Covers everything the stream holds, ids and cell attributes included, which the checks
        // of single rows could miss.
        EXPECT_EQ(memoryStream(grid), before);
        EXPECT_EQ(grid.RowCount(), 8);
    }
}

TEST(GridTextsTest, TextsOfRowsThatHadNoneFollowTheColumnsAndTheStream)
{
    RegisterBalancePanelClasses();
    // One fixed clock for both grids, so that the saves compared at the end cannot differ by the
    // time of saving.
    const auto clock = [] { return TDateTime(46000.25); };
    TBalanceGrid grid;
    TestHost(grid).Clock = clock;
    grid.SetColCount(3);
    grid.SetRowCount(4);
    for (int r = 1; r <= 3; ++r)
        grid.SetRowObject(r, std::make_unique<TRowObject>(&grid));
    grid.EndLoading();
    // Only row 2 gets a text at first, so the column moves below meet rows that have texts and
    // rows that have none.
    grid.SetCells(2, 2, u"B"_s);
    grid.SetCells(1, 3, QString()); // an empty text gives a row no texts
    // B moves from column 2 to column 1. Rows 1 and 3, which have no texts, have to come through
    // as empty.
    grid.MoveColumn(2, 1);
    EXPECT_EQ(grid.Cells(1, 2), u"B"_s);
    EXPECT_TRUE(grid.Cells(2, 2).isEmpty());
    EXPECT_TRUE(grid.Cells(1, 1).isEmpty());
    EXPECT_TRUE(grid.Cells(1, 3).isEmpty());
    grid.SetColCount(5);
    grid.SetCells(4, 1, u"A"_s);
    grid.SetCells(4, 3, u"C"_s);
    // Cuts off column 4 with the texts A and C; asking for it afterwards gives an empty text.
    grid.SetColCount(4);
    EXPECT_TRUE(grid.Cells(4, 1).isEmpty()); // outside the grid
    grid.SetCells(3, 3, u"D"_s);
    // D goes from column 3 to 1, and what stood in 1 and 2 moves one to the right, so B is now in
    // column 2.
    grid.MoveColumn(3, 1);
    EXPECT_EQ(grid.Cells(1, 3), u"D"_s);
    EXPECT_EQ(grid.Cells(2, 2), u"B"_s);
    EXPECT_TRUE(grid.Cells(1, 1).isEmpty());
    EXPECT_TRUE(grid.Cells(3, 1).isEmpty());

    const auto save = [](TBalanceGrid &sheet) {
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadWrite);
        sheet.SaveToFile(u"bericht.bpr"_s, buffer);
        return data;
    };
    QByteArray bytes = save(grid);
    TBalanceGrid copy;
    TestHost(copy).Clock = clock;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    copy.LoadFromFile(u"bericht.bpr"_s, buffer);
    EXPECT_EQ(copy.Cells(1, 3), u"D"_s);
    EXPECT_EQ(copy.Cells(2, 2), u"B"_s);
    EXPECT_TRUE(copy.Cells(2, 1).isEmpty());
    // Saving the loaded copy gives the same bytes again, so the round trip neither loses texts nor
    // adds any to rows without them.
    EXPECT_EQ(save(copy), bytes);
}

// ---- accounts: mode 2
// -------------------------------------------------------------------------------

namespace {

// Puts one ledger account into the shared cache; a group of 0 means that the account has no group
// account. The company span is set along with it, to a range that holds both companies used here,
// 1 and 2.
void addLedgerAccount(int company, int account, int group, const QString &name)
{
    auto item = std::make_unique<TKontenListItem>();
    item->Firmennummer = quint16(company);
    item->Kontonummer = account;
    item->KonzernKontoNr = group;
    item->Bezeichnung = name;
    SachkontenCache().Add(std::move(item));
    SachkontenCache().FirmennummerVon = 0;
    SachkontenCache().FirmennummerBis = 999;
}

} // namespace

TEST_F(ExpandTest, GroupAccountModeGivesOneRowForThreeAccountsOfOneGroup)
{
    addLedgerAccount(Company, 1000, 500, u"Kasse"_s);
    addLedgerAccount(Company, 1010, 500, u"Kasse Filiale"_s);
    addLedgerAccount(Company, 1020, 500, u"Kasse Lager"_s);
    addLedgerAccount(Company, 1200, 600, u"Bank"_s);
    auto designation = std::make_unique<TBezeichListItem>();
    // The key is ten times the group number, so group 500 is entered under 5000. Group 600 gets no
    // designation on purpose.
    designation->Bez = TBezeichList::KeyText(500 * 10);
    designation->Bezeichnung = u"Barmittel"_s;
    KonzernKontoBezList().Add(std::move(designation));
    grid.SetSingleLineDown(true);
    // The minus belongs to the range, not to the number: it covers 1000 to 1999 with a negative
    // sign, which the generated rows have to take over for each account.
    TRowObject *parent = addRow(ptAccount, 0, u"[1] -1000 - 1999; "_s);

    parent->ExpandRow(2);

    // Row 0, the parent and one row for each of the groups 500 and 600, although four accounts
    // match.
    ASSERT_EQ(grid.RowCount(), 4);
    const TRowObject *cash = grid.GetRowObject(2);
    EXPECT_EQ(cash->PanelType(), ptSingleAccount);
    EXPECT_EQ(cash->ExpandedFrom(), ptAccount);
    EXPECT_EQ(cash->ExpandedInt(), 2);
    ASSERT_EQ(cash->AccountList().Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(cash->AccountList().Items(i)->CompanyNumber, Company);
        EXPECT_EQ(cash->AccountList().Items(i)->AccountFrom, 1000 + 10 * i);
        // the sign of the row's own range
        EXPECT_EQ(cash->AccountList().Items(i)->EvaluationType, atNegative);
    }
    EXPECT_TRUE(cash->Caption().endsWith(u" - Barmittel"_s)) << cash->Caption().toStdString();
    EXPECT_TRUE(cash->Caption().contains(u"500"_s)) << cash->Caption().toStdString();
    const TRowObject *bank = grid.GetRowObject(3);
    EXPECT_EQ(bank->AccountList().Count(), 1);
    // A group without a designation still gets its row; only the name in the caption is replaced.
    EXPECT_TRUE(bank->Caption().endsWith(u" - nicht gefunden"_s)) << bank->Caption().toStdString();
    EXPECT_EQ(parent->PanelType(), ptSum);
    EXPECT_EQ(parent->OrgPanelType(), ptAccount);

    // a refresh builds the group rows anew instead of doubling a group
    addLedgerAccount(Company, 1030, 500, u"Kasse Messe"_s);
    parent->ExpandRow(3);
    ASSERT_EQ(grid.RowCount(), 4);
    // The new account joins the three of group 500 in the same row, so the row count stays and the
    // ranges go from 3 to 4.
    EXPECT_EQ(grid.GetRowObject(2)->AccountList().Count(), 4);
}

// Where none of the row's accounts has a group account kept, grouping has nothing to show:
// no row "0000.0 - nicht gefunden", and the row stays as it was.
TEST_F(ExpandTest, GroupAccountModeWithoutAnyGroupAccountAddsNothing)
{
    addLedgerAccount(Company, 1000, 0, u"Kasse"_s);
    addLedgerAccount(Company, 1200, 0, u"Bank"_s);
    grid.SetSingleLineDown(true);
    TRowObject *parent = addRow(ptAccount, 0, u"[1] 1000 - 1999; "_s);
    // Both accounts lie in the range, but neither has a group, so mode 2 would have nothing to
    // group by.
    EXPECT_FALSE(parent->HasGroupAccounts());

    parent->ExpandRow(2);
    EXPECT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(parent->PanelType(), ptAccount);
    EXPECT_FALSE(parent->Expanded());

    // one account with a group: the accounts without one add up beside it
    addLedgerAccount(Company, 1010, 500, u"Kasse Filiale"_s);
    EXPECT_TRUE(parent->HasGroupAccounts());
    parent->ExpandRow(2);
    // Two generated rows: one for group 500 with account 1010 and one in which 1000 and 1200,
    // which have no group, add up.
    EXPECT_EQ(grid.RowCount(), 4);
    EXPECT_EQ(parent->PanelType(), ptSum);
}

TEST_F(ExpandTest, SingleAccountModeGivesOneRowPerAccount)
{
    addLedgerAccount(Company, 1000, 500, u"Kasse"_s);
    addLedgerAccount(Company, 1010, 500, u"Kasse Filiale"_s);
    addLedgerAccount(2, 1000, 500, u"Kasse"_s); // another company's account
    grid.SetSingleLineDown(true);
    // Another kind than ptAccount, to show that it expands by ledger accounts as well and that its
    // own kind is the one remembered.
    TRowObject *parent = addRow(ptKelboArtikel, 0, u"[1] 1000 - 1999; "_s);
    parent->ExpandRow(1);
    // Company 2 has an account 1000 too, but the range names company 1 only.
    EXPECT_EQ(keys(2, grid.RowCount() - 1), (QStringList{u"1/1000"_s, u"1/1010"_s}));
    EXPECT_TRUE(grid.GetRowObject(2)->Caption().endsWith(u" - Kasse"_s));
    EXPECT_EQ(parent->OrgPanelType(), ptKelboArtikel);
}

TEST_F(ExpandTest, ExpansionsOfOneRunReadThePersonalAccountsOnceAndGiveTheSameRows)
{
    InitKontenstamm32(QString(), varFiBu, &db);
    addLedgerAccount(Company, 1000, 500, u"Kasse"_s);
    addLedgerAccount(Company, 1200, 600, u"Bank"_s);
    addLedgerAccount(2, 1200, 600, u"Bank"_s);
    // two ledger accounts (one row each for the companies together: a range of company 0),
    // and five debtors of company 1 (their kind, 1, times 100,000,000 before their numbers)
    const QString ranges[] = {u"[0] 1000 - 1299; "_s, u"[1] 100010101 - 100010105; "_s};
    // the rows of every expansion and the reads of the personal accounts (trace kind 7),
    // expanded one after the other on their own or together in one run
    const auto expandAll = [&](bool inOneRun) {
        // A sheet of its own for each call, so that the second measurement does not start from
        // rows expanded by the first.
        TBalanceGrid sheet;
        sheet.SetColCount(2);
        sheet.SetColObject(1, std::make_unique<TColObjHeadline>(&sheet, 1));
        sheet.SetRowCount(1);
        sheet.EndLoading();
        sheet.SetSingleLineDown(true);
        std::vector<TRowObject *> parents;
        for (const QString &accounts : ranges) {
            const int r = sheet.RowCount();
            sheet.SetRowCount(r + 1);
            auto row = std::make_unique<TRowObject>(&sheet);
            row->SetPanelType(ptAccount);
            row->SetAccounts(accounts);
            parents.push_back(row.get());
            sheet.SetRowObject(r, std::move(row));
        }
        // Starts after the rows are built, so reads made while setting up the sheet do not count.
        TestSupport::TraceCollector traces;
        {
            // The run has to live across the expansions that are to share what it has read, and it
            // ends with this block. Left empty, each expansion reads for itself.
            std::optional<TExpansionRun> run;
            if (inOneRun)
                run.emplace();
            for (TRowObject *parent : parents)
                parent->ExpandRow(1);
        }
        QStringList captions;
        for (int r = 1; r < sheet.RowCount(); ++r)
            captions << sheet.GetRowObject(r)->Accounts() + u" "_s +
                            sheet.GetRowObject(r)->Caption();
        // Other statements of this trace kind may appear as well, so only lines that name the
        // column of the personal accounts are counted.
        const auto opened = traces.ofKind(7);
        const auto reads = std::count_if(opened.begin(), opened.end(), [](const auto &line) {
            return line.text.contains(u"PERSKTO_NR"_s, Qt::CaseInsensitive);
        });
        return std::pair(captions, int(reads));
    };
    const auto [apart, apartReads] = expandAll(false);
    const auto [together, togetherReads] = expandAll(true);
    EXPECT_EQ(together, apart);
    // The two parents, two rows for the ledger accounts 1000 and 1200, and five for the debtors.
    // Account 1200 exists in both companies but gives one row, because the range is for company 0.
    EXPECT_EQ(apart.size(), 2 + 2 + 5);
    // Without this check, the comparison below would also hold for no reads at all, as 0 equals 2
    // * 0.
    ASSERT_GT(togetherReads, 0);
    // Compared as a ratio, because the number of statements one reading takes does not matter: two
    // expansions on their own read twice, a common run once.
    EXPECT_EQ(apartReads, 2 * togetherReads);
    DoneKontenstamm32();
}

// ---- SyncExpandedRows
// -----------------------------------------------------------------------------

TEST_F(ExpandTest, SyncDeletesRowsWithoutResultAndDropsTheFoundResults)
{
    grid.SetSingleLineDown(true);
    TRowObject *parent = addRow(ptSum, 0);
    parent->SetSumDown(true);
    // The rows as an earlier expansion might have left them: 20 stands twice, and -7 marks a row
    // that is left without ranges.
    const std::pair<int, int> rows[] = {{1, 10}, {1, 20}, {1, 20}, {-7, -7}, {1, 30}};
    for (const auto &[company, account] : rows) {
        TRowObject *row = addRow(ptSingleKST, 1);
        if (company != -7)
            row->SetAccounts(u"[%1] %2; "_s.arg(company).arg(account));
    }
    // Account 99 has no result either, so this row would be deleted if the walk did not stop at
    // its kind.
    addRow(ptSingleKST, 1, u"[1] 99; "_s)->SetPanelType(ptLeft); // not generated: the walk ends
    TResultList results;
    // Added in another order than that of the rows, so the match cannot rest on equal positions.
    for (int account : {30, 40, 20, 10}) {
        auto item = std::make_unique<TResultListItem>();
        item->CompanyNo = 1;
        item->AccountNo = account;
        results.Add(std::move(item));
    }
    // Row 10 finds its result and uses it up; the first 20 does the same, so the second 20 finds
    // none and goes, like the row without ranges; 30 finds its own.
    parent->SyncExpandedRows(results);
    // the second row of 20 and the row without ranges had no result left
    EXPECT_EQ(keys(2, 4), (QStringList{u"1/10"_s, u"1/20"_s, u"1/30"_s}));
    EXPECT_EQ(grid.GetRowObject(5)->PanelType(), ptLeft);
    ASSERT_EQ(results.Count(), 1);
    // What remains in the list is what has no row yet, here the 40.
    EXPECT_EQ(results.Items(0)->AccountNo, 40);
}

// ---- folding ------------------------------------------------------------------------------------

TEST_F(ExpandTest, NestedFoldsHideAndShowTheirLevels)
{
    // 1 outer sum (level 0, rows below), 2 inner sum (level 1), 3-4 level 2, 5 level 1,
    // 6 level 0: the end of the outer fold
    TRowObject *outer = addRow(ptSum, 0);
    TRowObject *inner = addRow(ptSum, 1);
    addRow(ptAccount, 2);
    addRow(ptAccount, 2);
    addRow(ptAccount, 1);
    addRow(ptAccount, 0);
    outer->SetSumDown(true);
    inner->SetSumDown(true);
    // Gives the rows a height first, because the visibility read below is a height above 0.
    for (int r = 1; r <= 6; ++r)
        grid.ApplyAutoHeight(r);
    const auto visible = [this] {
        QString v;
        for (int r = 1; r <= 6; ++r)
            v += grid.RowHeights(r) > 0 ? u'x' : u'.';
        return v;
    };
    ASSERT_EQ(visible(), u"xxxxxx"_s);

    struct Step
    {
        TRowObject *row;
        bool fold;
        const char *expected;
        // The lowest level the fold hides, or -1 for a row that is not folded away: the outer sum
        // at level 0 hides from level 1 on and sets 1, the inner one at level 1 sets 2. Where both
        // folds cover a row, the higher value stays, so opening the outer one leaves the rows of
        // the inner one hidden.
        std::array<int, 4> foldedUp; // rows 2..5
    };
    // Each step works on the state the one before left, so the order matters and a new step has to
    // fit into the chain.
    const Step steps[] = {
        {inner, true, "xx..xx", {-1, 2, 2, -1}},
        {outer, true, "x....x", {1, 2, 2, 1}},
        // the outer fold opens; the inner one still hides its rows
        {outer, false, "xx..xx", {-1, 2, 2, -1}},
        {inner, false, "xxxxxx", {-1, -1, -1, -1}},
        // folded the other way round: the inner fold raises what the outer one set
        {outer, true, "x....x", {1, 1, 1, 1}},
        {inner, true, "x....x", {1, 2, 2, 1}},
        {outer, false, "xx..xx", {-1, 2, 2, -1}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.expected);
        s.row->SetFolded(s.fold);
        EXPECT_EQ(s.row->Folded(), s.fold);
        EXPECT_EQ(visible(), QString::fromLatin1(s.expected));
        for (int r = 2; r <= 5; ++r)
            EXPECT_EQ(grid.GetRowObject(r)->FoldedUp(), s.foldedUp[size_t(r - 2)]) << r;
        // Folding must leave the grid's zooming and painting states as they are outside a fold,
        // after each single step.
        EXPECT_FALSE(grid.Zooming());
        EXPECT_TRUE(grid.PaintingEnabled());
    }
}

TEST_F(ExpandTest, FoldWithSameLevelAndUpwardsStopsAtTheLowerLevel)
{
    addRow(ptAccount, 0);
    addRow(ptAccount, 1);
    addRow(ptAccount, 1);
    // The sum looks upwards, since SumDown is not set: it hides rows 3 and 2, which share its
    // level 1, and stops at row 1 with level 0.
    TRowObject *sum = addRow(ptSum, 1);
    sum->SetSumSameLevel(true);
    for (int r = 1; r <= 4; ++r)
        grid.ApplyAutoHeight(r);
    sum->SetFolded(true);
    EXPECT_GT(grid.RowHeights(1), 0);
    EXPECT_EQ(grid.RowHeights(2), 0);
    EXPECT_EQ(grid.RowHeights(3), 0);
    EXPECT_GT(grid.RowHeights(4), 0);
    // With the same level included, the lowest hidden level is the sum's own, 1, and not the one
    // below it as in the nested folds.
    EXPECT_EQ(grid.GetRowObject(2)->FoldedUp(), 1);
}

TEST_F(ExpandTest, ARowFoldedAwayIsShownWithNoHeightEvenWhenItGotOne)
{
    addRow(ptAccount, 1);
    addRow(ptAccount, 1);
    // At level 0 and looking upwards, this sum covers both rows before it.
    TRowObject *sum = addRow(ptSum, 0);
    for (int r = 1; r <= 3; ++r)
        grid.ApplyAutoHeight(r);
    sum->SetFolded(true);
    // a height given to the folded row (a resize of the selected rows) is kept for unfolding
    grid.SetRowHeightMM(2, 8.0);
    // The stored height and the shown one part here: RowHeights gives what was set, ShownRowHeight
    // gives 0 as long as the fold hides the row.
    EXPECT_GT(grid.RowHeights(2), 0);
    EXPECT_EQ(grid.ShownRowHeight(2), 0);
    EXPECT_EQ(grid.ShownRowHeight(1), 0);
    EXPECT_EQ(grid.ShownRowHeight(3), grid.RowHeights(3));
    EXPECT_GT(grid.ShownRowHeight(3), 0);
    // Folding concerns rows only; a column is shown with its own width.
    EXPECT_EQ(grid.ShownColWidth(1), grid.ColWidths(1));
    sum->SetFolded(false);
    EXPECT_EQ(grid.ShownRowHeight(2), grid.RowHeights(2));
    EXPECT_GT(grid.ShownRowHeight(2), 0);
    // An index before the first or after the last row gives 0 instead of failing.
    EXPECT_EQ(grid.ShownRowHeight(-1), 0);
    EXPECT_EQ(grid.ShownRowHeight(grid.RowCount()), 0);
}

// ---- editor dialogs
// -------------------------------------------------------------------------------

TEST_F(ExpandTest, EditDialogDispatchesByKind)
{
    // Several kinds can share one editor, and a kind without an editor gives an empty name.
    EXPECT_EQ(RowEditorClassName(ptAccount), u"TfRowObjAccounts"_s);
    EXPECT_EQ(RowEditorClassName(ptCapitalLoss), u"TfRowObjSaldo"_s);
    EXPECT_EQ(RowEditorClassName(ptColHeader), u"TfRowObjCaption"_s);
    EXPECT_EQ(RowEditorClassName(ptSingleKOA), u"TfRowObjKOA"_s);
    EXPECT_EQ(RowEditorClassName(ptKelboKassen), u"TfRowObjText"_s);
    EXPECT_TRUE(RowEditorClassName(ptFF).isEmpty());
    EXPECT_TRUE(RowEditorClassName(28).isEmpty());

    TRowObject *space = addRow(ptSpace, 0);
    TRowObject *sum = addRow(ptSum, 0);
    grid.ApplyAutoHeight(2);
    // no dialogs installed: cancelled
    EXPECT_EQ(sum->EditDialog(QPoint(10, 20)), 3);
    // Set by hand to see that an accepted dialog takes the folded mark away again, down to -1.
    sum->SetFoldedUp(1);

    QString shown;
    QPoint where;
    // Stands in for the editor: it notes which editor the row's kind asks for and where, and
    // answers 1, which EditDialog has to hand back.
    TestHost(grid).RowDialog = [&](TRowObject &row, const QPoint &point) {
        shown = RowEditorClassName(row.PanelType());
        where = point;
        return 1;
    };
    const int beeps = Responder().beeps;
    // A spacer has no editor: the call beeps once and returns 4 without reaching the handler, so
    // the noted name stays empty.
    EXPECT_EQ(space->EditDialog(QPoint(1, 2)), 4);
    EXPECT_EQ(Responder().beeps, beeps + 1);
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(sum->EditDialog(QPoint(10, 20)), 1);
    EXPECT_EQ(shown, u"TfRowObjSum"_s);
    EXPECT_EQ(where, QPoint(10, 20));
    EXPECT_EQ(sum->FoldedUp(), -1);
}

// ---- the grid's row moves ---------------------------------------------------------------------

TEST_F(ExpandTest, RowMovesCarryTextsCellsHeightsAndHeaderLines)
{
    // Text, number format and height all carry the row's number, so each check below can tell
    // which row it has found.
    for (int r = 1; r <= 4; ++r) {
        addRow(ptAccount, 0);
        grid.SetCells(2, r, u"R%1"_s.arg(r));
        grid.SetNumberFormat(2, r, r);
        grid.SetRowHeightMM(r, r);
    }
    grid.ChangeSettings([&](TBalanceReportSettings &s) { s.HeaderLines = 2; });
    // The number of cell objects, compared later to see that inserting and deleting rows leaves
    // none behind.
    const int cells = grid.CellObjectCount();

    std::vector<std::unique_ptr<TRowObject>> added;
    // Built without a grid; InsertRowsAt has to attach them, which the check of Grid() below
    // confirms.
    added.push_back(std::make_unique<TRowObject>());
    added.push_back(std::make_unique<TRowObject>());
    grid.InsertRowsAt(2, std::move(added));
    ASSERT_EQ(grid.RowCount(), 7);
    // Row 2 lay within the two header lines, so the two rows inserted there make the header
    // longer: 2 + 2.
    EXPECT_EQ(grid.Settings().HeaderLines, 4);
    // The old row 2 is now at 4, and the old row 4 at 6.
    EXPECT_EQ(grid.Cells(2, 4), u"R2"_s);
    EXPECT_EQ(grid.GetNumberFormat(2, 6), 4);
    EXPECT_DOUBLE_EQ(grid.GetRowHeightMM(6), 4);
    EXPECT_TRUE(grid.Cells(2, 2).isEmpty());
    EXPECT_EQ(grid.GetRowObject(3)->Grid(), &grid);

    // Each entry names the old place, counted from the first row moved, whose row comes to this
    // position: 2, 0, 1 puts the third row first and the other two after it.
    grid.PermuteRows(4, {2, 0, 1}); // R2 R3 R4 -> R4 R2 R3
    EXPECT_EQ(grid.Cells(2, 4), u"R4"_s);
    EXPECT_EQ(grid.GetNumberFormat(2, 5), 2);
    EXPECT_DOUBLE_EQ(grid.GetRowHeightMM(6), 3);

    // The list may be unsorted, hold a row twice and name rows that cannot be deleted: 2 goes
    // once, while row 0 and the missing row 99 are passed over. So 7 - 2 = 5 rows remain.
    grid.DeleteRowList({3, 2, 2, 0, 99});
    ASSERT_EQ(grid.RowCount(), 5);
    // Both deleted rows were header lines, which brings the header back from 4 to 2.
    EXPECT_EQ(grid.Settings().HeaderLines, 2);
    EXPECT_EQ(grid.Cells(2, 2), u"R4"_s);
    EXPECT_EQ(grid.Cells(2, 4), u"R3"_s);
    EXPECT_DOUBLE_EQ(grid.GetRowHeightMM(4), 3);
    EXPECT_EQ(grid.CellObjectCount(), cells);
    grid.DeleteRowList({2});
    // Row 2 now holds R4 with its number format, so its one cell object goes with it.
    EXPECT_EQ(grid.CellObjectCount(), cells - 1);
    for (int r = 1; r < grid.RowCount(); ++r)
        EXPECT_EQ(grid.GetRowObject(r)->TheRow(), r);
}

// ---- the value filter over the suite's balances -------------------------------------------------

namespace {

// The suite's balances on an engine and a sheet of one account row with balance columns of
// other companies, periods, signs and factors over them.
class ExpandFilterEngineTest : public testing::TestWithParam<const char *>
{
protected:
    // The balance tables have to be in the builder before Open, which sets up the database from
    // it. The user is signed in before the companies, accounts and cost centres are read.
    void SetUp() override
    {
        SuiteDb::AddBalanceTables(builder);
        if (!engine.Open(QString::fromLatin1(GetParam()), db, builder))
            GTEST_FAIL() << "no MariaDB server";
        BalanceFixtures::SignInWithCompanyRights(u"MEIER"_s, {u"FB"_s, u"KR"_s}, 3);
        InitFirmen32(QString(), varFiBu, &db);
        InitKontenstamm32(QString(), varFiBu, &db);
        InitKST32(QString(), varFiBu, &db);
        SetSarveloDatabase(&db);
    }
    // The database is a member and goes with the fixture, so the pointer handed out in SetUp is
    // taken back first.
    void TearDown() override { SetSarveloDatabase(nullptr); }

    // Builds a new sheet on each call, so a test can set two equal ones side by side and treat
    // them differently.
    static std::unique_ptr<TBalanceGrid> sheet(const QString &accounts, TSingleLineFilter filter,
                                               double limit)
    {
        auto grid = std::make_unique<TBalanceGrid>();
        grid->EndLoading();
        const struct
        {
            int companyFrom, companyTo, from, to;
            bool vortrag, changeSign;
            int factor;
        } columns[] = {
            {0, 999, 202401, 202412, true, false, 1},   {2, 3, 202401, 202412, false, true, 1},
            {1, 1, 202402, 202402, false, false, 1000}, {0, 999, 202301, 202312, false, false, 1},
            {3, 3, 200101, 200212, false, false, 1},
        };
        // Five balance columns, plus column 0 and the caption column, give seven; the balance
        // columns run from 2 to 6.
        grid->SetColCount(int(std::size(columns)) + 2);
        grid->SetColObject(1, std::make_unique<TColObjHeadline>(grid.get(), 1));
        int c = 2;
        for (const auto &col : columns) {
            auto range = std::make_unique<TColObjRange>(grid.get(), c);
            range->SetCompanyFrom(col.companyFrom);
            range->SetCompanyTo(col.companyTo);
            range->SetPeriodFrom(col.from);
            range->SetPeriodTo(col.to);
            range->SetUseVortrag(col.vortrag);
            range->SetChangeSign(col.changeSign);
            range->SetFactor(col.factor);
            // Dividing is switched on only where the factor is not 1, here in the third column
            // with 1000.
            range->SetDivide(col.factor != 1);
            grid->SetColObject(c++, std::move(range));
        }
        // Row 0, the account row at 1 and a row 2 that gets no row object, which shown() writes as
        // "-".
        grid->SetRowCount(3);
        auto row = std::make_unique<TRowObject>(grid.get());
        row->SetPanelType(ptAccount);
        row->SetAccounts(accounts);
        grid->SetRowObject(1, std::move(row));
        grid->SetSingleLineDown(true);
        grid->ChangeSettings([&](TBalanceReportSettings &s) {
            s.SingleLineFilter = filter;
            s.SingleLineFValue = limit;
        });
        return grid;
    }

    // The generated rows (their accounts and caption) and, recalculated, every cell's value.
    static QStringList shown(TBalanceGrid &grid)
    {
        // Recalculates first, so both sheets are read with current cells, however their expansion
        // got its values.
        grid.UpdateGridData();
        QStringList out;
        for (int r = 1; r < grid.RowCount(); ++r) {
            const TRowObject *row = grid.GetRowObject(r);
            QString line = row ? row->Accounts() + u" | "_s + row->Caption() : u"-"_s;
            for (int c = 2; c < grid.ColCount(); ++c)
                line += u" | "_s + QString::number(grid.GetCellValue(c, r), 'f', 2);
            out << line;
        }
        return out;
    }

    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
};

} // namespace

// The value filter of an expansion after a recalculation takes the single accounts' values
// from the row's cells where they are current, and keeps the rows, with the values, that
// the columns asked for each account keep; where the cells are outdated it asks them.
TEST_P(ExpandFilterEngineTest, TheFilterOnComputedCellsKeepsWhatTheColumnsAskedKeep)
{
    enum TAfter { Nothing, AccountsChanged };
    // The first six cases leave the cells current and use ranges without a sign, so the filter can
    // do without statements of its own. A leading plus or minus, or accounts changed after the
    // recalculation, makes it ask the columns.
    const struct Case
    {
        const char *accounts;
        TSingleLineFilter filter;
        double limit;
        TAfter after;
        bool fromCells; // no statement of the filter's own
    } cases[] = {
        {"1000 - 8400", slfNotZero, 0, Nothing, true},
        {"1000 - 8400", slfGreaterThan, 1000, Nothing, true},
        {"1000 - 8400", slfLessThan, -500, Nothing, true},
        {"[1] 1000 - 8400; [3] 1000 - 9000", slfNotZero, 0, Nothing, true},
        {"[2] 1200", slfNotZero, 0, Nothing, true},
        {"[2] 1000 - 8400; [3] 1200", slfGreaterThan, 1000, Nothing, true},
        {"+1000 - 8400", slfNotZero, 0, Nothing, false},
        {"-1000 - 8400", slfLessThan, -1000, Nothing, false},
        {"1000 - 8400", slfNotZero, 0, AccountsChanged, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.accounts << " " << int(c.filter) << " " << c.limit
                                        << " " << int(c.after));
        const QString accounts = QString::fromLatin1(c.accounts);
        // the row's columns asked for each account, as before any recalculation
        auto asked = sheet(accounts, c.filter, c.limit);
        // Two equal sheets: this one is recalculated before expanding and can answer from its
        // cells, the other is not and has to ask its columns. The kept rows must be the same.
        auto computed = sheet(accounts, c.filter, c.limit);
        computed->UpdateGridData();
        if (c.after == AccountsChanged) {
            // Both get the same new accounts, but only after the recalculation, so the cells of
            // the computed sheet still belong to the old ones and may not be used.
            asked->GetRowObject(1)->SetAccounts(u"[1] 1000 - 4200; [2] 8400"_s);
            computed->GetRowObject(1)->SetAccounts(u"[1] 1000 - 4200; [2] 8400"_s);
        }
        asked->GetRowObject(1)->ExpandRow(1);
        // Read after the other sheet has expanded, so that only the statements of the next
        // expansion count.
        const int runs = BalanceStatementRuns();
        computed->GetRowObject(1)->ExpandRow(1);
        if (c.fromCells)
            EXPECT_EQ(BalanceStatementRuns(), runs);
        else
            EXPECT_GT(BalanceStatementRuns(), runs);
        // Comes after the count is checked, because shown() recalculates the sheets and may run
        // statements itself.
        const QStringList expected = shown(*asked);
        EXPECT_EQ(shown(*computed), expected);
        // the filter kept some of the accounts of the range and dropped others
        EXPECT_GT(expected.size(), 2);
    }
}

// Runs each case once per engine; the name function puts the engine into the test name, for which
// googletest allows letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Engines, ExpandFilterEngineTest, testing::Values("sqlite", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

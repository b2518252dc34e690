// The demo client's balance reports: written by the report stream and read back with their
// rows, columns and references.

#include "makedemo/DemoBalanceReports.h"
#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelRegistry.h"
#include "balancepanel/uBalancePanelRowObjects.h"
#include "common/TestSupport.h"
#include "platform/DateTime.h"

#include <QtCore/QFileInfo>
#include <QtCore/QScopeGuard>

#include <memory>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace BalanceRowDefs;
using namespace TestSupport;

namespace {

// Writes the demo reports into a fresh folder before each test, so a test may load and change its
// grid without affecting the next one.
class DemoBalanceReportsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Responder().Reset();
        RegisterBalancePanelClasses();
        InitBalancePanel();
        files = DemoClient::WriteDemoBalanceReports(FreshDir(u"demo-bilanzen"_s));
        // A failure here keeps the test body from running, so the fixed indexes into files are not
        // used on a list of the wrong length.
        ASSERT_EQ(files.size(), DemoClient::DemoBalanceReportCount());
    }

    // Leaves out row 0, so entry i of the result belongs to grid row i + 1.
    QList<TRowType> kinds(TBalanceGrid &grid)
    {
        QList<TRowType> result;
        for (int r = 1; r < grid.RowCount(); ++r)
            result << grid.GetRowObject(r)->PanelType();
        return result;
    }

    // The tests rely on the order: 0 is the balance sheet, 1 the profit and loss statement, 2 the
    // cost centre sheet.
    QStringList files;
};

TEST_F(DemoBalanceReportsTest, TheBalanceSheetHasSumAndProfitAndLossRows)
{
    EXPECT_EQ(QFileInfo(files.at(0)).fileName(), u"Bilanz.bpr"_s);
    TBalanceGrid grid;
    grid.LoadFromFile(files.at(0));
    EXPECT_EQ(grid.Settings().ReportName, u"Bilanz"_s);
    EXPECT_FALSE(grid.Changed());
    // The list starts at row 1: its fifth entry is the account row 5 checked below, its sixth the
    // sum row 6 and its twelfth the account row 12.
    const QList<TRowType> expected = {ptColHeader,   ptLeft,    ptAccount, ptAccount, ptAccount,
                                      ptSum,         ptSpace,   ptLeft,    ptCapital, ptLoss,
                                      ptCapitalLoss, ptAccount, ptSum};
    EXPECT_EQ(kinds(grid), expected);
    // The count includes column 0, which leaves the caption column and two year columns.
    ASSERT_EQ(grid.ColCount(), 4);
    EXPECT_NE(qobject_cast<TColObjHeadline *>(grid.GetColObject(1)), nullptr);
    auto *current = qobject_cast<TColObjRange *>(grid.GetColObject(2));
    ASSERT_NE(current, nullptr);
    // Periods are year * 100 + month, so January to December of one year differ by 11, whatever
    // year the report was written for.
    EXPECT_EQ(current->PeriodTo() - current->PeriodFrom(), 11);
    // a balance sheet shows balances: both years count their carry-forward
    for (int c : {2, 3}) {
        auto *year = qobject_cast<TColObjRange *>(grid.GetColObject(c));
        ASSERT_NE(year, nullptr);
        EXPECT_TRUE(year->UseVortrag()) << c;
    }
    EXPECT_EQ(grid.GetRowObject(5)->Accounts(), u"[1] 1200 - 1299"_s);
    EXPECT_EQ(grid.Cells(1, 6), u"Summe Aktiva"_s);
    EXPECT_EQ(grid.GetRowObject(12)->Accounts(), u"[1] 1600 - 1699"_s);
}

TEST_F(DemoBalanceReportsTest, TheProfitAndLossStatementComputesItsFormulaRows)
{
    TBalanceGrid grid;
    grid.LoadFromFile(files.at(1));
    // Rows 4 and 6 are the formula rows; rows 2, 3 and 5 supply their numbers.
    const QList<TRowType> expected = {ptColHeader, ptAccount, ptAccount, ptCalc, ptAccount, ptCalc};
    EXPECT_EQ(kinds(grid), expected);
    auto *difference = qobject_cast<TColObjCalc *>(grid.GetColObject(4));
    ASSERT_NE(difference, nullptr);
    EXPECT_EQ(difference->ColumnIndex1(), 2);
    EXPECT_EQ(difference->ColumnIndex2(), 3);
    auto *percent = qobject_cast<TColObjPercent *>(grid.GetColObject(5));
    ASSERT_NE(percent, nullptr);
    EXPECT_EQ(percent->ColumnIndex(), 2);
    // The bar group is compared with the object ID of row 2, not with its row number. Each row
    // from 2 on must name that row as the base of its percentage, the revenue row itself included.
    const int revenue = grid.GetRowObject(2)->GetObjectID();
    for (int r = 2; r < grid.RowCount(); ++r)
        EXPECT_EQ(grid.GetBarGroup(5, r), revenue) << r;

    // manual columns of the same names stand in for the database's balance columns
    grid.SetMayEdit(true);
    // Caption and name are read first because SetColObject puts a new object in the column's
    // place. The new column is then fetched from the grid, which has taken over the pointer.
    for (int c : {2, 3}) {
        const QString caption = grid.GetColObject(c)->Caption();
        const QString name = grid.GetColObject(c)->ColumnName();
        grid.SetColObject(c, std::make_unique<TColObjManual>(&grid, c));
        auto *manual = qobject_cast<TColObjManual *>(grid.GetColObject(c));
        ASSERT_NE(manual, nullptr);
        manual->SetSumsValid(true);
        manual->SetCaption(caption);
        manual->SetColumnName(name);
    }
    // Only the account rows get numbers; rows 4 and 6 are left to the calculation.
    const struct
    {
        int row;
        QString current, previous;
    } values[] = {{2, u"1000"_s, u"800"_s}, {3, u"400"_s, u"300"_s}, {5, u"100"_s, u"50"_s}};
    for (const auto &v : values) {
        grid.SetCells(2, v.row, v.current);
        grid.SetCells(3, v.row, v.previous);
    }
    grid.UpdateGridData(false, false);
    EXPECT_EQ(grid.GetRowObject(4)->Caption(), u"Rohertrag"_s);
    // 1000 - 400 = 600 in row 4, and row 6 takes off the further 100, giving 500.
    EXPECT_EQ(grid.GetCellValue(2, 4), 600.0);
    EXPECT_EQ(grid.GetCellValue(2, 6), 500.0);
    // The previous year ends at 800 - 300 - 50 = 450, so the difference column shows 50.
    EXPECT_EQ(grid.GetCellValue(4, 6), 500.0 - 450.0);
    // 500 of 1000 is 50 per cent. That this equals the difference in column 4 is a coincidence of
    // the chosen numbers.
    EXPECT_EQ(grid.GetCellValue(5, 6), 50.0); // per cent of the revenue
}

TEST_F(DemoBalanceReportsTest, TheCostCentreSheetCrossesCostCentresWithValueLines)
{
    TBalanceGrid grid;
    grid.LoadFromFile(files.at(2));
    EXPECT_EQ(grid.Settings().ReportType, repKSTvsWZ);
    // The outer parentheses are needed: without them the macro would take the commas in the braces
    // as separators of its arguments.
    EXPECT_EQ(kinds(grid),
              (QList<TRowType>{ptColHeader, ptKST, ptKST, ptKST, ptKST, ptKST, ptSum}));
    auto *material = qobject_cast<TColObjWZ *>(grid.GetColObject(2));
    auto *wages = qobject_cast<TColObjWZ *>(grid.GetColObject(3));
    ASSERT_NE(material, nullptr);
    ASSERT_NE(wages, nullptr);
    // the columns name their value lines and the rows their cost centres with the record
    // kind, as the queries read them
    EXPECT_EQ(material->Accounts(), u"[1] 100"_s);
    EXPECT_EQ(wages->Accounts(), u"[1] 110"_s);
    // The record kind stands in front of the number: kind 1 and cost centre 1000 give 1 *
    // 100000000 + 1000 = 100001000. The value lines above have kind 0 and so show their bare
    // number.
    EXPECT_EQ(grid.GetRowObject(2)->Accounts(), u"[1] 100001000"_s);
    EXPECT_EQ(grid.GetRowObject(6)->Accounts(), u"[1] 100002000"_s);
}

} // namespace

// The demo books its balances for the platform clock's year: its reports must show that year,
// also when a test pins the clock.
TEST(DemoBalanceReportsClockTest, TheReportsCoverTheYearOfThePlatformClock)
{
    RegisterBalancePanelClasses();
    InitBalancePanel();
    // The clock has to be pinned before the reports are written, since their periods are fixed
    // then. The fixture would write them before the test body runs, so this test does without it
    // and registers the classes itself.
    SetNowProvider([] { return EncodeDate(2031, 3, 15); });
    // Runs on an early return from a failed ASSERT too, so the pinned date does not reach later
    // tests in the same process.
    const auto restore = qScopeGuard([] { SetNowProvider({}); });
    const QStringList files = DemoClient::WriteDemoBalanceReports(FreshDir(u"demo-bilanzen-uhr"_s));
    ASSERT_FALSE(files.isEmpty());
    TBalanceGrid grid;
    grid.LoadFromFile(files.at(0));
    auto *current = qobject_cast<TColObjRange *>(grid.GetColObject(2));
    ASSERT_NE(current, nullptr);
    // 2031 * 100 + 1, January of the pinned year; the pinned day in March must not shorten the
    // range.
    EXPECT_EQ(current->PeriodFrom(), 203101);
    EXPECT_EQ(current->PeriodTo(), 203112);
}

// The demo client's balances read through the balance and value-line columns, cell for cell
// against the sums of the demo's own rows.

#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelPrint.h"
#include "balancepanel/uBalancePanelRegistry.h"
#include "balancepanel/uBalancePanelRowObjects.h"
#include "balancepanel/uSarveloVarG.h"
#include "common/TestSupport.h"
#include "fixtures/BalanceClientUser.h"
#include "fixtures/SuiteDatabase.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uMorvekBasisInfos.h"
#include "makedemo/DemoBalanceReports.h"
#include "makedemo/DemoBalances.h"
#include "makedemo/DemoInvoices.h"
#include "masterdata/uMorvekFirmen32.h"
#include "masterdata/uMorvekKST32.h"
#include "masterdata/uMorvekKontenstamm32.h"
#include "platform/Database.h"
#include "platform/SysUtils.h"
#include "tests/masterdata/SuiteEngine.h"

#include <gtest/gtest.h>

#include <QtCore/QSet>

#include <cmath>
#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace BalanceRowDefs;

namespace {

// Each test gets its own demo database. Expected values are added up from the builder's rows in
// memory, while the cells read the same data through the database, so the two sides reach a number
// by separate routes.
class SarveloDemoTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The demo rows go into the builder first, because Open receives the builder to set up the
        // database.
        DemoClient::MakeDemoMasterData(builder);
        DemoClient::MakeDemoBalances(builder);
        ASSERT_TRUE(engine.Open(u"sqlite"_s, db, builder));
        BalanceFixtures::SignInWithCompanyRights(u"DEMO"_s, {u"FB"_s, u"KR"_s}, 3);
        InitFirmen32(QString(), varFiBu, &db);
        InitKontenstamm32(QString(), varFiBu, &db);
        InitKST32(QString(), varFiBu, &db);
        // Setting the database also fills the cost object and value-line caches, which the
        // value-line columns rely on.
        SetSarveloDatabase(&db);
    }
    // The database is a member of the fixture and ends with it, so the module must let go of it
    // here.
    void TearDown() override { SetSarveloDatabase(nullptr); }

    // The sum of Key over the rows of a table that Take accepts.
    double sum(const QString &table, const QString &key,
               const std::function<bool(const QVariantMap &)> &take) const
    {
        // A row without the key counts as 0, since an invalid QVariant converts to 0. A misspelt
        // column would therefore go unnoticed here, and the callers first assert that their sums
        // are not zero.
        double total = 0;
        for (const QVariantMap &r : builder.Table(table).Rows) {
            if (take(r))
                total += r.value(key).toDouble();
        }
        return total;
    }

    // Asks the column for one cell of a free-standing account row. No grid is involved, so the
    // text depends only on the column's settings and the row's account ranges.
    QString cell(TColObject &column, const QString &rowAccounts)
    {
        TRowObject row;
        row.SetPanelType(ptAccount);
        row.SetAccounts(rowAccounts);
        QString text;
        column.GetValue(&row, text);
        return text;
    }

    // Expected amounts are compared as text, so they need the grouping and two decimals that the
    // columns show.
    static QString money(double v) { return Format(u"%.2n"_s, {v}); }

    // Demo report Index of the demo's year, computed on the demo's balances.
    void computeReport(int Index, TBalanceGrid &grid)
    {
        // Index 0 is the balance sheet, 1 the income statement and 2 the cost centre sheet. A
        // failed ASSERT leaves only this helper, and the calling test goes on.
        DemoClient::BuildDemoBalanceReport(Index, grid, builder.Seed().Year());
        grid.UpdateGridData();
        for (int r = 1; r < grid.RowCount(); ++r)
            for (int c = 2; c < grid.ColCount(); ++c)
                ASSERT_EQ(grid.GetCellError(c, r), 0)
                    << "report " << Index << ", column " << c << ", row " << r;
    }

    static int rowOf(TBalanceGrid &grid, const QString &caption)
    {
        // Takes the first row with that caption. When there is none, the failure is recorded and
        // row 1 returned, so the caller still has a positive row index to go on with.
        for (int r = 1; r < grid.RowCount(); ++r)
            if (const TRowObject *row = grid.GetRowObject(r); row && row->Caption() == caption)
                return r;
        ADD_FAILURE() << "no row " << caption.toStdString();
        return 1;
    }

    // Members are destroyed in reverse order: the engine goes first, then the database, then the
    // builder.
    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
};

TEST_F(SarveloDemoTest, BalancePlanAndValueLineCellsAddUpTheDemoRows)
{
    const int y = builder.Seed().Year();
    // Builds a row filter for one company, account and span of months. Kind 0 is the carry-forward
    // and other kinds are movements, so a filter picks one or the other. The inner lambda copies
    // its values because it outlives this call.
    const auto of = [](int firma, int account, int fromMonth, int toMonth, bool carry) {
        return [=](const QVariantMap &r) {
            const int month = r.value(u"Buch_Periode"_s).toInt();
            const int kind = r.value(u"Buch_Periode_Art"_s).toInt();
            return r.value(u"Firmennummer"_s).toInt() == firma &&
                   r.value(u"KONTO_NR"_s).toInt() == account && month >= fromMonth &&
                   month <= toMonth && (carry ? kind == 0 : kind != 0);
        };
    };

    TColObjRange range(nullptr);
    // Periods are year * 100 + month: in 2024 last year runs from 202301 to 202312.
    range.SetPeriodFrom((y - 1) * 100 + 1);
    range.SetPeriodTo((y - 1) * 100 + 12);
    const QString revenue = u"[1] 8400"_s;
    const double lastYear = sum(u"Periodensaldo"_s, u"Haben_Saldo"_s,
                                of(1, 8400, (y - 1) * 100 + 1, (y - 1) * 100 + 12, false));
    // Credits are stored as negative amounts, so revenue must be below zero. This also rules out
    // an empty sum matching an empty cell.
    ASSERT_LT(lastYear, 0);
    EXPECT_EQ(cell(range, revenue), money(lastYear));

    // the bank with this year's carry-forward
    range.SetPeriodFrom(y * 100 + 1);
    // The column stops at the demo's balance month while the movements below are summed to month
    // 12. Both agree only while the demo has no bookings after that month.
    range.SetPeriodTo(DemoClient::DemoBalanceMonth(builder.Seed()));
    range.SetUseVortrag(true);
    // The carry-forward is taken from the first month alone and the movements from the whole year,
    // so no row is counted twice.
    const double carry = sum(u"Periodensaldo"_s, u"Soll_Anfangs_Saldo"_s,
                             of(1, 1200, y * 100 + 1, y * 100 + 1, true));
    const double movements = sum(u"Periodensaldo"_s, u"Soll_Anfangs_Saldo"_s,
                                 of(1, 1200, y * 100 + 1, y * 100 + 12, false));
    ASSERT_GT(carry, 0);
    EXPECT_EQ(cell(range, u"[1] 1200"_s), money(carry + movements));

    // the first branch's share of the revenues
    range.SetUseVortrag(false);
    // The same column object is used again, so the carry-forward is switched off first. With a
    // branch set, the expected amount comes from the statistics table, not the period balances.
    range.SetFilialen(u"1"_s);
    ASSERT_EQ(range.Filialen(), u"1"_s);
    {
        const double branch =
            sum(u"Statistik_Saldo"_s, u"Haben_Saldo"_s, [&](const QVariantMap &r) {
                return r.value(u"Filialnummer"_s).toInt() == 1 &&
                       r.value(u"KONTO_NR"_s).toInt() == 8400 &&
                       r.value(u"Periode"_s).toInt() / 100 == y;
            });
        EXPECT_EQ(cell(range, revenue), money(branch));
    }

    TColObjPlan plan(nullptr);
    plan.SetPeriodFrom(y * 100 + 1);
    plan.SetPeriodTo(y * 100 + 12);
    plan.SetPlanname(DemoClient::DemoPlanName(builder.Seed()));
    // The filter checks neither plan name nor period, so the comparison holds only while all plan
    // rows of this account belong to the named plan and year.
    const double planned = sum(u"Plansaldo"_s, u"Soll_Saldo"_s, [](const QVariantMap &r) {
        return r.value(u"Firmennummer"_s).toInt() == 1 &&
               r.value(u"Position_Konto"_s).toInt() == 4200;
    });
    ASSERT_GT(planned, 0);
    EXPECT_EQ(cell(plan, u"[1] 4200"_s), money(planned));

    // material of the first cost centre over last year (periods 1 to 13)
    TColObjKST kst(nullptr);
    // Here the column holds the cost centre and the row the value line: the cell below is asked
    // for row 100.
    kst.SetAccounts(u"[1] 100001000"_s);
    kst.SetPeriodFrom((y - 1) * 100 + 1);
    kst.SetPeriodTo((y - 1) * 100 + 12);
    double material = 0;
    for (const QVariantMap &r : builder.Table(u"Wertzeilenwert"_s).Rows) {
        if (r.value(u"KST_KTR_NR"_s).toInt() != 100001000 ||
            r.value(u"WERTZEILEN_NR"_s).toInt() != 100 ||
            r.value(u"Wertzeilenkennung"_s).toString() != u"IA"_s ||
            r.value(u"Geschaeftsjahr"_s).toString() != QString::number(y - 1))
            continue;
        // Each period has its own column, numbered with two digits from 01 to 13. The amounts are
        // whole numbers with two implied decimals, so 12345 counts as 123.45.
        for (int p = 1; p <= 13; ++p)
            material += r.value(u"Period_WZ_Wert_%1"_s.arg(p, 2, 10, QChar(u'0'))).toDouble() / 100;
    }
    ASSERT_GT(material, 0);
    EXPECT_EQ(cell(kst, u"100"_s), money(material));
    EXPECT_GT(ValueLineCache().Count(), 0);
    EXPECT_GT(CostObjectCache().Count(), 0);
}

// ---- the demo's reports agree with each other ------------------------------------------------

TEST_F(SarveloDemoTest, TheBalanceSheetsResultIsTheIncomeStatementsInBothYears)
{
    // Clears earlier messages, so the check at the end sees only what these two reports raise.
    TestSupport::Responder().Reset();
    TBalanceGrid balanceSheet, incomeStatement;
    computeReport(0, balanceSheet);
    computeReport(1, incomeStatement);
    const int result = rowOf(incomeStatement, u"Ergebnis"_s);
    const int loss = rowOf(balanceSheet, u"Jahresüberschuss/-fehlbetrag"_s);
    // columns 2 and 3: this year and the year before in both reports; the balance sheet
    // shows the profit on the credit side
    for (int c : {2, 3}) {
        // The signs are opposite: a profit of 1000 in the income statement must read as -1.000,00
        // in the balance sheet. The deficit row has to stay at zero in a year with a profit.
        const double profit = incomeStatement.GetCellValue(c, result);
        EXPECT_GT(profit, 0) << "column " << c;
        EXPECT_EQ(balanceSheet.Cells(c, loss), money(-profit)) << "column " << c;
        EXPECT_EQ(balanceSheet.GetCellValue(c, rowOf(balanceSheet, u"Nicht durch Eigenkapital "
                                                                   u"gedeckter Fehlbetrag"_s)),
                  0.0)
            << "column " << c;
    }
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty())
        << TestSupport::Responder().Texts().join(u'\n').toStdString();
}

TEST_F(SarveloDemoTest, EveryAccountWithABalanceStandsInARowOfTheDemoReports)
{
    // The reports are built but not calculated, as only the account ranges of their rows matter
    // here.
    TBalanceGrid balanceSheet, incomeStatement;
    DemoClient::BuildDemoBalanceReport(0, balanceSheet, builder.Seed().Year());
    DemoClient::BuildDemoBalanceReport(1, incomeStatement, builder.Seed().Year());
    // Calculated rows and rows without accounts do not count as a place for an account.
    // FindAccount gives a negative index when company 1's account lies in none of the row's
    // ranges.
    const auto inSomeRow = [&](TBalanceGrid &grid, int account) {
        for (int r = 1; r < grid.RowCount(); ++r) {
            const TRowObject *row = grid.GetRowObject(r);
            if (row && !row->Accounts().isEmpty() && row->PanelType() != ptCalc &&
                row->AccountList().FindAccount(1, account) >= 0)
                return true;
        }
        return false;
    };
    // the balances of Brenner, the reports' company, by account and year
    QMap<int, double> balances;
    QSet<int> accountsOfTheChart;
    for (const QVariantMap &r : builder.Table(u"Sachkonto"_s).Rows)
        if (r.value(u"Firmennummer"_s).toInt() == 1)
            accountsOfTheChart.insert(r.value(u"SACHKONTO_NR"_s).toInt());
    for (const QVariantMap &r : builder.Table(u"Periodensaldo"_s).Rows) {
        if (r.value(u"Firmennummer"_s).toInt() != 1)
            continue;
        const int account = r.value(u"KONTO_NR"_s).toInt();
        // Adds debit and the negative credit over all periods. A new account starts at 0, because
        // QMap creates a missing value as zero.
        balances[account] +=
            r.value(u"Soll_Anfangs_Saldo"_s).toDouble() + r.value(u"Haben_Saldo"_s).toDouble();
    }
    ASSERT_GE(balances.size(), 8);
    for (auto it = balances.cbegin(); it != balances.cend(); ++it) {
        // Less than half a cent counts as no balance, which absorbs rounding remains of the double
        // sums. Such an account may be missing from both reports.
        if (std::abs(it.value()) < 0.005)
            continue;
        EXPECT_TRUE(accountsOfTheChart.contains(it.key())) << "account " << it.key();
        EXPECT_TRUE(inSomeRow(balanceSheet, it.key()) || inSomeRow(incomeStatement, it.key()))
            << "account " << it.key() << " is in no row";
    }
    // and no account row reads a range that holds no account of the chart
    for (TBalanceGrid *grid : {&balanceSheet, &incomeStatement}) {
        for (int r = 1; r < grid->RowCount(); ++r) {
            const TRowObject *row = grid->GetRowObject(r);
            // Other row types are passed over, since only account and capital rows are expected to
            // name accounts of the chart.
            if (!row || (row->PanelType() != ptAccount && row->PanelType() != ptCapital))
                continue;
            bool any = false;
            for (int account : accountsOfTheChart)
                any = any || row->AccountList().FindAccount(1, account) >= 0;
            EXPECT_TRUE(any) << row->Caption().toStdString() << " reads no account of the chart";
        }
    }
}

TEST_F(SarveloDemoTest, EveryMonthsBookingsOfEveryCompanyAddUpToZero)
{
    QMap<QPair<int, int>, double> byMonth; // company and period * 10 + kind
    for (const QVariantMap &r : builder.Table(u"Periodensaldo"_s).Rows) {
        const int period = r.value(u"BUCHUNGSPERIODE"_s).toInt();
        // The kind is part of the key: 2024010 is January's carry-forward and 2024011 its
        // movements. Each must balance by itself, so an error in one cannot be hidden by the
        // other.
        byMonth[{r.value(u"Firmennummer"_s).toInt(), period}] +=
            r.value(u"Soll_Anfangs_Saldo"_s).toDouble() + r.value(u"Haben_Saldo"_s).toDouble();
    }
    QSet<int> companies;
    for (auto it = byMonth.cbegin(); it != byMonth.cend(); ++it) {
        companies.insert(it.key().first);
        EXPECT_NEAR(it.value(), 0.0, 0.005)
            << "company " << it.key().first << ", period " << it.key().second;
    }
    // Without this an empty table would pass, as the loop above would check nothing.
    EXPECT_EQ(companies, (QSet<int>{1, 2, 3}));
}

TEST_F(SarveloDemoTest, TheCostCentreSheetShowsTheValueLinesAtTheirMastersDecimals)
{
    const int y = builder.Seed().Year();
    TBalanceGrid sheet;
    computeReport(2, sheet);
    // the wages and the material of the cost centres as the demo meant them
    QMap<int, double> wages, material;
    for (const SuiteDb::TValueLineRow &line : DemoClient::DemoValueLines(builder)) {
        if (line.Year != QString::number(y) || line.Code != u"IA"_s)
            continue;
        double total = 0;
        for (double v : line.Periods)
            total += v;
        // Wages are the periods alone, while material also takes the carry-forward. Several lines
        // of one cost centre add up under its number.
        if (line.ValueLine == 110)
            wages[line.CostObject] += total;
        else if (line.ValueLine == 100)
            material[line.CostObject] += total + line.Carry;
    }
    ASSERT_FALSE(wages.isEmpty());
    for (auto it = wages.cbegin(); it != wages.cend(); ++it) {
        SCOPED_TRACE(it.key());
        // Stays -1 when no cost centre row covers the number, which the assertion after the loop
        // turns into a failure.
        int row = -1;
        for (int r = 1; r < sheet.RowCount(); ++r)
            if (sheet.GetRowObject(r)->PanelType() == ptKST &&
                sheet.GetRowObject(r)->AccountList().FindAccount(1, it.key()) >= 0)
                row = r;
        ASSERT_GT(row, 0) << "a cost centre in no row";
        // Column 3 holds the wages and column 2 the material. The text comparison also checks the
        // decimals: a wrong number of places would shift the amount by a power of ten.
        EXPECT_EQ(sheet.Cells(3, row), money(it.value()));
        EXPECT_GT(sheet.GetCellValue(3, row), sheet.GetCellValue(2, row)) << "wages above material";
    }
}

TEST_F(SarveloDemoTest, TheDemoReportsPrintTheirCaptionColumnOnEveryStrip)
{
    RegisterBalancePanelClasses(); // the caption column of a new grid
    for (int i = 0; i < DemoClient::DemoBalanceReportCount(); ++i) {
        SCOPED_TRACE(DemoClient::DemoBalanceReportFileName(i).toStdString());
        TBalanceGrid grid;
        DemoClient::BuildDemoBalanceReport(i, grid, builder.Seed().Year());
        EXPECT_EQ(grid.Settings().LeftMarginLines, 1);
        EXPECT_EQ(grid.Settings().HeaderLines, 1);
        EXPECT_EQ(grid.GetRowObject(1)->PanelType(), ptColHeader);
        const TBalancePrintSheet sheet = BalancePrintSheet(grid);
        // a page a little wider than the caption column: one strip per value column, each
        // with the caption column; a page of three rows: the heading row on every page
        const int width = sheet.ColWidths.value(1) + 1;
        // The conversion to int cuts off the fraction, and the added 1 makes up for it. With rows
        // 20 high, 60 / 0.95 is 63.2, which becomes 63 and then 64.
        const int height = int((sheet.RowHeights.value(1) + sheet.RowHeights.value(2) +
                                sheet.RowHeights.value(3)) /
                               0.95) +
                           1;
        const TBalancePrintLayout layout = LayoutBalancePrint(sheet, width, height);
        EXPECT_EQ(layout.TitleColumns, QList<int>{1});
        // Column 0 and the caption column get no strip of their own: a grid of 5 columns gives 3
        // ranges.
        EXPECT_EQ(layout.Ranges.size(), grid.ColCount() - 2);
        for (const TBalancePrintRange &range : layout.Ranges)
            EXPECT_GT(range.First, 1);
        // More pages than ranges means at least one strip continues on a second page. Only then
        // does the loop below test that the heading row is repeated.
        ASSERT_GT(layout.Pages.size(), layout.Ranges.size());
        for (const TBalancePrintPage &page : layout.Pages) {
            ASSERT_FALSE(page.Items.isEmpty());
            EXPECT_EQ(page.Items.first().Row, 1) << "range " << page.Range << " page " << page.Page;
        }
    }
}

} // namespace

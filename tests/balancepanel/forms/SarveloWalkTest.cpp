// The balance host on the demo client with its database, driven as a user drives it: the
// menus and keys of the window, clicks into the worksheet. Each demo report is opened and
// computed; on the balance sheet an account row is expanded into its single accounts, a sum
// folded, rows copied and pasted, the sheet zoomed, a step undone, and the report saved and
// opened again. The demo client is built once for the suite (it is the slow part).

#include "SarveloDemoFixture.h"
#include "tests/balancepanel/BalanceSumWalk.h"

using SarveloWalkTest = SarveloDemoFixture;

TEST_F(SarveloWalkTest, EachDemoReportOpensAndComputesFromTheClientsBalances)
{
    for (const QString &file : *s_files) {
        SCOPED_TRACE(file.toStdString());
        // the computed report before is not saved
        if (grid().Changed())
            Responder().answers << mrNo;
        Responder().messages.clear();
        open(file);
        EXPECT_LE(Responder().messages.size(), 1);
        Responder().messages.clear();
        key(Qt::Key_F9);
        EXPECT_GT(valuesWithoutErrors(grid()), 0);
        // every cost centre has material and wages, every balance-sheet account a balance
        // that differs from the year before
        if (file.endsWith(u"Kostenstellen.bpr"_s)) {
            for (const QString &centre : {u"1000 Verwaltung"_s, u"2000 Fertigung"_s}) {
                const int r = rowOf(centre);
                EXPECT_GT(value(2, r), 0) << centre.toStdString();
                EXPECT_GT(value(3, r), 0) << centre.toStdString();
            }
        } else if (file.endsWith(u"Bilanz.bpr"_s)) {
            for (const QString &account : {u"Bank"_s, u"Eigenkapital"_s}) {
                const int r = rowOf(account);
                EXPECT_NE(value(2, r), 0) << account.toStdString();
                EXPECT_NE(value(2, r), value(3, r)) << account.toStdString();
            }
        }
        EXPECT_TRUE(Responder().messages.isEmpty())
            << Responder().Texts().join(u" | "_s).toStdString();
        // the heading row and the marker column are shown
        EXPECT_GT(grid().RowHeights(0), 0);
        EXPECT_GT(grid().ColWidths(0), 0);
    }
}

TEST_F(SarveloWalkTest, EveryTotalOfTheDemoReportsIsTheSumOfTheRowsItShows)
{
    int totals = 0;
    for (const QString &file : *s_files) {
        SCOPED_TRACE(file.toStdString());
        if (grid().Changed())
            Responder().answers << mrNo;
        open(file);
        key(Qt::Key_F9);
        totals += BalanceSumWalk::ExpectTotalsOfTheShownRows(grid());
    }
    // two sums in two columns of the balance sheet, one in two of the cost centres
    EXPECT_EQ(totals, 6);
}

TEST_F(SarveloWalkTest, AnAccountRowExpandsIntoItsAccountsFoldsAndSurvivesTheFile)
{
    open(s_files->at(1));
    key(Qt::Key_F9);
    int revenue = rowOf(u"Umsatzerlöse"_s);
    const double revenueBefore = value(2, revenue);
    const double resultBefore = value(2, rowOf(u"Ergebnis"_s));
    ASSERT_NE(revenueBefore, 0);
    const int rowsBefore = grid().RowCount();

    // one row per account of the range, computed at once; the row sums them
    click(1, revenue);
    ASSERT_EQ(grid().Row(), revenue);
    trigger(u"acExpand"_s);
    // the accounts stand above their sum; the current row stays on it
    revenue = rowOf(u"Umsatzerlöse"_s);
    EXPECT_EQ(grid().Row(), revenue);
    const TRowObject *parent = grid().GetRowObject(revenue);
    ASSERT_NE(parent, nullptr);
    EXPECT_TRUE(parent->Expanded());
    EXPECT_EQ(parent->PanelType(), ptSum);
    const int singles = grid().RowCount() - rowsBefore;
    EXPECT_GE(singles, 2);
    std::vector<int> singleRows;
    double singlesTotal = 0;
    for (int r = 1; r < grid().RowCount(); ++r) {
        const TRowObject *row = grid().GetRowObject(r);
        if (row && row->PanelType() == ptSingleAccount) {
            singleRows.push_back(r);
            singlesTotal += value(2, r);
        }
    }
    ASSERT_EQ(int(singleRows.size()), singles);
    EXPECT_NEAR(singlesTotal, revenueBefore, 0.005);
    EXPECT_NEAR(value(2, revenue), revenueBefore, 0.005);
    EXPECT_NEAR(value(2, rowOf(u"Ergebnis"_s)), resultBefore, 0.005);
    EXPECT_GT(valuesWithoutErrors(grid()), 0);

    // the expanded sum folds its accounts away and shows them again
    trigger(u"acFold"_s);
    ASSERT_TRUE(grid().GetRowObject(revenue)->Folded());
    for (int r : singleRows)
        EXPECT_EQ(grid().RowHeights(r), 0) << "row " << r;
    EXPECT_GT(grid().RowHeights(revenue), 0);
    trigger(u"acFold"_s);
    EXPECT_FALSE(grid().GetRowObject(revenue)->Folded());
    for (int r : singleRows)
        EXPECT_GT(grid().RowHeights(r), 0) << "row " << r;

    // saved, emptied by Neu, opened again: the same rows and values; computed the same
    saveAndReopen(u"GuV2.bpr"_s);
    EXPECT_TRUE(grid().GetRowObject(revenue)->Expanded());
    EXPECT_NEAR(value(2, revenue), revenueBefore, 0.005);
    key(Qt::Key_F9);
    EXPECT_EQ(grid().RowCount(), rowsBefore + singles);
    EXPECT_NEAR(value(2, revenue), revenueBefore, 0.005);
    EXPECT_NEAR(value(2, rowOf(u"Ergebnis"_s)), resultBefore, 0.005);
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u" | "_s).toStdString();
}

TEST_F(SarveloWalkTest, TheBalanceSheetFoldsCopiesAndPastesUndoesZoomsAndSurvivesTheFile)
{
    open(s_files->at(0));
    key(Qt::Key_F9);
    const int sum = rowOf(u"Summe Aktiva"_s);
    const int bank = rowOf(u"Bank"_s);
    const double sumBefore = value(2, sum);
    const double bankValue = value(2, bank);
    ASSERT_NE(bankValue, 0);

    // the sum folds the rows it sums and unfolds them again
    click(1, sum);
    trigger(u"acFold"_s);
    ASSERT_TRUE(grid().GetRowObject(sum)->Folded());
    EXPECT_EQ(grid().RowHeights(bank), 0);
    EXPECT_GT(grid().RowHeights(sum), 0);
    trigger(u"acFold"_s);
    EXPECT_FALSE(grid().GetRowObject(sum)->Folded());
    EXPECT_GT(grid().RowHeights(bank), 0);

    // the bank row copied by its marker and pasted above the sum: the sum counts it twice
    click(0, bank);
    EXPECT_TRUE(grid().IsWholeRowSelected(bank));
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(grid().Clipboard().Kind(), 2);
    click(1, sum);
    const int rowsBeforePaste = grid().RowCount();
    key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(grid().RowCount(), rowsBeforePaste + 1);
    EXPECT_EQ(grid().GetRowObject(sum)->Caption(), u"Bank"_s);
    EXPECT_EQ(grid().GetRowObject(sum + 1)->Caption(), u"Summe Aktiva"_s);

    // undone and done again, then computed
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(grid().RowCount(), rowsBeforePaste);
    EXPECT_EQ(grid().GetRowObject(sum)->Caption(), u"Summe Aktiva"_s);
    trigger(u"acRedo"_s);
    ASSERT_EQ(grid().RowCount(), rowsBeforePaste + 1);
    key(Qt::Key_F9);
    EXPECT_NEAR(value(2, sum), bankValue, 0.005);
    EXPECT_NEAR(value(2, sum + 1), sumBefore + bankValue, 0.005);
    EXPECT_GT(valuesWithoutErrors(grid()), 0);

    // zoomed twice by the keys: every size from millimetres
    const int width = grid().ColWidths(2);
    key(Qt::Key_Plus, Qt::ControlModifier);
    key(Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_NEAR(view().GetZoom(), 1.21, 1e-9);
    EXPECT_NEAR(grid().ColWidths(2), width * 1.21, 2);

    // folded, saved, opened again: the same rows, folds, texts and values
    click(1, sum + 1);
    trigger(u"acFold"_s);
    saveAndReopen(u"Bilanz2.bpr"_s);
    EXPECT_TRUE(grid().GetRowObject(sum + 1)->Folded());
    EXPECT_EQ(grid().RowHeights(bank), 0);
    EXPECT_NEAR(value(2, sum + 1), sumBefore + bankValue, 0.005);
    key(Qt::Key_F9);
    EXPECT_NEAR(value(2, sum + 1), sumBefore + bankValue, 0.005);
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u" | "_s).toStdString();
}

// The balance host on the demo client with its database, driven as a user drives it: the
// menus and keys of the window, clicks into the worksheet. Each demo report is opened and
// computed; on the balance sheet an account row is expanded into its single accounts, a sum
// folded, rows copied and pasted, the sheet zoomed, a step undone, and the report saved and
// opened again. The demo client is built once for the suite (it is the slow part).

#include "balancepanel/forms/SarveloClient.h"
#include "balancepanel/forms/uBalanceGridView.h"
#include "balancepanel/forms/uBalancePanelForms.h"
#include "balancepanel/forms/ufMainSarvelo.h"
#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelRegistry.h"
#include "balancepanel/uBalancePanelRowObjects.h"
#include "common/TestSupport.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uKardoCFG.h"
#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uRegistry.h"
#include "makedemo/DemoBalanceReports.h"
#include "makedemo/DemoClient.h"
#include "platform/Dialogs.h"
#include "tests/balancepanel/BalanceSumWalk.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace BalanceRowDefs;
using TestSupport::Responder;

namespace {

class SarveloWalkTest : public testing::Test
{
protected:
    // The demo client and its reports, built once for the suite (each test starts as a
    // fresh program: it connects in SetUp).
    static void SetUpTestSuite()
    {
        RegisterBalancePanelClasses();
        s_root = new QString(TestSupport::FreshDir(u"sarvelowalk"_s));
        DemoClient::TOptions options;
        options.PrivateOdbc = false;
        options.Invoices = {{1, 1}};
        options.Reports = false;
        QString error;
        if (!DemoClient::Make(*s_root, options, &error))
            s_failure = new QString(u"Demo: "_s + error);
        s_files = new QStringList(
            DemoClient::WriteDemoBalanceReports(TestSupport::FreshDir(u"sarvelowalk-berichte"_s)));
    }

    static void TearDownTestSuite()
    {
        delete s_root;
        s_root = nullptr;
        delete s_files;
        s_files = nullptr;
        delete s_failure;
        s_failure = nullptr;
    }

    // The host's settings and the hand-over of the user ADMIN, as the suite starts the host.
    void SetUp() override
    {
        if (s_failure)
            GTEST_FAIL() << s_failure->toStdString();
        ASSERT_EQ(s_files->size(), 3);
        RegisterBalancePanelClasses();
        InitBalancePanel();
        InstallBalancePanelForms();
        const QString cfg = *s_root + u"/Sarvelo.CFG"_s;
        TestSupport::WriteFile(cfg, "p010=ADMIN\r\np001=1\r\np011=1\r\n");
        QFile::setPermissions(cfg, QFile::ReadOwner | QFile::WriteOwner);
        client = std::make_unique<TSarveloClient>();
        DemoClient::StartSarvelo(*s_root, {cfg});
        ASSERT_TRUE(client->Connect()) << client->Reason().toStdString();
        Responder().Reset();
        window = std::make_unique<TfMainSarvelo>();
        window->resize(1100, 600);
        window->show();
        QApplication::setActiveWindow(window.get());
        window->View()->setFocus();
    }

    void TearDown() override
    {
        if (window)
            window->Grid().SetChanged(false); // closing asks nothing
        window.reset();
        client.reset();
        SetCurrentUser(nullptr);
        ResetKardoCFG();
        ResetRegistry();
    }

    TBalanceGrid &grid() { return window->Grid(); }
    TBalanceGridView &view() { return *window->View(); }

    QAction *action(const QString &name)
    {
        auto *a = window->findChild<QAction *>(name);
        EXPECT_NE(a, nullptr) << name.toStdString();
        return a;
    }
    void trigger(const QString &name)
    {
        if (QAction *a = action(name))
            a->trigger();
    }
    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&view(), Qt::Key(k), modifiers);
    }
    // A click into a cell of the worksheet (column 0: the marker, which selects the row).
    void click(int ACol, int ARow, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QRect cell = view().CellRect(ACol, ARow);
        ASSERT_FALSE(cell.isEmpty()) << "cell " << ACol << "," << ARow << " not in view";
        QTest::mouseClick(view().viewport(), Qt::LeftButton, modifiers, cell.center());
    }

    // Datei/Öffnen with the file chosen in the file dialog.
    void open(const QString &file)
    {
        Responder().fileAnswers << file;
        trigger(u"acOpen"_s);
        ASSERT_EQ(grid().FileName, file);
    }

    int rowOf(const QString &caption)
    {
        for (int r = 1; r < grid().RowCount(); ++r)
            if (grid().GetRowObject(r) && grid().GetRowObject(r)->Caption() == caption)
                return r;
        ADD_FAILURE() << "no row " << caption.toStdString();
        return -1;
    }
    double value(int ACol, int ARow) { return grid().GetCellObject(ACol, ARow)->Value; }

    // Every data cell of the sheet computed without an error mark; the number of cells
    // that hold a value other than 0.
    int valuesWithoutErrors(TBalanceGrid &g)
    {
        int values = 0;
        for (int c = 2; c < g.ColCount(); ++c) {
            for (int r = 1; r < g.RowCount(); ++r) {
                const TCellObject *cell = g.GetCellObject(c, r);
                EXPECT_EQ(cell->ErrorCode, 0) << "column " << c << " row " << r;
                if (cell->HasValue && std::isfinite(cell->Value) && cell->Value != 0)
                    ++values;
            }
        }
        return values;
    }

    // What the user reads of the sheet: every row's kind, caption, fold and cell texts.
    QStringList sheetTexts(TBalanceGrid &g)
    {
        QStringList lines;
        for (int r = 0; r < g.RowCount(); ++r) {
            QString line;
            if (const TRowObject *row = g.GetRowObject(r))
                line = u"%1 %2 %3|"_s.arg(int(row->PanelType()))
                           .arg(row->Caption())
                           .arg(row->Folded());
            for (int c = 1; c < g.ColCount(); ++c)
                line += g.Cells(c, r) + u'|';
            lines << line;
        }
        return lines;
    }

    // Datei/Speichern unter, Datei/Neu, then the file opened again: what the user reads
    // and the values are as before.
    void saveAndReopen(const QString &name)
    {
        const QStringList shown = sheetTexts(grid());
        std::vector<double> values;
        for (int r = 1; r < grid().RowCount(); ++r)
            for (int c = 2; c < grid().ColCount(); ++c)
                values.push_back(value(c, r));
        const QString copy =
            QDir(TestSupport::FreshDir(u"sarvelowalk-kopie"_s)).absoluteFilePath(name);
        Responder().fileAnswers << copy;
        trigger(u"acSaveAs"_s);
        ASSERT_TRUE(QFile::exists(copy));
        EXPECT_FALSE(grid().Changed());
        trigger(u"acNew"_s);
        EXPECT_EQ(grid().RowCount(), 2);
        open(copy);
        EXPECT_EQ(sheetTexts(grid()), shown);
        size_t i = 0;
        for (int r = 1; r < grid().RowCount(); ++r)
            for (int c = 2; c < grid().ColCount() && i < values.size(); ++c, ++i)
                EXPECT_NEAR(value(c, r), values[i], 0.005) << "column " << c << " row " << r;
        EXPECT_EQ(i, values.size());
    }

    std::unique_ptr<TSarveloClient> client;
    std::unique_ptr<TfMainSarvelo> window;
    static inline QString *s_root = nullptr;
    static inline QStringList *s_files = nullptr;
    static inline QString *s_failure = nullptr;
};

} // namespace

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
    EXPECT_EQ(grid().ClipboardKind, 2);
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

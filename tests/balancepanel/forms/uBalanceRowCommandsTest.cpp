// The row tools of the host window driven by their keys and controls' names on a small
// sheet: deleting rows and columns, clearing cells, moving rows and columns, selecting
// everything, the row properties, the sort with traffic-light colours and finding,
// selecting and deleting an account; each change is undone in one step.

#include "balancepanel/forms/uBalanceRowCommands.h"
#include "balancepanel/forms/uBalanceGridView.h"
#include "balancepanel/forms/uBalancePanelForms.h"
#include "balancepanel/forms/ufEditCell.h"
#include "balancepanel/forms/ufMainSarvelo.h"
#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelRegistry.h"
#include "balancepanel/uBalancePanelRowObjects.h"
#include "common/DialogDriver.h"
#include "common/TestSupport.h"
#include "fixtures/BalanceTestChange.h"
#include "fixtures/BalanceTestHost.h"
#include "platform/Dialogs.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QStatusBar>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace BalanceRowDefs;
using namespace TestSupport;

namespace {

// The window over a sheet of four account rows R1..R4 (level 0) and the columns 1 caption,
// 2 and 3 manual values (column 2: 3, 1, 2, 4; column 3: 10, 20, 30, 40); rows 1 and 3
// hold account 8400, row 1 also 4100. The grid's clock stands still: the snapshots a
// command asks for come within the same instant, as they do at a user's speed.
class RowCommandsTest : public testing::Test
{
protected:
    // Builds the sheet first and then wipes its traces (changed flag, undo steps), so what a test
    // later reads from Changed() and CanUndo() starts from an untouched sheet.
    void SetUp() override
    {
        // The responder is shared by the tests, so beeps and messages counted in one would
        // otherwise carry over into the next.
        Responder().Reset();
        RegisterBalancePanelClasses();
        InitBalancePanel();
        InstallBalancePanelForms();
        w = std::make_unique<TfMainSarvelo>();
        w->resize(900, 500);
        w->show();
        // Qt hands window shortcuts to the active window; without this the keys a test sends would
        // not trigger the commands.
        QApplication::setActiveWindow(w.get());
        TBalanceGrid &g = w->Grid();
        {
            // The inner block ends the loading state before the changed flag and the undo list are
            // reset below, so whatever the end of loading does to them is wiped too.
            const TBalanceFlagScope loading(g, TBalanceFlag::Loading);
            // The counts include the heading row 0 and the marker column 0: 4 columns and 5 rows
            // give the data columns 1 to 3 and the data rows 1 to 4.
            g.SetColCount(4);
            g.SetColObject(1, std::make_unique<TColObjHeadline>(&g, 1));
            g.SetColObject(2, std::make_unique<TColObjManual>(&g, 2));
            g.SetColObject(3, std::make_unique<TColObjManual>(&g, 3));
            g.SetRowCount(5);
            const double values[] = {3, 1, 2, 4};
            for (int r = 1; r <= 4; ++r) {
                auto row = std::make_unique<TRowObject>(&g);
                row->SetPanelType(ptAccount);
                row->SetCaption(u"R%1"_s.arg(r));
                row->SetPanelName(u"Z%1"_s.arg(r));
                if (r == 1 || r == 3)
                    row->SetAccounts(r == 1 ? u"[1] 8400; [1] 4100"_s : u"[1] 8400"_s);
                g.SetRowObject(r, std::move(row));
                g.SetCells(1, r, u"R%1"_s.arg(r));
                g.SetCellValue(2, r, values[r - 1]);
                // Tens in column 3 against single digits in column 2: both columns have the same
                // class, so the values are what shows which of them stands where after a move.
                g.SetCellValue(3, r, r * 10.0);
                g.SetRowHeightMM(r, 6);
            }
            g.UpdateColHeaders();
        }
        SetGridChanged(g, false);
        g.ClearUndo();
        // The grid reads the clock through this fixture, so a test that needs time to pass only
        // has to raise the member.
        TestHost(g).Clock = [this] { return clock; };
        // The commands act on the current cell when a test selects nothing, so each test starts
        // from the caption cell of the first row.
        g.SetCol(1);
        g.SetRow(1);
        w->View()->Refresh();
        w->View()->setFocus();
    }
    // Destroys the window while the fixture is still whole. The clock member is declared after the
    // window and would end before it, though the grid's Clock function still refers to it.
    void TearDown() override { w.reset(); }

    TBalanceGrid &grid() { return w->Grid(); }
    // ASSERT_ macros need a void function, so a missing action records a failure here and null is
    // still returned; the edit menu test checks for that before it goes on.
    QAction *action(const QString &name)
    {
        auto *a = w->findChild<QAction *>(name);
        EXPECT_NE(a, nullptr) << name.toStdString();
        return a;
    }
    // A key on the sheet (the window active again after a dialog).
    void key(int Key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QApplication::setActiveWindow(w.get());
        w->View()->setFocus();
        QTest::keyClick(w->View(), Qt::Key(Key), mods);
    }
    // Captions from top to bottom, which shows order and number of rows at once. Row 0 holds the
    // headings and is left out; a row without an object appears as "-".
    std::vector<QString> captions()
    {
        std::vector<QString> result;
        for (int r = 1; r < grid().RowCount(); ++r)
            result.push_back(grid().GetRowObject(r) ? grid().GetRowObject(r)->Caption() : u"-"_s);
        return result;
    }
    // Reads by position, not by column object: after columns 2 and 3 change places, column(2)
    // returns 10, 20, 30, 40.
    std::vector<double> column(int c)
    {
        std::vector<double> result;
        for (int r = 1; r < grid().RowCount(); ++r)
            result.push_back(grid().GetCellValue(c, r));
        return result;
    }
    // Gives the class names of the column objects, not the heading texts. It shows a deleted
    // column, but not a swap of the two manual columns, which only column() reveals.
    QStringList headings()
    {
        QStringList result;
        for (int c = 1; c < grid().ColCount(); ++c)
            result << QString::fromLatin1(grid().GetColObjectBase(c)->metaObject()->className());
        return result;
    }

    std::unique_ptr<TfMainSarvelo> w;
    double clock = 46000;
};

// Expected captions in the type captions() returns, so the two compare directly. Each literal must
// end with a null character, because fromUtf16 gets no length.
std::vector<QString> rows(std::initializer_list<const char16_t *> list)
{
    std::vector<QString> result;
    for (const char16_t *name : list)
        result.push_back(QString::fromUtf16(name));
    return result;
}

} // namespace

TEST_F(RowCommandsTest, EditMenuHoldsTheRowToolsWithTheirKeys)
{
    // An empty key sequence is an expectation as well: that command must have no shortcut at all.
    const struct
    {
        QString name;
        QKeySequence key;
    } expected[] = {
        {u"acClearCells"_s, QKeySequence::Delete},
        {u"acDeleteRows"_s, QKeySequence(u"Ctrl+Del"_s)},
        {u"acDeleteColumns"_s, QKeySequence(u"Ctrl+Shift+Del"_s)},
        {u"acMoveRowsUp"_s, QKeySequence(u"Alt+Up"_s)},
        {u"acMoveRowsDown"_s, QKeySequence(u"Alt+Down"_s)},
        {u"acMoveColumnsLeft"_s, QKeySequence(u"Alt+Left"_s)},
        {u"acMoveColumnsRight"_s, QKeySequence(u"Alt+Right"_s)},
        {u"acSelectAll"_s, QKeySequence::SelectAll},
        {u"acRowProperties"_s, QKeySequence()},
        {u"acSortRows"_s, QKeySequence()},
        {u"acFindAccount"_s, QKeySequence::Find},
        {u"acFindNextAccount"_s, QKeySequence(u"F3"_s)},
        {u"acDeleteAccount"_s, QKeySequence()},
    };
    auto *edit = w->findChild<QMenu *>(u"mBearbeiten"_s);
    ASSERT_NE(edit, nullptr);
    QList<QKeySequence> keys;
    for (const auto &e : expected) {
        SCOPED_TRACE(e.name.toStdString());
        QAction *a = action(e.name);
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(edit->actions().contains(a));
        EXPECT_EQ(a->shortcut(), e.key);
        // Commands without a key skip the search for clashes: empty sequences compare equal, so
        // acRowProperties and acSortRows would be reported against each other.
        if (!e.key.isEmpty()) {
            // no other command of the window has the key
            for (QAction *other : w->findChildren<QAction *>())
                if (other != a)
                    EXPECT_NE(other->shortcut(), e.key) << other->objectName().toStdString();
        }
    }
}

// Each structural command by its key: the rows or columns afterwards, and one undo step
// back to the sheet as it was.
TEST_F(RowCommandsTest, KeysChangeTheSheetAndOneUndoRestoresIt)
{
    // Each case selects something, sends one key and states the whole result. The row commands
    // accept a whole row, a block of cells or just the current row, and the cases cover all three.
    const struct
    {
        const char *name;
        std::function<void(TBalanceGrid &)> select;
        int key;
        Qt::KeyboardModifiers mods;
        std::vector<QString> rowsAfter;
        QStringList columnsAfter; // empty: unchanged
        // The values found at position 2 after the command. For the two column moves this is what
        // proves the move, as the class names stay the same.
        std::vector<double> column2After;
        // In the order left column, top row, right column, bottom row: {1, 2, 3, 2} is row 2
        // across the data columns 1 to 3. After a move the selection follows the moved rows or
        // columns, so the key can be pressed again.
        TGridRect selectionAfter;
    } cases[] = {
        {"delete the second row",
         [](TBalanceGrid &g) { g.SelectRows(2); },
         Qt::Key_Delete,
         Qt::ControlModifier,
         rows({u"R1", u"R3", u"R4"}),
         {},
         {3, 2, 4},
         {1, 2, 3, 2}},
        {"delete two rows from a cell selection",
         [](TBalanceGrid &g) {
             // One column wide on purpose: the command takes the rows the selection touches, here
             // 2 and 3. R1 and R4 remain, and the selection becomes the whole new row 2, which is
             // R4.
             g.SetSelection(TGridRect{2, 2, 2, 3});
         },
         Qt::Key_Delete,
         Qt::ControlModifier,
         rows({u"R1", u"R4"}),
         {},
         {3, 4},
         {1, 2, 3, 2}},
        {"delete the third column",
         [](TBalanceGrid &g) { g.SelectColumns(3); },
         Qt::Key_Delete,
         Qt::ControlModifier | Qt::ShiftModifier,
         rows({u"R1", u"R2", u"R3", u"R4"}),
         {u"TColObjHeadline"_s, u"TColObjManual"_s},
         {3, 1, 2, 4},
         {2, 1, 2, 4}},
        {"move the second row down",
         [](TBalanceGrid &g) { g.SelectRows(2); },
         Qt::Key_Down,
         Qt::AltModifier,
         rows({u"R1", u"R3", u"R2", u"R4"}),
         {},
         {3, 2, 1, 4},
         {1, 3, 3, 3}},
        {"move two rows up",
         [](TBalanceGrid &g) { g.SelectRows(3, 4); },
         Qt::Key_Up,
         Qt::AltModifier,
         rows({u"R1", u"R3", u"R4", u"R2"}),
         {},
         {3, 2, 4, 1},
         {1, 2, 3, 3}},
        {"move the current row up",
         [](TBalanceGrid &g) { g.SetRow(4); },
         Qt::Key_Up,
         Qt::AltModifier,
         rows({u"R1", u"R2", u"R4", u"R3"}),
         {},
         {3, 1, 4, 2},
         {1, 3, 3, 3}},
        {"move the second column right",
         [](TBalanceGrid &g) { g.SelectColumns(2); },
         Qt::Key_Right,
         Qt::AltModifier,
         rows({u"R1", u"R2", u"R3", u"R4"}),
         {},
         {10, 20, 30, 40},
         {3, 1, 3, 4}},
        {"move the third column left",
         [](TBalanceGrid &g) { g.SelectColumns(3); },
         Qt::Key_Left,
         Qt::AltModifier,
         rows({u"R1", u"R2", u"R3", u"R4"}),
         {},
         {10, 20, 30, 40},
         {2, 1, 2, 4}},
        {"clear two cells",
         [](TBalanceGrid &g) {
             // Clearing stays within the selected cells: the 3 and the 1 in rows 1 and 2 become 0,
             // the 2 and the 4 below remain, and the selection does not widen to rows.
             g.SetSelection(TGridRect{2, 1, 2, 2});
         },
         Qt::Key_Delete,
         Qt::NoModifier,
         rows({u"R1", u"R2", u"R3", u"R4"}),
         {},
         {0, 0, 2, 4},
         {2, 1, 2, 2}},
    };
    // The cases share one window, so each relies on the undo of the one before to bring back the
    // four rows and three columns. A new case has to be undoable in one step as well.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList columnsBefore = headings();
        c.select(grid());
        // The selection was set on the grid directly and not through the view, so the view is
        // brought up to date before it gets the key.
        w->View()->Refresh();
        key(c.key, c.mods);
        EXPECT_EQ(captions(), c.rowsAfter);
        EXPECT_EQ(headings(), c.columnsAfter.isEmpty() ? columnsBefore : c.columnsAfter);
        EXPECT_EQ(column(2), c.column2After);
        EXPECT_EQ(grid().Selection(), c.selectionAfter);
        EXPECT_TRUE(grid().Changed());
        EXPECT_TRUE(Responder().messages.isEmpty())
            << Responder().Texts().join(u'\n').toStdString();

        key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(captions(), rows({u"R1", u"R2", u"R3", u"R4"}));
        EXPECT_EQ(headings(), columnsBefore);
        EXPECT_EQ(column(2), (std::vector<double>{3, 1, 2, 4}));
        EXPECT_EQ(column(3), (std::vector<double>{10, 20, 30, 40}));
        // After a single Ctrl+Z nothing is left to undo, which proves that the command recorded
        // exactly one step, also where it changed several rows or cells.
        EXPECT_FALSE(grid().CanUndo());
        // Drops the step just undone, so that the next case starts with both lists empty.
        grid().ClearRedo();
    }
}

// Row 1 has no data row above it and column 3 is the last of the sheet. Both moves are refused
// without leaving an undo step, with one beep each, hence the count of 2.
TEST_F(RowCommandsTest, MovingPastTheEdgeBeepsAndChangesNothing)
{
    grid().SelectRows(1);
    key(Qt::Key_Up, Qt::AltModifier);
    grid().SelectColumns(3);
    key(Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(captions(), rows({u"R1", u"R2", u"R3", u"R4"}));
    EXPECT_EQ(column(3), (std::vector<double>{10, 20, 30, 40}));
    EXPECT_FALSE(grid().CanUndo());
    EXPECT_EQ(Responder().beeps, 2);
}

// The caption of a row is held in the row object and shown in the cell of column 1, so clearing
// has to reach both; a cell cleared alone would leave the two apart.
TEST_F(RowCommandsTest, ClearingACaptionCellClearsTheCaption)
{
    grid().SetCol(1);
    grid().SetRow(2);
    key(Qt::Key_Delete);
    EXPECT_EQ(grid().GetRowObject(2)->Caption(), QString());
    EXPECT_EQ(grid().Cells(1, 2), QString());
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(grid().GetRowObject(2)->Caption(), u"R2"_s);
}

TEST_F(RowCommandsTest, SelectAllTakesEveryDataCell)
{
    key(Qt::Key_A, Qt::ControlModifier);
    // The selection starts at 1, 1: the marker column 0 and the heading row 0 do not belong to it.
    EXPECT_EQ(grid().Selection(), (TGridRect{1, 1, 3, 4}));
    EXPECT_FALSE(grid().CanUndo());
    // everything selected and cleared: every value goes
    key(Qt::Key_Delete);
    EXPECT_EQ(column(3), (std::vector<double>{0, 0, 0, 0}));
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(column(3), (std::vector<double>{10, 20, 30, 40}));
}

TEST_F(RowCommandsTest, RowPropertiesGoToTheSelectedRowsInOneUndoStep)
{
    // The sum row makes the "same level" switch available in the dialog; for account rows alone it
    // is disabled. The kind is set on the object and not by a command, so the dialog's step
    // remains the only one to undo.
    grid().GetRowObject(2)->SetPanelType(ptSum);
    grid().SetSelection(TGridRect{2, 1, 2, 2});
    // The script has to exist before the action is triggered: the dialog is modal, and trigger()
    // returns only once the script has closed it.
    DialogScript script({[](QDialog *d) {
        ASSERT_EQ(d->objectName(), u"TfRowProperties"_s);
        EXPECT_EQ(d->windowTitle(), u"Zeileneigenschaften"_s);
        auto *color = child<QComboBox>(d, u"cbColor"_s);
        choose(color, color->findText(u"Hellgrün"_s));
        child<QSpinBox>(d, u"seLevel"_s)->setValue(2);
        auto *showOn = child<QComboBox>(d, u"cbShowOn"_s);
        choose(showOn, showOn->findText(u"Nur positive Werte"_s));
        auto *values = child<QComboBox>(d, u"cbResultColumn"_s);
        choose(values, values->findText(u"Links"_s));
        child<QCheckBox>(d, u"cbBold"_s)->setChecked(true);
        auto *sums = child<QCheckBox>(d, u"cbSumSameLevel"_s);
        ASSERT_TRUE(sums->isEnabled());
        sums->setChecked(true);
        click(d, u"btOK"_s);
    }});
    action(u"acRowProperties"_s)->trigger();
    EXPECT_EQ(script.Seen(), QStringList{u"TfRowProperties"_s});
    for (int r : {1, 2}) {
        SCOPED_TRACE(r);
        const TRowObject *row = grid().GetRowObject(r);
        EXPECT_EQ(row->Color(), TColor(0xD8FFD8));
        EXPECT_EQ(row->PanelLevel(), 2);
        EXPECT_EQ(row->PanelShowOn(), atPositive);
        EXPECT_EQ(row->ResultColumn(), pcLeft);
        EXPECT_TRUE(row->Font().bold());
    }
    // only the sum row sums its level; the kind stays
    EXPECT_FALSE(grid().GetRowObject(1)->SumSameLevel());
    EXPECT_TRUE(grid().GetRowObject(2)->SumSameLevel());
    EXPECT_EQ(grid().GetRowObject(1)->PanelType(), ptAccount);
    // Row 3 lies outside the selection and must keep level and colour.
    EXPECT_EQ(grid().GetRowObject(3)->PanelLevel(), 0);
    EXPECT_EQ(grid().GetRowObject(3)->Color(), clWhite);
    // The selection covered column 2 only; afterwards it spans the whole rows 1 and 2, the range
    // the properties were applied to.
    EXPECT_EQ(grid().Selection(), (TGridRect{1, 1, 3, 2}));

    ASSERT_TRUE(grid().CanUndo());
    key(Qt::Key_Z, Qt::ControlModifier);
    // Several properties on two rows, and still one step: after a single undo the list is empty.
    EXPECT_FALSE(grid().CanUndo());
    for (int r : {1, 2}) {
        const TRowObject *row = grid().GetRowObject(r);
        EXPECT_EQ(row->Color(), clWhite);
        EXPECT_EQ(row->PanelLevel(), 0);
        EXPECT_FALSE(row->Font().bold());
        EXPECT_FALSE(row->SumSameLevel());
    }
}

TEST_F(RowCommandsTest, RowKindChangesThroughTheProperties)
{
    grid().SelectRows(3);
    DialogScript script({[](QDialog *d) {
        auto *kind = child<QComboBox>(d, u"cbKind"_s);
        EXPECT_EQ(kind->currentText(), u"Konten"_s);
        // the kinds the expansion makes are not offered
        EXPECT_LT(kind->findText(u"Einzelkonto"_s), 0);
        // An account row has no level to sum, so the switch stays locked, in contrast to the
        // selection with a sum row in the test above.
        EXPECT_FALSE(child<QCheckBox>(d, u"cbSumSameLevel"_s)->isEnabled());
        choose(kind, kind->findText(u"Summe"_s));
        click(d, u"btOK"_s);
    }});
    action(u"acRowProperties"_s)->trigger();
    EXPECT_EQ(grid().GetRowObject(3)->PanelType(), ptSum);
    EXPECT_EQ(grid().GetRowObject(2)->PanelType(), ptAccount);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(grid().GetRowObject(3)->PanelType(), ptAccount);
}

TEST_F(RowCommandsTest, SortDescendingWithTrafficLights)
{
    // The current column is what the dialog proposes, which the check of currentData() below
    // relies on.
    grid().SetCol(2);
    grid().SetRow(2);
    DialogScript script({[](QDialog *d) {
        auto *col = child<QComboBox>(d, u"cbColumn"_s);
        // The entries are the data columns 1 to 3, each carrying its column number as data. Index
        // and number differ by one: index 0 is the caption column, index 1 is column 2.
        EXPECT_EQ(col->count(), 3);
        EXPECT_EQ(col->currentData().toInt(), 2);
        auto *light = child<QCheckBox>(d, u"cbTrafficLight"_s);
        // captions have no values to colour by
        choose(col, 0);
        EXPECT_FALSE(light->isEnabled());
        choose(col, 1);
        EXPECT_TRUE(light->isEnabled());
        light->setChecked(true);
        auto *order = child<QComboBox>(d, u"cbOrder"_s);
        choose(order, order->findText(u"Absteigend"_s));
        click(d, u"btOK"_s);
    }});
    action(u"acSortRows"_s)->trigger();
    // Column 2 holds 3, 1, 2, 4 for R1 to R4; descending that is 4, 3, 2, 1, so the rows come out
    // as R4, R1, R3, R2.
    EXPECT_EQ(captions(), rows({u"R4", u"R1", u"R3", u"R2"}));
    EXPECT_EQ(column(2), (std::vector<double>{4, 3, 2, 1}));
    // The expected colour comes from the grid's own function, fed with the value now in the row.
    // This checks that the colours moved with the values without fixing particular shades here.
    for (int r = 1; r <= 4; ++r)
        EXPECT_EQ(grid().GetRowObject(r)->Color(),
                  grid().TrafficLightColor(grid().GetCellValue(2, r), 4))
            << r;
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(captions(), rows({u"R1", u"R2", u"R3", u"R4"}));
    EXPECT_EQ(grid().GetRowObject(4)->Color(), clWhite);
    // Order and colours went back together, so sorting and colouring form one step.
    EXPECT_FALSE(grid().CanUndo());
}

TEST_F(RowCommandsTest, FindTheAccountThenTheNextRowWithIt)
{
    DialogScript script({[](QDialog *d) {
        ASSERT_EQ(d->windowTitle(), u"Konto suchen"_s);
        child<QLineEdit>(d, u"edAccount"_s)->setText(u"8400.0"_s);
        click(d, u"btOK"_s);
    }});
    // Starting in row 2 shows that a new search begins at the top: from the cursor onwards the
    // first hit would be row 3, but row 1 is expected.
    grid().SetRow(2);
    key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(grid().Selection(), (TGridRect{1, 1, 3, 1}));
    EXPECT_TRUE(w->statusBar()->currentMessage().contains(u"2 Zeilen"_s));
    key(Qt::Key_F3);
    EXPECT_EQ(grid().Selection(), (TGridRect{1, 3, 3, 3}));
    // Row 3 is the last hit, so the next F3 wraps round to row 1. Searching moves the selection
    // and records nothing to undo.
    key(Qt::Key_F3);
    EXPECT_EQ(grid().Selection(), (TGridRect{1, 1, 3, 1}));
    EXPECT_FALSE(grid().CanUndo());
}

TEST_F(RowCommandsTest, AnAccountInNoRowIsSaid)
{
    DialogScript script({[](QDialog *d) {
        child<QLineEdit>(d, u"edAccount"_s)->setText(u"9999.0"_s);
        click(d, u"btOK"_s);
    }});
    key(Qt::Key_F, Qt::ControlModifier);
    // Stops the test if no message came, because the lines below read the first entry.
    ASSERT_EQ(Responder().messages.size(), 1);
    EXPECT_TRUE(Responder().messages.at(0).text.contains(u"9999.0"_s));
    EXPECT_TRUE(Responder().messages.at(0).text.contains(u"keiner Kontenzeile"_s));
}

TEST_F(RowCommandsTest, DeleteAnAccountFromTheRowsAfterAsking)
{
    DialogScript script({[](QDialog *d) {
        child<QSpinBox>(d, u"seCompany"_s)->setValue(1);
        child<QLineEdit>(d, u"edAccount"_s)->setText(u"8400.0"_s);
        click(d, u"btOK"_s);
    }});
    // The answer is queued before the action runs, because the question is asked and answered
    // inside trigger().
    Responder().answers << mrYes;
    action(u"acDeleteAccount"_s)->trigger();
    ASSERT_EQ(Responder().messages.size(), 1);
    // the question names each range that goes, by its row
    EXPECT_EQ(Responder().messages.at(0).text,
              u"Mit dem Konto 8400.0 werden diese Bereiche ganz aus ihren Kontenzeilen entfernt:"
              u"\n\n„R1“: Firma 1: 8400.0\n„R3“: Firma 1: 8400.0\n\nBereiche entfernen?"_s);
    // FindAccount returns the first row with the account, or -1, and puts the number of rows
    // holding it into count: 1 and 2 once the undo has restored rows 1 and 3.
    int count = 0;
    EXPECT_EQ(grid().FindAccount(1, 8400, count), -1);
    EXPECT_FALSE(grid().GetRowObject(1)->Accounts().contains(u"8400"_s));
    // the row's other account stays
    EXPECT_EQ(grid().FindAccount(1, 4100, count), 1);
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(grid().FindAccount(1, 8400, count), 1);
    EXPECT_EQ(count, 2);
}

TEST_F(RowCommandsTest, ContextMenusOfMarkersHeadingsAndCells)
{
    // The clicked cell decides the menu: column 0 is a row marker, row 0 a heading, anything else
    // a cell. The selection moves to the row, column or cell clicked, so the menu's commands act
    // on what the user pointed at.
    const struct
    {
        int col, row;
        QString menu;
        QString must;
        TGridRect selection;
    } cases[] = {
        {0, 2, u"mRowContext"_s, u"acDeleteRows"_s, {1, 2, 3, 2}},
        {3, 0, u"mColumnContext"_s, u"acDeleteColumns"_s, {3, 1, 3, 4}},
        {2, 3, u"mCellContext"_s, u"acClearCells"_s, {2, 3, 2, 3}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.menu.toStdString());
        QMenu *menu = w->RowToolsContextMenu(c.col, c.row);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->objectName(), c.menu);
        QStringList names;
        for (QAction *a : menu->actions())
            if (!a->isSeparator())
                names << a->objectName();
        EXPECT_TRUE(names.contains(c.must)) << names.join(u',').toStdString();
        EXPECT_EQ(grid().Selection(), c.selection);
    }
    // a right click inside whole selected rows keeps them
    grid().SelectRows(2, 3);
    // Row 3 is part of the selected rows 2 to 3. Reducing the selection to the clicked row here
    // would make it impossible to delete several rows from the menu.
    w->RowToolsContextMenu(0, 3);
    EXPECT_EQ(grid().Selection(), (TGridRect{1, 2, 3, 3}));
}

// The keys of the row tools belong to the in-place editor while it is open: Del deletes a
// character there and clears no cell.
TEST_F(RowCommandsTest, TheCellEditorKeepsItsEditingKeys)
{
    QString typed;
    // Scheduled before the editor opens: the request below returns only after editing has ended,
    // so the keys must come from the event loop that runs meanwhile.
    QTimer::singleShot(0, w.get(), [&] {
        auto *editor = w->View()->viewport()->findChild<TfEditCell *>();
        ASSERT_NE(editor, nullptr);
        QWidget *memo = editor->Memo();
        memo->setFocus();
        // With the window active its shortcuts for Del and Ctrl+A could take the keys, which is
        // the very situation under test.
        QApplication::setActiveWindow(w.get());
        QTest::keyClick(memo, Qt::Key_Home);
        QTest::keyClick(memo, Qt::Key_Delete);
        QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(memo, Qt::Key_Return);
    });
    Q_EMIT w->View()->CellEditRequested(1, 2);
    // Home and Del removed the "R" from "R2", and Return stored the rest. The values of column 2
    // stay, so Del did not reach the sheet's clear command.
    EXPECT_EQ(grid().GetRowObject(2)->Caption(), u"2"_s);
    EXPECT_EQ(column(2), (std::vector<double>{3, 1, 2, 4}));
    // Ctrl+A selected the editor's text, not the sheet
    EXPECT_EQ(grid().Selection(), (TGridRect{1, 1, 1, 1}));
}

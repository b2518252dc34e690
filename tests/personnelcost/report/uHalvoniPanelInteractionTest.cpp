// The worksheet's interaction without a window: selection arithmetic, block moves of lines,
// a resized height outside the selection, search backwards, level folding behind an
// employee-information column, data-line stepping and the editor's navigation set.

#include "personnelcost/forms/HalvoniSampleGrid.h"

#include "HalvoniTestHost.h"

#include "common/TestSupport.h"
#include "common/TraceCollector.h"
#include "personnelcost/report/uHalvoniExport.h"
#include "personnelcost/report/uHalvoniList.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "personnelcost/report/uHalvoniPanelRowObjects.h"
#include "personnelcost/report/uHalvoniTableGeneration.h"

#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace HalvoniPanelDefs;

namespace {

// The sample report (see HalvoniSampleGrid.h): 26 rows, columns 1-3 groups, 4 a line,
// 5-8 range columns.
class PanelInteractionTest : public ::testing::Test
{
protected:
    void SetUp() override { BuildHalvoniSampleGrid(grid, source); }

    THalvoniGrid grid;
    THalvoniSampleSource source;
};

// Selections are formed from a start and a target cell. A start in column 0 selects whole lines,
// one in row 0 whole columns, and the corner everything; without toggling, the new range replaces
// the selection.
TEST_F(PanelInteractionTest, ExtendSelection)
{
    const int lastRow = grid.RowCount() - 1;
    const int lastCol = grid.ColCount() - 1;
    struct Case
    {
        const char *what;
        // The order is left, top, right, bottom.
        TGridRect before;
        int fromCol, fromRow;
        bool toggle;
        // The target is given row first, the start column first, as in ExtendSelection itself.
        int toRow, toCol;
        TGridRect after;
    };
    // A selection is a single rectangle, and toggling has to respect that. Taking rows 3 and 4 out
    // of 2 to 6 would leave row 2 and rows 5 to 6, so nothing changes. Adding row 9 to 2 to 6
    // gives 2 to 9, with rows 7 and 8 included. Toggling column 7 off a block over columns 5 to 7
    // cuts it to 5 to 6 and leaves its rows alone.
    const std::vector<Case> cases = {
        {"a -1 forms nothing", {5, 4, 5, 4}, 0, -1, false, 3, 0, {5, 4, 5, 4}},
        {"the corner selects all", {5, 4, 5, 4}, 0, 0, false, 0, 0, {1, 1, lastCol, lastRow}},
        {"row headers upwards", {5, 4, 5, 4}, 0, 5, false, 3, 0, {1, 3, lastCol, 5}},
        {"columns dragged onto the row headers",
         {5, 4, 5, 4},
         6,
         0,
         false,
         0,
         0,
         {1, 1, 6, lastRow}},
        {"a report cell forms no selection", {5, 4, 5, 4}, 6, 6, false, 6, 6, {5, 4, 5, 4}},
        {"toggling the top row off", {1, 2, lastCol, 6}, 0, 2, true, 2, 0, {1, 3, lastCol, 6}},
        {"toggling the bottom row off", {1, 2, lastCol, 6}, 0, 6, true, 6, 0, {1, 2, lastCol, 5}},
        {"two pieces would remain", {1, 2, lastCol, 6}, 0, 3, true, 4, 0, {1, 2, lastCol, 6}},
        {"a separate row joins", {1, 2, lastCol, 6}, 0, 9, true, 9, 0, {1, 2, lastCol, 9}},
        {"a column through a block of cells", {5, 4, 7, 6}, 7, 0, true, 0, 7, {5, 4, 6, 6}},
        {"a column in the middle of cells", {5, 4, 7, 6}, 6, 0, true, 0, 6, {5, 4, 7, 6}},
    };
    for (const Case &c : cases) {
        // Set anew for each case, so no case builds on the result of the one before.
        grid.SetSelection(c.before);
        grid.ExtendSelection(c.fromCol, c.fromRow, c.toggle, c.toRow, c.toCol);
        EXPECT_EQ(grid.Selection(), c.after) << c.what;
    }
}

TEST_F(PanelInteractionTest, WholeColumnsAndRows)
{
    // Started in row 0, this selects columns 6 and 7 over all report lines. Row 4 lies inside that
    // range but is no whole row, since the other columns are missing.
    grid.ExtendSelection(6, 0, false, 0, 7);
    EXPECT_TRUE(grid.IsWholeColumnSelected(6));
    EXPECT_TRUE(grid.IsWholeColumnSelected(7));
    EXPECT_FALSE(grid.IsWholeColumnSelected(5));
    EXPECT_FALSE(grid.IsWholeRowSelected(4));
    // This selection replaces the one above, so column 6 no longer counts as whole.
    grid.ExtendSelection(0, 4, false, 5, 0);
    EXPECT_TRUE(grid.IsWholeRowSelected(5));
    EXPECT_FALSE(grid.IsWholeRowSelected(6));
    EXPECT_FALSE(grid.IsWholeColumnSelected(6));
    // a selection that stops short of the last row is no whole column
    grid.SetSelection({6, 1, 6, grid.RowCount() - 2});
    EXPECT_FALSE(grid.IsWholeColumnSelected(6));
}

TEST_F(PanelInteractionTest, BlocksOfLinesMoveWithObjectsAndHeights)
{
    // The row objects are remembered by pointer: a move must carry the same objects to their new
    // rows, not build new ones.
    TPersRowObject *four = grid.GetRowObject(4);
    TPersRowObject *six = grid.GetRowObject(6);
    TPersRowObject *two = grid.GetRowObject(2);
    grid.SetRowHeights(THalvoniGridChange(grid, u"Zeilenhöhe").Write(), 5, 33);
    const QString value = grid.Cells(5, 6);
    grid.SetSelection({1, 4, grid.ColCount() - 1, 6});
    grid.SetRow(5);
    // Set again after SetRow, so that the block is selected at the time of the move whatever the
    // change of the current row did to the selection.
    grid.SetSelection({1, 4, grid.ColCount() - 1, 6});

    // Moving up, the first line of the block lands on the target: rows 4 to 6 become 2 to 4, and
    // the old rows 2 and 3 make way to 5 and 6.
    ASSERT_TRUE(
        grid.MoveRowBlock(THalvoniGridChange(grid, u"Zeilen verschieben").Write(), 4, 6, 2));
    EXPECT_EQ(grid.GetRowObject(2), four);
    EXPECT_EQ(grid.GetRowObject(4), six);
    EXPECT_EQ(grid.GetRowObject(5), two);
    // Height, cell texts, current row and selection all follow the block by the same two rows: the
    // height of row 5 is now at row 3, the cell of row 6 at row 4.
    EXPECT_EQ(grid.RowHeights(3), 33);
    EXPECT_EQ(grid.Cells(5, 4), value);
    EXPECT_EQ(grid.Row(), 3);
    EXPECT_EQ(grid.Selection().Top, 2);
    EXPECT_EQ(grid.Selection().Bottom, 4);
    EXPECT_TRUE(grid.Changed());

    // downwards the last line of the block lands on the target
    ASSERT_TRUE(
        grid.MoveRowBlock(THalvoniGridChange(grid, u"Zeilen verschieben").Write(), 2, 4, 10));
    // With the last line on row 10, the block of three occupies rows 8 to 10, so its first line is
    // at 8.
    EXPECT_EQ(grid.GetRowObject(8), four);
    EXPECT_EQ(grid.GetRowObject(10), six);
    // into itself, onto the header lines or outside: nothing
    EXPECT_FALSE(
        grid.MoveRowBlock(THalvoniGridChange(grid, u"Zeilen verschieben").Write(), 8, 10, 9));
    EXPECT_FALSE(
        grid.MoveRowBlock(THalvoniGridChange(grid, u"Zeilen verschieben").Write(), 8, 10, 0));
    EXPECT_FALSE(grid.MoveRowBlock(THalvoniGridChange(grid, u"Zeilen verschieben").Write(), 8, 10,
                                   grid.RowCount()));
    // Column 0 is the header column and is refused as a target just like row 0.
    EXPECT_FALSE(
        grid.MoveColumnBlock(THalvoniGridChange(grid, u"Spalten verschieben").Write(), 5, 6, 0));
}

// SetRowHeights changes the size, and RowHeightsChanged then does what follows a resize by the
// user: it stores the height in the row object, switches off its automatic height and emits one
// signal. Row 9 lies outside the selected rows 4 to 6, so these keep their heights.
TEST_F(PanelInteractionTest, AResizedLineOutsideTheSelectionChangesAlone)
{
    QSignalSpy changed(&grid, &THalvoniGrid::OnRowHeightChanged);
    grid.SetSelection({1, 4, grid.ColCount() - 1, 6});
    const int five = grid.RowHeights(5);
    grid.SetRowHeights(THalvoniGridChange(grid, u"Zeilenhöhe").Write(), 9, 40);
    grid.RowHeightsChanged(THalvoniGridChange(grid, u"Zeilenhöhe").Write(), 9);
    EXPECT_EQ(grid.RowHeights(9), 40);
    EXPECT_EQ(grid.GetRowObject(9)->Height(), 40);
    EXPECT_FALSE(grid.GetRowObject(9)->AutoHeight());
    EXPECT_EQ(grid.RowHeights(5), five);
    EXPECT_EQ(changed.count(), 1);

    // while columns are deleted a width is not spread
    QSignalSpy widths(&grid, &THalvoniGrid::OnColWidthChanged);
    // Columns 5 to 7 are selected as whole columns and 6 is the resized one, so its width would
    // normally pass to 5 and 7.
    grid.SetSelection({5, 1, 7, grid.RowCount() - 1});
    // While this flag is set, ColWidthsChanged neither spreads the width nor emits the signal. It
    // has to be reset afterwards, or later changes of width would stay without effect on the
    // selection.
    grid.ColumnDeletionActive = true;
    grid.SetColWidths(THalvoniGridChange(grid, u"Spaltenbreite").Write(), 6, 50);
    grid.ColWidthsChanged(THalvoniGridChange(grid, u"Spaltenbreite").Write(), 6);
    EXPECT_EQ(grid.ColWidths(5), 96);
    EXPECT_EQ(widths.count(), 0);
    grid.ColumnDeletionActive = false;
    // The same call with the flag off now spreads the 50 pixels to columns 5 and 7; column 8 is
    // outside the selection and keeps 96.
    grid.ColWidthsChanged(THalvoniGridChange(grid, u"Spaltenbreite").Write(), 6);
    EXPECT_EQ(grid.ColWidths(5), 50);
    EXPECT_EQ(grid.ColWidths(7), 50);
    EXPECT_EQ(grid.ColWidths(8), 96);
}

TEST_F(PanelInteractionTest, FindBackwardsContinuesAtThePreviousRowsLastColumn)
{
    grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), grid.ColCount() - 1, 3,
                  u"Markierung"_s);
    // The search starts in the first column of row 4. Going backwards, the next cell is the last
    // one of row 3, where the text stands.
    grid.SetCol(1);
    grid.SetRow(4);
    // Direction 0 searches backwards, 1 forwards. Part of the cell text is enough, and upper and
    // lower case are not told apart.
    ASSERT_TRUE(grid.Find(u"markier"_s, 0));
    EXPECT_EQ(grid.Col(), grid.ColCount() - 1);
    EXPECT_EQ(grid.Row(), 3);
    // the starting cell itself is no hit
    EXPECT_FALSE(grid.Find(u"markier"_s, 0));
    EXPECT_EQ(grid.Row(), 3);
    // with frozen columns the search starts behind them and leaves them out
    grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), grid.ColCount() - 1, 3, QString());
    // Two hits in the same row, one in a column about to be frozen and one behind it, show which
    // of them the search passes over.
    grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), 2, 9, u"Markierung"_s);
    grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), 6, 9, u"markierung"_s);
    // Freezes columns 0 to 3, so column 2 with the first hit is no longer searched.
    grid.SetFixedCols(4);
    grid.SetCol(1);
    grid.SetRow(1);
    ASSERT_TRUE(grid.Find(u"Markierung"_s, 1));
    EXPECT_EQ(grid.Col(), 6);
    EXPECT_EQ(grid.Row(), 9);
    // The cursor now stands on the hit in column 6. The frozen cell in column 2 of the same row
    // would be the next one backwards, yet both directions report nothing.
    EXPECT_FALSE(grid.Find(u"Markierung"_s, 1));
    EXPECT_FALSE(grid.Find(u"Markierung"_s, 0));
}

// The level to fold follows from counting group columns, not from the column number. With an
// information column in front, the two differ.
TEST_F(PanelInteractionTest, LevelFoldingCountsGroupColumnsBehindAnInformationColumn)
{
    grid.SetCol(1);
    grid.SetRow(1);
    // The new column goes in at the current column 1 and pushes the others to the right, so the
    // groups now stand in columns 2 to 4.
    ASSERT_EQ(grid.InsertColumn(THalvoniGridChange(grid, u"Spalte einfügen").Write(),
                                u"TPersColObjPersonInfo"_s),
              1);
    ASSERT_NE(qobject_cast<TPersColObjGroup *>(grid.GetColObject(3)), nullptr);
    // column 3 is the cost-centre group: its wage-type lines and feet fold
    ASSERT_TRUE(grid.CollapseLevel(THalvoniGridChange(grid, u"Ebene schließen").Write(), 3));
    for (int r = 2; r < grid.RowCount(); ++r) {
        const TPersRowObject *line = grid.GetRowObject(r);
        // Column 3 is the second group column and thus level 1. Lines from level 2 on disappear,
        // and so do the ptSumPrevious lines of level 1, while its other lines stay. Derived from
        // the column number alone, the level would be 3 - 1 = 2, and the level-2 lines would stay
        // visible.
        const bool hidden = line->PanelLevel() >= 2 ||
                            (line->PanelType() == ptSumPrevious && line->PanelLevel() == 1);
        // A folded line is one of height 0; it remains in the grid and keeps its row number.
        EXPECT_EQ(grid.RowHeights(r) == 0, hidden) << r;
    }
    // The host is installed after the successful folding, so its one message can only come from
    // the refused call below, on the information column.
    const std::shared_ptr<THalvoniTestHost> host = THalvoniTestHost::Install(grid);
    EXPECT_FALSE(grid.CollapseLevel(THalvoniGridChange(grid, u"Ebene schließen").Write(), 1));
    EXPECT_EQ(host->Messages.size(), 1u);
}

TEST_F(PanelInteractionTest, DataLineSteppingAndItsPreconditions)
{
    // Column 6 is a range column, which gives the stepping a valid current cell.
    grid.SetCol(6);
    grid.SetRow(2);
    // above the first report line there is only the column header
    EXPECT_FALSE(grid.GotoDataRow(false));
    EXPECT_EQ(grid.Row(), 2);
    EXPECT_TRUE(grid.GotoDataRow(true));
    EXPECT_EQ(grid.Row(), 3);
    // without a current cell nothing moves
    grid.SetCol(0);
    // Column 0 holds the row headers and does not count as a current cell, so both kinds of
    // stepping refuse.
    EXPECT_FALSE(grid.GotoDataRow(true));
    EXPECT_FALSE(grid.GotoSumRow(true));
}

TEST_F(PanelInteractionTest, TheEditorsNavigationSet)
{
    QList<int> offered;
    // The returned pointer is not kept here, so the test relies on the grid holding its host for
    // as long as the calls below need it.
    THalvoniTestHost::Install(grid)->ColumnEditor = [&](TPersColObject &, QPoint &,
                                                        TNavigation &navigation) {
        // Records the steps on offer and then returns false, which stands for a cancelled editor.
        offered.append(navigation);
        return false;
    };
    grid.EditColumn(THalvoniGridChange(grid, u"Spalte bearbeiten").Write(), 1);
    grid.EditColumn(THalvoniGridChange(grid, u"Spalte bearbeiten").Write(), grid.ColCount() - 1);
    // A column in the middle has neighbours on both sides, so both flags are offered together. The
    // first column offers the next one alone and the last column the previous one.
    grid.EditColumn(THalvoniGridChange(grid, u"Spalte bearbeiten").Write(), 6);
    EXPECT_EQ(offered, (QList<int>{nsNext, nsPrevious, nsPrevious | nsNext}));
    // a cancelled editor changes nothing
    EXPECT_FALSE(grid.Changed());
    // Column 0 and the index just past the end are refused before the host is asked, which is why
    // the number of recorded offers stays at 3.
    EXPECT_FALSE(grid.EditColumn(THalvoniGridChange(grid, u"Spalte bearbeiten").Write(), 0));
    EXPECT_FALSE(
        grid.EditColumn(THalvoniGridChange(grid, u"Spalte bearbeiten").Write(), grid.ColCount()));
    EXPECT_EQ(offered.size(), 3);
}

// What the grid's operations tell the user goes to the grid's host; the grid shows no dialog
// itself. A grid without a host traces the message and shows nothing.
TEST_F(PanelInteractionTest, TheGridsMessagesGoToItsHost)
{
    const ThvList emptyList;
    const QString dir = TestSupport::FreshDir(u"grid-messages"_s);
    const QString notAGroup = u"Bitte setzen Sie den Fokus auf eine Gruppierungsspalte."_s;
    const struct
    {
        const char *name;
        // Takes the grid as a parameter because each operation runs twice, once on the grid with a
        // host and once on the one without. The checks inside the lambdas therefore hold for both.
        std::function<void(THalvoniGrid &)> operation;
        QString text;
        TMsgDlgType kind;
        int traceKind;
    } cases[] = {
        {"folding the level of a range column",
         [](THalvoniGrid &g) {
             EXPECT_FALSE(g.CollapseLevel(THalvoniGridChange(g, u"Ebene schließen").Write(), 6));
         },
         notAGroup, mtInformation, 18},
        {"unfolding the level of a line column",
         [](THalvoniGrid &g) {
             EXPECT_FALSE(g.ExpandLevel(THalvoniGridChange(g, u"Ebene öffnen").Write(), 4));
         },
         notAGroup, mtInformation, 18},
        {"an evaluation without records",
         [&](THalvoniGrid &g) {
             // Unlike the folding calls, an evaluation without records still returns true; the
             // user merely gets the message.
             EXPECT_TRUE(
                 GenerateTable(THalvoniGridChange(g, u"Daten aktualisieren").Write(), emptyList));
         },
         u"Es konnten keine Datensatze ermittelt werden!"_s, mtCustom, 18},
        {"the spreadsheet command without a spreadsheet program",
         [&](THalvoniGrid &g) {
             THalvoniSpreadsheetExport how;
             how.Arguments = QStringList{u"halvoni"_s};
             how.SpreadsheetAvailable = false;
             how.ProgramDir = dir;
             // the native file's save dialog is cancelled
             EXPECT_TRUE(HalvoniExportToSpreadsheet(g, how).isEmpty());
         },
         u"Excel konnte nicht geöffnet werden.\r\nBitte prüfen Sie ob Excel korrekt "
         u"installiert ist."_s,
         mtError, 17},
    };
    // This grid is never given a host. It is built from the same sample, so the operations meet
    // the same conditions in both grids.
    THalvoniGrid bare;
    THalvoniSampleSource bareSource;
    BuildHalvoniSampleGrid(bare, bareSource);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that the empty list at the end of the loop shows that neither
        // run of this case opened a dialog.
        TestSupport::Responder().Reset();
        // A fresh host for each case, so that its message list can be compared as a whole: exactly
        // one message, with text and kind.
        const std::shared_ptr<THalvoniTestHost> host = THalvoniTestHost::Install(grid);
        const int rows = grid.RowCount();
        c.operation(grid);
        EXPECT_EQ(host->Messages, (std::vector<THalvoniTestHost::TMessage>{{c.text, c.kind}}));
        // None of the operations may cost lines. This matters most for the evaluation without
        // records, which must leave the existing report standing.
        EXPECT_EQ(grid.RowCount(), rows);

        // Created after the run with a host, so it collects just what the grid without one traces.
        TestSupport::TraceCollector trace;
        c.operation(bare);
        EXPECT_TRUE(trace.Has(c.traceKind, c.text));
        EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty());
    }
}

// Each grid asks its own host: two grids with two hosts open each its own host's column and
// cell editors; a grid without a host opens none and changes nothing.
TEST_F(PanelInteractionTest, EachGridAsksItsOwnHostAndOneWithoutOpensNoEditor)
{
    THalvoniGrid other;
    THalvoniSampleSource otherSource;
    BuildHalvoniSampleGrid(other, otherSource);
    THalvoniGrid bare;
    THalvoniSampleSource bareSource;
    BuildHalvoniSampleGrid(bare, bareSource);
    // One list for both hosts: its order and the name in each entry show which host was asked and
    // when.
    QStringList asked;
    // Gives a grid a host whose two editors accept at once. The name is captured by value because
    // the editors outlive this call; the list is captured by reference and must outlive the grids'
    // use of it.
    const auto answerAs = [&asked](THalvoniGrid &g, const QString &name) {
        const std::shared_ptr<THalvoniTestHost> host = THalvoniTestHost::Install(g);
        host->ColumnEditor = [&asked, name](TPersColObject &column, QPoint &, TNavigation &step) {
            asked << u"%1: Spalte %2"_s.arg(name).arg(column.TheCol());
            // No further step is requested, so EditColumn opens the editor for one column and
            // ends.
            step = 0;
            return true;
        };
        host->CellEditor = [&asked, name](THalvoniGrid &, int c, int r, QString &text,
                                          const QFont *) {
            asked << u"%1: Zelle %2/%3"_s.arg(name).arg(c).arg(r);
            // The editor hands back the raw input "7"; the grid turns it into the displayed
            // "7,00".
            text = u"7"_s;
            return true;
        };
    };
    answerAs(grid, u"erstes"_s);
    answerAs(other, u"zweites"_s);

    const struct
    {
        THalvoniGrid *grid;
        QStringList asked;
    } cases[] = {
        {&grid, {u"erstes: Spalte 6"_s, u"erstes: Zelle 6/6"_s}},
        {&other, {u"zweites: Spalte 6"_s, u"zweites: Zelle 6/6"_s}},
        {&bare, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.asked.join(u", "_s).toStdString());
        THalvoniGrid &g = *c.grid;
        // The cell edit is tried on a manual line, so the line type is set first, in all three
        // grids alike.
        g.GetRowObject(6)->SetPanelType(ptManual);
        const QString cell = g.Cells(6, 6);
        // Reset after the line type was set, so that Changed() below tells of the two edits and
        // nothing earlier.
        g.SetChanged(false);
        asked.clear();
        // A case that expects no questions is the grid without a host. There both edits must
        // return false and leave the change flag and the cell text as they were.
        const bool hasEditors = !c.asked.isEmpty();
        EXPECT_EQ(g.EditColumn(THalvoniGridChange(g, u"Spalte bearbeiten").Write(), 6), hasEditors);
        EXPECT_EQ(g.EditCell(THalvoniGridChange(g, u"Zelle bearbeiten").Write(), 6, 6), hasEditors);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(g.Changed(), hasEditors);
        EXPECT_EQ(g.Cells(6, 6), hasEditors ? u"7,00"_s : cell);
    }
}

} // namespace

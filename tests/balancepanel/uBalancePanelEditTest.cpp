/*
 * Drives the editing operations of TBalanceGrid from the outside and checks the resulting sheet,
 * view state, undo lists and clipboard. The fixture builds a small sheet in which row 0 holds the
 * headings and the data starts at row 1 and column 1; makeRows fills it and then clears the
 * changed flag, so a later Changed() reports what the tested operation did. Dialogs and the clock
 * are replaced through the callbacks of TestHost, while Responder collects beeps and messages.
 * Rows are recognised by their captions R1, R2 and so on, and by heights of 5 mm per row number,
 * which shows whether a row moved as a whole. Several tests run a table of cases and call SetUp
 * again in each pass, because an operation leaves the grid altered for the next one.
 */
#include "balancepanel/uBalancePanel.h"
#include "fixtures/BalanceTestChange.h"

#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelRegistry.h"
#include "balancepanel/uBalancePanelRowObjects.h"
#include "common/ProgressLog.h"
#include "common/TestSupport.h"
#include "expression/uVariables.h"
#include "fixtures/BalanceTestHost.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"

#include <QtCore/QBuffer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace BalanceRowDefs;
using TestSupport::Responder;

namespace {

// Awkward clipboard inputs.
const QString QuotedLineFeed = u"\"Umsatz\nInland\""_s;
const QString LoneQuote = u"\""_s;
const QString UnbalancedQuote = u"\"Ertr\u00e4ge"_s;
// The NUL is added as a QChar of its own, which gives a string of six characters with the NUL in
// the middle. The paste is expected to drop it and keep the text on both sides.
const QString TextWithNul = u"Mie"_s + QChar(u'\0') + u"te"_s;

// A sheet of data rows with row objects (kind, level, caption "Rn", height in mm n * 5)
// and the columns: 1 caption, 2 and 3 manual. Not loading: every change is a user's.
class EditGridTest : public testing::Test
{
protected:
    // Also called directly by tests that need a fresh grid for each case, so everything a case can
    // alter has to be set here and not in a constructor.
    void SetUp() override
    {
        // InsertColumn and AddColumn are given class names as strings. This runs again with each
        // SetUp in the same process, so registering has to tolerate repetition.
        RegisterBalancePanelClasses();
        // The responder is shared by the tests, so beeps and messages of an earlier test would
        // otherwise add to the counts expected here.
        Responder().Reset();
        // On a repeated call the new grid is built first and the old one is destroyed by the
        // assignment. Row, column and cell pointers taken from the old grid are then invalid.
        grid = std::make_unique<TBalanceGrid>();
        grid->EndLoading();
        // The count includes column 0, so the data columns are 1 to 3. Many expected selections
        // end at column 3 for this reason.
        grid->SetColCount(4);
        grid->SetColObject(2, std::make_unique<TColObjManual>(grid.get(), 2));
        grid->SetColObject(3, std::make_unique<TColObjManual>(grid.get(), 3));
        grid->UpdateColHeaders();
    }

    // Rows 1..count of kind Type, level 0; the caption names the row.
    void makeRows(int count, TRowType type = ptAccount)
    {
        // Row 0 is the heading row, so count data rows need count + 1 grid rows.
        grid->SetRowCount(count + 1);
        for (int r = 1; r <= count; ++r) {
            auto row = std::make_unique<TRowObject>(grid.get());
            row->SetPanelType(type);
            row->SetCaption(u"R%1"_s.arg(r));
            // The height is fixed, so that the 5 mm per row set below is what the height checks
            // read back.
            row->SetAutoHeight(false);
            grid->SetRowObject(r, std::move(row));
            // The caption is written to the cell as well as to the row object. Tests read both, so
            // a move that carries one without the other is noticed.
            grid->SetCells(1, r, u"R%1"_s.arg(r));
            grid->SetRowHeightMM(r, r * 5.0);
        }
        // Building the rows counts as a change. Clearing the flag last lets a test assert that a
        // refused operation changed nothing.
        SetGridChanged(*grid, false);
    }

    // A row without an object yields a dash, so a list comparison fails with a readable difference
    // instead of dereferencing null.
    QString caption(int r)
    {
        return grid->GetRowObject(r) ? grid->GetRowObject(r)->Caption() : u"-"_s;
    }
    // Lists the captions from top to bottom without the heading row. Comparing this list with
    // names() checks the order of the rows and their number in one step.
    std::vector<QString> captions()
    {
        std::vector<QString> result;
        for (int r = 1; r < grid->RowCount(); ++r)
            result.push_back(caption(r));
        return result;
    }

    std::unique_ptr<TBalanceGrid> grid;
};

// Converts plain UTF-16 literals into the type captions() returns, so that expected row orders can
// be written as short lists.
std::vector<QString> names(std::initializer_list<const char16_t *> list)
{
    std::vector<QString> result;
    for (const char16_t *name : list)
        result.push_back(QString::fromUtf16(name));
    return result;
}

} // namespace

// ---- the view's state ------------------------------------------------------------------------

TEST(BalanceViewStateTest, SettingTheCurrentCellSelectsItAlone)
{
    struct Case
    {
        const char *what;
        std::function<void(TBalanceViewState &)> set;
        int col, row;
    };
    // Cell (0, 0) is a valid current cell and gives a selection of one cell; only the negative
    // column and row stand for having none.
    const Case cases[] = {
        {"a cell", [](auto &v) { v.SetCurrentCell(3, 4); }, 3, 4},
        {"the heading cell", [](auto &v) { v.SetCurrentCell(0, 0); }, 0, 0},
        {"no current cell", [](auto &v) { v.SetCurrentCell(-1, -1); }, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TBalanceViewState view;
        // The view starts with values other than its defaults. A SetCurrentCell that reset the
        // whole state, or left the old block selected, would then differ from the expected copy.
        view.Selection = TGridRect{1, 1, 5, 6};
        view.TopRow = 3;
        view.MouseMode = 1;
        // Copied before the call, so that everything except Col, Row and Selection is required to
        // stay as it was.
        TBalanceViewState expected = view;
        c.set(view);
        expected.Col = c.col;
        expected.Row = c.row;
        // The rectangle is given as left, top, right, bottom. For the cell (3, 4) it becomes {3,
        // 4, 3, 4}, a block of one cell.
        expected.Selection = TGridRect{c.col, c.row, c.col, c.row};
        EXPECT_EQ(view, expected);
        // no current cell leaves no selection
        EXPECT_EQ(view.SelectionEmpty(), c.col < 0);
        EXPECT_EQ(view.HasSelection(), c.col >= 0);
    }
}

TEST_F(EditGridTest, TheGridKeepsTheViewsStateAsOneValue)
{
    makeRows(5);
    EXPECT_EQ(grid->ViewState(), TBalanceViewState());
    grid->SelectRows(2, 3);
    // SelectRows(2, 3) made row 2 the current row. Setting the column then collapses the block to
    // the one cell in column 2 and row 2.
    grid->SetCol(2);
    EXPECT_EQ(grid->ViewState().Selection, (TGridRect{2, 2, 2, 2}));
    grid->SetRow(4);
    grid->SetTopRow(2);
    grid->SetLeftCol(2);
    // A view shows at least one row, so 0 is raised to 1, as the expected state below has it.
    grid->SetVisibleRowCount(0);
    grid->SetMouseMode(3);
    // The format painter notes the current cell as its source, here column 2 and row 4. It has to
    // start after SetCol and SetRow for the expected values to hold.
    grid->BeginCopyFormat();

    TBalanceViewState expected;
    expected.SetCurrentCell(2, 4);
    expected.TopRow = 2;
    expected.LeftCol = 2;
    expected.VisibleRowCount = 1;
    expected.MouseMode = 3;
    expected.CopyFormatCol = 2;
    expected.CopyFormatRow = 4;
    EXPECT_EQ(grid->ViewState(), expected);
    EXPECT_TRUE(grid->ViewState().CopyingFormat());
    // the view reads the same through the cell-grid interface
    EXPECT_EQ(grid->Col(), 2);
    EXPECT_EQ(grid->Row(), 4);
    EXPECT_EQ(grid->Selection(), (TGridRect{2, 4, 2, 4}));
    EXPECT_EQ(grid->TopRow(), 2);
    EXPECT_EQ(grid->LeftCol(), 2);

    grid->EndCopyFormat();
    EXPECT_FALSE(grid->ViewState().CopyingFormat());
    EXPECT_EQ(grid->ViewState().CopyFormatCol, -1);
}

// ---- sort and traffic lights -------------------------------------------------------------------

TEST_F(EditGridTest, SortRowsAscendsThenDescendsOnTheSecondCall)
{
    makeRows(3);
    const double values[] = {3, 1, 2};
    for (int r = 1; r <= 3; ++r)
        grid->SetCellValue(2, r, values[r - 1]);

    // The last argument chooses the direction: 0 turns it round with each call, 1 sorts ascending
    // and 2 descending. The values 3, 1, 2 become 1, 2, 3, so the rows end as R2, R3, R1.
    grid->SortRows(2, 2, false, 0);
    EXPECT_EQ(grid->GetCellValue(2, 1), 1);
    EXPECT_EQ(grid->GetCellValue(2, 2), 2);
    EXPECT_EQ(grid->GetCellValue(2, 3), 3);
    // whole rows moved: objects, texts and the heights in millimetres
    EXPECT_EQ(captions(), names({u"R2", u"R3", u"R1"}));
    EXPECT_EQ(grid->Cells(1, 1), u"R2"_s);
    // R2 was built with 2 * 5 = 10 mm and now stands first, while R1 with its 5 mm stands third.
    EXPECT_EQ(grid->GetRowHeightMM(1), 10.0);
    EXPECT_EQ(grid->GetRowHeightMM(3), 5.0);
    // A row object knows its own row number, which has to be renewed when the row moves.
    EXPECT_EQ(grid->GetRowObject(3)->TheRow(), 3);
    EXPECT_TRUE(grid->Changed());

    // Starting from row 1 instead of row 2 makes no difference to the block sorted, and the second
    // call with 0 now sorts descending.
    grid->SortRows(2, 1, false, 0);
    EXPECT_EQ(grid->GetCellValue(2, 1), 3);
    EXPECT_EQ(grid->GetCellValue(2, 2), 2);
    EXPECT_EQ(grid->GetCellValue(2, 3), 1);
}

TEST_F(EditGridTest, SortShowsSortiervorgangOverTheBlock)
{
    makeRows(4);
    for (int r = 1; r <= 4; ++r)
        grid->SetCellValue(2, r, 5 - r);
    // Has to exist before the sort, so that it is there to record the progress calls.
    TestSupport::ProgressLog progress;
    grid->SortRows(2, 2, false, 1);
    // The block of four rows is announced with 3 and closed with the end message.
    EXPECT_EQ(progress.log, (QStringList{u"Sortiervorgang 3"_s, u"Ende"_s}));
    EXPECT_EQ(grid->GetCellValue(2, 1), 1);
}

TEST_F(EditGridTest, SortBlockStopsAtAnotherLevelOrKind)
{
    makeRows(5);
    // The sort starts at row 3. Rows 2 to 4 hold 3, 1, 2 and become 3, 2, 1, that is R2, R4, R3.
    // Row 1 differs from them in level and row 5 in kind.
    const double values[] = {9, 3, 1, 2, 0};
    for (int r = 1; r <= 5; ++r)
        grid->SetCellValue(2, r, values[r - 1]);
    grid->GetRowObject(1)->SetPanelLevel(1);
    grid->GetRowObject(5)->SetPanelType(ptSum);

    grid->SortRows(2, 3, false, 2); // descending, block rows 2..4
    EXPECT_EQ(captions(), names({u"R1", u"R2", u"R4", u"R3", u"R5"}));
}

TEST_F(EditGridTest, SortByCaptionColumnIgnoresCase)
{
    makeRows(3);
    // By character code the capitals come first, which would give ALPHA, Gamma, beta. Ignoring
    // case puts beta before Gamma.
    grid->GetRowObject(1)->SetCaption(u"beta"_s);
    grid->GetRowObject(2)->SetCaption(u"Gamma"_s);
    grid->GetRowObject(3)->SetCaption(u"ALPHA"_s);
    grid->SortRows(1, 1, false, 1);
    EXPECT_EQ(captions(), names({u"ALPHA", u"beta", u"Gamma"}));
}

TEST_F(EditGridTest, SortColourizesByTrafficLights)
{
    makeRows(3);
    const double values[] = {300, 700, -5};
    for (int r = 1; r <= 3; ++r)
        grid->SetCellValue(2, r, values[r - 1]);
    // The third argument asks for colouring. The rows end in the order -5, 300, 700 and take the
    // colours for low, middle and high values; the colour goes to the row object and not to single
    // cells.
    grid->SortRows(2, 1, true, 1);
    EXPECT_EQ(grid->GetRowObject(1)->Color(), TColor(0xD8D8FF));
    EXPECT_EQ(grid->GetRowObject(2)->Color(), TColor(0xD8FFFF));
    EXPECT_EQ(grid->GetRowObject(3)->Color(), TColor(0xD8FFD8));
}

TEST_F(EditGridTest, SortPutsValuesThatAreNoNumberFirst)
{
    makeRows(3);
    grid->SetCellValue(2, 1, 2);
    grid->SetCellError(2, 2, 1); // NaN
    grid->SetCellValue(2, 3, 1);
    // A comparison with NaN is false both ways, so a plain "less than" would give the sort no
    // consistent order. The rule is that such cells come first, then 1 and 2, which makes R2, R3,
    // R1.
    grid->SortRows(2, 1, false, 1);
    EXPECT_EQ(captions(), names({u"R2", u"R3", u"R1"}));
}

TEST(TrafficLightColorTest, DefaultLevelsAndBounds)
{
    TBalanceGrid grid;
    struct Case
    {
        double value;
        TColor color;
    };
    // The second three values lie on or beyond the borders: 500 still takes the middle colour and
    // 0 the low one, so a border value belongs to the lower level.
    for (const Case &c : {Case{700, 0xD8FFD8}, Case{300, 0xD8FFFF}, Case{-5, 0xD8D8FF},
                          Case{1000, 0xD8FFD8}, Case{500, 0xD8FFFF}, Case{0, 0xD8D8FF}})
        EXPECT_EQ(grid.TrafficLightColor(c.value, 0), c.color) << c.value;

    // relative: the value in per cent of the reference
    grid.ChangeSettings([&](TBalanceReportSettings &s) { s.TrafficLights.Relative = true; });
    // Against the reference 1 the value 7 is 700 per cent and 3 is 300 per cent. Taken as plain
    // amounts, both would fall between 0 and 500 and get the same colour.
    EXPECT_EQ(grid.TrafficLightColor(7, 1), TColor(0xD8FFD8));
    EXPECT_EQ(grid.TrafficLightColor(3, 1), TColor(0xD8FFFF));

    // a count a damaged file may carry stays inside the ten levels
    grid.ChangeSettings([&](TBalanceReportSettings &s) {
        s.TrafficLights.Count = 200;
        s.TrafficLights.Relative = false;
    });
    // The count limits which levels are looked at and has to be held within the array: 200 ends at
    // the last level, index 9, and -3 further down at the first, index 0.
    EXPECT_EQ(grid.TrafficLightColor(-5, 0), grid.Settings().TrafficLights.Levels[9].Color);
    grid.ChangeSettings([&](TBalanceReportSettings &s) { s.TrafficLights.Count = -3; });
    EXPECT_EQ(grid.TrafficLightColor(-5, 0), grid.Settings().TrafficLights.Levels[0].Color);
}

// ---- moving rows ------------------------------------------------------------------------------

TEST_F(EditGridTest, MovingRowsTakesTheirHeights)
{
    makeRows(4);
    grid->SetCellValue(2, 2, 22);
    grid->SetSelection(TGridRect{1, 2, 3, 3});
    // The argument false moves down and true moves up. Rows 2 and 3 move as a block, so R4 takes
    // the place above them, and the selection goes along to rows 3 and 4.
    grid->MoveSelectedPanel(false);
    EXPECT_EQ(captions(), names({u"R1", u"R4", u"R2", u"R3"}));
    // R4 brings its 20 mm to row 2, while R2 and R3 keep 10 and 15 mm one row further down.
    EXPECT_EQ(grid->GetRowHeightMM(2), 20.0);
    EXPECT_EQ(grid->GetRowHeightMM(3), 10.0);
    EXPECT_EQ(grid->GetRowHeightMM(4), 15.0);
    EXPECT_EQ(grid->GetCellValue(2, 3), 22);
    EXPECT_EQ(grid->Selection(), (TGridRect{1, 3, 3, 4}));

    grid->MoveSelectedPanel(true);
    EXPECT_EQ(captions(), names({u"R1", u"R2", u"R3", u"R4"}));
    EXPECT_EQ(grid->GetRowHeightMM(4), 20.0);

    // Cells are addressed by column and then row. After the move up R2 is back in row 2, so its 22
    // is now found in column 3 of that row.
    grid->MoveColumn(2, 3);
    EXPECT_EQ(grid->GetCellValue(3, 2), 22);
    EXPECT_NE(qobject_cast<TColObjManual *>(grid->GetColObject(3)), nullptr);
}

TEST_F(EditGridTest, MovingTheFirstRowUpBeepsAndChangesNothing)
{
    makeRows(3);
    grid->SetSelection(TGridRect{1, 1, 3, 1});
    // Moving up from row 1 would put the row into the headings. The refusal shows as one beep, and
    // the changed flag stays clear.
    grid->MoveSelectedPanel(true);
    EXPECT_EQ(Responder().beeps, 1);
    EXPECT_EQ(captions(), names({u"R1", u"R2", u"R3"}));
    EXPECT_FALSE(grid->Changed());
    grid->SetSelection(TGridRect{1, 3, 3, 3});
    // The same at the other end: row 3 is the last row, and the second beep brings the count to 2.
    grid->MoveSelectedPanel(false);
    EXPECT_EQ(Responder().beeps, 2);
}

TEST_F(EditGridTest, SwapRowsExchangesRowsWhole)
{
    makeRows(3);
    grid->SetCellValue(3, 1, 5);
    // Exchanges the two rows and leaves the one between them alone. The amount 5 goes with R1 to
    // row 3, and the 15 mm of R3 arrive in row 1.
    grid->SwapRows(1, 3);
    EXPECT_EQ(captions(), names({u"R3", u"R2", u"R1"}));
    EXPECT_EQ(grid->GetCellValue(3, 3), 5);
    EXPECT_EQ(grid->GetRowHeightMM(1), 15.0);
}

// ---- inserting and appending ------------------------------------------------------------------

TEST_F(EditGridTest, InsertRowAboveTheCurrentRowTakesItsLook)
{
    makeRows(2);
    // The heading block of the report covers one data row. A row inserted inside it has to widen
    // the block, so that R1 still belongs to it.
    grid->ChangeSettings([&](TBalanceReportSettings &s) { s.HeaderLines = 1; });
    grid->GetRowObject(1)->SetPanelLevel(2);
    grid->GetRowObject(1)->SetColor(0x123456);
    grid->SetFrameLeft(2, 1, 4);
    grid->SetRow(1);
    // The new row goes in at the current row and pushes that one down. It takes over level, colour
    // and cell frames, but not the caption.
    const int index = grid->InsertRow(false);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(grid->RowCount(), 4);
    EXPECT_EQ(grid->Settings().HeaderLines, 2);
    ASSERT_NE(grid->GetRowObject(1), nullptr);
    EXPECT_EQ(grid->GetRowObject(1)->PanelLevel(), 2);
    EXPECT_EQ(grid->GetRowObject(1)->Color(), TColor(0x123456));
    EXPECT_EQ(grid->GetFrameLeft(2, 1), 4);
    EXPECT_EQ(caption(2), u"R1"_s);
    // the moved rows keep their heights
    EXPECT_EQ(grid->GetRowHeightMM(2), 5.0);
    EXPECT_EQ(grid->GetRowHeightMM(3), 10.0);

    // Without a current row the new one is appended. The grid has rows 0 to 3 at this point, so
    // the index returned is 4.
    grid->SetRow(-1);
    EXPECT_EQ(grid->InsertRow(false), 4);
}

TEST_F(EditGridTest, AddRowRulesAndMerge)
{
    makeRows(1);
    // For a sum row the text SumSameLevel is a switch and no account list: it sets the flag, and
    // the list stays empty.
    TRowObject *sum =
        grid->AddRow(u"S1"_s, ptSum, 1, u"Summe"_s, u"SumSameLevel"_s, pcRight, atAlways, false);
    ASSERT_NE(sum, nullptr);
    EXPECT_TRUE(sum->SumSameLevel());
    EXPECT_TRUE(sum->Accounts().isEmpty());
    EXPECT_EQ(sum->PanelLevel(), 1);
    EXPECT_EQ(grid->RowCount(), 3);

    // A manual row has no accounts either. Its text goes into the cell of column 2, here in row 3
    // after R1 and S1.
    TRowObject *manual =
        grid->AddRow(u"M1"_s, ptManual, 0, u"Manuell"_s, u"123"_s, pcRight, atAlways, false);
    EXPECT_EQ(grid->Cells(2, 3), u"123"_s);
    EXPECT_TRUE(manual->Accounts().isEmpty());

    TRowObject *accounts =
        grid->AddRow(u"K1"_s, ptAccount, 0, u"Konten"_s, u"1000"_s, pcRight, atAlways, false);
    // A second row with the same name is not added. Its accounts join the existing row, so the
    // same pointer comes back, the row count stays 5 and the list holds two entries.
    TRowObject *merged =
        grid->AddRow(u"K1"_s, ptAccount, 0, u"Konten"_s, u"2000"_s, pcRight, atAlways, false);
    EXPECT_EQ(merged, accounts);
    EXPECT_EQ(grid->RowCount(), 5);
    EXPECT_EQ(accounts->AccountList().Count(), 2);

    TRowObject *header =
        grid->AddRow(u"H"_s, ptColHeader, 0, u"Kopf"_s, QString(), pcRight, atAlways, false);
    // A column heading row gets its frame lines on creation. The row is looked up by its object,
    // so the check does not depend on how many rows were added before.
    const int r = grid->FindRowObject(header);
    EXPECT_EQ(grid->GetFrameTop(2, r), 3);
    EXPECT_EQ(grid->GetFrameBottom(3, r), 3);
}

// A manual column starts empty; the column it moves keeps its texts and values (also in the
// undo snapshot taken before).
TEST_F(EditGridTest, AnInsertedManualColumnLeavesTheColumnItMovesAsItWas)
{
    makeRows(2);
    // Text and value of a cell are kept apart, so both are set and both are checked after the
    // move.
    grid->SetCells(2, 1, u"3,00"_s);
    grid->SetCellValue(2, 1, 3);
    grid->SetCol(2);
    grid->SetRow(1);
    EXPECT_EQ(grid->InsertColumn(u"TColObjManual"_s, false), 2);
    EXPECT_EQ(grid->Cells(2, 1), QString());
    EXPECT_EQ(grid->Cells(3, 1), u"3,00"_s);
    EXPECT_EQ(grid->GetCellValue(3, 1), 3);
    ASSERT_TRUE(grid->Undo());
    EXPECT_EQ(grid->Cells(2, 1), u"3,00"_s);
}

TEST_F(EditGridTest, InsertColumnByClassNameAtTheCurrentColumn)
{
    makeRows(2);
    // The inserted column takes the width of the current one, which keeps its own as it moves
    // right. That is why 33 mm is expected for both columns.
    grid->SetColWidthMM(2, 33);
    grid->SetFrameTop(2, 1, 5);
    grid->SetCol(2);
    grid->SetRow(1);
    const int index = grid->InsertColumn(u"TColObjCalc"_s, false);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(grid->ColCount(), 5);
    EXPECT_NE(qobject_cast<TColObjCalc *>(grid->GetColObject(2)), nullptr);
    EXPECT_NE(qobject_cast<TColObjManual *>(grid->GetColObject(3)), nullptr);
    EXPECT_EQ(grid->GetColWidthMM(2), 33.0);
    EXPECT_EQ(grid->GetColWidthMM(3), 33.0);
    EXPECT_EQ(grid->GetFrameTop(2, 1), 5);
    // The current cell stays with the column the user was on, which has moved from 2 to 3.
    EXPECT_EQ(grid->Col(), 3);
    // The heading cell is filled from the new column object at once, without waiting for a
    // calculation.
    EXPECT_EQ(grid->Cells(2, 0), grid->GetColObject(2)->Headline());

    // Appending copies nothing from a neighbour: the column goes to the end, index 5 of 6, with
    // the default width.
    grid->AddColumn(u"TColObjLine"_s);
    EXPECT_EQ(grid->ColCount(), 6);
    EXPECT_NE(qobject_cast<TColObjLine *>(grid->GetColObject(5)), nullptr);
    EXPECT_EQ(grid->ColWidths(5), grid->DefaultColWidth());
}

// Each column operation after an earlier change is an undo step of its own, and it empties
// the redo list as every change does.
TEST_F(EditGridTest, InsertingAddingAndPastingColumnsAreUndoStepsOfTheirOwn)
{
    const std::pair<const char *, std::function<void(TBalanceGrid &)>> cases[] = {
        {"insert",
         [](TBalanceGrid &g) {
             g.SetCol(2);
             g.InsertColumn(u"TColObjCalc"_s, false);
         }},
        {"add", [](TBalanceGrid &g) { g.AddColumn(u"TColObjLine"_s); }},
        {"paste",
         [](TBalanceGrid &g) {
             g.SetCol(2);
             g.PasteFromClipboard();
         }},
    };
    for (const auto &[what, operation] : cases) {
        SCOPED_TRACE(what);
        // Each operation needs an untouched grid, since the pass before it ends with other columns
        // and undo lists.
        SetUp();
        makeRows(2);
        TDateTime now = 46000.0;
        // The grid's clock reads this variable, so the test decides how much time lies between two
        // changes. A TDateTime counts days, and 1 / 86400 is therefore one second.
        TestHost(*grid).Clock = [&now] { return now; };
        // Copied in each pass, though only the paste case reads it, so that the passes differ in
        // nothing but the operation. It is done before the undo list is cleared and the column
        // count is taken.
        grid->SelectColumns(3, 3);
        grid->CopyToClipboard();
        grid->ClearUndo();
        const int columns = grid->ColCount();
        const int indent = grid->Settings().LevelIndent;

        // the earlier change
        grid->SaveForUndo(unSetProperties);
        // Adding 7 to the indent marks the earlier change, so that each undo below shows which of
        // the two steps it took back.
        grid->ChangeSettings([&](TBalanceReportSettings &s) { s.LevelIndent = indent + 7; });
        now += 0.1 / 86400.0; // within the time that joins changes of one kind
        operation(*grid);
        ASSERT_EQ(grid->ColCount(), columns + 1);
        // Two steps although only a tenth of a second lies between them. A joined step would take
        // the indent back together with the column.
        EXPECT_EQ(grid->UndoCount(), 2);

        ASSERT_TRUE(grid->Undo());
        EXPECT_EQ(grid->ColCount(), columns);
        // The first undo removes the column alone. The changed indent has to survive it and goes
        // with the second undo.
        EXPECT_EQ(grid->Settings().LevelIndent, indent + 7);
        ASSERT_TRUE(grid->Undo());
        EXPECT_EQ(grid->Settings().LevelIndent, indent);
        EXPECT_FALSE(grid->CanUndo());

        ASSERT_TRUE(grid->Redo());
        EXPECT_EQ(grid->ColCount(), columns);
        EXPECT_EQ(grid->Settings().LevelIndent, indent + 7);
        ASSERT_TRUE(grid->Redo());
        EXPECT_EQ(grid->ColCount(), columns + 1);
        EXPECT_FALSE(grid->CanRedo());

        // after an undo the column operation is a new change: the redo list goes
        ASSERT_TRUE(grid->Undo());
        ASSERT_TRUE(grid->CanRedo());
        now += 1.0 / 86400.0;
        operation(*grid);
        EXPECT_EQ(grid->ColCount(), columns + 1);
        // The undone column step was waiting to be redone. Doing the operation anew discards it,
        // since it would no longer fit the sheet.
        EXPECT_FALSE(grid->CanRedo());
        ASSERT_TRUE(grid->Undo());
        EXPECT_EQ(grid->ColCount(), columns);
    }
}

TEST_F(EditGridTest, InsertColumnRefusesUnknownClassesAndLeavesTheGrid)
{
    makeRows(1);
    EXPECT_THROW(grid->InsertColumn(u"TColObjNirgends"_s, false), Exception);
    // TRowObject is a registered name too, but no column class. Being known to the registry is
    // therefore not enough for AddColumn.
    EXPECT_THROW(grid->AddColumn(u"TRowObject"_s), Exception);
    EXPECT_EQ(grid->ColCount(), 4);
    // The flag that marks an insertion in progress has to be reset on the way out by exception as
    // well, or the grid would seem to be inserting from then on.
    EXPECT_FALSE(grid->InsertingColumn());
}

// ---- deleting ---------------------------------------------------------------------------------

TEST_F(EditGridTest, DeleteRowsAndTheLastOneLeavesAFreshRow)
{
    makeRows(3);
    grid->ChangeSettings([&](TBalanceReportSettings &s) { s.HeaderLines = 2; });
    grid->DeleteARow(1);
    EXPECT_EQ(captions(), names({u"R2", u"R3"}));
    // The deleted row lay in the heading block of two rows, so the block shrinks to one. R2 moves
    // up with its 10 mm.
    EXPECT_EQ(grid->Settings().HeaderLines, 1);
    EXPECT_EQ(grid->GetRowHeightMM(1), 10.0);

    grid->SelectRows(1, 2);
    grid->DeleteSelectedRows();
    // A grid keeps at least one data row. When both rows go, a blank one takes their place, and
    // the heading block, now without any of its rows, falls to 0.
    EXPECT_EQ(grid->RowCount(), 2);
    ASSERT_NE(grid->GetRowObject(1), nullptr);
    EXPECT_TRUE(grid->GetRowObject(1)->Caption().isEmpty());
    EXPECT_EQ(grid->Settings().HeaderLines, 0);
    EXPECT_EQ(grid->Row(), 1);
    // the column headings stay
    EXPECT_EQ(grid->Cells(1, 0), u"Bezeichnung"_s);
}

TEST_F(EditGridTest, DeleteColumnsDownToANewCaptionColumn)
{
    makeRows(2);
    grid->ChangeSettings([&](TBalanceReportSettings &s) { s.LeftMarginLines = 3; });
    grid->DeleteAColumn(2);
    EXPECT_EQ(grid->ColCount(), 3);
    // The left margin counts columns in the same way as the heading lines count rows: with three
    // of them, deleting column 2 leaves two.
    EXPECT_EQ(grid->Settings().LeftMarginLines, 2);

    grid->SelectColumns(2);
    grid->DeleteSelection();
    EXPECT_EQ(grid->ColCount(), 2);
    EXPECT_EQ(grid->Settings().LeftMarginLines, 1);
    // The current selection pointed at a column that is gone. It is set to the one remaining
    // column over both data rows.
    EXPECT_EQ(grid->Selection(), (TGridRect{1, 1, 1, 2}));

    grid->DeleteAColumn(1);
    EXPECT_EQ(grid->ColCount(), 2);
    // Deleting the last column leaves a caption column, so the sheet still has a place for row
    // captions. Its cells start empty and its heading is written again.
    EXPECT_NE(qobject_cast<TColObjHeadline *>(grid->GetColObject(1)), nullptr);
    EXPECT_EQ(grid->Settings().LeftMarginLines, 0);
    EXPECT_EQ(grid->Cells(1, 1), QString());
    EXPECT_EQ(grid->Cells(1, 0), u"Bezeichnung"_s);
}

// One row or column and the selected ones go the same way: a refused delete (nothing there
// to delete, a selection that is no whole rows or columns) leaves the sheet and both undo
// lists as they were; an allowed one is one undo step back to the sheet before it.
TEST_F(EditGridTest, DeletesRefuseBeforeTheirUndoStepAndUndoToTheSheetBefore)
{
    struct Case
    {
        const char *name;
        std::function<void(TBalanceGrid &)> select;
        std::function<void(TBalanceGrid &)> remove;
        bool refused;
    };
    // For the cases that delete by index and do not look at the selection.
    const auto none = [](TBalanceGrid &) {};
    const std::vector<Case> cases = {
        {"one row", none, [](TBalanceGrid &g) { g.DeleteARow(2); }, false},
        {"one row beyond the last", none, [](TBalanceGrid &g) { g.DeleteARow(g.RowCount()); },
         true},
        {"one row in the heading", none, [](TBalanceGrid &g) { g.DeleteARow(0); }, true},
        {"selected rows", [](TBalanceGrid &g) { g.SelectRows(2, 3); },
         [](TBalanceGrid &g) { g.DeleteSelectedRows(); }, false},
        {"selected rows from the heading",
         [](TBalanceGrid &g) {
             // Covers the full width, but only the heading row, so there is no data row to delete.
             g.SetSelection(TGridRect{1, 0, g.ColCount() - 1, 0});
         },
         [](TBalanceGrid &g) { g.DeleteSelectedRows(); }, true},
        {"selected rows of none", [](TBalanceGrid &g) { g.SetSelection(TGridRect{}); },
         [](TBalanceGrid &g) { g.DeleteSelectedRows(); }, true},
        {"one column", none, [](TBalanceGrid &g) { g.DeleteAColumn(2); }, false},
        {"one column beyond the last", none, [](TBalanceGrid &g) { g.DeleteAColumn(g.ColCount()); },
         true},
        {"selected columns", [](TBalanceGrid &g) { g.SelectColumns(2, 3); },
         [](TBalanceGrid &g) { g.DeleteSelectedColumns(); }, false},
        {"selected columns of cells",
         [](TBalanceGrid &g) {
             // Two rows by two columns in a sheet of four rows and three columns: neither whole
             // rows nor whole columns.
             g.SetSelection(TGridRect{2, 2, 3, 3});
         },
         [](TBalanceGrid &g) { g.DeleteSelectedColumns(); }, true},
        {"the selection of rows", [](TBalanceGrid &g) { g.SelectRows(3, 4); },
         [](TBalanceGrid &g) { g.DeleteSelection(); }, false},
        {"the selection of columns", [](TBalanceGrid &g) { g.SelectColumns(3); },
         [](TBalanceGrid &g) { g.DeleteSelection(); }, false},
        {"the selection of cells",
         [](TBalanceGrid &g) {
             g.SetSelection(TGridRect{2, 2, 3, 3});
         },
         [](TBalanceGrid &g) { g.DeleteSelection(); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        makeRows(4);
        // The clock stands still, so nothing compared below depends on when the test runs.
        TestHost(*grid).Clock = [] { return TDateTime(46000); };
        // Saves the whole grid to bytes through the in-memory form, so that two states can be
        // compared completely without listing their fields.
        const auto sheet = [this] {
            QBuffer buffer;
            buffer.open(QIODevice::ReadWrite);
            grid->SaveToFile(grid->FileName, buffer, TBalanceStreamKind::Memory);
            return buffer.data();
        };
        // an undone change: one step on each list
        grid->ClearUndo();
        grid->SaveForUndo(unSetProperties);
        grid->ChangeSettings([](TBalanceReportSettings &s) { s.LevelIndent += 7; });
        ASSERT_TRUE(grid->Undo());
        // Selecting comes before the first saved sheet, so that any difference found afterwards
        // stems from the delete.
        c.select(*grid);
        const QByteArray before = sheet();
        const int undoSteps = grid->UndoCount();
        // The waiting redo step is what shows a refusal that comes too late: had the undo snapshot
        // already been taken, the redo list would be empty.
        ASSERT_EQ(grid->RedoCount(), 1);

        c.remove(*grid);

        if (c.refused) {
            // Compared as a plain condition, so a failure does not print two complete saved
            // sheets.
            EXPECT_TRUE(sheet() == before);
            EXPECT_EQ(grid->UndoCount(), undoSteps);
            EXPECT_EQ(grid->RedoCount(), 1);
            continue;
        }
        EXPECT_FALSE(sheet() == before);
        EXPECT_EQ(grid->UndoCount(), undoSteps + 1);
        EXPECT_EQ(grid->RedoCount(), 0);
        ASSERT_TRUE(grid->Undo());
        // The undo has to restore the sheet byte for byte, which covers texts, sizes and settings
        // together.
        EXPECT_TRUE(sheet() == before);
        EXPECT_EQ(grid->UndoCount(), undoSteps);
    }
}

TEST_F(EditGridTest, DeleteAllLeavesANewReport)
{
    makeRows(3);
    SetGridVariable(*grid, u"Faktor"_s, u"2"_s);
    grid->DeleteAll();
    // A new report consists of the fixed row and column and one data row and column each. It also
    // counts as unchanged, although a filled sheet was just discarded.
    EXPECT_EQ(grid->RowCount(), 2);
    EXPECT_EQ(grid->ColCount(), 2);
    EXPECT_NE(grid->GetRowObject(1), nullptr);
    EXPECT_EQ(grid->Variables().CountActive(), 0);
    EXPECT_FALSE(grid->Changed());
}

TEST_F(EditGridTest, ClearCellsEmptiesEveryCell)
{
    makeRows(2);
    grid->SetCells(2, 1, u"5,00"_s);
    grid->SetCellValue(2, 1, 5);
    // Marked as computed first, so that the check below can see ClearCells take the mark away. The
    // cleared cells no longer show a result.
    MarkExecuted(*grid->GetRowObject(1), true);
    grid->ClearCells();
    EXPECT_EQ(grid->Cells(2, 1), QString());
    EXPECT_EQ(grid->GetCellValue(2, 1), 0);
    EXPECT_FALSE(grid->GetRowObject(1)->Executed());
    EXPECT_TRUE(grid->Changed());
}

// A computed sheet: the heading H (level 0); the accounts A1, A2 (level 1) under their sum SA;
// B1 (level 1) under the sum SB; the formula rows F = {SA} + 1 and G = {F} * 2; the profit and
// loss row L, which reads every balance row. The rows changed, moved or gone take the rows that
// read them out of date, and nothing else.
TEST_F(EditGridTest, AChangeOfRowsLeavesWhatReadsThemOutdated)
{
    const struct
    {
        const char *name;
        std::function<void(TBalanceGrid &)> change;
        std::vector<QString> outdated;
    } cases[] = {
        {"A1 deleted",
         [](TBalanceGrid &g) {
             // SA loses an account, and F and G depend on it in a chain. L reads the accounts
             // directly and is affected as well; SB sums other rows and stays current.
             g.SelectRows(2);
             g.DeleteSelection();
         },
         names({u"SA", u"F", u"G", u"L"})},
        {"B1 deleted", [](TBalanceGrid &g) { g.DeleteARow(5); }, names({u"SB", u"L"})},
        {"a row inserted above B1",
         [](TBalanceGrid &g) {
             // The new row takes its level from B1 and so falls under SB. L stays current, as the
             // blank row brings it nothing to read.
             g.SetRow(5);
             g.InsertRow(false);
         },
         names({u"SB"})},
        {"A2 moved below SA",
         [](TBalanceGrid &g) {
             // The order becomes SA, A2, B1, SB, so A2 leaves one sum and joins the other. L still
             // reads the same accounts and stays current.
             g.SelectRows(3);
             g.MoveSelectedPanel(false);
         },
         names({u"SA", u"SB", u"F", u"G"})},
        {"the heading moved below A1",
         [](TBalanceGrid &g) {
             // H at level 0 now stands between A1 and A2 and cuts A1 off from the sum below. The
             // accounts themselves are unchanged, so L is not affected.
             g.SelectRows(1);
             g.MoveSelectedPanel(false);
         },
         names({u"SA", u"F", u"G"})},
    };
    // Entry r - 1 describes row r. The order matters, because a sum takes the deeper rows above
    // it.
    const struct
    {
        const char16_t *caption;
        TRowType type;
        int level;
        const char16_t *formula;
    } sheet[] = {
        {u"H", ptLeft, 0, u""},         {u"A1", ptAccount, 1, u""},    {u"A2", ptAccount, 1, u""},
        {u"SA", ptSum, 0, u""},         {u"B1", ptAccount, 1, u""},    {u"SB", ptSum, 0, u""},
        {u"F", ptCalc, 0, u"{SA} + 1"}, {u"G", ptCalc, 0, u"{F} * 2"}, {u"L", ptLoss, 0, u""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The grid is kept between the cases. The rows are built again, which gives them new
        // objects and undoes the changed count and order.
        makeRows(int(std::size(sheet)));
        for (int r = 1; r < grid->RowCount(); ++r) {
            TRowObject *row = grid->GetRowObject(r);
            const auto &line = sheet[r - 1];
            row->SetPanelType(line.type);
            row->SetPanelLevel(line.level);
            row->SetCaption(QString::fromUtf16(line.caption));
            // The name in braces in a formula refers to the panel name, not the caption. Both are
            // set alike here, so the expected lists can be read as captions.
            row->SetPanelName(QString::fromUtf16(line.caption));
            row->SetAccounts(QString::fromUtf16(line.formula));
        }
        // the sheet as built, then as a calculation leaves it: every row and column current
        grid->MarkReadersOutdated();
        // The marks are set after MarkReadersOutdated; in the other order that call could take
        // them away again.
        for (int r = 1; r < grid->RowCount(); ++r)
            MarkExecuted(*grid->GetRowObject(r), true);
        for (int col = 1; col < grid->ColCount(); ++col)
            MarkExecuted(*grid->GetColObject(col), true);

        c.change(*grid);
        std::vector<QString> outdated;
        // Collects the rows that are out of date in their present order. Rows without a caption
        // are left out, so a freshly inserted blank row does not appear in the list.
        for (int r = 1; r < grid->RowCount(); ++r)
            if (const TRowObject *row = grid->GetRowObject(r);
                row && !row->Caption().isEmpty() && !row->Executed())
                outdated.push_back(row->Caption());
        EXPECT_EQ(outdated, c.outdated);
        // The columns were marked as current above, and a change of rows must not touch those
        // marks.
        for (int col = 1; col < grid->ColCount(); ++col)
            EXPECT_TRUE(grid->GetColObject(col)->Executed()) << col;
    }
}

// ---- row settings -----------------------------------------------------------------------------

TEST_F(EditGridTest, RowSettingsApplyToTheSelectedRows)
{
    makeRows(4);
    grid->GetRowObject(1)->SetPanelLevel(1);
    grid->GetRowObject(2)->SetPanelLevel(5);
    grid->GetRowObject(2)->SetPanelType(ptSum);
    grid->GetRowObject(4)->SetPanelType(ptSum);
    grid->SelectRows(1, 3);

    // The true makes the number a difference. Row 1 would go from 1 to -1 and is held at 0, row 2
    // goes from 5 to 3, and row 4 is not selected.
    grid->SetPanelLevel(-2, true);
    EXPECT_EQ(grid->GetRowObject(1)->PanelLevel(), 0);
    EXPECT_EQ(grid->GetRowObject(2)->PanelLevel(), 3);
    EXPECT_EQ(grid->GetRowObject(4)->PanelLevel(), 0);

    // The setting has a meaning for sum rows alone. Rows 1 and 3 are selected but are account rows
    // and ignore it.
    grid->SetSumSameLevel(true);
    EXPECT_FALSE(grid->GetRowObject(1)->SumSameLevel());
    EXPECT_TRUE(grid->GetRowObject(2)->SumSameLevel());
    EXPECT_FALSE(grid->GetRowObject(3)->SumSameLevel());
    EXPECT_FALSE(grid->GetRowObject(4)->SumSameLevel()); // not selected
    EXPECT_TRUE(grid->Changed());

    grid->SetSelection(TGridRect{});
    SetGridChanged(*grid, false);
    // With an empty selection there is no row to set, so the level stays 0 and the report does not
    // count as changed.
    grid->SetPanelLevel(7, false);
    EXPECT_EQ(grid->GetRowObject(1)->PanelLevel(), 0);
    EXPECT_FALSE(grid->Changed());
}

TEST_F(EditGridTest, PanelColorOnWholeRowsOrOnCells)
{
    makeRows(3);
    // A cell colour of its own, which would hide the row colour. Colouring the whole row has to
    // remove it, so the cell reads as white again.
    grid->SetBackColor(2, 1, 0x00FF00);
    grid->SelectRows(1, 3);
    grid->SetPanelColor(0x0000FF);
    for (int r = 1; r <= 3; ++r)
        EXPECT_EQ(grid->GetRowObject(r)->Color(), TColor(0x0000FF));
    EXPECT_EQ(grid->GetBackColor(2, 1), clWhite);

    // Two columns of three are no whole rows, so the colour goes to the four cells and the row
    // objects keep theirs.
    grid->SetSelection(TGridRect{2, 1, 3, 2});
    grid->SetPanelColor(0xABCDEF);
    EXPECT_EQ(grid->GetBackColor(3, 2), TColor(0xABCDEF));
    EXPECT_EQ(grid->GetBackColor(1, 1), clWhite);
    EXPECT_EQ(grid->GetRowObject(1)->Color(), TColor(0x0000FF));
}

TEST_F(EditGridTest, AccountsAreFoundSelectedAndDeleted)
{
    makeRows(3);
    grid->GetRowObject(1)->SetAccounts(u"1000 - 1999"_s);
    grid->GetRowObject(2)->SetPanelType(ptSum);
    grid->GetRowObject(2)->SetAccounts(u"1500"_s);
    grid->GetRowObject(3)->SetAccounts(u"1500; 3000"_s);
    int count = 0;
    // 1500 is found inside the range of row 1 and in the list of row 3. The sum row 2 carries the
    // same text but is not counted, which makes 2; the result is the first row found.
    EXPECT_EQ(grid->FindAccount(0, 1500, count), 1);
    EXPECT_EQ(count, 2);

    grid->SetRow(1);
    // Searches on from the current row. Row 2 is passed over because it is a sum, and row 3 is
    // selected over its full width.
    grid->SelectNextAccount(0, 1500);
    EXPECT_EQ(grid->Selection(), (TGridRect{1, 3, 3, 3}));
    EXPECT_EQ(grid->Row(), 3);

    // Removes the account from ranges too: after it row 1, which held 1000 - 1999, no longer finds
    // 1500.
    grid->DeleteAccount(0, 1500);
    EXPECT_EQ(grid->FindAccount(0, 1500, count), -1);
    EXPECT_EQ(count, 0);
    // the stored text follows, so a saved report keeps the account removed
    EXPECT_FALSE(grid->GetRowObject(3)->Accounts().contains(u"1500"_s));
    EXPECT_TRUE(grid->GetRowObject(3)->Accounts().contains(u"3000"_s));
}

// ---- frames -----------------------------------------------------------------------------------

TEST_F(EditGridTest, FrameStateOfOneCell)
{
    makeRows(3);
    grid->SetFrameTop(2, 2, 3);
    grid->SetFrameLeft(2, 2, 3);
    grid->SetFrameBottom(2, 2, 3);
    grid->SetFrameRight(2, 2, 3);
    // The results start with values the call must overwrite, so an output it forgot to set would
    // be noticed.
    int first = -1;
    bool uniform = false;
    bool allSet = false;
    // The bits 1, 2, 4 and 8 ask for the four outer edges. The result tells whether any of the
    // asked edges has a line, and first is the style met first.
    EXPECT_TRUE(grid->GetFrameState(TGridRect{2, 2, 2, 2}, 1 + 2 + 4 + 8, first, uniform, allSet));
    EXPECT_EQ(first, 3);
    EXPECT_TRUE(uniform);
    EXPECT_TRUE(allSet);

    // Three of four edges keep their line. The call still answers true, but the edges are no
    // longer alike and not all set.
    grid->SetFrameRight(2, 2, 0);
    EXPECT_TRUE(grid->GetFrameState(TGridRect{2, 2, 2, 2}, 1 + 2 + 4 + 8, first, uniform, allSet));
    EXPECT_FALSE(uniform);
    EXPECT_FALSE(allSet);

    EXPECT_FALSE(grid->GetFrameState(TGridRect{}, 1, first, uniform, allSet));
    // An empty rectangle has no edges; first is set to 0 and does not keep the 3 of the call
    // before.
    EXPECT_EQ(first, 0);
}

TEST_F(EditGridTest, FrameStateVisitsTheInnerEdgesOfTwoColumns)
{
    makeRows(3);
    // The right edge of column 2 is the inner line between columns 2 and 3, which the bit 0x20
    // asks for.
    for (int r = 1; r <= 2; ++r)
        grid->SetFrameRight(2, r, 4);
    int first = 0;
    bool uniform = false;
    bool allSet = false;
    EXPECT_TRUE(grid->GetFrameState(TGridRect{2, 1, 3, 2}, 0x20, first, uniform, allSet));
    EXPECT_EQ(first, 4);
    EXPECT_TRUE(allSet);
    EXPECT_TRUE(uniform);

    // one column has no inner vertical edge: not all set
    EXPECT_FALSE(grid->GetFrameState(TGridRect{2, 1, 2, 2}, 0x20, first, uniform, allSet));
    EXPECT_FALSE(allSet);

    // two rows: their one inner horizontal edge
    grid->SetFrameBottom(2, 1, 3);
    // The bit 0x10 asks for the inner horizontal edges. For rows 1 and 2 that is the bottom edge
    // of row 1, just set to 3.
    EXPECT_TRUE(grid->GetFrameState(TGridRect{2, 1, 2, 2}, 0x10, first, uniform, allSet));
    EXPECT_EQ(first, 3);
    EXPECT_TRUE(allSet);
}

// ---- editors and format painter ---------------------------------------------------------------

TEST_F(EditGridTest, EditRowWalksOnOverRowsWithoutEditor)
{
    makeRows(4);
    grid->GetRowObject(2)->SetPanelType(ptFF);
    std::vector<int> visited;
    // The number returned steers the walk: 1 goes to the next row, 2 to the previous, 0 ends, 3
    // cancels and 4 says that the row has no editor.
    TestHost(*grid).RowEditor = [&](TRowObject &row, int r) {
        visited.push_back(r);
        if (row.PanelType() == ptFF)
            return 4;
        return r < 3 ? 1 : 0;
    };
    grid->EditRow(1);
    // Row 1 asks for the next one, row 2 has no editor and is passed in the same direction, and
    // row 3 ends the walk and stays selected.
    EXPECT_EQ(visited, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(grid->Selection(), (TGridRect{1, 3, 3, 3}));
    EXPECT_TRUE(grid->Changed());

    // cancelled: nothing changed
    SetGridChanged(*grid, false);
    TestHost(*grid).RowEditor = [](TRowObject &, int) { return 3; };
    grid->EditRow(1);
    EXPECT_FALSE(grid->Changed());

    // "previous" on the first row stays on the last edited row
    visited.clear();
    int calls = 0;
    TestHost(*grid).RowEditor = [&](TRowObject &, int r) {
        visited.push_back(r);
        // The first call asks for the previous row. There is none above row 1, so the editor opens
        // on row 1 again, and the second call ends it.
        return ++calls == 1 ? 2 : 0;
    };
    grid->EditRow(1);
    EXPECT_EQ(visited, (std::vector<int>{1, 1}));
}

// A dialog takes its undo snapshot only when it is confirmed: the report before it then
// comes back with one undo; a cancelled one leaves the undo and redo lists as they were.
TEST_F(EditGridTest, ARowOrColumnDialogIsAnUndoStepOnlyWhenConfirmed)
{
    const struct
    {
        const char *name;
        std::function<void(bool confirm)> install;
        std::function<void()> edit;
    } dialogs[] = {
        {"row",
         [this](bool confirm) {
             TestHost(*grid).RowEditor = [confirm](TRowObject &row, int) {
                 if (!confirm)
                     return 3;
                 row.SetCaption(u"Geändert"_s);
                 return 0;
             };
         },
         [this] { grid->EditRow(1); }},
        {"column",
         [this](bool confirm) {
             TestHost(*grid).ColumnEditor = [confirm](TColObject &column, int) {
                 if (confirm)
                     column.SetCaption(u"Geändert"_s);
                 return confirm;
             };
         },
         [this] { grid->EditColumn(2); }},
    };
    for (const auto &d : dialogs) {
        SCOPED_TRACE(d.name);
        makeRows(2);
        grid->ClearUndo();
        // Kept for comparison after the undo, since the fixture gives the column no caption of its
        // own that could be written down here.
        const QString columnCaption = grid->GetColObject(2)->Caption();
        d.install(false);
        d.edit();
        EXPECT_FALSE(grid->CanUndo());
        EXPECT_FALSE(grid->Changed());

        d.install(true);
        d.edit();
        EXPECT_EQ(grid->UndoCount(), 1);
        EXPECT_TRUE(grid->Changed());
        ASSERT_TRUE(grid->Undo());
        EXPECT_EQ(grid->GetRowObject(1)->Caption(), u"R1"_s);
        EXPECT_EQ(grid->GetColObject(2)->Caption(), columnCaption);
        // a cancelled dialog keeps what can be redone
        d.install(false);
        d.edit();
        // The step undone above is still waiting. A snapshot taken when the dialog opens would
        // have discarded it.
        EXPECT_EQ(grid->RedoCount(), 1);
    }
}

TEST_F(EditGridTest, EditColumnAndCellGoThroughTheirEditors)
{
    makeRows(2);
    grid->EditColumn(2); // no editor installed: nothing
    EXPECT_FALSE(grid->Changed());
    TestHost(*grid).ColumnEditor = [](TColObject &column, int) {
        column.SetCaption(u"Plan"_s);
        return true;
    };
    grid->EditColumn(2);
    // The editor sets the caption on the column object alone; the grid writes it into the heading
    // cell once the editor has confirmed.
    EXPECT_EQ(grid->Cells(2, 0), u"Plan"_s);
    EXPECT_TRUE(grid->Changed());

    // a cell of a manual row is edited in place by its column object
    grid->GetRowObject(1)->SetPanelType(ptManual);
    SetGridChanged(*grid, false);
    int edits = 0;
    TestHost(*grid).CellEditor = [&](const TBalanceGrid::TCellEditRequest &, QString &Text) {
        ++edits;
        Text = u"12,5"_s;
        return true;
    };
    grid->EditCell(2, 1);
    EXPECT_EQ(edits, 0); // MayEdit is off
    grid->SetMayEdit(true);
    grid->EditCell(2, 1);
    EXPECT_EQ(edits, 1);
    EXPECT_TRUE(grid->Changed());
    // The text is read with a decimal comma, so 12,5 becomes 12.5.
    EXPECT_DOUBLE_EQ(grid->GetCellObject(2, 1)->Value, 12.5);
}

// An amount typed beyond the bound is refused by the grid's host, naming the column, and the
// editor opens again with what was typed; the engine shows no message itself.
TEST_F(EditGridTest, AnAmountTypedBeyondTheBoundIsRefusedThroughTheHost)
{
    makeRows(2);
    grid->GetRowObject(1)->SetPanelType(ptManual);
    grid->GetColObject(2)->SetCaption(u"Schätzung"_s);
    grid->SetMayEdit(true);
    // One entry for each time the editor opens: the first is refused, the second accepted. A third
    // opening would find the list empty.
    QStringList typed{u"99999999999999999999"_s, u"12"_s};
    QStringList started;
    TestHost(*grid).CellEditor = [&](const TBalanceGrid::TCellEditRequest &, QString &Text) {
        // Notes the text the editor is opened with, before it is replaced, to show what the user
        // sees on the second attempt.
        started << Text;
        Text = typed.takeFirst();
        return true;
    };
    QStringList shown;
    TestHost(*grid).Error = [&shown](const QString &message) { shown << message; };
    grid->EditCell(2, 1);
    EXPECT_EQ(shown, QStringList{u"Spalte „Schätzung“: Der Betrag ist zu groß, höchstens "
                                 u"99.999.999.999,99 sind möglich."_s});
    ASSERT_EQ(started.size(), 2);
    EXPECT_EQ(started[1], u"99999999999999999999"_s);
    EXPECT_DOUBLE_EQ(grid->GetCellValue(2, 1), 12);
    // The responder stands for the message boxes of the program. It stays empty because the
    // refusal goes to the callback of the host.
    EXPECT_TRUE(Responder().messages.isEmpty());
}

TEST_F(EditGridTest, FormatPainterCopiesTheRowLook)
{
    makeRows(3);
    QFont font(u"DejaVu Sans"_s, 14);
    TRowObject *source = grid->GetRowObject(1);
    source->SetFont(font);
    source->SetColor(0x112233);
    source->SetAlignment(CellLookDefs::taCenter);
    QObject button;
    // Stands for the tool button that shows the painter as switched on. The grid clears the
    // property when the painting ends.
    button.setProperty("checked", true);
    grid->SetRow(1);
    grid->BeginCopyFormat(&button);
    EXPECT_TRUE(grid->ViewState().CopyingFormat());
    grid->SelectRows(2, 3);
    grid->ApplyCopyFormat();
    for (int r = 2; r <= 3; ++r) {
        EXPECT_EQ(grid->GetRowObject(r)->Font(), font);
        EXPECT_EQ(grid->GetRowObject(r)->Color(), TColor(0x112233));
        EXPECT_EQ(grid->GetRowObject(r)->Alignment(), CellLookDefs::taCenter);
        // The height belongs to the look that is copied: rows 2 and 3 had 10 and 15 mm and now
        // have the 5 mm of row 1.
        EXPECT_EQ(grid->GetRowHeightMM(r), 5.0);
    }
    EXPECT_FALSE(grid->ViewState().CopyingFormat());
    EXPECT_FALSE(button.property("checked").toBool());
}

TEST_F(EditGridTest, LoadingOrStartingAReportEndsTheFormatPainter)
{
    makeRows(3);
    // The buffer below writes straight into this array. Its own block closes it before the array
    // is read again.
    QByteArray saved;
    {
        QBuffer buffer(&saved);
        buffer.open(QIODevice::WriteOnly);
        grid->SaveToFile(u"bericht.bpr"_s, buffer, TBalanceStreamKind::File);
    }
    const std::pair<const char *, std::function<void()>> cases[] = {
        {"LoadFromFile",
         [&] {
             QBuffer buffer(&saved);
             buffer.open(QIODevice::ReadOnly);
             grid->LoadFromFile(u"bericht.bpr"_s, buffer, TBalanceStreamKind::File);
         }},
        {"NewReport", [&] { grid->NewReport(); }},
    };
    for (const auto &[what, operation] : cases) {
        SCOPED_TRACE(what);
        QObject button;
        button.setProperty("checked", true);
        // The cases share one grid, and an operation may leave no current cell, so the source of
        // the painter is set anew in each pass.
        grid->SetCol(1);
        grid->SetRow(1);
        grid->BeginCopyFormat(&button);
        ASSERT_TRUE(grid->ViewState().CopyingFormat());
        operation();
        EXPECT_FALSE(grid->ViewState().CopyingFormat());
        EXPECT_FALSE(button.property("checked").toBool());
    }
}

// ---- clipboard --------------------------------------------------------------------------------

TEST_F(EditGridTest, CopyAndPasteWholeRows)
{
    makeRows(3);
    grid->SelectRows(1, 2);
    grid->CopyToClipboard();
    // The kind tells what was copied: 1 for cells, 2 for whole rows, 3 for whole columns.
    EXPECT_EQ(grid->Clipboard().Kind(), 2);
    EXPECT_TRUE(grid->ClipBrdHasData());
    // The system clipboard gets the plain texts for other programs. Each field is followed by a
    // tab, the last one included, and each row by CR LF.
    EXPECT_EQ(TestSupport::ClipboardText(), u"R1\t\t\t\r\nR2\t\t\t\r\n"_s);

    grid->SetRow(3);
    // The rows are inserted above the current row 3 and do not overwrite it. R3 moves to row 5
    // with its 15 mm, and the new rows are selected.
    grid->PasteFromClipboard();
    EXPECT_EQ(captions(), names({u"R1", u"R2", u"R1", u"R2", u"R3"}));
    EXPECT_EQ(grid->Selection(), (TGridRect{1, 3, 3, 4}));
    EXPECT_EQ(grid->GetRowHeightMM(5), 15.0);
}

TEST_F(EditGridTest, CutAndPasteWholeColumnsOfTheSameKinds)
{
    makeRows(2);
    // Two different kinds of column are cut, so a paste that created them all as one kind would be
    // found out.
    grid->SetColObject(3, std::make_unique<TColObjCalc>(grid.get(), 3));
    grid->GetColObject(3)->SetCaption(u"Differenz"_s);
    grid->SetColWidthMM(3, 40);
    grid->SelectColumns(2, 3);
    grid->CutToClipboard();
    EXPECT_EQ(grid->Clipboard().Kind(), 3);
    EXPECT_EQ(grid->ColCount(), 2);

    grid->SetCol(1);
    grid->PasteFromClipboard();
    ASSERT_EQ(grid->ColCount(), 4);
    EXPECT_NE(qobject_cast<TColObjManual *>(grid->GetColObject(1)), nullptr);
    EXPECT_NE(qobject_cast<TColObjCalc *>(grid->GetColObject(2)), nullptr);
    EXPECT_EQ(grid->Cells(2, 0), u"Differenz"_s);
    // The width comes back to within 0.2 mm, so an exact comparison would be too strict.
    EXPECT_NEAR(grid->GetColWidthMM(2), 40.0, 0.2);
    EXPECT_EQ(grid->Selection(), (TGridRect{1, 1, 2, 2}));
}

TEST_F(EditGridTest, PastedEmptyFieldLeavesItsCell)
{
    makeRows(2);
    grid->GetRowObject(1)->SetPanelType(ptManual);
    // A fifth column gives the three fields the columns 2, 3 and 4 to go to.
    grid->SetColCount(5);
    grid->SetCells(3, 1, u"alt"_s);
    grid->SetCol(2);
    grid->SetRow(1);
    // The middle field is empty and leaves the old text of column 3 in place, but it still counts
    // as a field, so the 3 goes to column 4.
    grid->PasteCellTexts(u"1\t\t3"_s);
    EXPECT_EQ(grid->GetCellValue(2, 1), 1);
    EXPECT_EQ(grid->Cells(3, 1), u"alt"_s);
    EXPECT_EQ(grid->GetCellValue(4, 1), 3);
    EXPECT_TRUE(grid->Changed());
}

TEST_F(EditGridTest, APastedAmountBeyondTheBoundLeavesItsCellAndSaysWhere)
{
    makeRows(2);
    grid->GetRowObject(1)->SetPanelType(ptManual);
    grid->SetColCount(4);
    grid->SetCol(2);
    grid->SetRow(1);
    grid->SetCellValue(2, 1, 5);
    try {
        // The first amount exceeds the bound, the second does not. The paste goes on to the end
        // and throws afterwards, so 7 is written while column 2 keeps its 5.
        grid->PasteCellTexts(u"99999999999999999999\t7"_s);
        ADD_FAILURE() << "refused without a word";
    } catch (const Exception &e) {
        // Only the end of the message is compared; the text before the colon names the place.
        EXPECT_TRUE(e.Message().endsWith(
            u": Der Betrag ist zu groß, höchstens 99.999.999.999,99 sind möglich."_s))
            << e.Message().toStdString();
    }
    EXPECT_EQ(grid->GetCellValue(2, 1), 5);
    EXPECT_EQ(grid->GetCellValue(3, 1), 7);
}

TEST_F(EditGridTest, PastedQuotedLineFeedBecomesCrLf)
{
    makeRows(2);
    grid->SetCol(1);
    grid->SetRow(2);
    grid->PasteCellTexts(QuotedLineFeed);
    // Inside quotes a line feed belongs to the field and starts no new row. It is stored as CR LF,
    // in the cell and, because column 1 holds captions, also in the row object.
    EXPECT_EQ(grid->Cells(1, 2), u"Umsatz\r\nInland"_s);
    EXPECT_EQ(grid->GetRowObject(2)->Caption(), u"Umsatz\r\nInland"_s);

    // what a copy puts on the clipboard pastes back as it was
    grid->SetSelection(TGridRect{1, 2, 1, 2});
    grid->CopyToClipboard();
    // Emptied first, so that the text found afterwards must come from the clipboard.
    grid->SetCells(1, 2, QString());
    grid->PasteCellTexts(TestSupport::ClipboardText());
    EXPECT_EQ(grid->Cells(1, 2), u"Umsatz\r\nInland"_s);
}

TEST_F(EditGridTest, PasteLeavesCellsOfOtherColumnsAndKeepsTextThatIsNoNumber)
{
    makeRows(2);
    grid->SetCol(2);
    grid->SetRow(1);
    grid->PasteCellTexts(u"abc\t7"_s);
    EXPECT_EQ(grid->Cells(2, 1), u"abc"_s);
    // A text that is no number is kept to be seen, but the cell has no value, which is different
    // from the value 0.
    EXPECT_FALSE(grid->GetCellObject(2, 1)->HasValue);
    EXPECT_EQ(grid->GetCellValue(3, 1), 7);

    // an account row under a column without values: nothing written, nothing changed
    grid->SetColObject(2, std::make_unique<TColObjLine>(grid.get(), 2));
    grid->SetCells(2, 1, QString());
    SetGridChanged(*grid, false);
    grid->SetCol(2);
    grid->PasteCellTexts(u"9"_s);
    EXPECT_EQ(grid->Cells(2, 1), QString());
    EXPECT_FALSE(grid->Changed());
}

// A copy of a caption cell takes the caption it shows, though nothing wrote it into the cell
// (painting writes nothing).
TEST_F(EditGridTest, ACopiedCaptionCellTakesTheCaptionItShows)
{
    grid->SetColObject(1, std::make_unique<TColObjHeadline>(grid.get(), 1));
    grid->SetRowCount(3);
    auto account = std::make_unique<TRowObject>(grid.get());
    account->SetPanelType(ptAccount);
    account->SetCaption(u"Umsatz {Jahr}"_s);
    grid->SetRowObject(1, std::move(account));
    // The value is a text in quotes. Shown in the caption, and therefore in the copy, it appears
    // without them.
    SetGridVariable(*grid, u"{Jahr}"_s, u"\"2026\""_s);
    grid->SetCells(2, 1, u"5"_s);
    // Checks the starting point: the cell itself is empty, so the caption in the copied text can
    // only come from the row object.
    ASSERT_EQ(grid->Cells(1, 1), QString());
    grid->SetSelection(TGridRect{1, 1, 2, 1});
    grid->CopyToClipboard();
    EXPECT_EQ(TestSupport::ClipboardText(), u"Umsatz 2026\t5\t\r\n"_s);
}

TEST_F(EditGridTest, BadClipboardTextsAreClipped)
{
    makeRows(3);
    grid->SetCol(1);
    grid->SetRow(1);
    struct Case
    {
        QString text;
        QString expected;
    };
    // A quote without a partner is taken as an ordinary character. The pair of quotes in the last
    // case is an empty field, which leaves the cell as it was.
    for (const Case &c : {Case{LoneQuote, LoneQuote}, Case{UnbalancedQuote, UnbalancedQuote},
                          Case{TextWithNul, u"Miete"_s}, Case{u"\"\""_s, QString()}}) {
        // The old text tells a cell that was left alone from one that was emptied.
        grid->SetCells(1, 1, u"vorher"_s);
        grid->PasteCellTexts(c.text);
        EXPECT_EQ(grid->Cells(1, 1), c.expected.isEmpty() ? u"vorher"_s : c.expected)
            << c.text.toStdString();
    }

    // 10,000 columns in one line and some 10 MB of lines: only the grid's cells are written
    QString wide;
    // Field c holds the number c. Starting at column 2, the fields 0 and 1 fall into columns 2 and
    // 3, and the remaining 9,998 lie outside the grid.
    for (int c = 0; c < 10000; ++c)
        wide += u"%1\t"_s.arg(c);
    grid->SetCol(2);
    grid->SetRow(1);
    grid->PasteCellTexts(wide);
    EXPECT_EQ(grid->GetCellValue(2, 1), 0);
    EXPECT_EQ(grid->GetCellValue(3, 1), 1);
    EXPECT_EQ(grid->ColCount(), 4);

    const QString line = u"5\t6\t"_s + QString(1000, u'x') + u"\r\n"_s;
    QString big;
    big.reserve(10 * 1024 * 1024 + line.size());
    // Each line has 4 + 1000 + 2 = 1006 characters, so it takes 10,424 of them to reach the size.
    while (big.size() < 10 * 1024 * 1024)
        big += line;
    grid->PasteCellTexts(big);
    // Pasting texts adds no rows: three lines are written and the rest is dropped.
    EXPECT_EQ(grid->RowCount(), 4);
    for (int r = 1; r <= 3; ++r) {
        EXPECT_EQ(grid->GetCellValue(2, r), 5);
        EXPECT_EQ(grid->GetCellValue(3, r), 6);
    }
}

// ---- further rules ----------------------------------------------------------------------------

TEST_F(EditGridTest, AddRowFindsANameWrittenWithBraces)
{
    makeRows(1);
    TRowObject *first =
        grid->AddRow(u" {K} "_s, ptAccount, 0, u"Konten"_s, u"1000"_s, pcRight, atAlways, false);
    TRowObject *second =
        grid->AddRow(u"{K}"_s, ptAccount, 0, u"Konten"_s, u"2000"_s, pcRight, atAlways, false);
    EXPECT_EQ(first, second);
    // Blanks around the name are removed and braces become round brackets, since braces mark a
    // reference inside a formula. Both spellings thus lead to the same row.
    EXPECT_EQ(first->PanelName(), u"(K)"_s);
    EXPECT_EQ(grid->RowCount(), 3);
    EXPECT_TRUE(Responder().Texts().isEmpty());
}

TEST_F(EditGridTest, MovingASelectionFromTheFixedRowKeepsTheFixedRow)
{
    makeRows(3);
    grid->SetSelection(TGridRect{2, 0, 2, 1});
    // The selection covers rows 0 and 1. Row 0 is cut off before the move, so row 1 changes places
    // with row 2 and the headings stay.
    grid->MoveSelectedPanel(false);
    EXPECT_EQ(captions(), names({u"R2", u"R1", u"R3"}));
    EXPECT_EQ(grid->Selection(), (TGridRect{2, 2, 2, 2}));
    EXPECT_EQ(grid->Cells(1, 0), u"Bezeichnung"_s);
}

TEST_F(EditGridTest, SelectionHelpers)
{
    makeRows(6);
    grid->GetRowObject(2)->SetPanelType(ptSum);
    grid->GetRowObject(3)->SetPanelType(ptSingleAccount);
    // The two row numbers may come in either order; the rectangle is put right as rows 2 to 3.
    grid->SelectRows(3, 2);
    EXPECT_EQ(grid->Selection(), (TGridRect{1, 2, 3, 3}));
    EXPECT_TRUE(grid->WholeRowsSelected());
    EXPECT_FALSE(grid->ExpandableRowsSelected());
    // Row 3 is a single account row, the kind that expanding an account row yields, while the sum
    // in row 2 can neither be expanded nor counts as expanded.
    EXPECT_TRUE(grid->ExpandedRowsSelected());
    grid->SelectRows(1);
    EXPECT_TRUE(grid->ExpandableRowsSelected());
    EXPECT_FALSE(grid->ExpandedRowsSelected());

    grid->SelectColumns(2, 3);
    EXPECT_EQ(grid->Selection(), (TGridRect{2, 1, 3, 6}));
    EXPECT_TRUE(grid->WholeColumnsSelected());
    EXPECT_EQ(grid->Col(), 2);

    grid->SelectAllPanels(true);
    EXPECT_EQ(grid->Selection(), (TGridRect{1, 1, 3, 6}));
    grid->SelectAllPanels(false);
    EXPECT_TRUE(grid->ViewState().SelectionEmpty());

    EXPECT_EQ(grid->FindRowObject(grid->GetRowObject(4)), 4);
    // A row object that belongs to no grid; looking for it has to give -1.
    TRowObject stranger(nullptr);
    EXPECT_EQ(grid->FindRowObject(&stranger), -1);
}

TEST_F(EditGridTest, MakeVisibleScrollsToTheCurrentRow)
{
    makeRows(60);
    grid->SetVisibleRowCount(10);
    struct Case
    {
        int top;
        int row;
        int expectedTop;
    };
    // With ten rows shown from 5, row 14 is the last in view and nothing scrolls. A row below the
    // view lands three rows under the top, 15 - 3 = 12 and 30 - 3 = 27. A row above it lands five
    // under, 30 - 5 = 25, and 2 - 5 is held at row 1.
    for (const Case &c : {Case{1, 5, 1}, Case{1, 30, 27}, Case{1, 3, 1}, Case{40, 30, 25},
                          Case{40, 2, 1}, Case{5, 14, 5}, Case{5, 15, 12}}) {
        grid->SetTopRow(c.top);
        grid->SetRow(c.row);
        grid->MakeVisible();
        EXPECT_EQ(grid->TopRow(), c.expectedTop) << c.top << " " << c.row;
    }
}

TEST_F(EditGridTest, InsertColumnCopiesSideFramesWhenAsked)
{
    makeRows(2);
    grid->SetFrameLeft(3, 1, 2);
    grid->SetFrameBottom(3, 2, 6);
    grid->SetCol(-1);
    // Without a current column the new one is appended at index 4. It takes its width and frames
    // from column 3, the last one before it, and the current column stays unset.
    EXPECT_EQ(grid->InsertColumn(u"TColObjPercent"_s, true), 4);
    EXPECT_EQ(grid->GetColWidthMM(4), grid->GetColWidthMM(3));
    EXPECT_EQ(grid->GetFrameBottom(4, 2), 6);
    EXPECT_EQ(grid->GetFrameLeft(4, 1), 2);
    EXPECT_EQ(grid->Col(), -1);

    grid->SetCol(2);
    EXPECT_EQ(grid->InsertColumn(u"TColObjFF"_s, false), 2);
    EXPECT_EQ(grid->GetFrameLeft(2, 1), 0);
}

TEST_F(EditGridTest, DeleteSelectionOfCellsOnlyClipsTheSelection)
{
    makeRows(3);
    grid->SetSelection(TGridRect{2, 2, 9, 9});
    grid->DeleteSelection();
    EXPECT_EQ(grid->RowCount(), 4);
    EXPECT_EQ(grid->ColCount(), 4);
    // The block reached beyond the grid and is cut to its last row and column. Nothing is deleted,
    // as these are neither whole rows nor whole columns.
    EXPECT_EQ(grid->Selection(), (TGridRect{2, 2, 3, 3}));
}

TEST_F(EditGridTest, CopyOfCellsPutsOnlyTheirTexts)
{
    makeRows(3);
    grid->SetCells(2, 1, u"a\tb"_s);
    grid->SetCells(3, 2, u"c"_s);
    grid->SetSelection(TGridRect{2, 1, 3, 2});
    grid->CopyToClipboard();
    EXPECT_EQ(grid->Clipboard().Kind(), 1);
    EXPECT_FALSE(grid->ClipBrdHasData());
    // A tab inside a cell would read as a field border, so it becomes a blank and the text is put
    // in quotes. The copied block has two columns, hence two tabs in each line.
    EXPECT_EQ(TestSupport::ClipboardText(), u"\"a b\"\t\t\r\n\tc\t\r\n"_s);
    grid->PasteFromClipboard(); // nothing to insert
    EXPECT_EQ(grid->ColCount(), 4);
}

TEST_F(EditGridTest, NextAccountColumnWrapsAround)
{
    makeRows(1);
    grid->SetColCount(5);
    grid->SetColObject(4, std::make_unique<TColObjManual>(grid.get(), 4));
    grid->GetColObject(2)->SetAccounts(u"4000"_s);
    grid->GetColObject(4)->SetAccounts(u"4000"_s);
    grid->SetCol(2);
    // The search starts to the right of the current column: from 2 it finds 4, and from 4 it goes
    // round to the beginning and finds 2. An account that no column has leaves the current column
    // alone.
    grid->SelectNextAccountColumn(0, 4000);
    EXPECT_EQ(grid->Col(), 4);
    grid->SelectNextAccountColumn(0, 4000);
    EXPECT_EQ(grid->Col(), 2);
    EXPECT_EQ(grid->Selection(), (TGridRect{2, 1, 2, 1}));
    grid->SelectNextAccountColumn(0, 5000);
    EXPECT_EQ(grid->Col(), 2);
}

TEST_F(EditGridTest, EachRowSetterTouchesOnlySelectedRowsWithObjects)
{
    struct Case
    {
        const char *name;
        std::function<void(TBalanceGrid &)> apply;
        std::function<bool(const TRowObject &)> applied;
    };
    const QFont font(u"DejaVu Sans"_s, 17);
    const std::vector<Case> cases = {
        {"SetPanelFont", [&](TBalanceGrid &g) { g.SetPanelFont(font); },
         [&](const TRowObject &r) { return r.Font() == font; }},
        {"SetRowType", [](TBalanceGrid &g) { g.SetRowType(ptCalc); },
         [](const TRowObject &r) { return r.PanelType() == ptCalc; }},
        {"SetPanelShowOn", [](TBalanceGrid &g) { g.SetPanelShowOn(atNegative); },
         [](const TRowObject &r) { return r.PanelShowOn() == atNegative; }},
        {"SetResultColumn", [](TBalanceGrid &g) { g.SetResultColumn(pcLeft); },
         [](const TRowObject &r) { return r.ResultColumn() == pcLeft; }},
        {"SetCaption", [](TBalanceGrid &g) { g.SetCaption(u"Neu"_s); },
         [](const TRowObject &r) { return r.Caption() == u"Neu"_s; }},
        {"SetAccounts", [](TBalanceGrid &g) { g.SetAccounts(u"4711"_s); },
         [](const TRowObject &r) { return r.Accounts() == u"4711"_s; }},
    };
    for (const Case &c : cases) {
        SetUp();
        makeRows(4);
        // The selection includes a row without an object, which the setters have to pass over.
        grid->SetRowObject(3, nullptr);
        SetGridChanged(*grid, false);
        // One column is enough: these setters go by the selected rows and do not ask for whole
        // rows.
        grid->SetSelection(TGridRect{2, 2, 2, 3});
        c.apply(*grid);
        EXPECT_FALSE(c.applied(*grid->GetRowObject(1))) << c.name;
        EXPECT_TRUE(c.applied(*grid->GetRowObject(2))) << c.name;
        EXPECT_FALSE(c.applied(*grid->GetRowObject(4))) << c.name;
        EXPECT_TRUE(grid->Changed()) << c.name;
    }
}

TEST_F(EditGridTest, DeletingSelectedRowsPlacesTheCurrentRow)
{
    makeRows(8);
    grid->SetTopRow(2);
    grid->SelectRows(4, 5);
    grid->DeleteSelectedRows();
    EXPECT_EQ(captions(), names({u"R1", u"R2", u"R3", u"R6", u"R7", u"R8"}));
    // The row that moved into the gap becomes current. That is R6, recognisable by its 30 mm.
    EXPECT_EQ(grid->Row(), 4);
    EXPECT_EQ(grid->Col(), 1);
    EXPECT_EQ(grid->TopRow(), 2);
    EXPECT_EQ(grid->GetRowHeightMM(4), 30.0);

    // Six rows are left. Deleting the last two takes the top row away too, so both the top and the
    // current row are held at row 4.
    grid->SetTopRow(6);
    grid->SelectRows(5, 6);
    grid->DeleteSelectedRows();
    EXPECT_EQ(grid->Row(), 4); // the old top row no longer exists: the last row
    EXPECT_EQ(grid->TopRow(), 4);
}

TEST_F(EditGridTest, DeletingABlockOfRowsKeepsTheOthersWithTheirSizesAndObjects)
{
    makeRows(10);
    // Three of the five heading lines, rows 3 to 5, lie in the deleted block, which leaves two.
    grid->ChangeSettings([&](TBalanceReportSettings &s) { s.HeaderLines = 5; });
    WriteCellObject(*grid, 2, 8, [](TCellObject &cell) { cell.Value = 8.5; });
    grid->SetCells(3, 9, u"neun"_s);
    // The addresses are kept to show that the remaining rows are the same objects moved up, not
    // copies with the same contents.
    std::vector<const TRowObject *> kept;
    for (int r : {1, 2, 8, 9, 10})
        kept.push_back(grid->GetRowObject(r));
    grid->ClearUndo();
    const int cellObjects = grid->CellObjectCount();

    grid->SelectRows(3, 7);
    grid->DeleteSelectedRows();

    EXPECT_EQ(captions(), names({u"R1", u"R2", u"R8", u"R9", u"R10"}));
    const std::vector<double> heights{5, 10, 40, 45, 50};
    for (int r = 1; r < grid->RowCount(); ++r) {
        EXPECT_EQ(grid->GetRowObject(r), kept[size_t(r - 1)]) << "row " << r;
        EXPECT_EQ(grid->GetRowObject(r)->TheRow(), r) << "row " << r;
        EXPECT_EQ(grid->GetRowHeightMM(r), heights[size_t(r - 1)]) << "row " << r;
    }
    EXPECT_EQ(grid->GetCellObject(2, 3)->Value, 8.5);
    EXPECT_EQ(grid->Cells(3, 4), u"neun"_s);
    // Row 8 takes its cell object along to row 3. The count would differ if the move had lost it
    // or left one behind.
    EXPECT_EQ(grid->CellObjectCount(), cellObjects);
    EXPECT_EQ(grid->Settings().HeaderLines, 2);
    EXPECT_EQ(grid->Row(), 3);
    EXPECT_TRUE(grid->Changed());
    // one user action, one undo step back to all ten rows
    EXPECT_EQ(grid->UndoCount(), 1);
    grid->Undo();
    EXPECT_EQ(grid->RowCount(), 11);
    EXPECT_EQ(caption(5), u"R5"_s);
    // the snapshot holds the height in whole pixels
    EXPECT_NEAR(grid->GetRowHeightMM(7), 35.0, 0.3);
}

TEST_F(EditGridTest, UnfoldAllRowsClearsEveryFold)
{
    makeRows(3);
    grid->GetRowObject(1)->SetFolded(true);
    grid->GetRowObject(3)->SetFolded(true);
    grid->UnfoldAllRows();
    for (int r = 1; r <= 3; ++r)
        EXPECT_FALSE(grid->GetRowObject(r)->Folded());
}

TEST_F(EditGridTest, EveryColumnKindCopiesAndPastesAsItself)
{
    makeRows(2);
    for (const QString &className : BalancePanelClassNames()) {
        // The registry lists the row class together with the columns, and InsertColumn would
        // refuse it.
        if (className == u"TRowObject"_s)
            continue;
        grid->SetCol(-1);
        // The grid grows by two columns in each pass, so the place of the source is taken from the
        // return value. Without a current column it is the end.
        const int source = grid->InsertColumn(className, false);
        grid->GetColObject(source)->SetCaption(u"Quelle "_s + className);
        grid->SelectColumns(source);
        grid->CopyToClipboard();
        ASSERT_EQ(grid->Clipboard().Items().size(), 1u) << className.toStdString();
        grid->SetCol(1);
        grid->PasteFromClipboard();
        TColObject *pasted = grid->GetColObject(1);
        ASSERT_NE(pasted, nullptr) << className.toStdString();
        // Compares the exact class name. A qobject_cast would also accept a class derived from the
        // expected one.
        EXPECT_EQ(QString::fromLatin1(pasted->metaObject()->className()), className);
        EXPECT_EQ(pasted->Caption(), u"Quelle "_s + className);
        EXPECT_EQ(grid->Cells(1, 0), pasted->Headline());
    }
}

TEST_F(EditGridTest, PasteFromTheSystemClipboard)
{
    makeRows(2);
    // Puts the text on the system clipboard as another program would, without the grid's own
    // clipboard taking part.
    QGuiApplication::clipboard()->setText(u"Erl\u00f6se\t12,5"_s);
    grid->SetCol(1);
    grid->SetRow(2);
    grid->PasteFromClipboardCells();
    EXPECT_EQ(grid->GetRowObject(2)->Caption(), u"Erl\u00f6se"_s);
    EXPECT_EQ(grid->GetCellValue(2, 2), 12.5);
}

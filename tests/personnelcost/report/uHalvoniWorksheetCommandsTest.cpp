/*
 * Runs the worksheet commands against a real grid and checks both the returned result and what is
 * left in the grid. Before each test the fixture builds one fixed report of nine columns and four
 * lines, and the column and line numbers in the tests refer to that layout. A typical test sets
 * the current cell, hands a command the grid and often a selection, then compares flags such as
 * Beep or DataStale with the columns, lines and periods read back. Frame and click state tests
 * chain commands, so there each step builds on the grid state of the one before. Tests that go
 * through a table of destructive cases call SetUp() again to get the full report back.
 */
#include "personnelcost/report/uHalvoniWorksheetCommands.h"

#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "personnelcost/report/uHalvoniPanelRowObjects.h"

#include <gtest/gtest.h>

#include <set>

using namespace Qt::Literals::StringLiterals;
using namespace HalvoniPanelDefs;
using namespace HalvoniCommands;

namespace {

// A report of two group columns, an information column and the data columns after them:
//   1 group, 2 group, 3 info, 4 range "Ist" (01-03.2024), 5 plan, 6 calc (Ist - Plan),
//   7 headline, 8 range "Vorjahr" (dynamic), 9 formula
// with the lines: 1 column header, 2 sum 0, 3 value 1 (entry 4), 4 manual, 5 sum previous 0.
class WorksheetCommandsTest : public ::testing::Test
{
protected:
    // Has to work from any grid state, not just from a new grid, because tests also call it in the
    // middle of a loop after columns were added, moved or removed and the lines cleared.
    void SetUp() override
    {
        // The change object is a temporary that lives until the end of the whole statement, so it
        // still exists while the grid call that receives its Write() result is running.
        grid.DeleteAll(THalvoniGridChange(grid, u"Bericht leeren").Write());
        // The report month is the base of the dynamic periods: with 202406, the offsets -12 and
        // -10 set below for column 8 give 202306 and 202308.
        grid.SetReportPeriod(THalvoniGridChange(grid, u"Eigenschaften").Write(), 202406);
        // Deletes column 2 again and again, as the columns behind it move up. It stops with
        // columns 0 and 1 left, and column 1 serves as the first group column, which is why eight
        // added classes make nine report columns.
        while (grid.ColCount() > 2) {
            grid.SetSelection(TGridRect{2, 1, 2, grid.RowCount() - 1});
            grid.DeleteSelectedColumns(THalvoniGridChange(grid, u"Spalten löschen").Write());
        }
        for (const char16_t *cls :
             {u"TPersColObjGroup", u"TPersColObjPersonInfo", u"TPersColObjRange",
              u"TPersColObjPlan", u"TPersColObjCalc", u"TPersColObjHeadline", u"TPersColObjRange",
              u"TPersColObjFormula"}) {
            // AddColumn works relative to the current column and returns the index of the new one.
            // The move afterwards puts the new column last wherever it was inserted, so the report
            // gets the order of the class list.
            grid.SetCol(grid.ColCount() - 1);
            const int added = grid.AddColumn(THalvoniGridChange(grid, u"Spalte anfügen").Write(),
                                             QString::fromUtf16(cls));
            grid.MoveColumn(THalvoniGridChange(grid, u"Spalte verschieben").Write(), added,
                            grid.ColCount() - 1);
        }
        // The lines below dereference cast results without a null check, so a wrong layout must
        // stop here. When the framework runs SetUp, a failure also skips the test body; when a
        // test calls SetUp() itself, only SetUp returns and the test goes on.
        ASSERT_EQ(classes(),
                  (QStringList{u"Group"_s, u"Group"_s, u"PersonInfo"_s, u"Range"_s, u"Plan"_s,
                               u"Calc"_s, u"Headline"_s, u"Range"_s, u"Formula"_s}));
        ist()->SetColumnName(u"Ist"_s);
        ist()->SetPeriodFrom(202401);
        ist()->SetPeriodTo(202403);
        grid.GetColObject(5)->SetColumnName(u"Plan"_s);
        // The calculated column refers to its operands by column name, not by index, so it keeps
        // its meaning when columns are inserted in front of them.
        calc()->SetColumn1(u"Ist"_s);
        calc()->SetColumn2(u"Plan"_s);
        auto *prior = range(8);
        prior->SetColumnName(u"Vorjahr"_s);
        prior->SetPeriodFromDynamic(true);
        prior->SetPeriodFromMonthOffset(-12);
        prior->SetPeriodToDynamic(true);
        prior->SetPeriodToMonthOffset(-10);
        // Rows 0 and 1 stay as header rows, so the four lines added next get the indexes 2 to 5
        // and the row count becomes 6. A row count of 2 in the tests therefore means that all
        // lines are gone.
        grid.DeleteAllRows(THalvoniGridChange(grid, u"Zeilen löschen").Write(), false);
        grid.SetRowCount(THalvoniGridChange(grid, u"Rastergröße").Write(), 2);
        addRow(ptSum, 0);
        addRow(ptValue, 1, 4);
        addRow(ptManual, 1);
        addRow(ptSumPrevious, 0);
        // The current cell ends on the range column "Ist" in the value line, and tests that set no
        // cell of their own start from there.
        grid.SetCol(4);
        grid.SetRow(3);
    }

    // Entry 0 of the list is column 1, so column c is found at index c - 1. A column without an
    // object shows as "-" instead of ending the test with a null access.
    QStringList classes() const
    {
        QStringList names;
        for (int c = 1; c < grid.ColCount(); ++c) {
            const TPersColObject *col = grid.GetColObject(c);
            // Cuts off the eleven characters of "TPersColObj", so that "TPersColObjRange" becomes
            // "Range".
            names << (col ? QString::fromLatin1(col->metaObject()->className()).mid(11) : u"-"_s);
        }
        return names;
    }
    // Uses the same index shift as classes(), but needs an object in every column from 1 on, since
    // it calls ColumnName() without a check.
    QStringList names() const
    {
        QStringList n;
        for (int c = 1; c < grid.ColCount(); ++c)
            n << grid.GetColObject(c)->ColumnName();
        return n;
    }
    // Appends a line and returns its row index. The entry is set on the last row afterwards; the
    // default of -1 stands for a line without an evaluation entry, which cannot be drilled into.
    int addRow(TRowType type, int level, int entry = -1)
    {
        grid.AddRow(THalvoniGridChange(grid, u"Zeile anfügen").Write(), u"R"_s, u"Zeile"_s, false,
                    type, pcaRight, level);
        grid.GetRowObject(grid.RowCount() - 1)->SetPwHisIndex(entry);
        return grid.RowCount() - 1;
    }
    // Gives nullptr when the column has another class, so callers that dereference the result
    // directly rely on the layout being as expected.
    TPersColObjRange *range(int c)
    {
        return qobject_cast<TPersColObjRange *>(grid.GetColObject(c));
    }
    TPersColObjRange *ist() { return range(4); }
    // Looks the column up by class instead of by position, so it still finds it after a split has
    // moved it, for example from 6 to 9. In contrast, ist() is tied to column 4.
    TPersColObjCalc *calc()
    {
        return qobject_cast<TPersColObjCalc *>(
            grid.GetColObject(grid.LastColumnOfClass(u"TPersColObjCalc"_s)));
    }

    THalvoniGrid grid;
};

// ---- frames -----------------------------------------------------------------------------------

TEST(FrameStyleValueTest, ItemsGiveTheirValuesAndAReleasedButtonRemoves)
{
    // The values do not follow the order of the items: -1 and 2 both give 1, while 4 gives 9. The
    // frame tests below rely on this, using item 4 for a value of 9, item 3 for 5 and item -1 for
    // 1.
    const std::vector<std::pair<int, int>> table{{-1, 1}, {0, 2}, {1, 3}, {2, 1},
                                                 {3, 5},  {4, 9}, {5, 13}};
    for (const auto &[item, value] : table) {
        EXPECT_EQ(FrameStyleValue(item, true), value) << item;
        EXPECT_EQ(FrameStyleValue(item, false), 0) << item;
    }
    // The combined sides must be exactly the union of their single sides, because the rectangle
    // and inside buttons stand for all those edges at once.
    EXPECT_EQ(FrameTestMask(fsInside), FrameTestMask(fsInnerV) | FrameTestMask(fsInnerH));
    EXPECT_EQ(FrameTestMask(fsRect), FrameTestMask(fsTop) | FrameTestMask(fsRight) |
                                         FrameTestMask(fsBottom) | FrameTestMask(fsLeft));
}

// The edges each button sets over the selection columns 2..4, rows 2..4, read from the raw
// frame words (T top, R right, B bottom, L left of each cell).
TEST_F(WorksheetCommandsTest, FrameButtonsSetTheirEdgesOverTheSelection)
{
    addRow(ptValue, 1);
    // Collects every edge that has a value, as text such as "3,2T" for the top edge of column 3,
    // row 2. Each side takes four bits of the frame word, and any value other than zero counts, so
    // the line style plays no part in the comparison.
    const auto edges = [&] {
        std::set<QString> set;
        for (int c = 1; c < grid.ColCount(); ++c)
            for (int r = 1; r < grid.RowCount(); ++r) {
                const quint32 w = grid.FrameWord(c, r);
                const QString cell = u"%1,%2"_s.arg(c).arg(r);
                if (w & 0xF)
                    set.insert(cell + u"T"_s);
                if (w & 0xF0)
                    set.insert(cell + u"R"_s);
                if (w & 0xF00)
                    set.insert(cell + u"B"_s);
                if (w & 0xF000)
                    set.insert(cell + u"L"_s);
            }
        return set;
    };
    const auto cells = [](std::initializer_list<const char16_t *> list) {
        std::set<QString> s;
        for (const char16_t *e : list)
            s.insert(QString::fromUtf16(e));
        return s;
    };
    const std::set<QString> top = cells({u"2,2T", u"3,2T", u"4,2T"});
    const std::set<QString> right = cells({u"4,2R", u"4,3R", u"4,4R"});
    const std::set<QString> bottom = cells({u"2,4B", u"3,4B", u"4,4B"});
    const std::set<QString> left = cells({u"2,2L", u"2,3L", u"2,4L"});
    // An inner line is stored once, on the cell to its left or above it. For columns 2 to 4 the
    // vertical lines are the right edges of columns 2 and 3, and the left edges of columns 3 and 4
    // stay empty.
    const std::set<QString> innerV = cells({u"2,2R", u"2,3R", u"2,4R", u"3,2R", u"3,3R", u"3,4R"});
    const std::set<QString> innerH = cells({u"2,2B", u"3,2B", u"4,2B", u"2,3B", u"3,3B", u"4,3B"});
    const auto unite = [](std::initializer_list<std::set<QString>> sets) {
        std::set<QString> all;
        for (const auto &s : sets)
            all.insert(s.begin(), s.end());
        return all;
    };
    const std::vector<std::pair<TFrameSide, std::set<QString>>> table{
        {fsTop, top},
        {fsRight, right},
        {fsBottom, bottom},
        {fsLeft, left},
        {fsRect, unite({top, right, bottom, left})},
        {fsInnerV, innerV},
        {fsInnerH, innerH},
        {fsInside, unite({innerV, innerH})},
    };
    for (const auto &[side, expected] : table) {
        // Clears all frame words first, so that the edges found afterwards come from this button
        // alone.
        for (int c = 1; c < grid.ColCount(); ++c)
            for (int r = 1; r < grid.RowCount(); ++r)
                grid.SetFrameWord(THalvoniGridChange(grid, u"Feldrahmen").Write(), c, r, 0);
        grid.SetCol(3);
        grid.SetRow(3);
        const TGridRect sel{2, 2, 4, 4};
        const TCommandResult res = ApplyFrameButton(grid, sel, side, 4, true);
        EXPECT_TRUE(res.Changed);
        EXPECT_EQ(edges(), expected) << int(side);
        // the value of style item 4 on every edge set
        if (side == fsTop) {
            // Reads the value through the accessor as well, since the edge set only tells that
            // some value is there. Column 3, row 2 lies in the middle of the top border.
            EXPECT_EQ(grid.GetFrameTop(3, 2), 9);
        }
        // released, the same button takes its edges away again
        ApplyFrameButton(grid, sel, side, 4, false);
        EXPECT_TRUE(edges().empty()) << int(side);
    }
}

// Both the current column and the left end of the selection are column 0, which is not a report
// column. The command must then leave the whole selection alone, including columns 1 and 2, which
// could take a frame.
TEST_F(WorksheetCommandsTest, FrameButtonDoesNothingOutsideTheDataCells)
{
    grid.SetCol(0);
    grid.SetRow(3);
    const TCommandResult res = ApplyFrameButton(grid, TGridRect{0, 3, 2, 3}, fsRect, -1, true);
    EXPECT_FALSE(res.Changed);
    for (int c = 1; c < grid.ColCount(); ++c)
        EXPECT_EQ(grid.FrameWord(c, 3), 0u) << c;
}

// ---- click state
// ---------------------------------------------------------------------------------

TEST_F(WorksheetCommandsTest, ClickStateShowsTheFrameButtonsOfTheSelection)
{
    const TGridRect sel{4, 2, 6, 4};
    grid.SetCol(4);
    grid.SetRow(2);
    // Item -1 gives every outer edge the value 1, a uniform starting point for the mixed states
    // that follow.
    ApplyFrameButton(grid, sel, fsRect, -1, true);
    TClickState s = ClickState(grid, sel);
    // The first flag says that the button is down, the second that it is indeterminate. A button
    // is down when all its edges are set, and indeterminate when their values differ.
    const TFrameButtonState down{true, false};
    const TFrameButtonState up{false, false};
    EXPECT_EQ(s.FrameButtons[fsTop], down);
    EXPECT_EQ(s.FrameButtons[fsRight], down);
    EXPECT_EQ(s.FrameButtons[fsBottom], down);
    EXPECT_EQ(s.FrameButtons[fsLeft], down);
    EXPECT_EQ(s.FrameButtons[fsRect], down);
    EXPECT_EQ(s.FrameButtons[fsInnerV], up);
    EXPECT_EQ(s.FrameButtons[fsInside], up);

    // one top edge thicker: the top and rectangle buttons are down but indeterminate
    grid.SetFrameTop(THalvoniGridChange(grid, u"Feldrahmen").Write(), 5, 2, 9);
    s = ClickState(grid, sel);
    EXPECT_EQ(s.FrameButtons[fsTop], (TFrameButtonState{true, true}));
    EXPECT_EQ(s.FrameButtons[fsRect], (TFrameButtonState{true, true}));
    EXPECT_EQ(s.FrameButtons[fsLeft], down);

    // inner vertical lines on only some cells: the button is up (not all set)
    grid.SetFrameRight(THalvoniGridChange(grid, u"Feldrahmen").Write(), 4, 3, 1);
    s = ClickState(grid, sel);
    EXPECT_EQ(s.FrameButtons[fsInnerV], up);
    // Fills in the other five of the six inner vertical edges. All of them now have the value 1,
    // so the button is down and not indeterminate, while the inside button stays up because the
    // horizontal lines are still missing.
    ApplyFrameButton(grid, sel, fsInnerV, -1, true);
    s = ClickState(grid, sel);
    EXPECT_EQ(s.FrameButtons[fsInnerV], down);
    EXPECT_EQ(s.FrameButtons[fsInside], up);
    // Item 3 writes the value 5 on the horizontal lines, next to the 1 on the vertical ones. The
    // inside button covers both and so becomes indeterminate.
    ApplyFrameButton(grid, sel, fsInnerH, 3, true);
    s = ClickState(grid, sel);
    // inner lines both ways set, with different values
    EXPECT_EQ(s.FrameButtons[fsInside], (TFrameButtonState{true, true}));
}

TEST_F(WorksheetCommandsTest, ClickStateStatusTextSizesAndLevelButtons)
{
    // With 96 pixels per inch, 96 pixels are 25.4 mm and 48 pixels are 12.7 mm. The expected texts
    // are 25,5 and 12,5, that is, the nearest half millimetre written with a decimal comma.
    grid.SetPixelsPerInch(96);
    grid.SetColWidths(THalvoniGridChange(grid, u"Spaltenbreite").Write(), 4, 96); // one inch
    grid.SetRowHeights(THalvoniGridChange(grid, u"Zeilenhöhe").Write(), 3, 48);   // half an inch
    grid.SetCol(4);
    grid.SetRow(3);
    TClickState s = ClickState(grid, grid.Selection());
    EXPECT_EQ(s.ColWidthMM, u"25,5"_s);
    EXPECT_EQ(s.RowHeightMM, u"12,5"_s);
    // Levels count from 0 in the row object but from 1 in the status text, so the value line of
    // level 1 reads "Ebene 2".
    EXPECT_EQ(s.StatusText,
              u"Zeile 3, Zeilentyp "_s + RowTypeCaptions()[size_t(ptValue)] + u", Ebene 2"_s);
    EXPECT_FALSE(s.LevelButtonsEnabled);

    struct Case
    {
        int col;
        bool enabled;
    };
    // 1: group followed by a group; 2: group followed by the information column
    for (const Case &c : {Case{1, true}, Case{2, false}, Case{3, false}, Case{9, false}}) {
        grid.SetCol(c.col);
        EXPECT_EQ(ClickState(grid, grid.Selection()).LevelButtonsEnabled, c.enabled) << c.col;
    }
    // a group column as the last one: no column object follows
    grid.SetSelection(TGridRect{2, 1, 9, grid.RowCount() - 1});
    // Deleting through the grid itself keeps the lines, unlike DeleteColumnsCommand, so row 2 is
    // still the sum line of level 0 when the status text is read below.
    grid.DeleteSelectedColumns(THalvoniGridChange(grid, u"Spalten löschen").Write());
    grid.SetCol(1);
    grid.SetRow(2);
    s = ClickState(grid, grid.Selection());
    EXPECT_TRUE(s.LevelButtonsEnabled);
    EXPECT_EQ(s.StatusText,
              u"Zeile 2, Zeilentyp "_s + RowTypeCaptions()[size_t(ptSum)] + u", Ebene 1"_s);
    // the column header row has no row object
    grid.SetRow(0);
    EXPECT_TRUE(ClickState(grid, grid.Selection()).StatusText.isEmpty());
}

// ---- double-click
// ---------------------------------------------------------------------------------

TEST_F(WorksheetCommandsTest, DoubleClickDecisionByLineAndColumn)
{
    // Only the last sum line is folded, so that the table can expect folding for row 2 and
    // unfolding for row 5.
    grid.GetRowObject(5)->SetCollapsed(true);
    struct Case
    {
        int col;
        int row;
        bool pie;
        // Tells DblClickDecision that the data are out of date. In the table this turns a
        // drill-down into a refusal.
        bool stale;
        TDblClickAction action;
        bool expand;
    };
    const std::vector<Case> table{
        // the level's group column under the pie cursor: chart by periods (sum and value lines)
        {1, 2, true, false, daChartByPeriods, false},
        {2, 3, true, false, daChartByPeriods, false},
        {1, 5, true, false, daChartByPeriods, false},
        // a group column of another level is no chart column: the sum line folds
        {2, 2, true, false, daToggleFold, false},
        // without the cursor the sum line folds, or unfolds when it is folded
        {1, 2, false, false, daToggleFold, false},
        {1, 5, false, false, daToggleFold, true},
        // the value line on its group column without the cursor: nothing
        {2, 3, false, false, daBeep, false},
        // manual values are edited, whatever the column
        {4, 4, false, false, daEditCell, false},
        {1, 4, true, false, daEditCell, false},
        // sum lines on data columns: chart by groups
        {4, 2, false, false, daChartByGroups, false},
        {5, 5, false, false, daChartByGroups, false},
        {6, 2, false, false, daChartByGroups, false},
        {9, 2, false, false, daChartByGroups, false},
        // the headline column edits in place, the information column beeps
        {7, 2, false, false, daEditCell, false},
        {7, 3, false, false, daEditCell, false},
        {3, 2, false, false, daBeep, false},
        // value lines: drill-down on range columns, refused while the data are stale
        {4, 3, false, false, daDrillDown, false},
        {4, 3, false, true, daDrillDownRefused, false},
        {6, 3, false, false, daBeep, false},
        // the column header line
        {4, 1, false, false, daBeep, false},
        {7, 0, false, false, daBeep, false},
    };
    for (const Case &c : table) {
        grid.SetCol(c.col);
        grid.SetRow(c.row);
        const TDblClickDecision d = DblClickDecision(grid, c.pie, c.stale);
        EXPECT_EQ(d.Action, c.action) << c.col << "," << c.row;
        // Expand has a meaning only for the fold action, so for other actions it is not compared.
        if (c.action == daToggleFold) {
            EXPECT_EQ(d.Expand, c.expand) << c.col << "," << c.row;
        }
    }
}

// With the information column between the two group columns, the second group column
// stands at 3 but is still the column of level 1.
TEST_F(WorksheetCommandsTest, DoubleClickChartColumnSkipsInformationColumns)
{
    // Moves the information column in front of the second group column. A decision that took level
    // + 1 as the column index would then pick column 2 for level 1, although the group column
    // stands at 3.
    grid.MoveColumn(THalvoniGridChange(grid, u"Spalte verschieben").Write(), 3, 2);
    ASSERT_EQ(classes().mid(0, 3), (QStringList{u"Group"_s, u"PersonInfo"_s, u"Group"_s}));
    grid.SetRow(3); // value line of level 1
    grid.SetCol(3);
    EXPECT_EQ(DblClickDecision(grid, true, false).Action, daChartByPeriods);
    grid.SetCol(2);
    EXPECT_EQ(DblClickDecision(grid, true, false).Action, daBeep);
}

// Column 8 has dynamic periods, so the decision must carry the months worked out from the report
// month, not the stored ones. The entry index comes from the line, here the 4 that SetUp gave to
// row 3.
TEST_F(WorksheetCommandsTest, DrillDownTakesTheEntryAndTheComputedMonths)
{
    grid.SetCol(8);
    grid.SetRow(3);
    TDblClickDecision d = DblClickDecision(grid, false, false);
    ASSERT_EQ(d.Action, daDrillDown);
    EXPECT_EQ(d.EvalIndex, 4);
    EXPECT_EQ(d.PeriodFrom, 202306); // report month 06.2024 less twelve
    EXPECT_EQ(d.PeriodTo, 202308);
    // a line without an evaluation entry cannot be drilled into
    grid.GetRowObject(3)->SetPwHisIndex(-1);
    d = DblClickDecision(grid, false, false);
    EXPECT_EQ(d.Action, daDrillDownRefused);
    EXPECT_EQ(d.Message, u"Der Drilldown auf Einzelwerte ist momentan nicht möglich, \r\nbitte "
                         u"führen Sie eine Datenaktualiserung durch."_s);
}

// ---- sizes
// -------------------------------------------------------------------------------------------

TEST_F(WorksheetCommandsTest, WidthAndHeightFieldsApplyToTheWholeSelection)
{
    grid.SetPixelsPerInch(254); // 10 pixels a millimetre
    const int before1 = grid.ColWidths(1);
    const int before5 = grid.ColWidths(5);
    // The selection covers columns 2 to 4, so 12,5 mm at 10 pixels per millimetre must give 125
    // pixels in each of them and leave the neighbours 1 and 5 unchanged.
    TCommandResult r = ApplyColWidthText(grid, TGridRect{2, 3, 4, 3}, u"12,5"_s);
    EXPECT_FALSE(r.Beep);
    EXPECT_EQ(grid.ColWidths(2), 125);
    EXPECT_EQ(grid.ColWidths(3), 125);
    EXPECT_EQ(grid.ColWidths(4), 125);
    EXPECT_EQ(grid.ColWidths(1), before1);
    EXPECT_EQ(grid.ColWidths(5), before5);
    // A decimal point is accepted as well as a comma, and blanks around the number are ignored: "
    // 8.0 " gives 80 pixels.
    r = ApplyRowHeightText(grid, TGridRect{4, 2, 4, 3}, u" 8.0 "_s);
    EXPECT_FALSE(r.Beep);
    EXPECT_EQ(grid.RowHeights(2), 80);
    EXPECT_EQ(grid.RowHeights(3), 80);
    EXPECT_NE(grid.RowHeights(4), 80);

    struct Case
    {
        const char16_t *text;
        bool refused;
    };
    for (const Case &c :
         {Case{u"abc", true}, Case{u"", true}, Case{u"-3", true}, Case{u"1,2,3", true},
          Case{u"1e9", true}, Case{u"inf", true}, Case{u"0", false}}) {
        // 77 and 33 are marker sizes written before each case, so a refused text can be told from
        // one that was applied. Zero is valid input and really sets the size to 0.
        grid.SetColWidths(THalvoniGridChange(grid, u"Spaltenbreite").Write(), 3, 77);
        grid.SetRowHeights(THalvoniGridChange(grid, u"Zeilenhöhe").Write(), 3, 33);
        const TCommandResult w =
            ApplyColWidthText(grid, TGridRect{3, 3, 3, 3}, QString::fromUtf16(c.text));
        const TCommandResult h =
            ApplyRowHeightText(grid, TGridRect{3, 3, 3, 3}, QString::fromUtf16(c.text));
        EXPECT_EQ(w.Beep, c.refused) << QString::fromUtf16(c.text).toStdString();
        // A refused text also asks for the focus to return to the input field, so Refocus must
        // always match Beep here.
        EXPECT_EQ(w.Refocus, c.refused);
        EXPECT_EQ(h.Beep, c.refused);
        EXPECT_EQ(grid.ColWidths(3), c.refused ? 77 : 0);
        EXPECT_EQ(grid.RowHeights(3), c.refused ? 33 : 0);
    }
}

// ---- inserting, deleting, moving columns ------------------------------------------------------

TEST_F(WorksheetCommandsTest, InsertColumnClearsTheRowsAndMarksTheDataStale)
{
    struct Case
    {
        int tag;
        const char *cls;
    };
    const std::vector<Case> table{
        {1, "TPersColObjGroup"},      {2, "TPersColObjRange"}, {3, "TPersColObjCalc"},
        {4, "TPersColObjPercent"},    {5, "TPersColObjLine"},  {6, "TPersColObjFF"},
        {7, "TPersColObjPersonInfo"}, {8, "TPersColObjPlan"},  {9, "TPersColObjFormula"}};
    for (const Case &c : table) {
        // Every successful insertion adds a column and clears the lines, so each tag needs a fresh
        // report to start from.
        SetUp();
        const QString cls = QString::fromLatin1(c.cls);
        const int before = grid.CountColumnsOfClass(cls, grid.ColCount());
        const TCommandResult r = InsertColumnCommand(grid, c.tag);
        EXPECT_TRUE(r.DataStale) << c.tag;
        EXPECT_EQ(grid.RowCount(), 2) << c.tag;
        // With the lines gone, index 2 is past the last row and must give nullptr rather than an
        // old row object.
        EXPECT_EQ(grid.GetRowObject(2), nullptr);
        EXPECT_EQ(grid.CountColumnsOfClass(cls, grid.ColCount()), before + 1) << c.tag;
        // The new column must be the current one afterwards, whatever position it was inserted at.
        EXPECT_EQ(QString::fromLatin1(grid.GetColObject(grid.Col())->metaObject()->className()),
                  cls);
    }
    SetUp();
    const QStringList before = classes();
    // The values just outside the valid tags 1 to 9 must be refused before anything is touched:
    // the columns keep their order and all six rows remain.
    for (int tag : {0, 10}) {
        const TCommandResult r = InsertColumnCommand(grid, tag);
        EXPECT_TRUE(r.Beep);
        EXPECT_FALSE(r.DataStale);
    }
    EXPECT_EQ(classes(), before);
    EXPECT_EQ(grid.RowCount(), 6);
    EXPECT_EQ(ColumnMenuCaptionOfTag(8), u"Plan&kosten"_s);
}

// The selection decides what is deleted. If it covers only some rows, as {5, 3, 6, 3} does, only
// the current column goes, although the selection also touches column 6; if it spans row 1 to the
// last row, all its columns go.
TEST_F(WorksheetCommandsTest, DeleteColumnsAsksAndDeletesTheSelectedOrTheCurrentColumn)
{
    QStringList asked;
    QStringList expected = names();
    expected.removeAt(4); // the plan column
    // not confirmed: the current column is selected as a whole, nothing is deleted
    grid.SetCol(5);
    TCommandResult r = DeleteColumnsCommand(grid, TGridRect{5, 3, 6, 3}, [&](const QString &q) {
        asked << q;
        return false;
    });
    EXPECT_EQ(asked, QStringList{u"Wollen Sie die markierten Spalten löschen?"_s});
    // The selection is widened before the question is asked, so the user sees which column is
    // meant. It runs from row 1 to row 5, the last of six rows, and stays that way after a
    // refusal.
    EXPECT_EQ(grid.Selection(), (TGridRect{5, 1, 5, 5}));
    EXPECT_FALSE(r.DataStale);
    EXPECT_EQ(grid.ColCount(), 10);
    EXPECT_EQ(grid.RowCount(), 6);

    // confirmed: only the current column goes, and the rows
    r = DeleteColumnsCommand(grid, TGridRect{5, 3, 6, 3}, [](const QString &) { return true; });
    EXPECT_TRUE(r.DataStale);
    EXPECT_EQ(names(), expected);
    EXPECT_EQ(grid.CountColumnsOfClass(u"TPersColObjPlan"_s, grid.ColCount()), 0);
    EXPECT_EQ(grid.RowCount(), 2);

    // whole columns selected: all of them go
    SetUp();
    // Columns 4 to 6 are selected from row 1 to the last row, which counts as whole columns, so
    // "Ist", the plan and the calculated column disappear together.
    r = DeleteColumnsCommand(grid, TGridRect{4, 1, 6, grid.RowCount() - 1},
                             [](const QString &) { return true; });
    EXPECT_EQ(classes(), (QStringList{u"Group"_s, u"Group"_s, u"PersonInfo"_s, u"Headline"_s,
                                      u"Range"_s, u"Formula"_s}));
}

// The group and information columns form one area and the data columns another, and a button must
// not carry a column across the border between 3 and 4. Moves beyond the first or last column are
// refused in the same way, with a beep.
TEST_F(WorksheetCommandsTest, MoveColumnButtonsKeepTheAreas)
{
    struct Case
    {
        int col;
        bool right;
        bool moves;
    };
    // the area: groups 1, 2, information 3 (max(G, P) = 3); data columns 4..9
    const std::vector<Case> table{
        {1, false, false}, {2, false, true}, {3, false, true},  {1, true, true},
        {2, true, true},   {3, true, false}, {4, false, false}, {5, false, true},
        {9, false, true},  {4, true, true},  {8, true, true},   {9, true, false},
    };
    for (const Case &c : table) {
        SetUp();
        const QStringList before = classes();
        // Keeps the object itself, because class names cannot show every move: swapping the two
        // group columns leaves the list of classes unchanged.
        TPersColObject *moving = grid.GetColObject(c.col);
        grid.SetCol(c.col);
        const TCommandResult r = c.right ? MoveColumnRight(grid) : MoveColumnLeft(grid);
        EXPECT_EQ(r.Beep, !c.moves) << c.col << (c.right ? " right" : " left");
        // A column that moves takes the current column along with it, by one to either side; a
        // refused move leaves both where they were.
        const int expected = c.moves ? c.col + (c.right ? 1 : -1) : c.col;
        EXPECT_EQ(grid.GetColObject(expected), moving) << c.col;
        EXPECT_EQ(grid.Col(), expected);
        if (!c.moves) {
            EXPECT_EQ(classes(), before);
        }
        // moving with the buttons keeps the lines
        EXPECT_EQ(grid.RowCount(), 6);
    }
}

// The lines depend on the order of the groups, so they are dropped when a group column is moved or
// another column passes one. Dragging 3 to 2 passes group 2 and clears, while 4 to 3 only passes
// the information column and keeps the lines.
TEST_F(WorksheetCommandsTest, DraggedColumnClearsTheRowsOnlyAtGroupColumns)
{
    struct Case
    {
        int from;
        int to;
        bool clears;
    };
    const std::vector<Case> table{{5, 6, false}, {6, 4, false}, {2, 1, true},
                                  {3, 2, true},  {1, 3, true},  {4, 3, false}};
    for (const Case &c : table) {
        SetUp();
        // The grid has already moved the column when the command is called. The command only
        // decides what follows from it, so it needs the old position and the target; a single
        // column is a block whose left and right ends are equal.
        grid.MoveColumn(THalvoniGridChange(grid, u"Spalte verschieben").Write(), c.from, c.to);
        const TCommandResult r = ColumnBlockMovedCommand(grid, c.from, c.from, c.to);
        EXPECT_EQ(r.DataStale, c.clears) << c.from << "->" << c.to;
        EXPECT_EQ(grid.RowCount(), c.clears ? 2 : 6) << c.from << "->" << c.to;
    }
}

TEST_F(WorksheetCommandsTest, DraggedColumnBlockClearsTheRowsWhenAGroupColumnMovedOrWasPassed)
{
    struct Case
    {
        int left;
        int right;
        int target;
        bool clears;
    };
    // groups 1, 2, information 3, data 4..9
    const std::vector<Case> table{
        {5, 6, 8, false}, {7, 9, 4, false}, {2, 3, 1, true}, {1, 2, 3, true}, {3, 3, 1, true}};
    for (const Case &c : table) {
        SetUp();
        ASSERT_TRUE(grid.MoveColumnBlock(THalvoniGridChange(grid, u"Spalten verschieben").Write(),
                                         c.left, c.right, c.target));
        const TCommandResult r = ColumnBlockMovedCommand(grid, c.left, c.right, c.target);
        EXPECT_EQ(r.DataStale, c.clears) << c.left << ".." << c.right << "->" << c.target;
        EXPECT_EQ(grid.RowCount(), c.clears ? 2 : 6) << c.left << ".." << c.right;
        EXPECT_TRUE(grid.Changed());
    }
}

// Pasting may clear the lines only when columns will follow, otherwise the user would lose them
// for nothing. The clipboard list can hold line and column objects side by side, so it is not
// enough that it has entries.
TEST_F(WorksheetCommandsTest, PasteClearsTheRowsOnlyWithSomethingToPaste)
{
    TCommandResult r = PrepareColumnPaste(grid);
    EXPECT_TRUE(r.Beep);
    EXPECT_EQ(grid.RowCount(), 6);
    // copied lines are no columns to paste: the lines stay
    grid.ClipboardList().push_back(std::make_unique<TPersRowObject>(nullptr));
    r = PrepareColumnPaste(grid);
    EXPECT_TRUE(r.Beep);
    EXPECT_FALSE(r.DataStale);
    EXPECT_EQ(grid.RowCount(), 6);
    // The list now holds a line and a column, and one column among the entries is enough for the
    // paste to go ahead.
    grid.ClipboardList().push_back(std::make_unique<TPersColObjRange>(nullptr));
    r = PrepareColumnPaste(grid);
    EXPECT_FALSE(r.Beep);
    EXPECT_TRUE(r.DataStale);
    EXPECT_EQ(grid.RowCount(), 2);
}

// ---- views
// -----------------------------------------------------------------------------------------------

TEST_F(WorksheetCommandsTest, FixWindowFixesTheMarginsOrReleasesTheButton)
{
    struct Case
    {
        int marginCols;
        int headerRows;
        bool down;
        int fixedCols;
        int fixedRows;
        bool result;
    };
    // One row and one column are always fixed, and the margins are added to them: 2 margin columns
    // and 1 header line give 3 and 2. With both margins 0 there is nothing to fix, so the result
    // is false even though the button was pressed.
    const std::vector<Case> table{
        {2, 1, true, 3, 2, true},  {0, 1, true, 1, 2, true},   {2, 0, true, 3, 1, true},
        {0, 0, true, 1, 1, false}, {2, 1, false, 1, 1, false},
    };
    // There is no new SetUp() between the cases, so each starts with the fixing left by the one
    // before. The fourth case must therefore bring the 3 fixed columns of the third back to 1.
    for (const Case &c : table) {
        grid.SetLeftMarginLines(THalvoniGridChange(grid, u"Druckoptionen").Write(), c.marginCols);
        grid.SetHeaderLines(THalvoniGridChange(grid, u"Druckoptionen").Write(), c.headerRows);
        // The return value is the state the button has to show afterwards, and it must agree with
        // what the grid reports.
        const bool state = ApplyFixWindow(grid, c.down);
        EXPECT_EQ(state, c.result) << c.marginCols << "/" << c.headerRows;
        EXPECT_EQ(grid.FixWindow(), c.result);
        EXPECT_EQ(grid.FixedCols(), c.fixedCols);
        EXPECT_EQ(grid.FixedRows(), c.fixedRows);
    }
}

// Both directions are checked, since the buttons are derived from the grid: the default item and
// the checked table item must exclude each other, and the image follows the view.
TEST_F(WorksheetCommandsTest, OutlineButtonsFollowTheView)
{
    SetOutlineView(grid, true);
    TOutlineButtons b = OutlineButtons(grid);
    EXPECT_TRUE(grid.ShowOutline());
    EXPECT_TRUE(b.OutlineDefault);
    EXPECT_FALSE(b.TableChecked);
    EXPECT_EQ(b.ButtonImageItem, 0);
    SetOutlineView(grid, false);
    b = OutlineButtons(grid);
    EXPECT_FALSE(grid.ShowOutline());
    EXPECT_FALSE(b.OutlineDefault);
    EXPECT_TRUE(b.TableChecked);
    EXPECT_EQ(b.ButtonImageItem, 1);
}

// ---- period columns
// --------------------------------------------------------------------------------------

TEST_F(WorksheetCommandsTest, SplitPeriodColumnAddsOneColumnPerMonthBeforeIt)
{
    // These two settings are made before the split so that the loop below can look for them on the
    // new columns.
    ist()->SetShowZeroValues(false);
    ist()->SetWerteArt(waPersonalNrCount);
    grid.SetCol(4);
    const TCommandResult r = SplitPeriodColumn(grid);
    EXPECT_TRUE(r.Message.isEmpty()) << r.Message.toStdString();
    EXPECT_TRUE(r.DataStale);
    EXPECT_EQ(grid.RowCount(), 2);
    // The list part covers columns 4 to 7. The three months stand in front and have pushed "Ist"
    // from 4 to 7.
    EXPECT_EQ(names().mid(3, 4), (QStringList{u"01.2024"_s, u"02.2024"_s, u"03.2024"_s, u"Ist"_s}));
    for (int c = 4; c <= 6; ++c) {
        const TPersColObjRange *month = range(c);
        ASSERT_NE(month, nullptr);
        // Start and end must be the same month, counted up with the column: column 5 gives 202402.
        // This simple sum works only because the three months lie within one year.
        EXPECT_EQ(month->PeriodFrom(), 202401 + c - 4);
        EXPECT_EQ(month->PeriodTo(), 202401 + c - 4);
        EXPECT_EQ(month->Caption(), month->ColumnName());
        EXPECT_EQ(grid.Cells(c, 0), month->ColumnName());
        // the settings of the split column came along
        EXPECT_FALSE(month->ShowZeroValues());
        EXPECT_EQ(month->WerteArt(), waPersonalNrCount);
    }
    // the split column stays as it was, and the difference still refers to it
    EXPECT_EQ(range(7)->PeriodFrom(), 202401);
    EXPECT_EQ(range(7)->PeriodTo(), 202403);
    // The reference goes by name, so it stays right only because the split column keeps the name
    // "Ist" and the months get names of their own.
    EXPECT_EQ(calc()->Column1(), u"Ist"_s);
}

TEST_F(WorksheetCommandsTest, SplitPeriodColumnOfDynamicMonthsFixesThemAndTurnsTheYear)
{
    // With February 2024 as report month, the offsets -2 and 0 stand for December 2023 to February
    // 2024, so counting the months has to pass the end of the year.
    grid.SetReportPeriod(THalvoniGridChange(grid, u"Eigenschaften").Write(), 202402);
    auto *prior = range(8);
    prior->SetPeriodFromMonthOffset(-2);
    prior->SetPeriodToMonthOffset(0);
    grid.SetCol(8);
    ASSERT_TRUE(SplitPeriodColumn(grid).Message.isEmpty());
    EXPECT_EQ(names().mid(7, 4),
              (QStringList{u"12.2023"_s, u"01.2024"_s, u"02.2024"_s, u"Vorjahr"_s}));
    for (int c = 8; c <= 10; ++c) {
        // The new columns must hold fixed months. If they stayed dynamic, they would move on with
        // the report month while their names still showed the old one.
        EXPECT_FALSE(range(c)->PeriodFromDynamic());
        EXPECT_FALSE(range(c)->PeriodToDynamic());
        EXPECT_EQ(range(c)->PeriodFromMonthOffset(), 0);
        EXPECT_EQ(range(c)->PeriodFromCalc(), range(c)->PeriodToCalc());
    }
    EXPECT_EQ(range(8)->PeriodFrom(), 202312);
    // The split column, now at 11, keeps its dynamic period; only the columns made from it are
    // fixed.
    EXPECT_TRUE(range(11)->PeriodFromDynamic());
}

TEST_F(WorksheetCommandsTest, SplitPeriodColumnRefusals)
{
    // a second split gets distinct names for the months that exist already
    grid.SetCol(4);
    ASSERT_TRUE(SplitPeriodColumn(grid).Message.isEmpty());
    // After the first split "Ist" stands at 7, so this splits the same three months once more. The
    // names must differ all the same, because calculated columns find their operands by name.
    grid.SetCol(7);
    ASSERT_TRUE(SplitPeriodColumn(grid).Message.isEmpty());
    QStringList n = names();
    n.removeDuplicates();
    EXPECT_EQ(n.size(), names().size()) << names().join(u' ').toStdString();

    struct Case
    {
        int col;
        // If both values are 0, the period from SetUp stays as it is. A start of 0 together with
        // an end month is a case of its own, and the message shows that start as "Aktuell".
        int from;
        int to;
        const char16_t *message;
    };
    const std::vector<Case> table{
        {5, 0, 0, u"Die angewählte Spalte ist keine Periodenspalte!"},
        {1, 0, 0, u"Die angewählte Spalte ist keine Periodenspalte!"},
        {4, 202405, 202405,
         u"Die Spalte umfaßt nur einen Monat, ein weiteres Aufgliedern ist nicht möglich!"},
        {4, 202405, 202403,
         u"Der Zeitraum der Spalte (05.2024 bis 03.2024) ist ungültig, ein Aufgliedern ist "
         u"nicht möglich!"},
        {4, 0, 202403,
         u"Der Zeitraum der Spalte (Aktuell bis 03.2024) ist ungültig, ein Aufgliedern ist "
         u"nicht möglich!"},
    };
    for (const Case &c : table) {
        SetUp();
        if (c.from || c.to) {
            ist()->SetPeriodFrom(c.from);
            ist()->SetPeriodTo(c.to);
        }
        grid.SetCol(c.col);
        const QStringList before = classes();
        const TCommandResult r = SplitPeriodColumn(grid);
        // Besides the right message, a refusal must leave the report untouched: no stale data, the
        // same columns and all six rows.
        EXPECT_EQ(r.Message, QString::fromUtf16(c.message));
        EXPECT_FALSE(r.DataStale);
        EXPECT_EQ(classes(), before);
        EXPECT_EQ(grid.RowCount(), 6);
    }
}

// Years are taken from each end of a range column separately, and only where that end is fixed.
TEST_F(WorksheetCommandsTest, YearsOfTheFixedPeriods)
{
    ist()->SetPeriodFrom(202311);
    ist()->SetPeriodTo(202402);
    // the dynamic column adds nothing; a plan column is no period-range column
    qobject_cast<TPersColObjPlan *>(grid.GetColObject(5))->SetPeriodFrom(201901);
    EXPECT_EQ(FixedPeriodYears(grid), (QList<int>{2023, 2024}));
    // Only the end of column 8 becomes fixed while its start stays dynamic, so it adds just 2020.
    // The list is sorted by year, not by column, which puts 2020 first although it comes from the
    // later column.
    range(8)->SetPeriodToDynamic(false);
    range(8)->SetPeriodTo(202012);
    EXPECT_EQ(FixedPeriodYears(grid), (QList<int>{2020, 2023, 2024}));
}

// Each end of a period is checked by itself, so a column can have one end changed and the other
// not. That can turn its period round, and such columns are reported by name.
TEST_F(WorksheetCommandsTest, ReplaceYearChangesOnlyTheFixedPeriodsOfThatYear)
{
    ist()->SetPeriodFrom(202311);
    ist()->SetPeriodTo(202402);
    range(8)->SetPeriodFrom(202305); // dynamic: not changed
    // "Ist" runs from 202311 to 202402. Only its start is in 2023 and becomes 202411, which is
    // later than the unchanged end.
    TChangeYearResult r = ReplacePeriodYear(grid, 2023, 2024);
    EXPECT_EQ(r.Changed, 1);
    EXPECT_EQ(ist()->PeriodFrom(), 202411);
    EXPECT_EQ(ist()->PeriodTo(), 202402);
    EXPECT_EQ(range(8)->PeriodFrom(), 202305);
    // the rule stays, but the column now running backwards is named
    EXPECT_EQ(r.InvertedColumns, QStringList{u"Ist"_s});
    EXPECT_TRUE(r.Message.startsWith(u"Es wurde bei 1 Periodenangaben das Jahr erfolgreich von "
                                     u"2023 auf 2024 geändert!"_s));
    EXPECT_TRUE(r.Message.contains(u"Ist"_s));

    SetUp();
    ist()->SetPeriodFrom(202311);
    ist()->SetPeriodTo(202402);
    range(8)->SetPeriodFromDynamic(false);
    range(8)->SetPeriodFrom(202401);
    range(8)->SetPeriodToDynamic(false);
    range(8)->SetPeriodTo(202612);
    // One end in each of two columns is in 2024: the end of "Ist" becomes 202502 and the start of
    // column 8 becomes 202501. Both periods still run forwards, so the message has to match in
    // full, with no column names added.
    r = ReplacePeriodYear(grid, 2024, 2025);
    EXPECT_EQ(r.Changed, 2);
    EXPECT_EQ(ist()->PeriodTo(), 202502);
    EXPECT_EQ(range(8)->PeriodFrom(), 202501);
    EXPECT_TRUE(r.InvertedColumns.isEmpty());
    EXPECT_EQ(r.Message, u"Es wurde bei 2 Periodenangaben das Jahr erfolgreich von 2024 auf "
                         u"2025 geändert!"_s);
    EXPECT_TRUE(grid.Changed());
}

} // namespace

/*
 * Exercises the report grid as a model without a calculation: adding, inserting, moving and
 * deleting rows and columns, cell frames, selections and the ownership of the objects behind rows
 * and columns. Row 0 and column 0 are fixed, row 1 normally holds the column-header line, and
 * value lines start at row 2. Changes go through a write token taken from a THalvoniGridChange
 * made for that grid. Most tests start from DeleteAll, which leaves three default columns (group,
 * separator line, range), while a freshly constructed grid has just the group column. Small
 * helpers turn the grid into lists of names, so that a whole arrangement is compared at once.
 */
#include "personnelcost/report/uHalvoniPanel.h"

#include "common/ProgressLog.h"
#include "common/TestSupport.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "personnelcost/report/uHalvoniPanelRowObjects.h"
#include "platform/FormatSettings.h"
#include "platform/ProgressSink.h"

#include <QtCore/QLocale>
#include <QtCore/QPointer>
#include <QtCore/QtEndian>

#include <functional>
#include <memory>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace HalvoniPanelDefs;

namespace {

// Class names of the columns from left to right, without the fixed column 0. An empty slot appears
// as "-", so a missing object shows up in the comparison instead of ending the test.
QStringList columnClasses(const THalvoniGrid &grid)
{
    QStringList names;
    for (int c = 1; c < grid.ColCount(); ++c) {
        const TPersColObject *col = grid.GetColObject(c);
        names.append(col ? QString::fromLatin1(col->metaObject()->className()) : u"-"_s);
    }
    return names;
}

// Needs a column object in each slot from 1 on, as there is no placeholder for an empty one.
QStringList columnNames(const THalvoniGrid &grid)
{
    QStringList names;
    for (int c = 1; c < grid.ColCount(); ++c)
        names.append(grid.GetColObject(c)->ColumnName());
    return names;
}

QStringList panelNames(const THalvoniGrid &grid)
{
    QStringList names;
    for (int r = 1; r < grid.RowCount(); ++r) {
        const TPersRowObject *row = grid.GetRowObject(r);
        names.append(row ? row->PanelName() : u"-"_s);
    }
    return names;
}

// A report of the default columns with value lines "A", "B", … below the header line.
void addLines(THalvoniGrid &grid, const QStringList &names)
{
    // The name serves as both panel name and caption. In a new report the first line goes to row
    // 2, so "A", "B", "C" stand in rows 2, 3 and 4.
    for (const QString &name : names)
        grid.AddRow(THalvoniGridChange(grid, u"Zeile anfügen").Write(), name, name, false, ptValue,
                    pcaRight, 0);
}

// Selects whole rows from top to bottom, both included. The rectangle's order is left, top, right,
// bottom, and the fixed column 0 stays outside.
void selectRows(THalvoniGrid &grid, int top, int bottom)
{
    grid.SetSelection(TGridRect{1, top, grid.ColCount() - 1, bottom});
}

} // namespace

// A new grid and an emptied one are not the same: here there is a single group column and two
// rows, the fixed one and the header line. Loading the defaults must not count as a change.
TEST(HalvoniGridTest, StartsAsAnEmptyReport)
{
    THalvoniGrid grid;
    EXPECT_EQ(columnClasses(grid), QStringList{u"TPersColObjGroup"_s});
    EXPECT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(grid.FixedRows(), 1);
    EXPECT_EQ(grid.FixedCols(), 1);
    EXPECT_EQ(grid.GetRowObject(1)->PanelName(), u"Zelle0"_s);
    EXPECT_EQ(grid.GetRowObject(1)->PanelType(), ptColHeader);
    EXPECT_FALSE(grid.Changed());
    EXPECT_EQ(grid.ReportTitle(), u"Berichtstitel"_s);
    EXPECT_EQ(grid.ColorInvalidData(), clSilver);
    EXPECT_EQ(grid.LevelIndent(), 15);
    EXPECT_TRUE(grid.ShowOutline());
    EXPECT_EQ(grid.FileId, THalvoniGrid::GetBuildNumber());

    // the colour limits block as the report file keeps it
    const QByteArray limits = grid.ColorLimits();
    // The numbers are read little-endian at fixed offsets whatever the machine uses. The last 40
    // bytes from offset 48 on must be zero, and 48 + 40 makes up the full 88.
    ASSERT_EQ(limits.size(), 88);
    EXPECT_EQ(qFromLittleEndian<quint32>(limits.constData() + 4), 3u);
    EXPECT_EQ(qFromLittleEndian<quint32>(limits.constData() + 8), 1000u);
    EXPECT_EQ(qFromLittleEndian<quint32>(limits.constData() + 12), 0xD8FFD8u);
    EXPECT_EQ(qFromLittleEndian<quint32>(limits.constData() + 44), 0xFFD8FFu);
    EXPECT_EQ(limits.mid(48), QByteArray(40, '\0'));
}

// A grid read aside hands its cells over whole: texts (also the header row's and the
// first column's) and frame words arrive, the source is left empty, and a grid of
// another size hands over nothing.
TEST(HalvoniGridTest, TakeCellsMovesEveryCellOfAGridOfTheSameSize)
{
    THalvoniGrid from;
    THalvoniGrid to;
    // Both grids get the same size, since a hand-over between different sizes is refused.
    for (THalvoniGrid *g : {&from, &to}) {
        g->SetColCount(THalvoniGridChange(*g, u"Rastergröße").Write(), 4);
        g->SetRowCount(THalvoniGridChange(*g, u"Rastergröße").Write(), 3);
    }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            // Each source cell gets a text and a frame word made from its own position, for
            // instance "3/2" and 16 * 2 + 3 = 35, so a swapped row and column would be noticed.
            // The target gets other values, which must be gone afterwards.
            from.SetCells(THalvoniGridChange(from, u"Zelltext").Write(), c, r,
                          u"%1/%2"_s.arg(c).arg(r));
            from.SetFrameWord(THalvoniGridChange(from, u"Feldrahmen").Write(), c, r,
                              quint32(16 * r + c));
            to.SetCells(THalvoniGridChange(to, u"Zelltext").Write(), c, r, u"alt"_s);
            to.SetFrameWord(THalvoniGridChange(to, u"Feldrahmen").Write(), c, r, 7u);
        }
    THalvoniGrid other;
    other.SetColCount(THalvoniGridChange(other, u"Rastergröße").Write(), 4);
    other.SetRowCount(THalvoniGridChange(other, u"Rastergröße").Write(), 2);
    // One row less is enough for a refusal, and so is handing a grid to itself. In both cases the
    // target must keep its old texts.
    EXPECT_FALSE(to.TakeCells(THalvoniGridChange(to, u"Öffnen").Write(),
                              THalvoniGridChange(other, u"Öffnen").Write()));
    EXPECT_FALSE(to.TakeCells(THalvoniGridChange(to, u"Öffnen").Write(),
                              THalvoniGridChange(to, u"Öffnen").Write()));
    EXPECT_EQ(to.Cells(2, 1), u"alt"_s);

    ASSERT_TRUE(to.TakeCells(THalvoniGridChange(to, u"Öffnen").Write(),
                             THalvoniGridChange(from, u"Öffnen").Write()));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(to.Cells(c, r), u"%1/%2"_s.arg(c).arg(r));
            // Row 0 and column 0 hold no frame word, so the value set there reads as 0. The other
            // cells carry theirs over.
            EXPECT_EQ(to.FrameWord(c, r), c >= 1 && r >= 1 ? quint32(16 * r + c) : 0u);
            EXPECT_TRUE(from.Cells(c, r).isEmpty());
            EXPECT_EQ(from.FrameWord(c, r), 0u);
        }
    EXPECT_EQ(to.RowCount(), 3);
    EXPECT_EQ(to.ColCount(), 4);
}

// Clearing the rows without a new header (as every evaluation does) keeps the column-header
// line, and with it the report's repeated heading line; a new header starts without one.
TEST(HalvoniGridTest, ClearingTheRowsKeepsTheRepeatedHeadingLineItKeeps)
{
    for (const bool newHeader : {false, true}) {
        SCOPED_TRACE(newHeader ? "new header" : "header kept");
        THalvoniGrid grid;
        addLines(grid, {u"A"_s, u"B"_s, u"C"_s});
        grid.SetHeaderLines(THalvoniGridChange(grid, u"Druckoptionen").Write(), 3);
        // The heading area of 3 rows shrinks with the rows that disappear: the kept header line
        // leaves 1, while a rebuilt header line starts again at 0.
        grid.DeleteAllRows(THalvoniGridChange(grid, u"Zeilen löschen").Write(), newHeader);
        EXPECT_EQ(grid.RowCount(), 2);
        EXPECT_EQ(grid.HeaderLines(), newHeader ? 0 : 1);
    }
}

TEST(HalvoniGridTest, DeleteAllLeavesGroupLineAndRangeColumnsAndTheHeaderRow)
{
    THalvoniGrid grid;
    addLines(grid, {u"A"_s, u"B"_s});
    // Frame, heading rows and lines are set first so that there is something to clear. The report
    // counts as unchanged after DeleteAll, and the current cell is back at the first cell behind
    // the fixed ones.
    grid.SetFrameWord(THalvoniGridChange(grid, u"Feldrahmen").Write(), 1, 2, 0x1111);
    grid.SetHeaderLines(THalvoniGridChange(grid, u"Druckoptionen").Write(), 2);
    grid.DeleteAll(THalvoniGridChange(grid, u"Bericht leeren").Write());
    EXPECT_EQ(columnClasses(grid),
              (QStringList{u"TPersColObjGroup"_s, u"TPersColObjLine"_s, u"TPersColObjRange"_s}));
    EXPECT_EQ(panelNames(grid), QStringList{u"Zelle0"_s});
    EXPECT_EQ(grid.HeaderLines(), 0);
    EXPECT_EQ(grid.Col(), 1);
    EXPECT_EQ(grid.Row(), 1);
    EXPECT_FALSE(grid.Changed());
    EXPECT_EQ(grid.ColWidths(2), 15); // the separator line
    EXPECT_EQ(grid.Cells(1, 0), u"Firmennummer"_s);
}

TEST(HalvoniGridTest, NewColumnsLandInsideOrBehindTheLeadingGroupArea)
{
    // The group area is the unbroken run of group and information columns at the left. The class
    // and the current column together decide where a new column goes, and the returned index is
    // its final place.
    THalvoniGrid grid;
    grid.DeleteAll(THalvoniGridChange(grid, u"Bericht leeren").Write());
    // current column behind the group area: a group column goes right after the area
    grid.SetCol(3);
    const int group =
        grid.AddColumn(THalvoniGridChange(grid, u"Spalte anfügen").Write(), u"TPersColObjGroup"_s);
    EXPECT_EQ(group, 2);
    EXPECT_EQ(columnClasses(grid), (QStringList{u"TPersColObjGroup"_s, u"TPersColObjGroup"_s,
                                                u"TPersColObjLine"_s, u"TPersColObjRange"_s}));
    // The new column starts with the same name as the first group column and gets a counter, so
    // that references by name stay unambiguous.
    EXPECT_EQ(grid.GetColObject(2)->ColumnName(), u"Firmennummer_1"_s);
    // an employee-information column joins the area too
    grid.SetCol(4);
    EXPECT_EQ(grid.AddColumn(THalvoniGridChange(grid, u"Spalte anfügen").Write(),
                             u"TPersColObjPersonInfo"_s),
              3);
    // other kinds go behind the area when the current column is inside it
    grid.SetCol(1);
    EXPECT_EQ(
        grid.AddColumn(THalvoniGridChange(grid, u"Spalte anfügen").Write(), u"TPersColObjCalc"_s),
        4);
    EXPECT_EQ(columnClasses(grid),
              (QStringList{u"TPersColObjGroup"_s, u"TPersColObjGroup"_s, u"TPersColObjPersonInfo"_s,
                           u"TPersColObjCalc"_s, u"TPersColObjLine"_s, u"TPersColObjRange"_s}));
    // Levels count group columns from 0. The information column lies in the area but forms no
    // level of its own, so there is no column for level 2.
    EXPECT_EQ(grid.GetGroupLevel(2), 1);
    EXPECT_EQ(grid.GroupColumnOfLevel(1), 2);
    EXPECT_EQ(grid.GroupColumnOfLevel(2), -1);
    EXPECT_EQ(grid.LastColumnOfClass(u"TPersColObjPersonInfo"_s), 3);
    EXPECT_EQ(grid.CountColumnsOfClass(u"TPersColObjGroup"_s, 6), 2);
    for (int c = 1; c < grid.ColCount(); ++c)
        EXPECT_EQ(grid.GetColObject(c)->TheCol(), c);
    // An unknown class name adds nothing and is reported as -1.
    EXPECT_EQ(
        grid.AddColumn(THalvoniGridChange(grid, u"Spalte anfügen").Write(), u"TNoSuchColumn"_s),
        -1);
}

TEST(HalvoniGridTest, InsertColumnTakesTheEdgesOfTheColumnItPushesRight)
{
    THalvoniGrid grid;
    grid.DeleteAll(THalvoniGridChange(grid, u"Bericht leeren").Write());
    addLines(grid, {u"A"_s});
    grid.SetFrameWord(THalvoniGridChange(grid, u"Feldrahmen").Write(), 3, 2,
                      0x1111); // the range column's cell: all four edges
    // InsertColumn puts the new column at the current position and pushes the old one right. The
    // current column therefore decides here, not the class.
    grid.SetCol(3);
    grid.SetRow(2);
    const int col = grid.InsertColumn(THalvoniGridChange(grid, u"Spalte einfügen").Write(),
                                      u"TPersColObjFormula"_s);
    EXPECT_EQ(col, 3);
    EXPECT_EQ(columnClasses(grid), (QStringList{u"TPersColObjGroup"_s, u"TPersColObjLine"_s,
                                                u"TPersColObjFormula"_s, u"TPersColObjRange"_s}));
    // A frame word has four bits for each edge. Of 0x1111 the new cell takes the lowest and the
    // third group, which gives 0x0101, so a horizontal line runs on unbroken across the new
    // column.
    EXPECT_EQ(grid.FrameWord(3, 2), 0x0101u); // top and bottom taken, no side edges
    EXPECT_EQ(grid.FrameWord(4, 2), 0x1111u);
    EXPECT_EQ(grid.Cells(3, 0), u"Formel"_s);
}

TEST(HalvoniGridTest, DistinctColumnNamesCountUpAndNeverRepeat)
{
    THalvoniGrid grid;
    grid.DeleteAll(THalvoniGridChange(grid, u"Bericht leeren").Write());
    grid.SetCol(3);
    grid.AddColumn(THalvoniGridChange(grid, u"Spalte anfügen").Write(), u"TPersColObjFormula"_s);
    grid.AddColumn(THalvoniGridChange(grid, u"Spalte anfügen").Write(), u"TPersColObjFormula"_s);
    grid.AddColumn(THalvoniGridChange(grid, u"Spalte anfügen").Write(), u"TPersColObjFormula"_s);
    QStringList names = columnNames(grid);
    EXPECT_TRUE(names.contains(u"Formel"_s));
    EXPECT_TRUE(names.contains(u"Formel_1"_s));
    EXPECT_TRUE(names.contains(u"Formel_2"_s));
    // with "Formel_1" gone, two others start with the name: the count 2 is taken already
    const int formel1 = grid.FindOtherColumnByName(-1, u"Formel_1"_s);
    grid.SetSelection(TGridRect{formel1, 1, formel1, grid.RowCount() - 1});
    grid.DeleteSelectedColumns(THalvoniGridChange(grid, u"Spalten löschen").Write());
    grid.SetCol(grid.ColCount() - 1);
    // "Formel" and "Formel_2" are left, so counting the names suggests 2. As that is taken, the
    // number goes up until it is free, which gives "Formel_3".
    grid.AddColumn(THalvoniGridChange(grid, u"Spalte anfügen").Write(), u"TPersColObjFormula"_s);
    names = columnNames(grid);
    EXPECT_EQ(names.count(u"Formel_2"_s), 1);
    EXPECT_TRUE(names.contains(u"Formel_3"_s));
}

TEST(HalvoniGridTest, SharedEdgesAreTheOrOfBothSides)
{
    // The line between two cells can be stored on either side. Reading combines both sides,
    // writing a value touches the cell named, and writing 0 has to clear both, or the neighbour's
    // part would stay visible.
    THalvoniGrid grid;
    grid.DeleteAll(THalvoniGridChange(grid, u"Bericht leeren").Write());
    addLines(grid, {u"A"_s, u"B"_s});
    grid.SetChanged(false);
    grid.SetFrameBottom(THalvoniGridChange(grid, u"Feldrahmen").Write(), 1, 2,
                        5); // solid, width code 1
    EXPECT_EQ(grid.FrameWord(1, 3), 0u);
    EXPECT_EQ(grid.GetFrameTop(1, 3), 5);
    EXPECT_EQ(grid.GetFrameBottom(1, 2), 5);
    EXPECT_TRUE(grid.Changed());
    // The upper cell still holds 5 for its bottom edge, and 5 | 2 gives 7 when read from the cell
    // below.
    grid.SetFrameTop(THalvoniGridChange(grid, u"Feldrahmen").Write(), 1, 3,
                     2); // dashed from the other side
    EXPECT_EQ(grid.GetFrameTop(1, 3), 7);
    grid.SetFrameBottom(THalvoniGridChange(grid, u"Feldrahmen").Write(), 1, 2,
                        0); // no line: both nibbles go
    EXPECT_EQ(grid.FrameWord(1, 2), 0u);
    EXPECT_EQ(grid.FrameWord(1, 3), 0u);

    grid.SetFrameRight(THalvoniGridChange(grid, u"Feldrahmen").Write(), 2, 2, 1);
    EXPECT_EQ(grid.GetFrameLeft(3, 2), 1);
    grid.SetFrameLeft(THalvoniGridChange(grid, u"Feldrahmen").Write(), 3, 2, 0);
    EXPECT_EQ(grid.GetFrameRight(2, 2), 0);
    // the edges of the last row and column have no neighbour to touch
    grid.SetFrameBottom(THalvoniGridChange(grid, u"Feldrahmen").Write(), 3, 3, 0);
    grid.SetFrameRight(THalvoniGridChange(grid, u"Feldrahmen").Write(), 3, 3, 1);
    EXPECT_EQ(grid.GetFrameRight(3, 3), 1);

    // This bit lies above the four edge groups of the frame word, so it can be set without
    // changing a line of the cell.
    grid.SetFrameWord(THalvoniGridChange(grid, u"Feldrahmen").Write(), 2, 3, 0x10000);
    EXPECT_TRUE(grid.IsPercentSuppressed(2, 3));
    EXPECT_FALSE(grid.IsPercentSuppressed(2, 2));
}

TEST(HalvoniGridTest, FrameStateOverARectangle)
{
    THalvoniGrid grid;
    grid.DeleteAll(THalvoniGridChange(grid, u"Bericht leeren").Write());
    addLines(grid, {u"A"_s, u"B"_s});
    // The right edges of column 1 in rows 2 and 3 are the one inner vertical line of the two by
    // two rectangle below.
    grid.SetFrameRight(THalvoniGridChange(grid, u"Feldrahmen").Write(), 1, 2, 1);
    grid.SetFrameRight(THalvoniGridChange(grid, u"Feldrahmen").Write(), 1, 3, 1);
    bool allSet = false, allEqual = false;
    int first = 0;
    const TGridRect twoColumns{1, 2, 2, 3};
    // The mask picks the lines to look at: 0x20 the inner vertical and 0x10 the inner horizontal
    // ones, while 0x01 adds the outer top edge. The return value tells whether a line was found;
    // the two flags tell whether the lines looked at are all drawn and all alike.
    EXPECT_TRUE(grid.GetFrameState(twoColumns, 0x20, allSet, allEqual, first));
    EXPECT_TRUE(allSet);
    EXPECT_TRUE(allEqual);
    EXPECT_EQ(first, 1);
    // one column has no inner vertical lines
    EXPECT_FALSE(grid.GetFrameState(TGridRect{1, 2, 1, 3}, 0x20, allSet, allEqual, first));
    EXPECT_FALSE(allSet);
    // the outer top edges have nothing, the inner lines have: not all set, not equal
    EXPECT_TRUE(grid.GetFrameState(twoColumns, 0x21, allSet, allEqual, first));
    EXPECT_FALSE(allSet);
    EXPECT_FALSE(allEqual);
    // The inner horizontal line is now drawn below column 1 only. The first value found is 9, and
    // the empty second part makes the lines unequal.
    grid.SetFrameBottom(THalvoniGridChange(grid, u"Feldrahmen").Write(), 1, 2, 9);
    EXPECT_TRUE(grid.GetFrameState(twoColumns, 0x10, allSet, allEqual, first));
    EXPECT_EQ(first, 9);
    EXPECT_FALSE(allEqual); // the second column's inner horizontal line is empty
}

TEST(HalvoniGridTest, ReadsCellValuesInTheGermanFormatWhateverTheDesktopUses)
{
    THalvoniGrid grid;
    addLines(grid, {u"A"_s});
    // The format settings are shared by the whole program, so they are kept and put back after the
    // loop. The checks in between do not end the test early, which means the restoring line is
    // reached.
    const TFormatSettings saved = FormatSettings();
    SetFormatSettings(
        TFormatSettings::FromLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
    const struct
    {
        QString text;
        double value;
    } cases[] = {
        {u"12,5 %"_s, 0.125}, {u"1.234,00"_s, 1234}, {u"  -7,25 "_s, -7.25},        {QString(), 0},
        {u"Fehler!"_s, 0},    {u"%"_s, 0},           {u"1.234.567,5"_s, 1234567.5},
    };
    for (const auto &c : cases) {
        grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), 1, 2, c.text);
        EXPECT_DOUBLE_EQ(grid.GetCellValue(1, 2), c.value) << c.text.toStdString();
    }
    SetFormatSettings(saved);
    // A cell outside the grid also counts as 0.
    EXPECT_EQ(grid.GetCellValue(9, 9), 0);
}

TEST(HalvoniGridTest, InsertRowCopiesTheLookOfTheCurrentLine)
{
    THalvoniGrid grid;
    grid.DeleteAll(THalvoniGridChange(grid, u"Bericht leeren").Write());
    addLines(grid, {u"A"_s, u"B"_s, u"C"_s});
    TPersRowObject *a = grid.GetRowObject(2);
    a->SetColor(0x123456);
    a->SetPanelLevel(2);
    // All sixteen edge bits are set, so the words read later show exactly which edges an inserted
    // line takes over.
    grid.SetFrameWord(THalvoniGridChange(grid, u"Feldrahmen").Write(), 1, 2, 0xFFFF);
    grid.SetHeaderLines(THalvoniGridChange(grid, u"Druckoptionen").Write(), 3);
    grid.SetCol(1);
    grid.SetRow(2);
    // true inserts below the current line and false at its place. The new line copies colour and
    // level but becomes an empty line of kind ptSpace without a name.
    const int below = grid.InsertRow(THalvoniGridChange(grid, u"Zeile einfügen").Write(), true);
    EXPECT_EQ(below, 3);
    EXPECT_EQ(panelNames(grid), (QStringList{u"Zelle0"_s, u"A"_s, QString(), u"B"_s, u"C"_s}));
    const TPersRowObject *inserted = grid.GetRowObject(3);
    EXPECT_EQ(inserted->Color(), 0x123456);
    EXPECT_EQ(inserted->PanelLevel(), 2);
    EXPECT_EQ(inserted->PanelType(), ptSpace);
    EXPECT_EQ(grid.FrameWord(1, 3), 0xF0F0u); // the side edges of the line above
    // The line went in at row 3, inside the heading area of rows 1 to 3, so the area grows to 4
    // and still ends with the same line.
    EXPECT_EQ(grid.HeaderLines(), 4);
    // The line pushed down must know its new row.
    EXPECT_EQ(grid.GetRowObject(4)->TheRow(), 4);

    // The current row is set again, so the second insertion does not depend on where the first one
    // left it.
    grid.SetRow(2);
    EXPECT_EQ(grid.InsertRow(THalvoniGridChange(grid, u"Zeile einfügen").Write(), false), 2);
    EXPECT_EQ(grid.FrameWord(1, 2), 0xF0F0u); // the side edges of the former current line
    EXPECT_EQ(grid.HeaderLines(), 5);

    grid.SetRow(-1); // no current line: appended
    const int appended = grid.InsertRow(THalvoniGridChange(grid, u"Zeile einfügen").Write(), false);
    EXPECT_EQ(appended, grid.RowCount() - 1);
    // The row height stored in the grid must agree with that of the new line's object.
    EXPECT_EQ(grid.RowHeights(grid.RowCount() - 1),
              grid.GetRowObject(grid.RowCount() - 1)->Height());
}

TEST(HalvoniGridTest, DeletingRowsKeepsTheHeaderRowAndAValidCurrentCell)
{
    THalvoniGrid grid;
    grid.DeleteAll(THalvoniGridChange(grid, u"Bericht leeren").Write());
    addLines(grid, {u"A"_s, u"B"_s, u"C"_s, u"D"_s});
    grid.SetHeaderLines(THalvoniGridChange(grid, u"Druckoptionen").Write(), 3);
    // Rows 3 and 4 are "B" and "C". Just row 3 lies in the heading area of three rows, so the area
    // shrinks by one to 2. The current row stays at 3, where "D" has moved up.
    selectRows(grid, 3, 4);
    grid.DeleteSelectedRows(THalvoniGridChange(grid, u"Zeilen löschen").Write());
    EXPECT_EQ(panelNames(grid), (QStringList{u"Zelle0"_s, u"A"_s, u"D"_s}));
    EXPECT_EQ(grid.HeaderLines(), 2);
    EXPECT_EQ(grid.Row(), 3);
    EXPECT_EQ(grid.Col(), 1);

    grid.DeleteARow(THalvoniGridChange(grid, u"Zeile löschen").Write(), 3);
    EXPECT_EQ(panelNames(grid), (QStringList{u"Zelle0"_s, u"A"_s}));

    // everything including the header line: the header line comes back
    selectRows(grid, 1, grid.RowCount() - 1);
    // A report needs its header line, so deleting the last line brings back a "Zelle0" instead of
    // leaving no rows.
    grid.DeleteSelectedRows(THalvoniGridChange(grid, u"Zeilen löschen").Write());
    EXPECT_EQ(panelNames(grid), QStringList{u"Zelle0"_s});
    EXPECT_EQ(grid.Row(), 1);

    // a selection in the fixed row deletes nothing
    addLines(grid, {u"E"_s});
    // The rectangle also covers the deletable rows 1 and 2, but its top in fixed row 0 makes the
    // whole call do nothing.
    grid.SetSelection(TGridRect{1, 0, 1, 2});
    grid.DeleteSelectedRows(THalvoniGridChange(grid, u"Zeilen löschen").Write());
    EXPECT_EQ(grid.RowCount(), 3);
}

// A report file load empties the grid down to its fixed row and column and then grows it:
// the current cell comes back out of the fixed ones.
TEST(HalvoniGridTest, TheCurrentCellLeavesTheFixedColumnAndRowWhenTheGridGrowsAgain)
{
    THalvoniGrid grid;
    grid.SetColCount(THalvoniGridChange(grid, u"Rastergröße").Write(), 1);
    grid.SetRowCount(THalvoniGridChange(grid, u"Rastergröße").Write(), 1);
    // With just the fixed column and row left, 0 is the only index there is for the current cell.
    EXPECT_EQ(std::pair(grid.Col(), grid.Row()), std::pair(0, 0));
    grid.SetColCount(THalvoniGridChange(grid, u"Rastergröße").Write(), 4);
    grid.SetRowCount(THalvoniGridChange(grid, u"Rastergröße").Write(), 3);
    EXPECT_EQ(std::pair(grid.Col(), grid.Row()), std::pair(1, 1));
    grid.SetCol(3);
    grid.SetRow(2);
    grid.SetColCount(THalvoniGridChange(grid, u"Rastergröße").Write(), 6);
    grid.SetRowCount(THalvoniGridChange(grid, u"Rastergröße").Write(), 5);
    EXPECT_EQ(std::pair(grid.Col(), grid.Row()), std::pair(3, 2)) << "a valid cell is kept";
    grid.SetColCount(THalvoniGridChange(grid, u"Rastergröße").Write(), 3);
    // Column 3 no longer exists after shrinking to three columns, so the current column falls back
    // to the last one, 2.
    EXPECT_EQ(grid.Col(), 2);
}

TEST(HalvoniGridTest, MovesSelectedLinesWithTheirObjectsFramesAndHeights)
{
    THalvoniGrid grid;
    grid.DeleteAll(THalvoniGridChange(grid, u"Bericht leeren").Write());
    addLines(grid, {u"A"_s, u"B"_s, u"C"_s, u"D"_s});
    // Frame and height belong to line "A" and the text to line "C", so the checks can tell whether
    // these go along with the line or stay at the old row.
    grid.SetFrameWord(THalvoniGridChange(grid, u"Feldrahmen").Write(), 2, 2, 0x5);
    grid.SetRowHeights(THalvoniGridChange(grid, u"Zeilenhöhe").Write(), 2, 40);
    grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), 3, 4, u"c"_s);
    selectRows(grid, 3, 4);
    // true moves up: "B" and "C" go above "A", which lands in row 4 with its frame and height. The
    // selection follows the moved lines to rows 2 and 3, so the next call can move the same lines
    // back.
    grid.MoveSelectedPanel(THalvoniGridChange(grid, u"Zeilen verschieben").Write(), true);
    EXPECT_EQ(panelNames(grid), (QStringList{u"Zelle0"_s, u"B"_s, u"C"_s, u"A"_s, u"D"_s}));
    EXPECT_EQ(grid.Selection(), (TGridRect{1, 2, 3, 3}));
    EXPECT_EQ(grid.FrameWord(2, 4), 0x5u);
    EXPECT_EQ(grid.RowHeights(4), 40);
    EXPECT_EQ(grid.Cells(3, 3), u"c"_s);

    grid.MoveSelectedPanel(THalvoniGridChange(grid, u"Zeilen verschieben").Write(), false);
    EXPECT_EQ(panelNames(grid), (QStringList{u"Zelle0"_s, u"A"_s, u"B"_s, u"C"_s, u"D"_s}));

    // The responder is shared between tests, so its beep count has to start from 0 here.
    TestSupport::Responder().beeps = 0;
    // Each refused move beeps once and changes nothing: up from row 1, which would reach the fixed
    // row, down from the last row 5, and a selection that ends beyond the grid.
    selectRows(grid, 1, 2);
    grid.MoveSelectedPanel(THalvoniGridChange(grid, u"Zeilen verschieben").Write(), true);
    selectRows(grid, 4, 5);
    grid.MoveSelectedPanel(THalvoniGridChange(grid, u"Zeilen verschieben").Write(), false);
    selectRows(grid, 3, 9); // a selection past the last row moves nothing
    grid.MoveSelectedPanel(THalvoniGridChange(grid, u"Zeilen verschieben").Write(), true);
    EXPECT_EQ(TestSupport::Responder().beeps, 3);
    EXPECT_EQ(panelNames(grid), (QStringList{u"Zelle0"_s, u"A"_s, u"B"_s, u"C"_s, u"D"_s}));
}

TEST(HalvoniGridTest, SetsOnePropertyForEverySelectedLine)
{
    THalvoniGrid grid;
    grid.DeleteAll(THalvoniGridChange(grid, u"Bericht leeren").Write());
    addLines(grid, {u"A"_s, u"B"_s, u"C"_s});
    grid.GetRowObject(3)->SetPanelType(ptSum);
    grid.GetRowObject(3)->SetPanelLevel(1);
    selectRows(grid, 2, 3);
    // With true the number is added to the level of each line, and the result stops at 0: line "B"
    // goes from 1 - 2 to 0 and not to -1. With false the number replaces the level.
    grid.SetPanelLevel(THalvoniGridChange(grid, u"Ebene").Write(), -2, true);
    EXPECT_EQ(grid.GetRowObject(2)->PanelLevel(), 0);
    EXPECT_EQ(grid.GetRowObject(3)->PanelLevel(), 0);
    grid.SetPanelLevel(THalvoniGridChange(grid, u"Ebene").Write(), 3, false);
    EXPECT_EQ(grid.GetRowObject(3)->PanelLevel(), 3);
    // The flag has a meaning for sum lines, so the value line in row 2 is skipped although it is
    // selected. The other setters below reach both lines.
    grid.SetSumSameLevel(THalvoniGridChange(grid, u"Summe").Write(), true);
    EXPECT_FALSE(grid.GetRowObject(2)->SumSameLevel());
    EXPECT_TRUE(grid.GetRowObject(3)->SumSameLevel());
    QFont font(TestSupport::PinnedFontFamily());
    SetFontHeight(font, -20);
    // The font changes the line's own height, and the grid's row height has to follow it.
    grid.SetPanelFont(THalvoniGridChange(grid, u"Schriftart").Write(), font);
    EXPECT_EQ(grid.RowHeights(2), 36);                             // round(20 * 1 * 1.8)
    EXPECT_EQ(grid.RowHeights(4), grid.GetRowObject(4)->Height()); // not selected
    grid.SetPanelColor(THalvoniGridChange(grid, u"Hintergrundfarbe").Write(), 0x00FF00);
    grid.SetCaption(THalvoniGridChange(grid, u"Zeilentext").Write(), u"Neu"_s);
    grid.SetRowType(THalvoniGridChange(grid, u"Zeilentyp").Write(), ptManual);
    grid.SetPanelShowOn(THalvoniGridChange(grid, u"Anzeige").Write(), atNegative);
    grid.SetColumnAlign(THalvoniGridChange(grid, u"Ausrichtung").Write(), pcaLeft);
    for (int r = 2; r <= 3; ++r) {
        const TPersRowObject *row = grid.GetRowObject(r);
        EXPECT_EQ(row->Color(), 0x00FF00);
        EXPECT_EQ(row->Caption(), u"Neu"_s);
        EXPECT_EQ(row->PanelType(), ptManual);
        EXPECT_EQ(row->PanelShowOn(), atNegative);
        EXPECT_EQ(row->ColumnAlign(), pcaLeft);
    }
    EXPECT_EQ(grid.GetRowObject(4)->Caption(), u"C"_s);

    grid.SelectAllPanels(false);
    // Selecting nothing is expressed by the default rectangle, while selecting everything starts
    // at row 1 and thus includes the header line.
    EXPECT_EQ(grid.Selection(), TGridRect{});
    grid.SelectAllPanels(true);
    EXPECT_EQ(grid.Selection(), (TGridRect{1, 1, grid.ColCount() - 1, grid.RowCount() - 1}));
}

TEST(HalvoniGridTest, DeletesWholeSelectedColumnsOnly)
{
    THalvoniGrid grid;
    grid.DeleteAll(THalvoniGridChange(grid, u"Bericht leeren").Write());
    addLines(grid, {u"A"_s});
    grid.SetLeftMarginLines(THalvoniGridChange(grid, u"Druckoptionen").Write(), 3);
    // This rectangle starts at row 2 instead of row 1, so columns 2 and 3 are not selected as a
    // whole and nothing may be deleted.
    grid.SetSelection(TGridRect{2, 2, 3, 2}); // not whole columns
    grid.DeleteSelectedColumns(THalvoniGridChange(grid, u"Spalten löschen").Write());
    EXPECT_EQ(grid.ColCount(), 4);
    grid.SetSelection(TGridRect{2, 1, 3, grid.RowCount() - 1});
    grid.DeleteSelectedColumns(THalvoniGridChange(grid, u"Spalten löschen").Write());
    EXPECT_EQ(columnClasses(grid), QStringList{u"TPersColObjGroup"_s});
    // The repeated columns at the left were 1 to 3. With 2 and 3 deleted, one is left, in the same
    // way as for the heading rows.
    EXPECT_EQ(grid.LeftMarginLines(), 1);
    EXPECT_FALSE(grid.ColumnDeletionActive);
    // the last column gone: the default columns come back
    grid.SetSelection(TGridRect{1, 1, 1, grid.RowCount() - 1});
    grid.DeleteSelectedColumns(THalvoniGridChange(grid, u"Spalten löschen").Write());
    EXPECT_EQ(columnClasses(grid),
              (QStringList{u"TPersColObjGroup"_s, u"TPersColObjLine"_s, u"TPersColObjRange"_s}));
}

TEST(HalvoniGridTest, PropertiesMarkTheReportChanged)
{
    THalvoniGrid grid;
    // The scale is held between 0.5 and 2, and values beyond are moved to the nearer end instead
    // of being refused.
    grid.SetPrintScale(THalvoniGridChange(grid, u"Druckoptionen").Write(), 3);
    EXPECT_EQ(grid.PrintScale(), 2.0);
    grid.SetPrintScale(THalvoniGridChange(grid, u"Druckoptionen").Write(), 0.1);
    EXPECT_EQ(grid.PrintScale(), 0.5);
    grid.SetChanged(false);
    grid.SetLevelIndent(THalvoniGridChange(grid, u"Druckoptionen").Write(), 15); // same value
    EXPECT_FALSE(grid.Changed());
    grid.SetFixWindow(THalvoniGridChange(grid, u"Fenster fixieren").Write(), true);
    EXPECT_TRUE(grid.Changed());

    // The rectangle carries the margins as left, top, right, bottom. Values below 10 are raised to
    // 10, so 5 and 0 become 10 while 11 stays.
    grid.SetMargins(THalvoniGridChange(grid, u"Druckoptionen").Write(), TGridRect{5, 20, 11, 0});
    EXPECT_EQ(grid.MarginLeft(), 10);
    EXPECT_EQ(grid.MarginTop(), 20);
    EXPECT_EQ(grid.MarginRight(), 11);
    EXPECT_EQ(grid.MarginBottom(), 10);

    // 25.4 mm are one inch and become 96 pixels. Reading rounds to half millimetres, so the way
    // back gives 25.5 and not the value that was set.
    grid.SetColWidthMM(THalvoniGridChange(grid, u"Spaltenbreite").Write(), 1, 25.4);
    EXPECT_EQ(grid.ColWidths(1), 96);
    EXPECT_EQ(grid.GetColWidthMM(1), 25.5);
    grid.SetRowHeights(THalvoniGridChange(grid, u"Zeilenhöhe").Write(), 1, 30);
    EXPECT_EQ(grid.GetRowHeightMM(1), 8.0); // 7.94 mm to half millimetres

    // Starts with a value other than 0, so the check shows that the search resets the output even
    // when it finds no account.
    int found = 7;
    EXPECT_EQ(grid.FindAccount(4711, found), -1);
    EXPECT_EQ(found, 0);
    EXPECT_FALSE(grid.ClipBrdHasData());

    // published properties are Qt properties, walked in declaration order
    const QMetaObject *meta = grid.metaObject();
    EXPECT_LT(meta->indexOfProperty("ColorInvalidData"), meta->indexOfProperty("AutoCalc"));
    EXPECT_LT(meta->indexOfProperty("PrintScale"), meta->indexOfProperty("ReportPeriod"));
}

// Reading outside the grid gives a null pointer, an empty text or 0, and writing cell texts or
// frames there has no effect. Callers may therefore pass an index of -1 on; object slots are
// stricter, as a later test shows.
TEST(HalvoniGridTest, RefusesNothingOutsideTheGrid)
{
    THalvoniGrid grid;
    EXPECT_EQ(grid.GetRowObject(-1), nullptr);
    EXPECT_EQ(grid.GetRowObject(99), nullptr);
    EXPECT_EQ(grid.GetColObject(99), nullptr);
    EXPECT_EQ(grid.GetColObject(0), nullptr);
    EXPECT_FALSE(grid.IsColumnObject(-3));
    EXPECT_EQ(grid.Cells(-1, 0), QString());
    grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), 50, 50, u"x"_s);
    grid.SetFrameTop(THalvoniGridChange(grid, u"Feldrahmen").Write(), 50, 50, 1);
    EXPECT_EQ(grid.GetFrameTop(50, 50), 0);
    EXPECT_EQ(grid.FindGroupColumn(u"KOSTENSTELLE"_s), -1);
    EXPECT_EQ(THalvoniGrid::GetVersionText().count(u'.'), 3);
}

namespace {

// The row and column objects among the grid's children (the set a line numbers itself in).
int slotObjectChildren(const THalvoniGrid &grid)
{
    // Counts direct children that are row or column objects and skips other children. An object no
    // longer in a slot but still owned by the grid makes this number larger than that of the
    // filled slots.
    int n = 0;
    for (const QObject *child : grid.children())
        n += qobject_cast<const TPersRowObject *>(child) ||
             qobject_cast<const TPersColObject *>(child);
    return n;
}

// Counts the slots that hold an object, starting at 0 so that the fixed row and column are covered
// too. Compared with the number of children, it shows leftovers and objects with a wrong parent.
int filledSlots(const THalvoniGrid &grid)
{
    int n = 0;
    for (int r = 0; r < grid.RowCount(); ++r)
        n += grid.GetRowObject(r) != nullptr;
    for (int c = 0; c < grid.ColCount(); ++c)
        n += grid.GetColObject(c) != nullptr;
    return n;
}

} // namespace

TEST(HalvoniGridTest, ASlotFreesTheObjectItGivesUpAndHandsATakenOneBack)
{
    THalvoniGrid grid;
    grid.AddRow(THalvoniGridChange(grid, u"Zeile anfügen").Write(), u"A"_s, QString(), false,
                ptValue, pcaRight, 0);
    ASSERT_GE(grid.RowCount(), 3);
    ASSERT_TRUE(grid.GetColObject(1));
    const struct
    {
        const char *what;
        // The functions fetch the object afresh for each case, since an earlier case has already
        // replaced or emptied the slot.
        std::function<QObject *()> current;
        std::function<void()> change;
    } cases[] = {
        {"a row object replaced", [&] { return grid.GetRowObject(2); },
         [&] {
             grid.SetRowObject(THalvoniGridChange(grid, u"Zeilenobjekt").Write(), 2,
                               std::make_unique<TPersRowObject>(&grid));
         }},
        {"a column object replaced", [&] { return grid.GetColObject(1); },
         [&] {
             grid.SetColObject(THalvoniGridChange(grid, u"Spaltenobjekt").Write(), 1,
                               std::make_unique<TPersColObjGroup>(&grid));
         }},
        {"a row slot emptied", [&] { return grid.GetRowObject(2); },
         [&] { grid.SetRowObject(THalvoniGridChange(grid, u"Zeilenobjekt").Write(), 2, nullptr); }},
        {"a column slot emptied", [&] { return grid.GetColObject(1); },
         [&] {
             grid.SetColObject(THalvoniGridChange(grid, u"Spaltenobjekt").Write(), 1, nullptr);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A QPointer turns null when its object is destroyed. This detects the deletion without
        // touching freed memory, and it would still be set if the object were merely scheduled for
        // deletion.
        const QPointer<QObject> before = c.current();
        ASSERT_TRUE(before);
        c.change();
        // gone at once, not left among the grid's children until the grid ends
        EXPECT_FALSE(before);
        EXPECT_EQ(slotObjectChildren(grid), filledSlots(grid));
        // Two of the cases leave a slot empty. Filling it again gives the next case an object to
        // start from and the part after the loop two slots in use.
        if (!grid.GetRowObject(2))
            grid.SetRowObject(THalvoniGridChange(grid, u"Zeilenobjekt").Write(), 2,
                              std::make_unique<TPersRowObject>(&grid));
        if (!grid.GetColObject(1))
            grid.SetColObject(THalvoniGridChange(grid, u"Spaltenobjekt").Write(), 1,
                              std::make_unique<TPersColObjGroup>(&grid));
    }

    // a taken object belongs to the caller alone, also after the grid has ended
    std::unique_ptr<TPersRowObject> row;
    // Both pointers are declared outside the block, so they outlive the grid the objects come
    // from. An object still known to that grid as a child would be destroyed with it.
    std::unique_ptr<TPersColObject> column;
    {
        THalvoniGrid other;
        other.AddRow(THalvoniGridChange(other, u"Zeile anfügen").Write(), u"B"_s, u"Zeile B"_s,
                     false, ptValue, pcaRight, 0);
        row = other.TakeRowObject(THalvoniGridChange(other, u"Zeilenobjekt").Write(), 2);
        column = other.TakeColObject(THalvoniGridChange(other, u"Spaltenobjekt").Write(), 1);
        ASSERT_TRUE(row && column);
        EXPECT_EQ(other.GetRowObject(2), nullptr);
        EXPECT_EQ(other.GetColObject(1), nullptr);
        // Without a parent the unique_ptr is the sole owner; with one, grid and pointer would both
        // delete the object.
        EXPECT_EQ(row->parent(), nullptr);
        EXPECT_EQ(column->parent(), nullptr);
        EXPECT_EQ(slotObjectChildren(other), filledSlots(other));
    }
    EXPECT_EQ(row->Caption(), u"Zeile B"_s);
    // and goes into another grid's slot as its child
    grid.SetRowObject(THalvoniGridChange(grid, u"Zeilenobjekt").Write(), 2, std::move(row));
    grid.SetColObject(THalvoniGridChange(grid, u"Spaltenobjekt").Write(), 1, std::move(column));
    EXPECT_EQ(grid.GetRowObject(2)->parent(), &grid);
    // Column objects keep a link to their grid, which must now point to the new one.
    EXPECT_EQ(grid.GetColObject(1)->Grid(), &grid);
    EXPECT_EQ(slotObjectChildren(grid), filledSlots(grid));
}

// Putting an object into a slot outside the grid or taking one from there is a programming
// error: a soft assertion; the object is freed and the grid stays as it was.
TEST(HalvoniGridTest, ObjectSlotsOutsideTheGridAreProgrammingErrors)
{
    // the statements a failure is expected of reach only statics
    static std::unique_ptr<THalvoniGrid> grid;
    static std::unique_ptr<TPersRowObject> stray;
    static std::unique_ptr<TPersRowObject> takenRow;
    static std::unique_ptr<TPersColObject> takenColumn;
    grid = std::make_unique<THalvoniGrid>();
    addLines(*grid, {u"A"_s});
    // Cleared so that the check at the end shows that a refused call does not mark the report as
    // changed.
    grid->SetChanged(false);
    const int rows = grid->RowCount();
    const int cols = grid->ColCount();
    stray = std::make_unique<TPersRowObject>(grid.get());
    const QPointer<QObject> strayWatch = stray.get();
    // The macro intercepts the failure raised by the soft assertion; without that failure the test
    // itself fails. The object was already handed over, so the refusing call has to free it, which
    // the watch confirms.
    EXPECT_NONFATAL_FAILURE(grid->SetRowObject(THalvoniGridChange(*grid, u"Zeilenobjekt").Write(),
                                               grid->RowCount() + 5, std::move(stray)),
                            "soft assertion failed");
    EXPECT_FALSE(strayWatch);
    EXPECT_NONFATAL_FAILURE(grid->SetColObject(THalvoniGridChange(*grid, u"Spaltenobjekt").Write(),
                                               -1, std::make_unique<TPersColObjGroup>(nullptr)),
                            "soft assertion failed");
    // Taking from a slot that does not exist gives a null pointer besides the assertion. -1 and
    // the column count are the nearest indices outside the grid at either end.
    EXPECT_NONFATAL_FAILURE(
        takenRow = grid->TakeRowObject(THalvoniGridChange(*grid, u"Zeilenobjekt").Write(), -1),
        "soft assertion failed");
    EXPECT_EQ(takenRow, nullptr);
    EXPECT_NONFATAL_FAILURE(
        takenColumn = grid->TakeColObject(THalvoniGridChange(*grid, u"Spaltenobjekt").Write(),
                                          grid->ColCount()),
        "soft assertion failed");
    EXPECT_EQ(takenColumn, nullptr);
    EXPECT_EQ(grid->RowCount(), rows);
    EXPECT_EQ(grid->ColCount(), cols);
    EXPECT_NE(grid->GetRowObject(rows - 1), nullptr);
    EXPECT_FALSE(grid->Changed());
    // A static would otherwise live until the program ends; the grid is destroyed here with the
    // test.
    grid.reset();
}

// A reader of a const grid gets the objects without refreshing their places: the grid keeps
// TheRow and TheCol current when rows and columns are inserted, moved and deleted.
TEST(HalvoniGridTest, ObjectsKnowTheirPlaceAfterRowsAndColumnsChange)
{
    THalvoniGrid grid;
    addLines(grid, {u"A"_s, u"B"_s, u"C"_s, u"D"_s});
    const THalvoniGrid &reader = grid;
    // Walks all slots through the const reference, so the lookup itself cannot correct a stale
    // index. The step name appears in a failure, because the same check runs after every
    // operation.
    const auto expectPlaces = [&reader](const char *step) {
        SCOPED_TRACE(step);
        for (int r = 0; r < reader.RowCount(); ++r)
            if (const TPersRowObject *row = reader.GetRowObject(r))
                EXPECT_EQ(row->TheRow(), r) << row->PanelName().toStdString();
        for (int c = 0; c < reader.ColCount(); ++c)
            if (const TPersColObject *column = reader.GetColObject(c))
                EXPECT_EQ(column->TheCol(), c) << column->ColumnName().toStdString();
    };
    // Moving in both directions matters, since the lines in between shift up in one case and down
    // in the other and all need new numbers.
    grid.MoveRow(THalvoniGridChange(grid, u"Zeilen verschieben").Write(), 1, 4);
    expectPlaces("a row moved down");
    grid.MoveRow(THalvoniGridChange(grid, u"Zeilen verschieben").Write(), 4, 2);
    expectPlaces("a row moved up");
    grid.SetRow(2);
    grid.InsertRow(THalvoniGridChange(grid, u"Zeile einfügen").Write(), false);
    expectPlaces("a row inserted");
    // Row 1 goes first, so that the lines behind it all have to move up.
    grid.DeleteARow(THalvoniGridChange(grid, u"Zeile löschen").Write(), 1);
    expectPlaces("a row deleted");
    selectRows(grid, 1, 2);
    grid.DeleteSelectedRows(THalvoniGridChange(grid, u"Zeilen löschen").Write());
    expectPlaces("rows deleted");
    grid.SetCol(1);
    grid.InsertColumn(THalvoniGridChange(grid, u"Spalte einfügen").Write(), u"TPersColObjRange"_s);
    expectPlaces("a column inserted");
    // Taking the last column to the first place shifts all columns in between.
    grid.MoveColumn(THalvoniGridChange(grid, u"Spalte verschieben").Write(), grid.ColCount() - 1,
                    1);
    expectPlaces("a column moved");
    grid.SetSelection(TGridRect{1, 1, 1, grid.RowCount() - 1});
    grid.DeleteSelectedColumns(THalvoniGridChange(grid, u"Spalten löschen").Write());
    expectPlaces("a column deleted");
}

TEST(HalvoniGridTest, ClearingTheRowsOfAShownGridShowsProgress)
{
    // Collects the progress calls from here on; log refers to the list inside it and so shows
    // later entries without being fetched again.
    TestSupport::ProgressLog progress;
    QStringList &log = progress.log;
    THalvoniGrid grid;
    addLines(grid, {u"A"_s, u"B"_s});
    grid.DeleteAllRows(THalvoniGridChange(grid, u"Zeilen löschen").Write(),
                       false); // not shown: no progress
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(grid.GetRowObject(1)->PanelName(), u"Zelle0"_s); // the header line stays
    addLines(grid, {u"A"_s, u"B"_s});
    grid.Visible = true;
    // Now the grid is visible, and the maximum of 3 stands for the header line and the two value
    // lines, because the header line is deleted as well when a new one is asked for.
    grid.DeleteAllRows(THalvoniGridChange(grid, u"Zeilen löschen").Write(), true);
    EXPECT_EQ(log, (QStringList{u"Lösche Zeilen... 3"_s, u"Ende"_s}));
}

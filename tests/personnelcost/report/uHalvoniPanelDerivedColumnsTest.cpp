// The columns that compute their cells from other columns of the same grid (difference,
// percentage) and the layout columns (captions, separator line, page break).

#include "personnelcost/report/uHalvoniNumbers.h"

#include "HalvoniTestHost.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "personnelcost/report/uHalvoniPanelRowObjects.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::Literals::StringLiterals;
using namespace HalvoniPanelDefs;

namespace {

// A grid with an actual-values and a plan column and a difference and a percent column
// that refer to them by name.
class DerivedColumnsTest : public ::testing::Test
{
protected:
    // The grid has no value source here. The derived columns take their operands from the cell
    // texts of the other two, so the tests write those texts themselves.
    void SetUp() override
    {
        grid.DeleteAll(THalvoniGridChange(grid, u"Bericht leeren").Write());
        grid.SetCol(grid.LastColumnOfClass(u"TPersColObjRange"_s));
        grid.AddColumn(THalvoniGridChange(grid, u"Spalte anfügen").Write(), u"TPersColObjPlan"_s);
        grid.AddColumn(THalvoniGridChange(grid, u"Spalte anfügen").Write(), u"TPersColObjCalc"_s);
        grid.AddColumn(THalvoniGridChange(grid, u"Spalte anfügen").Write(),
                       u"TPersColObjPercent"_s);
        // Positions are looked up after the last AddColumn, when no further column can shift them.
        actual = grid.LastColumnOfClass(u"TPersColObjRange"_s);
        plan = grid.LastColumnOfClass(u"TPersColObjPlan"_s);
        grid.GetColObject(actual)->SetColumnName(u"Ist"_s);
        grid.GetColObject(plan)->SetColumnName(u"Plan"_s);
        calc = qobject_cast<TPersColObjCalc *>(
            grid.GetColObject(grid.LastColumnOfClass(u"TPersColObjCalc"_s)));
        percent = qobject_cast<TPersColObjPercent *>(
            grid.GetColObject(grid.LastColumnOfClass(u"TPersColObjPercent"_s)));
        ASSERT_TRUE(calc && percent);
        calc->SetColumn1(u"Ist"_s);
        calc->SetColumn2(u"Plan"_s);
        percent->SetColumn(u"Ist"_s);
    }

    // Appends a line and fills its actual and plan cells. The figures go in as report text,
    // because that is the form in which the derived columns read them back.
    TPersRowObject *addRow(TRowType type, int level, double actualValue, double planValue = 0)
    {
        grid.AddRow(THalvoniGridChange(grid, u"Zeile anfügen").Write(), u"R"_s, u"Zeile"_s, false,
                    type, pcaRight, level);
        const int r = grid.RowCount() - 1;
        grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), actual, r,
                      FormatReportNumber(actualValue));
        grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), plan, r,
                      FormatReportNumber(planValue));
        return grid.GetRowObject(r);
    }

    THalvoniGrid grid;
    // Positions as of SetUp. They do not follow later insertions, so a test that inserts a column
    // before them has to add the shift itself.
    int actual = -1;
    int plan = -1;
    TPersColObjCalc *calc = nullptr;
    TPersColObjPercent *percent = nullptr;
};

// Draws one cell straight from the column object, without showing the grid. The cell starts at
// 0,0, so pixel positions in the image are positions in the cell, and the white fill makes
// anything the column draws stand out.
QImage paintCell(TPersColObject &column, THalvoniGrid &grid, TPersRowObject *row, int width = 200)
{
    QImage image(width, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    column.DrawCellText(painter, QRect(0, 0, width, 30), grid, row, 0);
    return image;
}

} // namespace

TEST_F(DerivedColumnsTest, DifferenceOfTwoColumnsByOperation)
{
    TPersRowObject *row = addRow(ptValue, 0, 0);
    // Operation 2 multiplies, and 4 gives the change from the first to the second value relative
    // to the first: (250 - 200) / 200 = 25 %, and the other way round (200 - 250) / 250 = -20 %. A
    // first value of 0 leaves that undefined, so the cell is empty, as it is for the unknown
    // operation 5.
    const struct
    {
        int op;
        double a, b;
        QString expected;
    } cases[] = {
        {0, 300, 120, u"180,00"_s}, // first minus second
        {1, 300, 120, u"420,00"_s},       {2, 1.5, 4, u"6,00"_s},
        {3, 300, 120, u"2,50"_s}, // first divided by second
        {3, 300, 0, QString()},   // division by zero: empty, no message
        {4, 200, 250, u"25,00 %"_s},      {4, 250, 200, u"-20,00 %"_s},
        {4, 200, 200, QString()}, // no change
        {4, 0, 200, QString()},           {5, 300, 120, QString()},
        {0, 1234.5, 0.25, u"1.234,25"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.op);
        // One row serves all cases, so the result must be worked out anew from the current cell
        // texts and operation each time.
        grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), actual, row->TheRow(),
                      FormatReportNumber(c.a));
        grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), plan, row->TheRow(),
                      FormatReportNumber(c.b));
        calc->SetOP(c.op);
        EXPECT_EQ(calc->GetCellText(row), c.expected);
    }
}

TEST_F(DerivedColumnsTest, DifferenceWithoutSuitableOperandsIsAnError)
{
    TPersRowObject *row = addRow(ptValue, 0, 10, 4);
    EXPECT_EQ(calc->GetCellText(row), u"6,00"_s);
    EXPECT_EQ(calc->ColumnIndex1(), actual);

    calc->SetColumn2(u"Gibt es nicht"_s);
    // A missing operand shows an error text, whereas arithmetic without a result, such as a
    // division by zero, leaves the cell empty.
    EXPECT_EQ(calc->GetCellText(row), u"Fehler!"_s);
    EXPECT_EQ(calc->ColumnIndex2(), -1);

    // another difference column is no operand, nor is a column without sums
    calc->SetColumn2(calc->ColumnName());
    // Refusing difference columns also keeps a column that names itself from computing its own
    // value without end.
    EXPECT_EQ(calc->GetCellText(row), u"Fehler!"_s);
    calc->SetColumn2(percent->ColumnName());
    EXPECT_EQ(calc->GetCellText(row), u"Fehler!"_s);
}

// A remembered operand is taken again only while it would still be found: a column without
// sums that took the operand's place and name is no operand.
TEST_F(DerivedColumnsTest, ARememberedOperandCountsOnlyWhileItStillQualifies)
{
    TPersRowObject *row = addRow(ptValue, 0, 10, 4);
    // This first evaluation makes both columns look up and remember their operand; without it the
    // replacement below would not test a remembered position.
    EXPECT_EQ(calc->GetCellText(row), u"6,00"_s);
    EXPECT_EQ(percent->ColumnIndex(), actual);

    // The separator line gets the operand's name before it enters the grid and then takes its
    // position. Name and index therefore both still match, and only the kind of column tells that
    // the operand is gone.
    auto line = std::make_unique<TPersColObjLine>(&grid);
    line->TakeColumnName(u"Ist"_s);
    grid.SetColObject(THalvoniGridChange(grid, u"Spaltenobjekt").Write(), actual, std::move(line));
    EXPECT_EQ(calc->ColumnIndex1(), -1);
    EXPECT_EQ(calc->GetCellText(row), u"Fehler!"_s);
    EXPECT_EQ(percent->ColumnIndex(), -1);
}

TEST_F(DerivedColumnsTest, OperandsAreFoundByNameAfterInsertionsAndRenames)
{
    TPersRowObject *row = addRow(ptValue, 0, 10, 4);
    // A second line gives the percentage something to share: 10 of 10 + 30 is 25 %.
    addRow(ptValue, 0, 30);
    EXPECT_EQ(calc->GetCellText(row), u"6,00"_s);
    EXPECT_EQ(percent->GetCellText(row), u"25,00 %"_s);

    // a column inserted before the operands moves them; the caches follow the names
    grid.SetCol(1);
    // The new column goes in at position 1, before both operands, so each moves one to the right
    // together with its cell texts.
    grid.InsertColumn(THalvoniGridChange(grid, u"Spalte einfügen").Write(), u"TPersColObjLine"_s);
    EXPECT_EQ(calc->ColumnIndex1(), actual + 1);
    EXPECT_EQ(calc->GetCellText(row), u"6,00"_s);
    EXPECT_EQ(percent->GetCellText(row), u"25,00 %"_s);

    // Renaming a column in the grid also rewrites the names stored in the columns that refer to
    // it; otherwise both would lose their operand here.
    grid.GetColObject(actual + 1)->SetColumnName(u"Ist neu"_s);
    EXPECT_EQ(calc->Column1(), u"Ist neu"_s);
    EXPECT_EQ(percent->Column(), u"Ist neu"_s);
    EXPECT_EQ(calc->GetCellText(row), u"6,00"_s);
    EXPECT_EQ(percent->ColumnIndex(), actual + 1);
}

TEST_F(DerivedColumnsTest, PercentIsTheShareOfTheBlockOfItsLevelAndKind)
{
    addRow(ptSum, 0, 100);
    TPersRowObject *a = addRow(ptValue, 1, 10);
    TPersRowObject *b = addRow(ptValue, 1, 30);
    TPersRowObject *manual = addRow(ptManual, 1, 500); // other kind: not in the sum
    TPersRowObject *c = addRow(ptValue, 1, 60);
    TPersRowObject *deeper = addRow(ptValue, 2, 1000); // other level: not in the sum
    // The block sum is 10 + 30 + 60 = 100. The manual line and the deeper line stand between or
    // after these rows without ending the block, and each is alone in its own, hence 100 %.
    EXPECT_EQ(percent->GetCellText(a), u"10,00 %"_s);
    EXPECT_EQ(percent->GetCellText(b), u"30,00 %"_s);
    EXPECT_EQ(percent->GetCellText(c), u"60,00 %"_s);
    EXPECT_EQ(percent->GetCellText(manual), u"100,00 %"_s);
    EXPECT_EQ(percent->GetCellText(deeper), u"100,00 %"_s);

    // a row of a higher level ends the block
    TPersRowObject *next = addRow(ptValue, 0, 50);
    TPersRowObject *after = addRow(ptValue, 1, 20);
    // The level 0 line separates this row from the earlier ones: its block holds just its own 20,
    // and the sum for the first block stays at 100 instead of growing to 120.
    EXPECT_EQ(percent->GetCellText(after), u"100,00 %"_s);
    EXPECT_DOUBLE_EQ(percent->BlockSum(*a), 100);
    (void)next;

    // a zero sum and a missing column give empty cells
    TPersRowObject *zero = addRow(ptManual, 3, 0);
    // Dividing by the block sum of 0 is avoided by leaving the cell empty. A missing column is
    // treated the same way here, unlike in the difference column, which reports an error.
    EXPECT_EQ(percent->GetCellText(zero), QString());
    percent->SetColumn(u"Gibt es nicht"_s);
    EXPECT_EQ(percent->GetCellText(a), QString());
}

TEST_F(DerivedColumnsTest, RowIdIsCopiedAndAChangeClearsExecuted)
{
    percent->SetExecuted(true);
    // The row ID is already -1, so setting it again is no change and the computed state stays. The
    // step to 7 is a change and clears it.
    percent->SetRowID(-1);
    EXPECT_TRUE(percent->Executed());
    percent->SetRowID(7);
    EXPECT_FALSE(percent->Executed());
    TPersColObjPercent copy(nullptr);
    copy.Assign(*percent);
    EXPECT_EQ(copy.RowID(), 7);
}

TEST_F(DerivedColumnsTest, PercentBarCoversItsShareOfTheArea)
{
    TPersRowObject *row = addRow(ptValue, 0, 10);
    // A white line keeps the background apart from the blue that is counted below.
    row->SetColor(0xFFFFFF);
    // The bar is blue when its data counts as computed, so line and column are both marked before
    // painting.
    row->SetExecuted(true);
    percent->SetExecuted(true);
    percent->SetShowBar(true);
    const int r = row->TheRow();
    // Counts along one pixel row at half the cell height, which gives the length of the bar.
    const auto bluePixels = [](const QImage &image) {
        int count = 0;
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, 15) == QColor(Qt::blue))
                ++count;
        return count;
    };
    // The length comes from the cell text, so writing the text is enough to set the share; the
    // figures in the actual column play no part.
    grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), percent->TheCol(), r,
                  u"100,00 %"_s);
    const int full = bluePixels(paintCell(*percent, grid, row, 300));
    grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), percent->TheCol(), r,
                  u"50,00 %"_s);
    const int half = bluePixels(paintCell(*percent, grid, row, 300));
    grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), percent->TheCol(), r, u"0,00 %"_s);
    EXPECT_EQ(bluePixels(paintCell(*percent, grid, row, 300)), 0);
    // Without this lower limit a bar that is never drawn would pass the next check, as 0 * 2
    // equals 0. The tolerance of 2 there allows for rounding to whole pixels.
    EXPECT_GT(full, 50);
    EXPECT_NEAR(half * 2, full, 2);
    // not computed: the bar has the colour of invalid data
    percent->SetExecuted(false);
    grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), percent->TheCol(), r,
                  u"100,00 %"_s);
    // The text still says 100 %, so the missing blue comes from the state of the column and not
    // from the length.
    EXPECT_EQ(bluePixels(paintCell(*percent, grid, row, 300)), 0);
    // a line that is not summed paints nothing
    row->SetNotSummed(true);
    EXPECT_EQ(paintCell(*percent, grid, row).pixelColor(5, 5), QColor(Qt::white));
}

TEST_F(DerivedColumnsTest, CaptionColumnShowsAndEditsTheLineCaption)
{
    TPersRowObject *row = addRow(ptLeft, 0, 0);
    auto *headline = qobject_cast<TPersColObjHeadline *>(grid.GetColObject(grid.AddColumn(
        THalvoniGridChange(grid, u"Spalte anfügen").Write(), u"TPersColObjHeadline"_s)));
    ASSERT_TRUE(headline);
    EXPECT_EQ(headline->GetCellText(row), u"Zeile"_s);
    // Stands in for the input dialog and accepts at once. The text it returns depends on whether a
    // font was passed, so the checks below also prove that the caption column hands one over.
    THalvoniTestHost::Install(grid)->CellEditor = [](THalvoniGrid &, int, int, QString &text,
                                                     const QFont *font) {
        text = font ? u"Neu mit Schrift"_s : u"Neu"_s;
        return true;
    };
    EXPECT_TRUE(
        headline->EditValue(THalvoniGridChange(*headline->Grid(), u"Wert bearbeiten").Write(),
                            headline->TheCol(), row->TheRow()));
    // With the host gone there is no editor to ask, and the second EditValue must report false.
    grid.SetHost(nullptr);
    // An edit has to reach both the line object, which owns the caption, and the cell text shown
    // in the grid.
    EXPECT_EQ(row->Caption(), u"Neu mit Schrift"_s);
    EXPECT_EQ(grid.Cells(headline->TheCol(), row->TheRow()), u"Neu mit Schrift"_s);
    EXPECT_FALSE(
        headline->EditValue(THalvoniGridChange(*headline->Grid(), u"Wert bearbeiten").Write(),
                            headline->TheCol(), row->TheRow())); // no editor
}

TEST_F(DerivedColumnsTest, LayoutColumnsPaintTheirLines)
{
    TPersRowObject *row = addRow(ptValue, 0, 0);
    row->SetColor(0xFFFFFF);
    // Created on the stack and never added to the grid, since painting needs the grid only as an
    // argument. In a cell 40 wide the line sits in the middle, at x = 20, and has ended by x = 22.
    TPersColObjLine line(&grid, 1);
    QImage image = paintCell(line, grid, row, 40);
    EXPECT_EQ(image.pixelColor(20, 15), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(22, 15), QColor(Qt::white));
    TPersColObjFF pageBreak(&grid, 1);
    // The page break column is hidden by default, but still paints its line when asked directly.
    EXPECT_FALSE(pageBreak.Visible());
    image = paintCell(pageBreak, grid, row, 40);
    EXPECT_EQ(image.pixelColor(21, 15), QColor(Qt::black)); // three pixels wide
    // a computed column paints only the background in a constant line
    row->SetPanelType(ptConst);
    // The cell gets a text so that there is something to leave out: in an ordinary line it would
    // be drawn, while here the whole pixel row at half height must stay white.
    grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), calc->TheCol(), row->TheRow(),
                  u"12,00"_s);
    image = paintCell(*calc, grid, row, 40);
    for (int x = 0; x < 40; ++x)
        ASSERT_EQ(image.pixelColor(x, 15), QColor(Qt::white)) << x;
}

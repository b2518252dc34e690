// The geometry of the scroll view over fixed and scrolled rows and columns.
#include "ui/CellGridView.h"

#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Five columns of 50 pixels (the first fixed) and twenty rows of 20 (the first fixed).
class TTestGrid : public ICellGrid
{
public:
    std::vector<int> widths = std::vector<int>(5, 50);
    std::vector<int> heights = std::vector<int>(20, 20);
    int left = 1;
    int top = 1;

    int ColCount() const override { return int(widths.size()); }
    int RowCount() const override { return int(heights.size()); }
    int FixedCols() const override { return 1; }
    int FixedRows() const override { return 1; }
    int ColWidths(int c) const override { return widths[size_t(c)]; }
    int RowHeights(int r) const override { return heights[size_t(r)]; }
    int LeftCol() const override { return left; }
    int TopRow() const override { return top; }
    void SetLeftCol(int c) override { left = c; }
    void SetTopRow(int r) override { top = r; }
    int DefaultColWidth() const override { return 50; }
    int DefaultRowHeight() const override { return 20; }
};

class TTestGridView : public TCellGridView
{
public:
    TTestGrid grid;
    bool showGrid = true;
    using TCellGridView::lastLeftCol;
    using TCellGridView::lastTopRow;
    using TCellGridView::updateScrollBars;

protected:
    ICellGrid *CellGrid() override { return showGrid ? &grid : nullptr; }
    const ICellGrid *CellGrid() const override { return showGrid ? &grid : nullptr; }
};

class CellGridViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setFrameShape(QFrame::NoFrame);
        view.resize(160, 100); // the fixed column and two scrolled ones; the fixed row and four
        view.show();
        ASSERT_EQ(view.viewport()->size(), QSize(160, 100));
        view.updateScrollBars();
    }
    TTestGridView view;
};

} // namespace

TEST_F(CellGridViewTest, FixedLinesStayAndTheScrolledOnesFollowThem)
{
    EXPECT_EQ(view.CellRect(0, 0), QRect(0, 0, 50, 20));
    EXPECT_EQ(view.CellRect(1, 1), QRect(50, 20, 50, 20));
    view.grid.left = 3;
    view.grid.top = 10;
    EXPECT_EQ(view.CellRect(0, 10), QRect(0, 20, 50, 20)); // the fixed column stays
    EXPECT_EQ(view.CellRect(3, 0), QRect(50, 0, 50, 20));  // the fixed row stays
    EXPECT_EQ(view.CellRect(4, 11), QRect(100, 40, 50, 20));
    EXPECT_TRUE(view.CellRect(1, 1).isNull()); // scrolled away
    // a folded row takes no place
    view.grid.heights[11] = 0;
    EXPECT_TRUE(view.CellRect(4, 11).isNull());
    EXPECT_EQ(view.CellRect(4, 12), QRect(100, 40, 50, 20));

    int col = 0, row = 0;
    ASSERT_TRUE(view.MouseToCell(QPoint(120, 45), col, row));
    EXPECT_EQ(col, 4);
    EXPECT_EQ(row, 12);
    ASSERT_TRUE(view.MouseToCell(QPoint(10, 5), col, row));
    EXPECT_EQ(col, 0);
    EXPECT_EQ(row, 0);
    view.grid.widths.resize(4);
    EXPECT_FALSE(view.MouseToCell(QPoint(155, 45), col, row)); // beyond the last column
    EXPECT_EQ(col, -1);
    EXPECT_EQ(row, -1);
}

TEST_F(CellGridViewTest, ScrollRangesEndWhenTheLastLinesFill)
{
    // four scrolled rows fit below the fixed one: the last top row is 16
    EXPECT_EQ(view.lastTopRow(), 16);
    EXPECT_EQ(view.lastLeftCol(), 3);
    EXPECT_EQ(view.verticalScrollBar()->minimum(), 1);
    EXPECT_EQ(view.verticalScrollBar()->maximum(), 16);
    EXPECT_EQ(view.horizontalScrollBar()->maximum(), 3);
    // a position beyond the range is brought back
    view.grid.top = 19;
    view.updateScrollBars();
    EXPECT_EQ(view.grid.top, 16);
    // folded rows at the end let more rows in
    view.grid.heights[18] = 0;
    view.grid.heights[19] = 0;
    EXPECT_EQ(view.lastTopRow(), 14);
}

TEST_F(CellGridViewTest, ScrollingToACellShowsItWholeAndStepsOverFoldedRows)
{
    view.ScrollToCell(4, 10); // below the view: it becomes the last row shown
    EXPECT_EQ(view.grid.top, 7);
    EXPECT_EQ(view.grid.left, 3);
    EXPECT_EQ(view.CellRect(4, 10), QRect(100, 80, 50, 20));
    view.ScrollToCell(1, 2); // above and left of the view: it becomes the first
    EXPECT_EQ(view.grid.top, 2);
    EXPECT_EQ(view.grid.left, 1);
    view.ScrollToCell(0, 0); // fixed cells are always shown
    EXPECT_EQ(view.grid.top, 2);
    EXPECT_EQ(view.verticalScrollBar()->value(), 2);

    // a scroll-bar step onto folded rows lands on the next row shown
    view.grid.heights[3] = 0;
    view.grid.heights[4] = 0;
    view.verticalScrollBar()->setValue(3);
    EXPECT_EQ(view.grid.top, 5);
    EXPECT_EQ(view.verticalScrollBar()->value(), 5);
    view.verticalScrollBar()->setValue(4); // upwards
    EXPECT_EQ(view.grid.top, 2);
}

TEST_F(CellGridViewTest, WithoutAGridNothingIsShown)
{
    view.showGrid = false;
    int col = 0, row = 0;
    EXPECT_FALSE(view.MouseToCell(QPoint(10, 10), col, row));
    EXPECT_TRUE(view.CellRect(0, 0).isNull());
    view.ScrollToCell(3, 3); // nothing to do, nothing raised
    EXPECT_EQ(view.lastTopRow(), 0);
}

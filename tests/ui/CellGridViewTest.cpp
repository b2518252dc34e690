// The geometry of the scroll view over fixed and scrolled rows and columns.
#include "ui/CellGridView.h"

#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

#include <map>
#include <utility>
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
    int col = 1;
    int row = 1;
    TGridRect selection{1, 1, 1, 1};

    int ColCount() const override { return int(widths.size()); }
    int RowCount() const override { return int(heights.size()); }
    int FixedCols() const override { return 1; }
    int FixedRows() const override { return 1; }
    int ShownColWidth(int c) const override { return widths[size_t(c)]; }
    int ShownRowHeight(int r) const override { return heights[size_t(r)]; }
    int LeftCol() const override { return left; }
    int TopRow() const override { return top; }
    void SetLeftCol(int c) override { left = c; }
    void SetTopRow(int r) override { top = r; }
    int DefaultColWidth() const override { return 50; }
    int DefaultRowHeight() const override { return 20; }
    int Col() const override { return col; }
    int Row() const override { return row; }
    TGridRect Selection() const override { return selection; }
};

class TTestGridView : public TCellGridView
{
public:
    TTestGrid grid;
    bool showGrid = true;
    using TCellGridView::endResizePreview;
    using TCellGridView::lastLeftCol;
    using TCellGridView::lastTopRow;
    using TCellGridView::moveCurrentByKey;
    using TCellGridView::paintCells;
    using TCellGridView::setResizePreview;
    using TCellGridView::updateScrollBars;

protected:
    ICellGrid *CellGrid() override { return showGrid ? &grid : nullptr; }
    const ICellGrid *CellGrid() const override { return showGrid ? &grid : nullptr; }
    // the current cell moves; with Extend the selection grows from it
    void setCurrent(int ACol, int ARow, bool Extend) override
    {
        if (Extend) {
            grid.selection = {qMin(grid.col, ACol), qMin(grid.row, ARow), qMax(grid.col, ACol),
                              qMax(grid.row, ARow)};
            return;
        }
        grid.col = ACol;
        grid.row = ARow;
        grid.selection = {ACol, ARow, ACol, ARow};
    }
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

TEST_F(CellGridViewTest, KeysMoveTheCurrentCellOverTheRowsShown)
{
    const auto press = [&](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QKeyEvent event(QEvent::KeyPress, key, modifiers);
        return view.moveCurrentByKey(&event);
    };
    view.grid.heights[2] = 0; // folded
    EXPECT_TRUE(press(Qt::Key_Down));
    EXPECT_EQ(view.grid.row, 3);
    EXPECT_TRUE(press(Qt::Key_Up));
    EXPECT_EQ(view.grid.row, 1);
    EXPECT_TRUE(press(Qt::Key_Left)); // the fixed column is no current cell
    EXPECT_EQ(view.grid.col, 1);
    EXPECT_TRUE(press(Qt::Key_End));
    EXPECT_EQ(view.grid.col, 4);
    EXPECT_EQ(view.grid.row, 1);
    // a page: the rows of the view less one (100 / 20 - 1), the folded one passed over
    EXPECT_TRUE(press(Qt::Key_PageDown));
    EXPECT_EQ(view.grid.row, 6);
    EXPECT_EQ(view.CellRect(4, 6), QRect(100, 80, 50, 20)); // scrolled into view
    EXPECT_TRUE(press(Qt::Key_Home, Qt::ShiftModifier));    // the selection grows
    EXPECT_EQ(view.grid.selection, (TGridRect{1, 6, 4, 6}));
    EXPECT_EQ(view.grid.col, 4);
    EXPECT_TRUE(press(Qt::Key_End, Qt::ControlModifier));
    EXPECT_EQ(view.grid.row, 19);
    EXPECT_TRUE(press(Qt::Key_Home, Qt::ControlModifier));
    EXPECT_EQ(view.grid.col, 1);
    EXPECT_EQ(view.grid.row, 1);
    EXPECT_EQ(view.grid.top, 1);
    EXPECT_FALSE(press(Qt::Key_F2)); // the derived view's
    EXPECT_EQ(view.grid.row, 1);
}

TEST_F(CellGridViewTest, CellsArePaintedWithTheirDrawStates)
{
    view.grid.selection = {2, 2, 3, 3};
    view.grid.col = 2;
    view.grid.row = 2;
    view.activateWindow();
    view.setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(view.hasFocus());
    QImage image(view.viewport()->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    std::map<std::pair<int, int>, TGridDrawState> states;
    view.grid.widths.resize(3); // the view shows more than the grid has
    view.paintCells(painter, QRect(0, 0, 160, 60), Qt::red, true,
                    [&](int c, int r, const QRect &rect, TGridDrawState state) {
                        EXPECT_EQ(rect, view.CellRect(c, r));
                        states[{c, r}] = state;
                    });
    // three rows touch the dirty rectangle
    EXPECT_EQ(states.size(), 9u);
    EXPECT_EQ(states[std::make_pair(0, 0)], gdFixed);
    EXPECT_EQ(states[std::make_pair(2, 0)], gdFixed);
    EXPECT_EQ(states[std::make_pair(0, 2)], gdFixed);
    EXPECT_EQ(states[std::make_pair(1, 1)], 0);
    EXPECT_EQ(states[std::make_pair(2, 2)], gdSelected | gdFocused);
    EXPECT_EQ(states[std::make_pair(1, 2)], 0);
    EXPECT_EQ(states[std::make_pair(2, 1)], 0);
    // beyond the last column: the background
    EXPECT_EQ(image.pixel(155, 5), QColor(Qt::red).rgb());
    EXPECT_EQ(image.pixel(145, 5), QColor(Qt::white).rgb());

    // without the focus the current cell is selected alone; a small dirty rectangle paints
    // its cells only
    view.clearFocus();
    states.clear();
    view.paintCells(painter, QRect(100, 40, 10, 10), Qt::red, true,
                    [&](int c, int r, const QRect &, TGridDrawState state) {
                        states[{c, r}] = state;
                    });
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[std::make_pair(2, 2)], gdSelected);
    // painting switched off: the background alone
    int drawn = 0;
    view.paintCells(painter, QRect(0, 0, 20, 20), Qt::blue, false,
                    [&](int, int, const QRect &, TGridDrawState) { ++drawn; });
    EXPECT_EQ(drawn, 0);
    painter.end();
    EXPECT_EQ(image.pixel(5, 5), QColor(Qt::blue).rgb());
}

TEST_F(CellGridViewTest, ALineBeingResizedIsShownAtTheMousesSize)
{
    view.setResizePreview(Qt::Horizontal, 1, 70);
    EXPECT_EQ(view.CellRect(1, 1), QRect(50, 20, 70, 20));
    EXPECT_EQ(view.CellRect(2, 1), QRect(120, 20, 50, 20));
    EXPECT_EQ(view.grid.widths[1], 50);        // the grid keeps its own
    view.setResizePreview(Qt::Vertical, 1, 0); // a row dragged to nothing is not shown
    EXPECT_EQ(view.CellRect(1, 1), QRect());
    EXPECT_EQ(view.CellRect(1, 2), QRect(50, 20, 50, 20));
    view.endResizePreview();
    EXPECT_EQ(view.CellRect(1, 1), QRect(50, 20, 50, 20));
}

TEST_F(CellGridViewTest, TheStandardCursorKindsHaveQtsShapesAndAViewsOwnKindsTheArrow)
{
    const std::pair<int, Qt::CursorShape> cases[] = {
        {gcSplitH, Qt::SplitHCursor},    {gcSplitV, Qt::SplitVCursor}, {gcDrag, Qt::DragMoveCursor},
        {gcNoDrop, Qt::ForbiddenCursor}, {gcDefault, Qt::ArrowCursor}, {3, Qt::ArrowCursor},
        {-99, Qt::ArrowCursor},
    };
    for (const auto &[kind, shape] : cases)
        EXPECT_EQ(TCellGridView::StandardCursor(kind).shape(), shape) << kind;
}

#include "ui/CellGridView.h"

#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <functional>

namespace CellGridViewDetail {

// One direction of the grid: columns or rows.
struct TAxis
{
    int count = 0;
    int fixed = 0; // never more than count
    int first = 0; // the first scrolled line shown
    std::function<int(int)> size;
};

TAxis columns(const ICellGrid &grid)
{
    return {grid.ColCount(), qMin(grid.FixedCols(), grid.ColCount()), grid.LeftCol(),
            [&grid](int c) { return grid.ColWidths(c); }};
}

TAxis rows(const ICellGrid &grid)
{
    return {grid.RowCount(), qMin(grid.FixedRows(), grid.RowCount()), grid.TopRow(),
            [&grid](int r) { return grid.RowHeights(r); }};
}

template <class Line> std::vector<Line> visibleLines(const TAxis &axis, int limit, int gridLine)
{
    std::vector<Line> lines;
    int at = 0;
    const auto add = [&](int i) {
        const int s = axis.size(i);
        if (s <= 0)
            return;
        lines.push_back({i, at, s});
        at += s + gridLine;
    };
    for (int i = 0; i < axis.fixed && at < limit; ++i)
        add(i);
    for (int i = qMax(axis.first, axis.fixed); i < axis.count && at < limit; ++i)
        add(i);
    return lines;
}

// What the fixed lines leave of avail.
int spaceAfterFixed(const TAxis &axis, int avail, int gridLine)
{
    for (int i = 0; i < axis.fixed; ++i)
        if (axis.size(i) > 0)
            avail -= axis.size(i) + gridLine;
    return avail;
}

int lastFirstLine(const TAxis &axis, int avail, int gridLine)
{
    avail = spaceAfterFixed(axis, avail, gridLine);
    int first = axis.count - 1;
    int used = 0;
    for (int i = axis.count - 1; i >= axis.fixed; --i) {
        const int s = axis.size(i);
        if (s <= 0)
            continue;
        if (used + s + gridLine > avail)
            break;
        used += s + gridLine;
        first = i;
    }
    return qMax(first, axis.fixed);
}

// The first line to show so that line index stands at the far end: walks back while the
// lines fit.
int firstLineEndingWith(const TAxis &axis, int index, int avail, int gridLine)
{
    avail = spaceAfterFixed(axis, avail, gridLine);
    int first = index;
    int used = axis.size(index) + gridLine;
    for (int i = index - 1; i >= axis.fixed; --i) {
        const int s = axis.size(i);
        if (s > 0 && used + s + gridLine > avail)
            break;
        if (s > 0)
            used += s + gridLine;
        first = i;
    }
    return first;
}

// The first line to show so that line index is shown whole; -1 when it is already.
template <class Line> int scrollTarget(const TAxis &axis, int index, int avail, int gridLine)
{
    if (index < axis.fixed || index >= axis.count)
        return -1;
    if (index < axis.first)
        return index;
    const std::vector<Line> lines = visibleLines<Line>(axis, avail, gridLine);
    const bool shown = std::any_of(lines.begin(), lines.end(), [&](const Line &l) {
        return l.index == index && l.start + l.size <= avail;
    });
    if (shown || axis.size(index) <= 0)
        return -1;
    return firstLineEndingWith(axis, index, avail, gridLine);
}

} // namespace CellGridViewDetail

using namespace CellGridViewDetail;

TCellGridView::TCellGridView(QWidget *parent) : QAbstractScrollArea(parent) {}

std::vector<TCellGridView::TLine> TCellGridView::visibleColumns(int Limit) const
{
    const ICellGrid *grid = CellGrid();
    return grid ? visibleLines<TLine>(columns(*grid), Limit, kGridLine) : std::vector<TLine>();
}

std::vector<TCellGridView::TLine> TCellGridView::visibleRows(int Limit) const
{
    const ICellGrid *grid = CellGrid();
    return grid ? visibleLines<TLine>(rows(*grid), Limit, kGridLine) : std::vector<TLine>();
}

QRect TCellGridView::CellRect(int ACol, int ARow) const
{
    const QSize size = viewport()->size();
    for (const TLine &c : visibleColumns(size.width())) {
        if (c.index != ACol)
            continue;
        for (const TLine &r : visibleRows(size.height()))
            if (r.index == ARow)
                return QRect(c.start, r.start, c.size, r.size);
        break;
    }
    return QRect();
}

bool TCellGridView::MouseToCell(const QPoint &Pos, int &ACol, int &ARow) const
{
    ACol = -1;
    ARow = -1;
    const QSize size = viewport()->size();
    for (const TLine &c : visibleColumns(size.width()))
        if (Pos.x() >= c.start && Pos.x() < c.start + c.size + kGridLine)
            ACol = c.index;
    for (const TLine &r : visibleRows(size.height()))
        if (Pos.y() >= r.start && Pos.y() < r.start + r.size + kGridLine)
            ARow = r.index;
    if (ACol < 0 || ARow < 0) {
        ACol = ARow = -1;
        return false;
    }
    return true;
}

int TCellGridView::lastTopRow() const
{
    const ICellGrid *grid = CellGrid();
    return grid ? lastFirstLine(rows(*grid), viewport()->height(), kGridLine) : 0;
}

int TCellGridView::lastLeftCol() const
{
    const ICellGrid *grid = CellGrid();
    return grid ? lastFirstLine(columns(*grid), viewport()->width(), kGridLine) : 0;
}

void TCellGridView::updateScrollBars()
{
    ICellGrid *grid = CellGrid();
    if (!grid || fUpdatingScrollBars)
        return;
    fUpdatingScrollBars = true;
    const int fixedRows = qMin(grid->FixedRows(), grid->RowCount());
    const int fixedCols = qMin(grid->FixedCols(), grid->ColCount());
    const int maxTop = lastTopRow();
    const int maxLeft = lastLeftCol();
    grid->SetTopRow(qBound(fixedRows, grid->TopRow(), maxTop));
    grid->SetLeftCol(qBound(fixedCols, grid->LeftCol(), maxLeft));
    QScrollBar *v = verticalScrollBar();
    v->setRange(fixedRows, maxTop);
    v->setPageStep(qMax(1, viewport()->height() / qMax(1, grid->DefaultRowHeight())));
    v->setValue(grid->TopRow());
    QScrollBar *h = horizontalScrollBar();
    h->setRange(fixedCols, maxLeft);
    h->setPageStep(qMax(1, viewport()->width() / qMax(1, grid->DefaultColWidth())));
    h->setValue(grid->LeftCol());
    fUpdatingScrollBars = false;
}

void TCellGridView::scrollContentsBy(int, int)
{
    ICellGrid *grid = CellGrid();
    if (!grid || fUpdatingScrollBars)
        return;
    int top = verticalScrollBar()->value();
    // folded rows have no height: a step lands on the next row that is shown
    const int step = top >= grid->TopRow() ? 1 : -1;
    while (top >= grid->FixedRows() && top < grid->RowCount() && grid->RowHeights(top) <= 0)
        top += step;
    if (top >= grid->RowCount() || top < grid->FixedRows())
        top = verticalScrollBar()->value();
    grid->SetTopRow(top);
    grid->SetLeftCol(horizontalScrollBar()->value());
    if (top != verticalScrollBar()->value()) {
        fUpdatingScrollBars = true;
        verticalScrollBar()->setValue(top);
        fUpdatingScrollBars = false;
    }
    viewport()->update();
}

void TCellGridView::ScrollToCell(int ACol, int ARow)
{
    ICellGrid *grid = CellGrid();
    if (!grid)
        return;
    const QSize size = viewport()->size();
    const int top = scrollTarget<TLine>(rows(*grid), ARow, size.height(), kGridLine);
    if (top >= 0)
        grid->SetTopRow(top);
    const int left = scrollTarget<TLine>(columns(*grid), ACol, size.width(), kGridLine);
    if (left >= 0)
        grid->SetLeftCol(left);
    updateScrollBars();
    viewport()->update();
}

void TCellGridView::InvalidateRow(int ARow)
{
    const QSize size = viewport()->size();
    for (const TLine &r : visibleRows(size.height()))
        if (r.index == ARow)
            viewport()->update(QRect(0, r.start, size.width(), r.size + kGridLine));
}

void TCellGridView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

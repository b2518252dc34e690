/*
 * Works out which columns and rows stand where in the viewport, and builds scrolling, hit testing,
 * painting and key movement on that one answer. Both directions become a TAxis, so the same
 * helpers serve columns and rows. No layout is stored: each query walks the line sizes again from
 * the grid's LeftCol and TopRow, a resize preview replacing the grid's own size. updateScrollBars
 * and scrollContentsBy carry the position between grid and scroll bars, and fUpdatingScrollBars
 * keeps one from setting off the other.
 */
#include "ui/CellGridView.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/qdrawutil.h>

#include <algorithm>
#include <functional>
#include <utility>

namespace CellGridViewDetail {

// One direction of the grid: columns or rows.
struct TAxis
{
    int count = 0;
    int fixed = 0; // never more than count
    int first = 0; // the first scrolled line shown
    std::function<int(int)> size;
};

// The size comes in as a callback instead of being read from the grid, so that a resize preview
// takes part in all the geometry.
TAxis columns(const ICellGrid &grid, std::function<int(int)> width)
{
    return {grid.ColCount(), qMin(grid.FixedCols(), grid.ColCount()), grid.LeftCol(),
            std::move(width)};
}

TAxis rows(const ICellGrid &grid, std::function<int(int)> height)
{
    return {grid.RowCount(), qMin(grid.FixedRows(), grid.RowCount()), grid.TopRow(),
            std::move(height)};
}

// Lays the lines out from 0: the fixed ones, then the scrolled ones from first on. A line is taken
// when it starts before limit, so the last may reach past it. Folded lines get no entry, hence an
// entry's position in the result is not its line index.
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
    // A scroll position still inside the fixed lines must not list them twice.
    for (int i = qMax(axis.first, axis.fixed); i < axis.count && at < limit; ++i)
        add(i);
    return lines;
}

// What the fixed lines leave of avail.
int spaceAfterFixed(const TAxis &axis, int avail, int gridLine)
{
    // The result goes negative when the fixed lines alone are larger than the view; the callers
    // then find room for no further line.
    for (int i = 0; i < axis.fixed; ++i)
        if (axis.size(i) > 0)
            avail -= axis.size(i) + gridLine;
    return avail;
}

// Walks back from the last line while whole lines fit. With 10 rows of 20 pixels, 1 of them fixed,
// and 100 pixels, 80 are left: rows 9 to 6 fill them and the result is 6.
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
    // Never below fixed, even with no scrolled line at all, so that callers can use the result as
    // the upper bound of a range starting at fixed.
    return qMax(first, axis.fixed);
}

// The first line to show so that line index stands at the far end: walks back while the
// lines fit.
int firstLineEndingWith(const TAxis &axis, int index, int avail, int gridLine)
{
    avail = spaceAfterFixed(axis, avail, gridLine);
    int first = index;
    // The line itself counts even when it is larger than the space, so the result is then index.
    // With 20 pixel rows, 1 fixed, and 100 pixels, index 8 gives 5: rows 5 to 8 fill the 80 left.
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
    // A line before the scrolled part becomes the first one; a line beyond the far end is brought
    // in just far enough to stand last.
    if (index < axis.first)
        return index;
    const std::vector<Line> lines = visibleLines<Line>(axis, avail, gridLine);
    const bool shown = std::any_of(lines.begin(), lines.end(), [&](const Line &l) {
        return l.index == index && l.start + l.size <= avail;
    });
    // A folded line further on cannot be shown by scrolling, so the position stays.
    if (shown || axis.size(index) <= 0)
        return -1;
    return firstLineEndingWith(axis, index, avail, gridLine);
}

} // namespace CellGridViewDetail

using namespace CellGridViewDetail;

TCellGridView::TCellGridView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    // Qt does not erase the viewport before a paint event, so painting has to cover every pixel of
    // the dirty area, the parts beyond the cells included.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // The bars count rows and columns, not pixels: their values are line indices.
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(1);
}

// Needs a grid: CellGrid() is used unchecked, so callers test it first. A preview of 0 pixels
// counts as a width and hides the column; only a negative one means there is none.
int TCellGridView::shownColWidth(int ACol) const
{
    if (fPreviewOrientation == Qt::Horizontal && ACol == fPreviewIndex && fPreviewPixels >= 0)
        return fPreviewPixels;
    return CellGrid()->ShownColWidth(ACol);
}

int TCellGridView::shownRowHeight(int ARow) const
{
    if (fPreviewOrientation == Qt::Vertical && ARow == fPreviewIndex && fPreviewPixels >= 0)
        return fPreviewPixels;
    return CellGrid()->ShownRowHeight(ARow);
}

// Only stores the preview. Nothing is repainted or bounded until the caller asks for it, for
// instance through Refresh.
void TCellGridView::setResizePreview(Qt::Orientation Orientation, int Index, int Pixels)
{
    fPreviewOrientation = Orientation;
    fPreviewIndex = Index;
    fPreviewPixels = Pixels;
}

void TCellGridView::endResizePreview()
{
    fPreviewIndex = -1;
    fPreviewPixels = -1;
}

// Goes by what is shown, not by Index - 1: folded lines are passed over, and with one fixed row
// and TopRow 6 the line before row 6 is row 0. The first entry and an Index not in Lines both give
// -1.
TCellGridView::TLine TCellGridView::lineBefore(const std::vector<TLine> &Lines, int Index)
{
    for (size_t i = 1; i < Lines.size(); ++i)
        if (Lines[i].index == Index)
            return Lines[i - 1];
    return TLine{-1, 0, 0};
}

void TCellGridView::Refresh()
{
    updateScrollBars();
    viewport()->update();
}

std::vector<TCellGridView::TLine> TCellGridView::visibleColumns(int Limit) const
{
    const ICellGrid *grid = CellGrid();
    return grid ? visibleLines<TLine>(columns(*grid, [this](int c) { return shownColWidth(c); }),
                                      Limit, kGridLine)
                : std::vector<TLine>();
}

std::vector<TCellGridView::TLine> TCellGridView::visibleRows(int Limit) const
{
    const ICellGrid *grid = CellGrid();
    return grid ? visibleLines<TLine>(rows(*grid, [this](int r) { return shownRowHeight(r); }),
                                      Limit, kGridLine)
                : std::vector<TLine>();
}

// A cell cut off by the viewport's edge gives its full rectangle, which then reaches past the
// viewport.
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
    // A hit in one direction only, such as right of the last column, must not leave a half valid
    // cell behind.
    if (ACol < 0 || ARow < 0) {
        ACol = ARow = -1;
        return false;
    }
    return true;
}

int TCellGridView::lastTopRow() const
{
    const ICellGrid *grid = CellGrid();
    return grid ? lastFirstLine(rows(*grid, [this](int r) { return shownRowHeight(r); }),
                                viewport()->height(), kGridLine)
                : 0;
}

int TCellGridView::lastLeftCol() const
{
    const ICellGrid *grid = CellGrid();
    return grid ? lastFirstLine(columns(*grid, [this](int c) { return shownColWidth(c); }),
                                viewport()->width(), kGridLine)
                : 0;
}

void TCellGridView::updateScrollBars()
{
    ICellGrid *grid = CellGrid();
    if (!grid || fUpdatingScrollBars)
        return;
    // Setting a range or value calls scrollContentsBy, which would write both bars back into the
    // grid while the horizontal one still holds its old value.
    fUpdatingScrollBars = true;
    const int fixedRows = qMin(grid->FixedRows(), grid->RowCount());
    const int fixedCols = qMin(grid->FixedCols(), grid->ColCount());
    const int maxTop = lastTopRow();
    const int maxLeft = lastLeftCol();
    // Pulls the position back when the view grew or rows went. With 10 rows of 20 pixels, 1 fixed,
    // a view growing from 100 to 140 pixels moves TopRow from 6 to 4.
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
    // Goes on in the direction of the scroll: with rows 6 and 7 folded, a step down from 5 lands
    // on 8 and a step up from 8 on 5. Columns get no such treatment.
    while (top >= grid->FixedRows() && top < grid->RowCount() && shownRowHeight(top) <= 0)
        top += step;
    // No shown row that way: the bar's own value stands.
    if (top >= grid->RowCount() || top < grid->FixedRows())
        top = verticalScrollBar()->value();
    grid->SetTopRow(top);
    grid->SetLeftCol(horizontalScrollBar()->value());
    // The bar has to follow to the row actually taken, or the next step would start from the
    // folded one. The flag keeps this from coming back here.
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
    // Each direction is decided alone; -1 leaves its position as it is.
    const int top = scrollTarget<TLine>(rows(*grid, [this](int r) { return shownRowHeight(r); }),
                                        ARow, size.height(), kGridLine);
    if (top >= 0)
        grid->SetTopRow(top);
    const int left = scrollTarget<TLine>(columns(*grid, [this](int c) { return shownColWidth(c); }),
                                         ACol, size.width(), kGridLine);
    if (left >= 0)
        grid->SetLeftCol(left);
    // Bounds the new position and moves the bars to it, so it has to come after both setters.
    updateScrollBars();
    viewport()->update();
}

// Covers the row's present strip only, and nothing when the row is not shown. A changed height
// moves the rows below and needs Refresh.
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
    // The last possible first row and column depend on the viewport's size.
    updateScrollBars();
}

void TCellGridView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // paintCells reads hasFocus() when it paints, so the current cell changes its look only
    // through a repaint.
    viewport()->update();
}

void TCellGridView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// ---- painting --------------------------------------------------------------------------------

void TCellGridView::paintCells(QPainter &Painter, const QRect &Dirty, const QColor &Background,
                               bool Enabled, const TDrawCell &DrawCell) const
{
    const ICellGrid *grid = CellGrid();
    if (!grid || !Enabled) {
        Painter.fillRect(Dirty, Background);
        return;
    }
    const QSize size = viewport()->size();
    const std::vector<TLine> cols = visibleColumns(size.width());
    const std::vector<TLine> rows = visibleRows(size.height());
    const int right = cols.empty() ? 0 : cols.back().start + cols.back().size + kGridLine;
    const int bottom = rows.empty() ? 0 : rows.back().start + rows.back().size + kGridLine;
    // beyond the last column and row: the background
    if (right < size.width())
        Painter.fillRect(QRect(right, 0, size.width() - right, size.height()), Background);
    // Stops at right, as the strip beside the columns already covers the corner.
    if (bottom < size.height())
        Painter.fillRect(QRect(0, bottom, right, size.height() - bottom), Background);

    const TGridRect selection = grid->Selection();
    const bool focused = hasFocus();
    for (const TLine &r : rows) {
        // Dirty.bottom() is the last pixel inside, while start + size is the first one past the
        // row, hence > here and <= there. A row from 20 to 39 is skipped for a Dirty starting at
        // 40 or ending at 19.
        if (r.start > Dirty.bottom() || r.start + r.size + kGridLine <= Dirty.top())
            continue;
        for (const TLine &c : cols) {
            if (c.start > Dirty.right() || c.start + c.size + kGridLine <= Dirty.left())
                continue;
            TGridDrawState state = 0;
            if (c.index < grid->FixedCols() || r.index < grid->FixedRows()) {
                state |= gdFixed;
            } else {
                if (c.index >= selection.Left && c.index <= selection.Right &&
                    r.index >= selection.Top && r.index <= selection.Bottom)
                    state |= gdSelected;
                if (focused && c.index == grid->Col() && r.index == grid->Row())
                    state |= gdFocused;
            }
            DrawCell(c.index, r.index, QRect(c.start, r.start, c.size, r.size), state);
        }
    }
}

void TCellGridView::drawButton(QPainter &Painter, const QRect &Button, const QColor &Face) const
{
    QBrush fill(Face);
    qDrawWinButton(&Painter, Button, palette(), false, &fill);
}

// ---- keys -----------------------------------------------------------------------------------

bool TCellGridView::moveCurrentByKey(const QKeyEvent *event)
{
    const ICellGrid *grid = CellGrid();
    if (!grid)
        return false;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    // One row less than fits, so a page keeps a row in common with the last: 300 pixels at 20 each
    // give 14.
    const int page = qMax(1, viewport()->height() / qMax(1, grid->DefaultRowHeight()) - 1);
    switch (event->key()) {
    case Qt::Key_Left:
        moveCurrentBy(-1, 0, shift);
        return true;
    case Qt::Key_Right:
        moveCurrentBy(1, 0, shift);
        return true;
    case Qt::Key_Up:
        moveCurrentBy(0, -1, shift);
        return true;
    case Qt::Key_Down:
        moveCurrentBy(0, 1, shift);
        return true;
    case Qt::Key_PageUp:
        moveCurrentBy(0, -page, shift);
        return true;
    case Qt::Key_PageDown:
        moveCurrentBy(0, page, shift);
        return true;
    case Qt::Key_Home:
        // Overshoots on purpose; moveCurrentBy stops at the edge, and in the rows at the outermost
        // one shown.
        moveCurrentBy(-grid->ColCount(), ctrl ? -grid->RowCount() : 0, shift);
        return true;
    case Qt::Key_End:
        moveCurrentBy(grid->ColCount(), ctrl ? grid->RowCount() : 0, shift);
        return true;
    default:
        return false;
    }
}

void TCellGridView::moveCurrentBy(int DCol, int DRow, bool Extend)
{
    const ICellGrid *grid = CellGrid();
    // Without a scrolled cell the bounds below would be crossed, the lower above the upper.
    if (!grid || grid->ColCount() <= grid->FixedCols() || grid->RowCount() <= grid->FixedRows())
        return;
    const int col = qBound(grid->FixedCols(), grid->Col() + DCol, grid->ColCount() - 1);
    int row = grid->Row();
    const int step = DRow > 0 ? 1 : -1;
    // Counts shown rows only: from row 4 with 5 and 6 folded, a DRow of 2 ends on 8. When only
    // folded rows are left, the last shown row reached stays current.
    for (int moved = 0; moved < qAbs(DRow);) {
        int next = row + step;
        // rows folded away are passed over
        while (next >= grid->FixedRows() && next < grid->RowCount() && shownRowHeight(next) <= 0)
            next += step;
        if (next < grid->FixedRows() || next >= grid->RowCount())
            break;
        row = next;
        ++moved;
    }
    row = qBound(grid->FixedRows(), row, grid->RowCount() - 1);
    setCurrent(col, row, Extend);
    ScrollToCell(col, row);
}

// ---- cursors --------------------------------------------------------------------------------

QCursor TCellGridView::cursorOfKind(int Kind) const
{
    return StandardCursor(Kind);
}

QCursor TCellGridView::StandardCursor(int Kind)
{
    switch (Kind) {
    case gcSplitH:
        return QCursor(Qt::SplitHCursor);
    case gcSplitV:
        return QCursor(Qt::SplitVCursor);
    case gcDrag:
        return QCursor(Qt::DragMoveCursor);
    case gcNoDrop:
        return QCursor(Qt::ForbiddenCursor);
    default:
        return QCursor(Qt::ArrowCursor);
    }
}

void TCellGridView::showCursor(int Kind)
{
    // Also means that a kind's cursor is not fetched again while that kind is shown, even if
    // cursorOfKind would now give another.
    if (Kind == fCursorKind)
        return;
    fCursorKind = Kind;
    if (Kind == 0)
        viewport()->unsetCursor();
    else
        viewport()->setCursor(cursorOfKind(Kind));
}

// Sign paints in its own coordinates from 0, 0, moved to SignAt. What reaches beyond the 32 by 32
// pixmap is lost: a tick, 13 wide, at x 14 ends near 27. It starts with the arrow's white pen and
// black brush and must set its own.
QCursor TCellGridView::SignCursor(const QPoint &SignAt, const std::function<void(QPainter &)> &Sign)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QPolygon arrow({QPoint(0, 0), QPoint(0, 15), QPoint(4, 11), QPoint(7, 17), QPoint(9, 16),
                          QPoint(6, 10), QPoint(11, 10)});
    p.setPen(Qt::white);
    p.setBrush(Qt::black);
    p.drawPolygon(arrow);
    p.translate(SignAt);
    Sign(p);
    // Painting has to end before the pixmap is handed on.
    p.end();
    return QCursor(pixmap, 0, 0);
}

void TCellGridView::PaintTickSign(QPainter &Painter)
{
    Painter.setPen(QPen(QColor(0x00, 0x80, 0x00), 2));
    Painter.drawLine(1, 7, 5, 12);
    Painter.drawLine(5, 12, 13, 1);
}

void TCellGridView::PaintPieSign(QPainter &Painter, const QColor &Color, int Size, int Sweep)
{
    Painter.setPen(Qt::black);
    Painter.setBrush(Qt::white);
    Painter.drawEllipse(QRect(0, 0, Size, Size));
    Painter.setBrush(Color);
    // Qt counts angles in sixteenths of a degree, counterclockwise from 3 o'clock. The slice
    // starts at 12 o'clock and the minus turns it clockwise: a Sweep of 90 ends at 3 o'clock.
    Painter.drawPie(QRect(0, 0, Size, Size), 90 * 16, -Sweep * 16);
}

void TCellGridView::PaintListSign(QPainter &Painter, int Size)
{
    Painter.setPen(Qt::black);
    Painter.setBrush(Qt::white);
    Painter.drawRect(0, 0, Size, Size);
    // The lines lie at 3, 6 and 9 whatever the Size, so a box has to be larger than 9 to hold
    // them.
    for (int i = 0; i < 3; ++i)
        Painter.drawLine(3, 3 + 3 * i, Size - 3, 3 + 3 * i);
}

void TCellGridView::PaintTextSign(QPainter &Painter, int Width, const QString &Text)
{
    Painter.setPen(Qt::black);
    Painter.setBrush(QColor(0xFF, 0xFF, 0xE0));
    Painter.drawRect(0, 2, Width, 10);
    QFont font = Painter.font();
    // A size in pixels keeps the text in step with the box of fixed height, whatever the screen's
    // resolution.
    font.setPixelSize(9);
    Painter.setFont(font);
    Painter.drawText(QRect(0, 2, Width, 10), Qt::AlignCenter, Text);
}

#pragma once

// TCellGridView: a scroll area over a grid of cells whose leading rows and columns stay
// fixed while the others scroll by whole rows and columns, so that painting a page costs
// the same wherever it lies in a long worksheet. The personnel-cost worksheet and the
// balance panel view derive from it; they paint the cells and handle the mouse, the view
// keeps the geometry (which cells are shown where, the scroll bars and the scroll position,
// kept in the grid: LeftCol, TopRow) and what both worksheets do alike: the paint loop over
// the cells shown with their draw states, the arrow, page, Home and End keys, the cursor
// kinds and the push-button face of fixed cells.
//
// The grid comes in through ICellGrid (platform/CellGrid), which the worksheet models
// implement. A row or column of no height or width (folded) is not shown and takes no place;
// a scroll step lands on the next row that is shown.

#include "platform/CellGrid.h"

#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QCursor>
#include <QtWidgets/QAbstractScrollArea>

#include <functional>
#include <vector>

class QKeyEvent;
class QPainter;

// The cursor kinds every worksheet view shows in Qt's own shapes (TCellGridView::
// StandardCursor); a view's own kinds, its grid's cursor slots and arrows with a sign, are
// positive.
enum TGridCursor : int {
    gcDefault = 0,
    gcSplitH = -10, // over a heading's resize zone
    gcSplitV = -11, // over a marker's resize zone
    gcDrag = -12,   // moving columns or rows
    gcNoDrop = -13, // where moved columns or rows cannot go
};

class TCellGridView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit TCellGridView(QWidget *parent = nullptr);

    // The rectangle of a cell in viewport coordinates; empty when the cell is not shown.
    QRect CellRect(int ACol, int ARow) const;
    // The cell under a viewport point (a grid line belongs to the cell left of or above
    // it); false (and -1, -1) outside every cell.
    bool MouseToCell(const QPoint &Pos, int &ACol, int &ARow) const;
    // Scrolls so that the cell is shown (fixed rows and columns are always shown).
    void ScrollToCell(int ACol, int ARow);
    // Repaints one row.
    void InvalidateRow(int ARow);
    // Repaints everything after the grid changed.
    void Refresh();
    // Qt's shape of a kind of TGridCursor; the arrow for any other kind.
    static QCursor StandardCursor(int Kind);
    // An arrow with a sign painted beside it at SignAt, hot spot at the arrow's tip: the
    // cursors of the worksheets.
    static QCursor SignCursor(const QPoint &SignAt, const std::function<void(QPainter &)> &Sign);
    // Signs of those cursors, drawn from the sign's top left corner: a green tick (values
    // behind the cell), a pie of Size pixels with a slice of Sweep degrees in Color, a list in
    // a box of Size pixels (properties), a box Width pixels wide with a text (typing).
    static void PaintTickSign(QPainter &Painter);
    static void PaintPieSign(QPainter &Painter, const QColor &Color, int Size, int Sweep);
    static void PaintListSign(QPainter &Painter, int Size);
    static void PaintTextSign(QPainter &Painter, int Width, const QString &Text);

protected:
    // The width of the line between two cells.
    static constexpr int kGridLine = 0;

    struct TLine
    {
        int index;
        int start; // x or y in the viewport
        int size;  // width or height without the grid line
    };

    // The grid shown; nullptr: none. The const one is for reading (sizes, the lines shown),
    // the other for scrolling.
    virtual ICellGrid *CellGrid() = 0;
    virtual const ICellGrid *CellGrid() const = 0;

    // The fixed, then the scrolled columns (rows) that start before Limit.
    std::vector<TLine> visibleColumns(int Limit) const;
    std::vector<TLine> visibleRows(int Limit) const;
    // The last first scrolled row (column) that still fills the view.
    int lastTopRow() const;
    int lastLeftCol() const;
    // Keeps the scroll position in its range and the scroll bars on it.
    void updateScrollBars();
    // The line shown before Index in Lines; index -1 when there is none.
    static TLine lineBefore(const std::vector<TLine> &Lines, int Index);

    // Follows the Invalidated (Refresh) and RowInvalidated (InvalidateRow) signals of Grid in
    // place of the grid followed before; nullptr: none.
    template <class Grid> void followGrid(Grid *grid)
    {
        QObject::disconnect(fInvalidated);
        QObject::disconnect(fRowInvalidated);
        if (!grid)
            return;
        fInvalidated = connect(grid, &Grid::Invalidated, this, &TCellGridView::Refresh);
        fRowInvalidated = connect(grid, &Grid::RowInvalidated, this, &TCellGridView::InvalidateRow);
    }

    // While the mouse resizes a column or row, it is shown at Pixels and the grid keeps its
    // own size until the release; endResizePreview shows the grid's again.
    void setResizePreview(Qt::Orientation Orientation, int Index, int Pixels);
    void endResizePreview();
    // The pixels shown for the line being resized; -1 when none is.
    int resizePreview() const { return fPreviewPixels; }
    // The width (height) a column (row) is shown at: the grid's, or the resize preview's.
    int shownColWidth(int ACol) const;
    int shownRowHeight(int ARow) const;

    // The cells within Dirty, each through DrawCell with its draw state: gdFixed for a cell of
    // the fixed rows and columns, else gdSelected inside the grid's selection and gdFocused on
    // the current cell while the view has the focus. The viewport beyond the last column and
    // row, and all of Dirty when no grid is shown or Enabled is false, is filled in Background.
    using TDrawCell =
        std::function<void(int ACol, int ARow, const QRect &Rect, TGridDrawState State)>;
    void paintCells(QPainter &Painter, const QRect &Dirty, const QColor &Background, bool Enabled,
                    const TDrawCell &DrawCell) const;
    // The push button of a fixed cell, in the face colour Face.
    void drawButton(QPainter &Painter, const QRect &Button, const QColor &Face) const;

    // The arrow, page, Home and End keys move the current cell (Ctrl with Home or End: to the
    // first or last row as well; Shift: the selection grows); false for any other key.
    bool moveCurrentByKey(const QKeyEvent *event);
    // Moves the current cell by DCol columns and DRow rows shown (rows not shown are passed
    // over), within the scrolled cells, through setCurrent, and scrolls it into view.
    void moveCurrentBy(int DCol, int DRow, bool Extend);
    // Makes the cell current, or with Extend the far corner of the selection.
    virtual void setCurrent(int ACol, int ARow, bool Extend) = 0;

    // The cursor kinds of the derived view (0: the default cursor): showCursor puts a kind's
    // cursor (cursorOfKind) on the viewport when another one is shown.
    virtual QCursor cursorOfKind(int Kind) const;
    void showCursor(int Kind);
    int shownCursor() const { return fCursorKind; }

    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;
    // The current cell shows the focus.
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool fUpdatingScrollBars = false;
    QMetaObject::Connection fInvalidated;
    QMetaObject::Connection fRowInvalidated;
    Qt::Orientation fPreviewOrientation = Qt::Horizontal;
    int fPreviewIndex = -1;
    int fPreviewPixels = -1;
    int fCursorKind = 0;
};

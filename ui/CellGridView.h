#pragma once

// TCellGridView: a scroll area over a grid of cells whose leading rows and columns stay
// fixed while the others scroll by whole rows and columns, so that painting a page costs
// the same wherever it lies in a long worksheet. The personnel-cost worksheet and the
// balance panel view derive from it; they paint the cells and handle mouse and keys, the
// view keeps the geometry: which cells are shown where, the scroll bars and the scroll
// position (kept in the grid: LeftCol, TopRow).
//
// The grid comes in through ICellGrid, which the derived view implements over its data.
// A row or column of no height or width (folded) is not shown and takes no place; a scroll
// step lands on the next row that is shown.

#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtWidgets/QAbstractScrollArea>

#include <vector>

class ICellGrid
{
public:
    virtual ~ICellGrid() = default;
    virtual int ColCount() const = 0;
    virtual int RowCount() const = 0;
    virtual int FixedCols() const = 0;
    virtual int FixedRows() const = 0;
    // 0 or less: not shown.
    virtual int ColWidths(int ACol) const = 0;
    virtual int RowHeights(int ARow) const = 0;
    // The first scrolled column and row shown.
    virtual int LeftCol() const = 0;
    virtual int TopRow() const = 0;
    virtual void SetLeftCol(int ACol) = 0;
    virtual void SetTopRow(int ARow) = 0;
    // The page step of the scroll bars: the view's size by these.
    virtual int DefaultColWidth() const = 0;
    virtual int DefaultRowHeight() const = 0;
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

    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool fUpdatingScrollBars = false;
};

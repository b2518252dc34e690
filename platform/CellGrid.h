#pragma once

// A worksheet as a grid of cells in the class library's manner: leading rows and columns that
// stay fixed, the others scrolled by whole rows and columns, a current cell and a selection.
// The personnel-cost and the balance worksheet models implement ICellGrid over their own data;
// the cell-grid view (ui/CellGridView) shows any of them. No widget here: the models stay
// free of the user interface.

// A rectangle of cells of a worksheet (or of millimetres for the margins); -1 everywhere
// for none.
struct TGridRect
{
    int Left = -1;
    int Top = -1;
    int Right = -1;
    int Bottom = -1;
    bool operator==(const TGridRect &) const = default;
};

// The draw state of a cell handed to the column objects' painting.
enum TGridDrawStateFlag { gdSelected = 0x1, gdFocused = 0x2, gdFixed = 0x4 };
using TGridDrawState = int;

class ICellGrid
{
public:
    virtual ~ICellGrid() = default;
    virtual int ColCount() const = 0;
    virtual int RowCount() const = 0;
    virtual int FixedCols() const = 0;
    virtual int FixedRows() const = 0;
    // The width and height a column or row takes on the screen; 0 or less: not shown (a row
    // folded away).
    virtual int ShownColWidth(int ACol) const = 0;
    virtual int ShownRowHeight(int ARow) const = 0;
    // The first scrolled column and row shown.
    virtual int LeftCol() const = 0;
    virtual int TopRow() const = 0;
    virtual void SetLeftCol(int ACol) = 0;
    virtual void SetTopRow(int ARow) = 0;
    // The page step of the scroll bars and the keys: the view's size by these.
    virtual int DefaultColWidth() const = 0;
    virtual int DefaultRowHeight() const = 0;
    // The current cell and the selected cells.
    virtual int Col() const = 0;
    virtual int Row() const = 0;
    virtual TGridRect Selection() const = 0;
};

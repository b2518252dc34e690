#pragma once

// THalvoniGridView: the report worksheet on screen. A cell-grid view (ui/CellGridView) over
// a THalvoniGrid (not owned) that paints the fixed header row and column, lets the column objects
// paint their cells, and turns mouse and keys into the grid's operations: selecting whole columns
// and rows, moving blocks of them by their header's lower or right edge, resizing (the whole
// selection follows), folding head sum lines, editing columns and cells, search and the
// internal clipboard. Scrolling (by whole rows and columns) and the cells' places are the
// cell-grid view's; the report's cells abut (kGridLine 0): texts of the group columns run
// on over the following cells, the outline's tree lines join from line to line, and the
// lines between cells are the frames.
//
// The view repaints from its grid's signals alone (Invalidated, RowInvalidated): what an
// operation of the grid changed, the grid tells. The user's gestures are the view's own
// signals below; the main window connects them and the grid's OnColWidthChanged and
// OnRowHeightChanged, and is the grid's host for the column and cell editors. The current
// cell, selection and scroll position are the grid's view state, which the view reads and
// sets as one (THalvoniGrid::ViewState).

#include "ui/CellGridView.h"
#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtGui/QColor>
#include <QtGui/QFont>

#include <functional>
#include <vector>

class THalvoniGrid;

// The mouse cursors of the worksheet: 1 to 8 are the grid's cursor slots; sizing, dragging
// and no-drop are the worksheet views' standard kinds.
enum THalvoniCursor : int {
    hcDefault = 0,
    hcHasData = 1,     // a value line of a period-range column with an evaluation entry
    hcShowPie = 2,     // a head sum line of a data column
    hcProperties = 3,  // the corner cell and the column headers
    hcEditValue = 4,   // (kept for the slot numbers, not shown by the grid)
    hcEditString = 5,  // a caption column or a manual-values line
    hcShowPieH = 6,    // the group column of a line's own level
    hcInvalidData = 7, // a value line of a period-range column without an evaluation entry
    hcShowPieUp = 8,   // a foot sum line of a data column
    hcDrag = gcDrag,
    hcNoDrop = gcNoDrop,
    hcSplitH = gcSplitH,
    hcSplitV = gcSplitV,
};

// What a press of the left button started.
enum THalvoniMouseMode : int {
    hmNone = 0,
    hmSelect = 1,
    hmMoveColumns = 2,
    hmMoveRows = 3,
    hmResizeColumn = 4,
    hmResizeRow = 5,
};

class THalvoniGridView : public TCellGridView
{
    Q_OBJECT

public:
    // Shows Grid (not owned; it must outlive the view or be replaced by SetGrid).
    explicit THalvoniGridView(THalvoniGrid *Grid, QWidget *parent = nullptr);
    ~THalvoniGridView() override;

    THalvoniGrid *Grid() const { return fGrid; }
    // Shows another grid (nullptr: nothing); fills the grid's empty outline and column
    // symbols with the view's own.
    void SetGrid(THalvoniGrid *Grid);

    // ---- geometry (CellRect, MouseToCell, ScrollToCell, InvalidateRow, Refresh:
    // TCellGridView) ---------------------------------------------------------------------------

    // ---- interaction ------------------------------------------------------------------------
    // The column editor of ACol at its header (through the grid's EditColumn and its host's
    // editor); the cell editor of a manual line's cell.
    bool EditColumn(int ACol);
    bool EditCell(int ACol, int ARow);
    // Search from the current cell (Direction 1 forwards, 0 backwards); the hit is shown.
    bool Find(const QString &Text, int Direction);
    // The chart window's stepping; the new current line is shown.
    bool GotoSumRow(bool Forward);
    bool GotoDataRow(bool Forward);
    // Outline folding with the hourglass shown.
    void CollapseGroup(int ARow);
    void ExpandGroup(int ARow);
    bool CollapseLevel(int ACol);
    bool ExpandLevel(int ACol);
    // The colour or font of the current line for every selected line, chosen in the system
    // dialogs (or through the choosers below).
    void ChooseRowColor();
    void ChooseRowFont();
    std::function<bool(QColor &Color)> ColorChooser;
    std::function<bool(QFont &Font)> FontChooser;

    // ---- state for the host and the tests -------------------------------------------------
    THalvoniMouseMode MouseMode() const { return fMouseMode; }
    bool Dragging() const { return fDragging; }
    THalvoniCursor CursorKind() const { return THalvoniCursor(shownCursor()); }
    // The cursor the worksheet shows for a cursor kind.
    static QCursor CursorOf(THalvoniCursor Kind);

Q_SIGNALS:
    // The current cell or the selection changed (by mouse, keys or an operation of the view).
    void SelectionChanged();
    // A click on a header cell (the fixed row or column) ended.
    void HeaderClicked();
    // A double click on the corner cell (0, 0): the report's properties.
    void CornerDoubleClicked();
    // A double click on a cell of the report (column and row >= 1).
    void CellDoubleClicked(int ACol, int ARow);
    // A column was changed in its editor.
    void ColumnEdited(int ACol);
    // The columns Left..Right were dragged so that the first landed on Target (Target left of
    // them) or the last (Target right of them).
    void ColumnsMoved(int Left, int Right, int Target);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

    ICellGrid *CellGrid() override;
    const ICellGrid *CellGrid() const override;
    void setCurrent(int ACol, int ARow, bool Extend) override;
    QCursor cursorOfKind(int Kind) const override { return CursorOf(THalvoniCursor(Kind)); }

private:
    void drawCell(QPainter &Painter, int ACol, int ARow, const QRect &Rect, int State);
    void drawFixedCell(QPainter &Painter, int ACol, int ARow, const QRect &Rect);
    void drawColumnHeader(QPainter &Painter, int ACol, const QRect &Inner, const QColor &Brush);
    void drawOutlineImage(QPainter &Painter, int ARow, const QRect &Inner);
    void updateSmartCursor(const QPoint &Pos);
    THalvoniCursor sizingCursor(const QPoint &Pos) const;
    void selectionChangedByUser();
    QPoint headerScreenPos(int ACol);

    THalvoniGrid *fGrid = nullptr;
    QMetaObject::Connection fDestroyed;

    // mouse state
    bool fDragging = false;
    QPoint fMouseDownPoint;
    int fDownCol = -1;
    int fDownRow = -1;
    bool fLeftDownCell = false; // the drag has left the pressed cell
    TGridRect fSelectionAtMouseDown;
    THalvoniMouseMode fMouseMode = hmNone;
    int fResizeIndex = -1; // the column or row being resized
    int fResizeStart = 0;  // its left or top edge in the viewport
    int fAnchorCol = 1;    // the fixed corner of a range selected over cells
    int fAnchorRow = 1;
};

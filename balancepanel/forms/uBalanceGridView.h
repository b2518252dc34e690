#pragma once

// TBalanceGridView: the balance worksheet on screen. A cell-grid view (ui/CellGridView) over
// a TBalanceGrid (not owned) that paints the heading row and the marker column itself
// (push-button cells in the header colours, the row kinds' marker icons, the fold icons of
// sum rows, the drop bars of a move) and hands every data cell to the cell drawing of the
// column objects (balancepanel/uBalancePanelPaint), which printing shares.
//
// The mouse works in modes kept in the grid (TBalanceViewState::MouseMode): a press decides
// them by the pixel zones of the heading and marker cells (resize within 5 pixels of the
// right or bottom edge and 3 of the left or top edge, move a selected block within 5 pixels
// of the bottom or right edge, otherwise select). A release within a squared distance of
// 17 pixels is a click and moves nothing. Ctrl with + or - and the wheel with Ctrl zoom by
// 1.1; sizes follow from the millimetres. Notes show as hints beside their cell.
//
// The view's gestures are its own signals (a row's, a column's or a cell's editor asked for, a
// fold clicked, the format painter dropped, an edit refused, a header clicked, a double click);
// the window that shows the view connects them, and without a connection a gesture does
// nothing. Every mouse, key and wheel handler runs guarded: an exception becomes a German
// message, the program goes on.

#include "reportengine/uCellPainter.h"
#include "ui/CellGridView.h"

#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QCursor>
#include <QtGui/QFont>
#include <QtGui/QImage>

#include <optional>
#include <vector>

class TBalanceGrid;
struct TBalancePaintContext;

// The screen cursors: the grid's slots 1 to 7 and the class library's drag cursors.
enum TBalanceCursor : int {
    bcDefault = 0,
    bcHasData = 1,    // "HASDATA": a value cell of a data column
    bcShowPie = 2,    // "SHOWPIE": a sum row of a value column
    bcProperties = 3, // "PROPERTIES": a heading or marker cell that opens its editor
    bcEditValue = 4,  // "EDITVALUE"
    bcEditString = 5, // "EDITSTRING": a cell that can be typed into
    bcShowPieH = 6,   // "SHOWPIE_H": the caption of a value row
    bcCopyFormat = 7, // "COPYFORMAT": the format painter
    bcSplitH = gcSplitH,
    bcSplitV = gcSplitV,
    bcDrag = gcDrag,
    bcNoDrop = gcNoDrop,
};

// ---- selection rectangles ---------------------------------------------------------------------
// Windows' rectangle rules on cell rectangles whose right and bottom edges count one cell
// further out. An empty result is the empty selection (-1 everywhere).
bool GridRectIsEmpty(const TGridRect &R);
TGridRect NormalizedGridRect(int Col1, int Row1, int Col2, int Row2);
bool GridRectsOverlap(const TGridRect &A, const TGridRect &B);
// A less Cut: only a band of Cut that spans A's full width or height at one of A's edges is
// removed; otherwise A stays (Windows SubtractRect). Nothing left: empty.
TGridRect SubtractGridRect(const TGridRect &A, const TGridRect &Cut);
// The smallest rectangle holding both (an empty one adds nothing).
TGridRect UnionGridRect(const TGridRect &A, const TGridRect &B);
// The selection SelectRange sets on a grid of that size: nullopt when it sets nothing (a
// rectangle of data cells: the grid's own cell selection applies).
std::optional<TGridRect> SelectRangeRect(int ColCount, int RowCount, const TGridRect &Old,
                                         int StartCol, int StartRow, int EndCol, int EndRow,
                                         bool Extend);
// A note as the hint shows it: at most 40 lines of at most 200 characters, 4000 in all.
QString NoteHintText(const QString &Note);

// Why the cell cannot be typed into, as the status line says it; empty when it can: a caption
// cell, a manual column (not in a sum or formula row while its sums count) and a manual row
// (not in a formula column), never a page break or a blank row, only while the grid may be
// edited.
QString CellEditRefusal(TBalanceGrid &Grid, int ACol, int ARow);

class TBalanceGridView : public TCellGridView
{
    Q_OBJECT

public:
    // Shows Grid (not owned; it must outlive the view or be replaced by SetGrid).
    explicit TBalanceGridView(TBalanceGrid *Grid, QWidget *parent = nullptr);
    ~TBalanceGridView() override;

    TBalanceGrid *Grid() const { return fGrid; }
    void SetGrid(TBalanceGrid *Grid);

    // ---- operations of the grid ---------------------------------------------------------------
    // See SelectRangeRect; a rectangle of data cells becomes the grid's cell selection from
    // the current cell.
    void SelectRange(int StartCol, int StartRow, int EndCol, int EndRow, bool Extend);
    // An undo snapshot, then every size from its millimetres at the new zoom.
    void SetZoom(double Z);
    double GetZoom() const;
    // The texts of the heading row and the marker column: the view's font at the zoom, as the
    // cells' fonts are.
    QFont HeadingFont() const;
    // The widest text of a data column (at least 10 pixels) becomes its width.
    void AutoSizeColumn(int ACol);
    // Edits the current cell in place (Return, F2, a double click; Typed: a printable key
    // typed on it), or says in StatusMessage why it cannot be edited.
    void EditCurrentCell(const QString &Typed = QString());
    // The cells become the selection, the current cell at its top left (the grid's
    // OnSelectCells: the columns a calculation cannot compute).
    void SelectCells(int Left, int Top, int Right, int Bottom);
    // The format painter: the current cell is the source until EndCopyFormat.
    void BeginCopyFormat();
    void EndCopyFormat();

    // ---- state for the host and the tests ------------------------------------------------------
    int MouseMode() const;
    // The column and the row before which moved columns or rows would be put (0: none).
    int DropCol() const { return fDropCol; }
    int DropRow() const { return fDropRow; }
    TBalanceCursor CursorKind() const { return TBalanceCursor(shownCursor()); }
    static QCursor CursorOf(TBalanceCursor Kind);
    // The hint shown beside a cell with a note (empty: none) and where.
    QString HintText() const { return fHintText; }
    QPoint HintPos() const { return fHintPos; }
    // The last right press: the point and the cell under it (for the host's menu).
    QPoint RightClickPoint() const { return fRightClickPoint; }
    int RightClickCol() const { return fRightClickCol; }
    int RightClickRow() const { return fRightClickRow; }
    // The marker images ("SUM", "TEXT", "MANUAL", "CALC", "FOLD", "UNFOLD").
    static QImage MarkerImage(const QString &Name);

Q_SIGNALS:
    void SelectionChanged();
    void ZoomChanged(double Zoom);
    // A message for the host's status line (why a cell cannot be edited).
    void StatusMessage(const QString &Text);
    // A double click on a row's marker or a column's heading: its editor.
    void RowEditRequested(int ARow);
    void ColumnEditRequested(int ACol);
    // Return, F2 or a double click on an editable cell: its in-place editor; a printable key
    // typed on it: the editor starting with Typed.
    void CellEditRequested(int ACol, int ARow);
    void CellTyped(int ACol, int ARow, const QString &Typed);
    // A double click on a data cell (it is the current cell then).
    void CellDoubleClicked(int ACol, int ARow);
    // A double click on the corner cell (0, 0): the report's settings.
    void CornerDoubleClicked();
    // A click on the fold icon of a sum row.
    void FoldClicked(int ARow);
    // The format painter released over the selection.
    void CopyFormatDropped();
    // An editing gesture (double click on a marker or a heading, F2, a row or column drag)
    // on a report that may not be edited: the window says why.
    void EditRefused(const QString &Command);
    // A click on a heading or a marker cell ended (no drag or resize).
    void HeaderClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void leaveEvent(QEvent *event) override;

    ICellGrid *CellGrid() override;
    const ICellGrid *CellGrid() const override;
    void setCurrent(int ACol, int ARow, bool Extend) override;
    QCursor cursorOfKind(int Kind) const override { return CursorOf(TBalanceCursor(Kind)); }

private:
    void drawFixedCell(QPainter &Painter, int ACol, int ARow, const QRect &Rect);
    void drawDataCell(QPainter &Painter, int ACol, int ARow, const QRect &Rect, int State,
                      const TBalancePaintContext &Context);
    void drawDropBars(QPainter &Painter);
    // The cell the mouse points at while a button is down: inside the data area, the last
    // column or row beyond the cells.
    void targetCell(const QPoint &Pos, int &ACol, int &ARow, QRect &CellArea) const;
    TBalanceCursor smartCursor(const QPoint &Pos) const;
    void updateHint(const QPoint &Pos);
    void hideHint();
    void zoomBy(bool In);
    void refuseEdit(const QString &Command);
    void moveSelectedColumns(int Target);
    void moveSelectedRows(int Target);
    void colWidthsChanged(int ACol);
    void rowHeightsChanged(int ARow);
    void setMouseMode(int Mode);
    QRect foldIconRect(int ARow, const QRect &Cell) const;

    void pressed(QMouseEvent *event);
    void moved(QMouseEvent *event);
    void released(QMouseEvent *event);
    void doubleClicked(QMouseEvent *event);
    void keyDown(QKeyEvent *event);

    TBalanceGrid *fGrid = nullptr;
    QMetaObject::Connection fDestroyed;
    QMetaObject::Connection fSelectCells;

    bool fMouseDown = false;
    QPoint fDownPos;
    int fDownCol = -1;
    int fDownRow = -1;
    TGridRect fDownSelection;
    int fDropCol = 0;
    int fDropRow = 0;
    // the column or row being resized and where the mouse would be at its zero size (its
    // pixels so far: resizePreview)
    int fResizeIndex = -1;
    int fResizeStart = 0;
    int fCopyFormatCol = -1;
    int fCopyFormatRow = -1;
    QString fHintText;
    QPoint fHintPos;
    QPoint fRightClickPoint;
    int fRightClickCol = -1;
    int fRightClickRow = -1;
};

/*
 * Shows a balance grid in a scrolling view and turns mouse, keyboard and wheel input into calls on
 * that grid or into signals for the host. Painting goes through paintCells, which hands each cell
 * to drawFixedCell or drawDataCell. A mouse gesture runs from pressed, which picks a mouse mode
 * and notes the starting state, through moved, which updates a selection, drop bar or size
 * preview, to released, which applies it. The mode is kept in the grid's view state, not in the
 * view, so painting, cursors and the handlers read the same value. The free functions at the top
 * hold the rectangle arithmetic, the hint text and the rule for which cells may be edited.
 */
#include "balancepanel/forms/uBalanceGridView.h"

#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "balancepanel/uBalancePanelPaint.h"
#include "balancepanel/uBalancePanelRowObjects.h"
#include "platform/Guard.h"

#include <QtCore/QHash>
#include <QtGui/QFontMetrics>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QToolTip>

#include <cmath>
#include <functional>

using namespace Qt::Literals::StringLiterals;
using namespace BalanceRowDefs;

namespace BalanceGridViewDetail {

// Zooming in multiplies by this and zooming out divides by it, so one step each way returns to the
// starting zoom, apart from rounding.
constexpr double kZoomStep = 1.1;
// A hint stays until the mouse leaves its cell.
constexpr int kHintShowTime = 24 * 60 * 60 * 1000;

// Windows' RECT of a cell rectangle: right and bottom one further out.
struct TWinRect
{
    // With right and bottom exclusive, widths and overlaps need no plus one: grid columns 2 to 4
    // become left 2, right 5.
    int left, top, right, bottom;
    bool empty() const { return right <= left || bottom <= top; }
};

TWinRect winRect(const TGridRect &R)
{
    return {R.Left, R.Top, R.Right + 1, R.Bottom + 1};
}

// Inverse of winRect. An empty rectangle becomes a default TGridRect, because subtracting one from
// its edges would give reversed bounds.
TGridRect gridRect(const TWinRect &R)
{
    if (R.empty())
        return {};
    return {R.left, R.top, R.right - 1, R.bottom - 1};
}

// A small picture in a box with a sign drawn over it.
QImage signImage(int size, const std::function<void(QPainter &, const QRect &)> &draw)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it must be filled before anything is painted on it.
    image.fill(Qt::transparent);
    QPainter p(&image);
    draw(p, QRect(0, 0, size, size));
    return image;
}

QImage letterMarker(const QString &letter, const QColor &color)
{
    return signImage(16, [&](QPainter &p, const QRect &box) {
        p.setPen(QColor(0x70, 0x70, 0x70));
        p.setBrush(QColor(0xFF, 0xFF, 0xF0));
        // An outline of pen width 1 reaches one pixel beyond the rectangle's width. In the 16
        // pixel box it covers pixels 1 to 14 and leaves a transparent pixel on each side.
        p.drawRect(box.adjusted(1, 1, -2, -2));
        QFont font = p.font();
        font.setPixelSize(11);
        font.setBold(true);
        p.setFont(font);
        p.setPen(color);
        p.drawText(box.adjusted(1, 0, -1, -1), Qt::AlignCenter, letter);
    });
}

QImage foldMarker(bool folded)
{
    return signImage(9, [folded](QPainter &p, const QRect &box) {
        p.setPen(QColor(0x50, 0x50, 0x50));
        p.setBrush(Qt::white);
        p.drawRect(box.adjusted(0, 0, -1, -1));
        p.setPen(Qt::black);
        const int m = box.center().y();
        p.drawLine(2, m, box.width() - 3, m);
        // The second stroke turns the minus into a plus for a folded row. In the 9 pixel box both
        // strokes run from 2 to 6 and cross at 4.
        if (folded)
            p.drawLine(box.center().x(), 2, box.center().x(), box.height() - 3);
    });
}

// An arrow with a sign beside it.
QCursor signCursor(const std::function<void(QPainter &)> &sign)
{
    return TCellGridView::SignCursor(QPoint(13, 14), sign);
}

QCursor makeCursor(TBalanceCursor kind)
{
    const auto pie = [](QPainter &p, const QColor &c) {
        TCellGridView::PaintPieSign(p, c, 13, 110);
    };
    switch (kind) {
    case bcHasData:
        return signCursor(TCellGridView::PaintTickSign);
    case bcShowPie:
        return signCursor([&](QPainter &p) { pie(p, QColor(0x00, 0x00, 0xC0)); });
    case bcShowPieH:
        return signCursor([&](QPainter &p) {
            pie(p, QColor(0xC0, 0x60, 0x00));
            p.setPen(QPen(Qt::black, 2));
            p.drawLine(16, 1, 16, 12);
        });
    case bcProperties:
        return signCursor([](QPainter &p) { TCellGridView::PaintListSign(p, 12); });
    case bcEditValue:
    case bcEditString:
        // The lambda captures kind by value and serves both edit cursors, which differ only in the
        // sample text.
        return signCursor([kind](QPainter &p) {
            TCellGridView::PaintTextSign(p, 16, kind == bcEditValue ? u"12"_s : u"ab"_s);
        });
    case bcCopyFormat:
        return signCursor([](QPainter &p) {
            p.setPen(Qt::black);
            p.setBrush(QColor(0xF0, 0xD0, 0x40));
            p.drawRect(0, 0, 13, 6);
            p.drawLine(7, 6, 7, 14);
        });
    default:
        break;
    }
    // Kinds without a sign of their own, the sizing cursors among them, get the base view's
    // standard cursor.
    return TCellGridView::StandardCursor(kind);
}

// A null column yields false, since qobject_cast of a null pointer is null.
bool isDataColumnKind(const TColObject *column)
{
    return qobject_cast<const TColObjRange *>(column) ||
           qobject_cast<const TColObjPlan *>(column) || qobject_cast<const TColObjKST *>(column) ||
           qobject_cast<const TColObjWZ *>(column) ||
           qobject_cast<const TColObjGenericRange *>(column);
}

// The marker of a row kind; empty for none.
QString markerName(int type)
{
    // The range is tested before the cast, so a number outside the enumeration never becomes a
    // TRowType. Text kinds are answered here, before the switch is reached.
    if (type >= 0 && type < RowTypeCount && IsMarkedTextRowType(TRowType(type)))
        return u"TEXT"_s;
    switch (type) {
    case ptSum:
        return u"SUM"_s;
    case ptManual:
        return u"MANUAL"_s;
    case ptCalc:
        return u"CALC"_s;
    default:
        break;
    }
    return QString();
}

} // namespace BalanceGridViewDetail

using namespace BalanceGridViewDetail;

// ---- in-place editing ------------------------------------------------------------------------

namespace {

const QString &refusedText()
{
    // Built on the first call and then shared, so every refusal opens with the same words.
    static const QString text = u"Diese Zelle kann nicht bearbeitet werden: "_s;
    return text;
}

// CellEditRefusal by the cell's row and column alone (the cursor shows it whether the grid
// may be edited or not).
QString cellKindRefusal(TBalanceGrid &Grid, int ACol, int ARow)
{
    const QString &refused = refusedText();
    // Index 0 is the heading row or column, so both indices must be at least 1. Anything outside
    // leaves a null pointer and ends in the refusal below.
    const TColObject *column =
        ACol >= 1 && ACol < Grid.ColCount() ? Grid.GetColObject(ACol) : nullptr;
    const TRowObject *row = ARow >= 1 && ARow < Grid.RowCount() ? Grid.GetRowObject(ARow) : nullptr;
    if (!column || !row)
        return refused + u"sie gehört zu keiner Zeile und Spalte des Berichts."_s;
    const int type = row->PanelType();
    // Page breaks and blank rows are refused before the column is looked at, so even a headline
    // column takes no text in them.
    if (type == ptFF)
        return refused + u"ein Seitenumbruch hat keine Werte."_s;
    if (type == ptSpace)
        return refused + u"eine Leerzeile hat keine Werte."_s;
    if (qobject_cast<const TColObjHeadline *>(column))
        return QString();
    // a value the next calculation would replace unasked: the engine's one rule
    if (const QString why = Grid.CalculatedCellRefusal(ACol, ARow); !why.isEmpty())
        return why;
    // Reached only when the grid reports no calculated value for the cell. A manual row or a
    // manual column alone is enough to allow the edit.
    if (qobject_cast<const TColObjManual *>(column) || type == ptManual)
        return QString();
    return refused + u"der Wert wird berechnet. Werte werden in manuellen Zeilen und "
                     u"Spalten eingegeben."_s;
}

} // namespace

// An empty result means the cell may be edited; otherwise it is a full sentence for the user. The
// report's permission is asked first, so a read-only report gives that reason for every cell.
QString CellEditRefusal(TBalanceGrid &Grid, int ACol, int ARow)
{
    if (!Grid.MayEdit())
        return refusedText() + u"der Bericht darf nicht geändert werden."_s;
    return cellKindRefusal(Grid, ACol, ARow);
}

// ---- selection rectangles ---------------------------------------------------------------------

bool GridRectIsEmpty(const TGridRect &R)
{
    // Both ends are inclusive, so a single cell with Left equal to Right is not empty. Negative
    // bounds stand for no selection.
    return R.Left < 0 || R.Top < 0 || R.Right < R.Left || R.Bottom < R.Top;
}

TGridRect NormalizedGridRect(int Col1, int Row1, int Col2, int Row2)
{
    // The two corners may come in any order, as when a drag runs up and to the left.
    return {qMin(Col1, Col2), qMin(Row1, Row2), qMax(Col1, Col2), qMax(Row1, Row2)};
}

bool GridRectsOverlap(const TGridRect &A, const TGridRect &B)
{
    // Empty rectangles are sorted out first because their negative or reversed bounds have no
    // meaning in the comparison below. Columns 1 to 3 and 3 to 5 overlap: the larger left edge 3
    // is below the smaller exclusive right edge 4.
    if (GridRectIsEmpty(A) || GridRectIsEmpty(B))
        return false;
    const TWinRect a = winRect(A);
    const TWinRect b = winRect(B);
    return qMax(a.left, b.left) < qMin(a.right, b.right) &&
           qMax(a.top, b.top) < qMin(a.bottom, b.bottom);
}

// The result has to stay one rectangle, so cells are removed only when Cut covers the full width
// or full height of A and reaches one of its edges. Columns 2 to 6 cut by columns 5 to 6 over all
// rows leave columns 2 to 4. When Cut touches only a corner or lies inside, A comes back
// unchanged.
TGridRect SubtractGridRect(const TGridRect &A, const TGridRect &Cut)
{
    if (GridRectIsEmpty(A))
        return {};
    if (!GridRectsOverlap(A, Cut))
        return A;
    TWinRect a = winRect(A);
    const TWinRect c = winRect(Cut);
    if (c.left <= a.left && c.right >= a.right) {
        // spans the whole width: a band at the top or the bottom goes
        if (c.top <= a.top && c.bottom >= a.bottom)
            return {};
        if (c.top <= a.top)
            a.top = c.bottom;
        else if (c.bottom >= a.bottom)
            a.bottom = c.top;
    } else if (c.top <= a.top && c.bottom >= a.bottom) {
        // Cut covers the full height here. A strip strictly between the left and right edge
        // matches neither test, since what remains would be two pieces.
        if (c.left <= a.left)
            a.left = c.right;
        else if (c.right >= a.right)
            a.right = c.left;
    }
    return gridRect(a);
}

// Gives the bounding box, so cells in neither rectangle can be included: column 1 joined with
// column 4 gives columns 1 to 4.
TGridRect UnionGridRect(const TGridRect &A, const TGridRect &B)
{
    // An empty side must not enter the minimum and maximum below, as a bound of -1 would pull the
    // result out of the grid.
    if (GridRectIsEmpty(A))
        return GridRectIsEmpty(B) ? TGridRect{} : B;
    if (GridRectIsEmpty(B))
        return A;
    return {qMin(A.Left, B.Left), qMin(A.Top, B.Top), qMax(A.Right, B.Right),
            qMax(A.Bottom, B.Bottom)};
}

// Turns a press or drag that involves a heading or the corner into whole rows, whole columns or
// the whole sheet. An empty rectangle and nullopt differ: the first is a selection to be set and
// clears the old one, the second tells the caller to leave the selection alone. Nullopt is the
// answer for a range lying wholly in data cells, which pressed and moved handle themselves.
std::optional<TGridRect> SelectRangeRect(int ColCount, int RowCount, const TGridRect &Old,
                                         int StartCol, int StartRow, int EndCol, int EndRow,
                                         bool Extend)
{
    if (StartCol == -1 || StartRow == -1 || EndCol == -1 || EndRow == -1)
        return TGridRect{};
    TGridRect fresh;
    // Start row 0 means a column heading and start column 0 a row heading; the corner has both and
    // must be tested first. A drag from heading 2 to column 4 gives columns 2 to 4 over all data
    // rows, whichever row the mouse is in.
    if (StartCol == 0 && StartRow == 0 && EndCol == 0 && EndRow == 0)
        fresh = {1, 1, ColCount - 1, RowCount - 1};
    else if (StartRow == 0)
        fresh = NormalizedGridRect(EndCol, 1, StartCol, RowCount - 1);
    else if (StartCol == 0)
        fresh = NormalizedGridRect(1, StartRow, ColCount - 1, EndRow);
    else if (EndRow <= 0 || EndCol <= 0)
        fresh = NormalizedGridRect(StartCol, StartRow, EndCol, EndRow);
    else
        return std::nullopt;
    // Extending toggles: a range that overlaps the old selection is taken out, another one is
    // joined to it. With whole rows 2 to 5 selected, row 5 leaves 2 to 4, row 8 gives 2 to 8, and
    // row 3 changes nothing, as SubtractGridRect cannot split.
    if (Extend && !GridRectIsEmpty(Old))
        return GridRectsOverlap(fresh, Old) ? SubtractGridRect(Old, fresh)
                                            : UnionGridRect(Old, fresh);
    return fresh;
}

// Shortens a note for the tool tip by three limits: characters per line, number of lines and total
// length. If any of them took something away, an ellipsis is appended. An empty note gives an
// empty hint.
QString NoteHintText(const QString &Note)
{
    constexpr int maxLines = 40;
    constexpr int maxLine = 200;
    constexpr int maxTotal = 4000;
    QString hint;
    int lines = 0;
    qsizetype at = 0;
    bool cut = false;
    while (at < Note.size()) {
        qsizetype end = Note.indexOf(u'\n', at);
        if (end < 0)
            end = Note.size();
        QString line = Note.mid(at, qMin<qsizetype>(end - at, maxLine));
        // Notes with Windows line ends keep a carriage return before each line feed, which must
        // not get into the hint.
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (end - at > maxLine)
            cut = true;
        // A line that would go over the total is dropped whole rather than cut. A note of 41 lines
        // stops here with 40 lines taken.
        if (lines == maxLines || hint.size() + line.size() > maxTotal) {
            cut = true;
            break;
        }
        // The line count is tested, not whether the hint is empty, so blank lines at the start of
        // a note are kept.
        if (lines > 0)
            hint += u'\n';
        hint += line;
        ++lines;
        // Steps over the line feed. A note ending in one finishes the loop here and gets no extra
        // blank line.
        at = end + 1;
    }
    if (cut)
        hint += u" \u2026"_s;
    return hint;
}

// ---- the view -------------------------------------------------------------------------------

TBalanceGridView::TBalanceGridView(TBalanceGrid *Grid, QWidget *parent) : TCellGridView(parent)
{
    setObjectName(u"BalanceGrid"_s);
    SetGrid(Grid);
}

TBalanceGridView::~TBalanceGridView() = default;

void TBalanceGridView::SetGrid(TBalanceGrid *Grid)
{
    // The old grid's connections go before fGrid changes. If they stayed, the old grid's
    // destruction would later clear the pointer to the new one. On the first call both handles are
    // still empty, and disconnecting them does nothing.
    QObject::disconnect(fDestroyed);
    QObject::disconnect(fSelectCells);
    fGrid = Grid;
    followGrid(fGrid);
    if (fGrid) {
        // The grid may be destroyed before the view. The pointer is then cleared, and the handlers
        // that test fGrid do nothing from then on. With the view as context object, the connection
        // ends when the view is destroyed.
        fDestroyed = connect(fGrid, &QObject::destroyed, this, [this] { fGrid = nullptr; });
        fSelectCells =
            connect(fGrid, &TBalanceGrid::OnSelectCells, this, &TBalanceGridView::SelectCells);
    }
    Refresh();
}

// ---- the grid as the scroll view sees it -----------------------------------------------------

ICellGrid *TBalanceGridView::CellGrid()
{
    return fGrid;
}

const ICellGrid *TBalanceGridView::CellGrid() const
{
    return fGrid;
}

// The modes as used here: 0 idle, 1 selecting, 2 dragging whole columns, 3 dragging whole rows, 4
// changing a column width, 5 changing a row height, 6 format painter. Without a grid the answer is
// 0.
int TBalanceGridView::MouseMode() const
{
    return fGrid ? fGrid->ViewState().MouseMode : 0;
}

void TBalanceGridView::setMouseMode(int Mode)
{
    if (fGrid)
        fGrid->SetMouseMode(Mode);
}

// ---- painting -------------------------------------------------------------------------------

QImage TBalanceGridView::MarkerImage(const QString &Name)
{
    // The pictures are drawn on the first call and kept for all views. An unknown name gives a
    // null image. FOLD is the minus box of an open sum row, UNFOLD the plus box of a folded one.
    static QHash<QString, QImage> images;
    if (images.isEmpty()) {
        images.insert(u"SUM"_s, letterMarker(u"\u03a3"_s, QColor(0x00, 0x00, 0x90)));
        images.insert(u"TEXT"_s, letterMarker(u"T"_s, Qt::black));
        images.insert(u"MANUAL"_s, letterMarker(u"M"_s, QColor(0x80, 0x40, 0x00)));
        images.insert(u"CALC"_s, letterMarker(u"="_s, QColor(0x00, 0x60, 0x00)));
        images.insert(u"FOLD"_s, foldMarker(false));
        images.insert(u"UNFOLD"_s, foldMarker(true));
    }
    return images.value(Name);
}

void TBalanceGridView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    // drawFixedCell and drawDataCell use fGrid without testing it, so cells may be drawn only when
    // this is true.
    const bool enabled = fGrid && fGrid->PaintingEnabled();
    // The context keeps a pointer to this cache, so it has to live until the last cell is painted.
    // It starts empty with each paint event.
    TCellFontCache fonts;
    TBalancePaintContext context;
    context.Fonts = &fonts;
    context.Highlight = palette().color(QPalette::Highlight);
    context.HighlightText = palette().color(QPalette::HighlightedText);
    context.NotCurrentSelectedColor =
        NotCurrentOnHighlight(context.Highlight, context.HighlightText);
    if (enabled) {
        // where column 1 would start: headings spanning the sheet scroll with it
        context.DataLeft = shownColWidth(0);
        // Subtracts the columns scrolled out on the left, so the result can be negative: a heading
        // column of 40 and two hidden columns of 60 give 40 - 60 - 60 = -80. The second condition
        // stops the loop when LeftCol lies beyond the last column.
        for (int c = 1; c < fGrid->LeftCol() && c < fGrid->ColCount(); ++c)
            context.DataLeft -= shownColWidth(c);
    }
    const QColor background =
        fGrid ? ColorToQColor(fGrid->Color()) : palette().color(QPalette::Base);
    paintCells(painter, event->rect(), background, enabled,
               [&](int ACol, int ARow, const QRect &Rect, TGridDrawState State) {
                   if (State & gdFixed)
                       drawFixedCell(painter, ACol, ARow, Rect);
                   else
                       drawDataCell(painter, ACol, ARow, Rect, State, context);
               });
    // The bars come last so that they lie on top of the painted cells.
    if (enabled)
        drawDropBars(painter);
}

void TBalanceGridView::drawFixedCell(QPainter &Painter, int ACol, int ARow, const QRect &Rect)
{
    QColor brush = palette().color(QPalette::Button);
    // Set only for row headings. For the corner and the column headings it stays null, which also
    // skips the marker further down.
    TRowObject *row = ACol == 0 && ARow > 0 ? fGrid->GetRowObject(ARow) : nullptr;
    if (row) {
        brush = ColorToQColor(row->GetHeaderColor());
    } else if (ARow == 0 && ACol >= 1) {
        const TColObject *column = fGrid->GetColObject(ACol);
        // Being a left margin column outranks being hidden: a hidden margin column is shown in
        // teal, not olive.
        if (ACol <= fGrid->Settings().LeftMarginLines)
            brush = ColorToQColor(clTeal);
        else if (column && !column->Visible())
            brush = ColorToQColor(clOlive);
    }
    // a push button over the cell enlarged by one pixel to the right and down
    const QRect button = Rect.adjusted(0, 0, 1, 1);
    Painter.save();
    Painter.setClipRect(button);
    drawButton(Painter, button, brush);
    const QRect inner = Rect.adjusted(1, 1, -1, -1);
    const QString text = fGrid->Cells(ACol, ARow);
    if (!text.isEmpty()) {
        Painter.setPen(palette().color(QPalette::ButtonText));
        Painter.setFont(HeadingFont());
        Painter.drawText(inner.adjusted(2, 1, -2, 0), Qt::AlignLeft | Qt::AlignTop, text);
    }
    if (row && Rect.height() >= 2) {
        const QString name = markerName(row->PanelType());
        if (!name.isEmpty()) {
            const QImage sum = MarkerImage(u"SUM"_s);
            const QImage image = MarkerImage(name);
            // Every marker is centred by the size of the sum sign, so they all line up. A cell 40
            // wide places the 16 pixel picture 12 pixels from its left edge.
            const QPoint at(Rect.left() + (Rect.width() - sum.width()) / 2,
                            Rect.top() + (Rect.height() - sum.height()) / 2);
            // The clip so far was the button, one pixel larger than the cell. Narrowing it keeps a
            // marker in a low row from painting into the next one.
            Painter.setClipRect(Rect);
            Painter.drawImage(at, image);
        }
    }
    Painter.restore();
}

QFont TBalanceGridView::HeadingFont() const
{
    QFont heading = font();
    const double zoom = GetZoom();
    // A QFont has its size either in points or in pixels and reports -1 for the other, so both are
    // handled. The pixel size is kept at 1 or more because Qt refuses 0.
    if (heading.pointSizeF() > 0)
        heading.setPointSizeF(heading.pointSizeF() * zoom);
    else if (heading.pixelSize() > 0)
        heading.setPixelSize(qMax(1, qRound(heading.pixelSize() * zoom)));
    return heading;
}

// Used for painting and for the double click, so the picture and its sensitive area cannot drift
// apart. With SumDown the icon sits at the bottom: a cell at top 100 with height 20 puts the 9
// pixel icon at 110 to 118, one pixel above the cell's end.
QRect TBalanceGridView::foldIconRect(int ARow, const QRect &Cell) const
{
    const QImage icon = MarkerImage(u"FOLD"_s);
    TRowObject *row = fGrid->GetRowObject(ARow);
    const int y =
        row && row->SumDown() ? Cell.top() + Cell.height() - 1 - icon.height() : Cell.top() + 1;
    return QRect(QPoint(Cell.left() + 1, y), icon.size());
}

void TBalanceGridView::drawDataCell(QPainter &Painter, int ACol, int ARow, const QRect &Rect,
                                    int State, const TBalancePaintContext &Context)
{
    TColObject *column = fGrid->GetColObject(ACol);
    TRowObject *row = fGrid->GetRowObject(ARow);
    Painter.save();
    Painter.setClipRect(Rect);
    if (column && row) {
        DrawColumnCell(Painter, Rect, QString(), *column, row, State, Context);
        // Marks the cell whose format is being copied, as noted by BeginCopyFormat, for as long as
        // the painter is active.
        if (fGrid->ViewState().MouseMode == 6 && ACol == fCopyFormatCol && ARow == fCopyFormatRow) {
            Painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
            Painter.setBrush(Qt::NoBrush);
            Painter.drawRect(Rect.adjusted(0, 0, -1, -1));
        }
    } else {
        // Cells lacking a row or column object are drawn plainly with the grid's own colours and
        // text.
        const bool selected = State & (gdSelected | gdFocused);
        Painter.fillRect(Rect, selected ? Context.Highlight : ColorToQColor(fGrid->Color()));
        Painter.setPen(selected ? Context.HighlightText : QColor(Qt::black));
        Painter.drawText(Rect.adjusted(2, 2, -2, 0), Qt::AlignLeft | Qt::AlignTop,
                         fGrid->Cells(ACol, ARow));
    }
    // Drawn after the cell, whose background would otherwise cover the icon.
    if (ACol == 1 && row && row->PanelType() == ptSum) {
        const QImage icon = MarkerImage(row->Folded() ? u"UNFOLD"_s : u"FOLD"_s);
        Painter.drawImage(foldIconRect(ARow, Rect).topLeft(), icon);
    }
    Painter.restore();
}

// fDropRow and fDropCol name the line in front of which the selection would land; 0 means no
// target. The bar is drawn in two halves, at the end of the line before and at the start of the
// target. For target 5 these are the bottom of row 4 and the top of row 5. A target one past the
// last line shows the first half only.
void TBalanceGridView::drawDropBars(QPainter &Painter)
{
    const int mode = fGrid->ViewState().MouseMode;
    if (mode == 3 && fDropRow > 0) {
        for (const TLine &r : visibleRows(viewport()->height())) {
            if (r.index == fDropRow - 1)
                Painter.fillRect(QRect(0, r.start + r.size - 3, viewport()->width(), 3), Qt::black);
            if (r.index == fDropRow)
                Painter.fillRect(QRect(0, r.start, viewport()->width(), 4), Qt::black);
        }
    } else if (mode == 2 && fDropCol > 0) {
        for (const TLine &c : visibleColumns(viewport()->width())) {
            if (c.index == fDropCol - 1)
                Painter.fillRect(QRect(c.start + c.size - 3, 0, 3, viewport()->height()),
                                 Qt::black);
            if (c.index == fDropCol)
                Painter.fillRect(QRect(c.start, 0, 4, viewport()->height()), Qt::black);
        }
    }
}

// ---- cursors and hints ------------------------------------------------------------------------

QCursor TBalanceGridView::CursorOf(TBalanceCursor Kind)
{
    // Each cursor is made on first request and kept, since smartCursor is asked on every mouse
    // move without a pressed button.
    static QHash<int, QCursor> cursors;
    auto it = cursors.find(int(Kind));
    if (it == cursors.end())
        it = cursors.insert(int(Kind), makeCursor(Kind));
    return it.value();
}

// The order of the tests sets the priority: sizing zones, then headings, then the format painter,
// then the kind of cell. The sizing distances must match those in pressed, or the cursor would
// promise something the press does not do.
TBalanceCursor TBalanceGridView::smartCursor(const QPoint &Pos) const
{
    int c = -1;
    int r = -1;
    if (!MouseToCell(Pos, c, r))
        return bcDefault;
    const QRect rect = CellRect(c, r);
    // One past the last pixel. A heading from 100 with width 60 has its edge at 160, so x from 155
    // to 159 sizes this column, while 100 to 103 belongs to the border with the column before.
    const int rightEdge = rect.left() + rect.width();
    const int bottomEdge = rect.top() + rect.height();
    // the resize zones show the class library's sizing cursors
    if (r == 0 && c > 0 && (rightEdge - Pos.x() <= 5 || Pos.x() - rect.left() <= 3))
        return bcSplitH;
    if (c == 0 && r > 0 && (bottomEdge - Pos.y() <= 5 || Pos.y() - rect.top() <= 3))
        return bcSplitV;
    if (!fGrid->SmartCursor)
        return bcDefault;
    // True when exactly one index is 0, that is for a row or column heading but not for the
    // corner.
    if ((c == 0) != (r == 0)) {
        if (c == 0) {
            if (!fGrid->GetRowObject(r))
                return bcDefault;
            if (rightEdge - Pos.x() <= 7 && fGrid->IsWholeRowSelected(r))
                return bcDrag;
        } else {
            if (!fGrid->GetColObject(c))
                return bcDefault;
            if (bottomEdge - Pos.y() <= 7 && fGrid->IsWholeColumnSelected(c))
                return bcDrag;
        }
        return fGrid->MayEdit() ? bcProperties : bcDefault;
    }
    if (fGrid->ViewState().MouseMode == 6)
        return bcCopyFormat;
    if (c == 0 || r == 0)
        return bcDefault;
    TColObject *column = fGrid->GetColObject(c);
    TRowObject *row = fGrid->GetRowObject(r);
    if (!column || !row)
        return bcDefault;
    const int type = row->PanelType();
    const bool textKind = IsTextRowType(TRowType(type)) || type == ptCalc;
    // The last 20 pixels of column 1 are tested before the cell kinds, so this cursor also wins
    // over the edit cursor there.
    if (c == 1 && rightEdge - Pos.x() <= 20 && !textKind)
        return bcShowPieH;
    if (cellKindRefusal(*fGrid, c, r).isEmpty())
        return bcEditString;
    if (IsDataCursorRowType(TRowType(type)) && isDataColumnKind(column))
        return bcHasData;
    if (type == ptSum &&
        (isDataColumnKind(column) || qobject_cast<TColObjManual *>(column) ||
         qobject_cast<TColObjCalc *>(column) || qobject_cast<TColObjCalc2 *>(column)))
        return bcShowPie;
    return bcDefault;
}

void TBalanceGridView::hideHint()
{
    // The empty text stands for no hint shown. Returning early matters because QToolTip is shared
    // by the whole application, and hiding it on every mouse move would remove the tips of other
    // widgets.
    if (fHintText.isEmpty())
        return;
    fHintText.clear();
    QToolTip::hideText();
}

void TBalanceGridView::updateHint(const QPoint &Pos)
{
    int c = -1;
    int r = -1;
    if (!MouseToCell(Pos, c, r) || c < 1 || r < 1) {
        hideHint();
        return;
    }
    const QString note = fGrid->GetNote(c, r);
    if (note.isEmpty()) {
        hideHint();
        return;
    }
    const QRect rect = CellRect(c, r);
    const QString hint = NoteHintText(note);
    const QPoint at = viewport()->mapToGlobal(QPoint(rect.left() + rect.width() + 5, rect.top()));
    // While the mouse moves within one cell, nothing is shown again. The position is compared too,
    // so the hint moves when the neighbouring cell has the same note.
    if (hint == fHintText && at == fHintPos)
        return;
    fHintText = hint;
    fHintPos = at;
    QToolTip::showText(at, hint, viewport(), QRect(), kHintShowTime);
}

// ---- mouse ----------------------------------------------------------------------------------

void TBalanceGridView::setCurrent(int ACol, int ARow, bool Extend)
{
    // When extending, the current cell stays put as the anchor and only the selection is stretched
    // from it to the given cell.
    if (Extend) {
        const TGridRect range = NormalizedGridRect(fGrid->Col(), fGrid->Row(), ACol, ARow);
        fGrid->SetSelection(range);
    } else {
        fGrid->SetCol(ACol);
        fGrid->SetRow(ARow);
    }
    viewport()->update();
    Q_EMIT SelectionChanged();
}

void TBalanceGridView::SelectRange(int StartCol, int StartRow, int EndCol, int EndRow, bool Extend)
{
    if (!fGrid)
        return;
    const std::optional<TGridRect> rect =
        SelectRangeRect(fGrid->ColCount(), fGrid->RowCount(), fGrid->Selection(), StartCol,
                        StartRow, EndCol, EndRow, Extend);
    if (!rect)
        return;
    // the current cell goes along into a marker's or heading's selection: left outside it,
    // it would stay highlighted beside the new selection
    const int col = fGrid->Col();
    const int row = fGrid->Row();
    if (!GridRectIsEmpty(*rect) &&
        (col < rect->Left || col > rect->Right || row < rect->Top || row > rect->Bottom)) {
        // The cell where the gesture began is preferred if it lies inside; a heading index of 0
        // never does. After a click on the heading of column 3 the current cell is column 3, row
        // 1.
        fGrid->SetCol(StartCol >= rect->Left && StartCol <= rect->Right ? StartCol : rect->Left);
        fGrid->SetRow(StartRow >= rect->Top && StartRow <= rect->Bottom ? StartRow : rect->Top);
    }
    // Set after the current cell has moved, so this is the selection that stands, whatever moving
    // the cell did to it.
    fGrid->SetSelection(*rect);
    viewport()->update();
    Q_EMIT SelectionChanged();
}

void TBalanceGridView::SelectCells(int Left, int Top, int Right, int Bottom)
{
    if (!fGrid)
        return;
    // The current cell becomes the corner passed first, even if that is not the upper left one;
    // only the selection is put in order.
    fGrid->SetCol(Left);
    fGrid->SetRow(Top);
    fGrid->SetSelection(NormalizedGridRect(Left, Top, Right, Bottom));
    viewport()->update();
    Q_EMIT SelectionChanged();
}

void TBalanceGridView::BeginCopyFormat()
{
    if (!fGrid)
        return;
    // Remembers the source for the dotted frame before the mode is switched on, since drawDataCell
    // compares against these two as soon as mode 6 is set.
    fCopyFormatCol = fGrid->Col();
    fCopyFormatRow = fGrid->Row();
    setMouseMode(6);
    viewport()->update();
}

void TBalanceGridView::EndCopyFormat()
{
    // Does nothing unless the painter is active, so callers such as Escape or a press on a heading
    // need not ask first.
    if (!fGrid || fGrid->ViewState().MouseMode != 6)
        return;
    // The mode is cleared before the grid is told. Should the grid's call lead back here, it ends
    // at the test above.
    setMouseMode(0);
    fCopyFormatCol = fCopyFormatRow = -1;
    // the grid forgets the source too and releases the painter's button
    if (fGrid->ViewState().CopyingFormat())
        fGrid->EndCopyFormat();
    showCursor(bcDefault);
    viewport()->update();
}

// Unlike MouseToCell, this finds a cell for a point outside the cells as well, so a drag can go on
// beyond the edge of the sheet. ACol and ARow stay -1 only when no columns or no rows are visible.
// CellArea is the cell's rectangle, which moved needs to find its middle.
void TBalanceGridView::targetCell(const QPoint &Pos, int &ACol, int &ARow, QRect &CellArea) const
{
    const QSize size = viewport()->size();
    const std::vector<TLine> cols = visibleColumns(size.width());
    const std::vector<TLine> rows = visibleRows(size.height());
    ACol = ARow = -1;
    CellArea = QRect();
    if (cols.empty() || rows.empty())
        return;
    int x0 = 0;
    int w = 0;
    for (const TLine &c : cols)
        if (Pos.x() >= c.start && Pos.x() < c.start + c.size + kGridLine) {
            ACol = c.index;
            x0 = c.start;
            w = c.size;
        }
    int y0 = 0;
    int h = 0;
    for (const TLine &r : rows)
        if (Pos.y() >= r.start && Pos.y() < r.start + r.size + kGridLine) {
            ARow = r.index;
            y0 = r.start;
            h = r.size;
        }
    // beyond the cells: X against the last column's right edge, Y against the last row's
    // bottom; before them: the first scrolled one
    if (ACol < 0) {
        // With the last column starting at 200 and 50 wide, x = 400 gives that column and x = -10
        // the first one in the list.
        const TLine &last = Pos.x() >= cols.back().start ? cols.back() : cols.front();
        ACol = last.index;
        x0 = last.start;
        w = last.size;
    }
    if (ARow < 0) {
        const TLine &last = Pos.y() >= rows.back().start ? rows.back() : rows.front();
        ARow = last.index;
        y0 = last.start;
        h = last.size;
    }
    CellArea = QRect(x0, y0, w, h);
}

void TBalanceGridView::mousePressEvent(QMouseEvent *event)
{
    RunGuarded(this, u"Mausklick"_s, [&] { pressed(event); });
}

void TBalanceGridView::pressed(QMouseEvent *event)
{
    if (!fGrid)
        return;
    const QPoint pos = event->position().toPoint();
    int c = -1;
    int r = -1;
    MouseToCell(pos, c, r);
    // A right click only records where it happened. The selection and the current cell stay as
    // they are.
    if (event->button() == Qt::RightButton) {
        fRightClickPoint = pos;
        fRightClickCol = c;
        fRightClickRow = r;
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    hideHint();
    fMouseDown = true;
    fDownPos = pos;
    fDownCol = c;
    fDownRow = r;
    // Taken before this press changes the selection. The drags of columns and rows move exactly
    // these cells at release.
    fDownSelection = fGrid->Selection();
    fDropCol = fDropRow = 0;
    fResizeIndex = -1;
    endResizePreview();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // A press on a heading, the corner or beyond the cells ends the format painter, since it needs
    // data cells as its target.
    if (r <= 0 || c <= 0)
        EndCopyFormat();
    if (c < 0 || r < 0)
        return;
    if (c == 0 && r == 0) {
        setMouseMode(0);
        SelectRange(0, 0, 0, 0, shift);
        return;
    }
    if (fGrid->ViewState().MouseMode == 6) {
        // the format painter selects the cells it will format
        setCurrent(c, r, shift);
        return;
    }
    const QRect rect = CellRect(c, r);
    const int rightEdge = rect.left() + rect.width();
    const int bottomEdge = rect.top() + rect.height();
    const QSize size = viewport()->size();
    // The sizing edge is tested before the drag zone, so it wins in the corner of a heading where
    // both overlap.
    if (r == 0 && (rightEdge - pos.x() <= 5 || pos.x() - rect.left() <= 3)) {
        setMouseMode(4);
        // Near the right edge this column is sized; near the left edge it is the one before, whose
        // border lies there.
        const TLine line = rightEdge - pos.x() <= 5 ? TLine{c, rect.left(), rect.width()}
                                                    : lineBefore(visibleColumns(size.width()), c);
        fResizeIndex = line.index;
        // the edge keeps its distance to the mouse
        fResizeStart = pos.x() - line.size;
    } else if (r == 0 && bottomEdge - pos.y() <= 5 && fGrid->IsWholeColumnSelected(c)) {
        setMouseMode(2);
    } else if (c == 0 && (bottomEdge - pos.y() <= 5 || pos.y() - rect.top() <= 3)) {
        setMouseMode(5);
        const TLine line = bottomEdge - pos.y() <= 5 ? TLine{r, rect.top(), rect.height()}
                                                     : lineBefore(visibleRows(size.height()), r);
        fResizeIndex = line.index;
        fResizeStart = pos.y() - line.size;
    } else if (c == 0 && rightEdge - pos.x() <= 5 && fGrid->IsWholeRowSelected(r)) {
        setMouseMode(3);
    } else {
        setMouseMode(1);
        // Acts for headings only. For a data cell SelectRangeRect answers nullopt, so nothing
        // happens here and setCurrent below does the work.
        SelectRange(c, r, c, r, shift);
        // the class library's own selection of data cells
        if (c >= 1 && r >= 1)
            setCurrent(c, r, shift);
    }
    // A negative index means there is no line in front of the first one, so the press has nothing
    // to size and the mode is taken back.
    if ((fGrid->ViewState().MouseMode == 4 || fGrid->ViewState().MouseMode == 5) &&
        fResizeIndex < 0)
        setMouseMode(0);
}

void TBalanceGridView::mouseMoveEvent(QMouseEvent *event)
{
    RunGuarded(this, u"Mausbewegung"_s, [&] { moved(event); });
}

void TBalanceGridView::moved(QMouseEvent *event)
{
    if (!fGrid)
        return;
    const QPoint pos = event->position().toPoint();
    const int mode = fGrid->ViewState().MouseMode;
    // Without a left button press that began in this view, only the hint and the cursor follow the
    // mouse.
    if (!fMouseDown || !(event->buttons() & Qt::LeftButton)) {
        updateHint(pos);
        // An override cursor, such as a wait cursor, belongs to the whole application and is left
        // in place.
        if (QApplication::overrideCursor() == nullptr)
            showCursor(smartCursor(pos));
        return;
    }
    int c = -1;
    int r = -1;
    QRect area;
    // The clamped cell drives selection and drop target. MouseToCell further down gives the true
    // position, which only decides the cursor.
    targetCell(pos, c, r, area);
    if (c < 0 || r < 0)
        return;
    int rawCol = -1;
    int rawRow = -1;
    MouseToCell(pos, rawCol, rawRow);
    switch (mode) {
    case 1: {
        // A drag that reaches the headings is held at the first data row and column.
        const int tc = qMax(c, 1);
        const int tr = qMax(r, 1);
        if (fDownCol == 0 || fDownRow == 0) {
            SelectRange(fDownCol, fDownRow, tc, tr, false);
        } else if (fDownCol >= 1 && fDownRow >= 1) {
            const TGridRect range = NormalizedGridRect(fGrid->Col(), fGrid->Row(), tc, tr);
            // The mouse moves many times within one cell. Repaint and signal follow only when the
            // range is a different one.
            if (!(range == fGrid->Selection())) {
                fGrid->SetSelection(range);
                viewport()->update();
                Q_EMIT SelectionChanged();
            }
        }
        break;
    }
    case 2: {
        showCursor(rawCol == 0 ? bcNoDrop : bcDrag);
        const int tc = qMax(c, 1);
        // Past the middle of a cell the target is the gap after it. For column 4 at 200 with width
        // 60 the middle is 230, so x = 235 gives 5 and x = 210 gives 4.
        const int target = tc + (pos.x() >= area.left() + area.width() / 2 ? 1 : 0);
        if (target != fDropCol) {
            fDropCol = target;
            viewport()->update();
        }
        break;
    }
    case 3: {
        showCursor(rawRow == 0 ? bcNoDrop : bcDrag);
        const int tr = qMax(r, 1);
        const int target = tr + (pos.y() >= area.top() + area.height() / 2 ? 1 : 0);
        if (target != fDropRow) {
            fDropRow = target;
            viewport()->update();
        }
        break;
    }
    case 4:
        // Only the preview changes during the drag; the grid gets the size at release. The size
        // stops at 0 when the mouse passes the line's start.
        setResizePreview(Qt::Horizontal, fResizeIndex, qMax(0, pos.x() - fResizeStart));
        updateScrollBars();
        viewport()->update();
        break;
    case 5:
        setResizePreview(Qt::Vertical, fResizeIndex, qMax(0, pos.y() - fResizeStart));
        updateScrollBars();
        viewport()->update();
        break;
    default:
        break;
    }
}

void TBalanceGridView::mouseReleaseEvent(QMouseEvent *event)
{
    RunGuarded(this, u"Maustaste"_s, [&] { released(event); });
}

void TBalanceGridView::released(QMouseEvent *event)
{
    // A release counts only after a press seen here. doubleClicked clears fMouseDown for the
    // sizing modes, so the release after it does nothing.
    if (!fGrid || event->button() != Qt::LeftButton || !fMouseDown)
        return;
    fMouseDown = false;
    const QPoint pos = event->position().toPoint();
    int c = -1;
    int r = -1;
    MouseToCell(pos, c, r);
    const int mode = fGrid->ViewState().MouseMode;
    // Modes 2 to 5 are drags and resizes that began on a heading, and they do not count as a
    // heading click.
    if ((c == 0 || r == 0) && (mode < 2 || mode > 5))
        Q_EMIT HeaderClicked();
    const QPoint d = pos - fDownPos;
    // Compares squared distances, so up to 4 pixels count as a click: 4 across and 0 down is 16,
    // while 4 and 1 make 17. A shaky click thus moves no rows or columns.
    const bool click = d.x() * d.x() + d.y() * d.y() < 17;
    switch (mode) {
    case 2:
        if (!click)
            moveSelectedColumns(fDropCol);
        break;
    case 3:
        if (!click)
            moveSelectedRows(fDropRow);
        break;
    case 4:
        // No preview means the mouse was not moved, and an unchanged width is not passed on to the
        // grid.
        if (resizePreview() >= 0 && resizePreview() != fGrid->ColWidths(fResizeIndex))
            colWidthsChanged(fResizeIndex);
        endResizePreview();
        break;
    case 5:
        if (resizePreview() >= 0 && resizePreview() != fGrid->RowHeights(fResizeIndex))
            rowHeightsChanged(fResizeIndex);
        endResizePreview();
        break;
    case 6:
        Q_EMIT CopyFormatDropped();
        break;
    default:
        break;
    }
    // Modes 4 and 5 are deliberately left standing. Qt sends a double click after this release in
    // place of a second press, and doubleClicked needs the mode to know that a column edge was
    // hit.
    if (mode == 2 || mode == 3) {
        setMouseMode(0);
        fDropCol = fDropRow = 0;
        showCursor(bcDefault);
        viewport()->update();
    }
}

void TBalanceGridView::refuseEdit(const QString &Command)
{
    // Tells the host which command was refused. The function returns void, so callers can refuse
    // and leave in one return statement.
    Q_EMIT EditRefused(Command);
}

// Target is the column in front of which the block should land, while the grid wants the block's
// new first column. Moving right, the block's own columns leave the front, so its count is
// subtracted: columns 3 to 4 with target 7 start at 5 and fill 5 and 6. Targets 3 to 5 would leave
// the block where it is, so first stays -1 and nothing happens.
void TBalanceGridView::moveSelectedColumns(int Target)
{
    const TGridRect sel = fDownSelection;
    if (Target <= 0 || GridRectIsEmpty(sel) || sel.Left < 1)
        return;
    const int count = sel.Right - sel.Left + 1;
    int first = -1;
    if (Target < sel.Left)
        first = Target;
    else if (Target > sel.Right + 1)
        first = Target - count; // they end at Target - 1
    // The block must fit between column 1 and the last one. With ColCount 8 and two columns,
    // target 8 gives first 6, and 6 + 2 = 8 is still allowed.
    if (first < 1 || first + count > fGrid->ColCount())
        return;
    if (!fGrid->MayEdit())
        return refuseEdit(u"Spalten verschieben"_s);
    // the grid's operation: one undo step, the view told
    fGrid->DragColumns(sel.Left, sel.Right, first);
    Q_EMIT SelectionChanged();
}

// Works on rows as moveSelectedColumns does on columns: rows 5 to 6 with target 2 start at 2.
void TBalanceGridView::moveSelectedRows(int Target)
{
    const TGridRect sel = fDownSelection;
    if (Target <= 0 || GridRectIsEmpty(sel) || sel.Top < 1)
        return;
    const int count = sel.Bottom - sel.Top + 1;
    int first = -1;
    if (Target < sel.Top)
        first = Target;
    else if (Target > sel.Bottom + 1)
        first = Target - count;
    if (first < 1 || first + count > fGrid->RowCount())
        return;
    if (!fGrid->MayEdit())
        return refuseEdit(u"Zeilen verschieben"_s);
    fGrid->DragRows(sel.Top, sel.Bottom, first);
    Q_EMIT SelectionChanged();
}

void TBalanceGridView::colWidthsChanged(int ACol)
{
    // Read before the preview is ended, since the size is held nowhere else.
    const int pixels = resizePreview();
    endResizePreview();
    // the grid keeps the size and tells the view (Invalidated)
    fGrid->ResizeColumnByUser(ACol, fGrid->PixelsToMM(pixels));
}

void TBalanceGridView::rowHeightsChanged(int ARow)
{
    const int pixels = resizePreview();
    endResizePreview();
    // Row heights are handed over in pixels, column widths in millimetres.
    fGrid->ResizeRowByUser(ARow, pixels);
}

void TBalanceGridView::mouseDoubleClickEvent(QMouseEvent *event)
{
    RunGuarded(this, u"Doppelklick"_s, [&] { doubleClicked(event); });
}

void TBalanceGridView::doubleClicked(QMouseEvent *event)
{
    if (!fGrid || event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    const int mode = fGrid->ViewState().MouseMode;
    // While the painter is active a double click opens no editor and folds nothing.
    if (mode == 6)
        return;
    if (mode >= 2 && mode <= 5) {
        if (mode == 4) {
            int c = -1;
            int r = -1;
            // Looking 5 pixels to the left finds the column that owns the border from either side
            // of it. With the border at 160, both 157 and 162 land in the column that ends there.
            if (MouseToCell(pos - QPoint(5, 0), c, r) && c >= 1)
                AutoSizeColumn(c);
        }
        fMouseDown = false;
        endResizePreview();
        setMouseMode(0);
        viewport()->update();
        return;
    }
    int c = -1;
    int r = -1;
    if (!MouseToCell(pos, c, r))
        return;
    TRowObject *row = r > 0 ? fGrid->GetRowObject(r) : nullptr;
    // The fold icon is tested before the cell itself, so a hit on it folds the row and returns
    // without reporting a double click on the cell.
    if (c == 1 && row && row->PanelType() == ptSum) {
        const QRect cell = CellRect(c, r);
        const QRect icon = foldIconRect(r, cell);
        // the icon and a margin of 2 pixels, at the bottom or the top of the cell
        const QRect area =
            row->SumDown() ? QRect(cell.left(), cell.top() + cell.height() - icon.height() - 2,
                                   icon.width() + 2, icon.height() + 2)
                           : QRect(cell.left(), cell.top(), icon.width() + 2, icon.height() + 2);
        if (area.contains(pos)) {
            Q_EMIT FoldClicked(r);
            Refresh();
            return;
        }
    }
    if (c > 0 && r > 0) {
        setCurrent(c, r, false);
        Q_EMIT CellDoubleClicked(c, r);
    } else if (c == 0 && r > 0) {
        if (!fGrid->MayEdit())
            refuseEdit(u"Zeile bearbeiten"_s);
        else
            Q_EMIT RowEditRequested(r);
    } else if (r == 0 && c > 0) {
        if (!fGrid->MayEdit())
            refuseEdit(u"Spalte bearbeiten"_s);
        else
            Q_EMIT ColumnEditRequested(c);
    } else {
        Q_EMIT CornerDoubleClicked();
    }
    viewport()->update();
}

// ---- keys, wheel and zoom ---------------------------------------------------------------------

double TBalanceGridView::GetZoom() const
{
    return fGrid ? fGrid->GetZoom() : 1.0;
}

void TBalanceGridView::SetZoom(double Z)
{
    // Written as a negation so that NaN is refused along with zero and negative values. An equal
    // zoom returns early and takes no undo step.
    if (!fGrid || !(Z > 0) || Z == fGrid->GetZoom())
        return;
    // the grid's operation: one undo step, the view told
    fGrid->SetZoomFactor(Z);
    Refresh();
    // Reports the value the grid now holds, not the one asked for.
    Q_EMIT ZoomChanged(fGrid->GetZoom());
}

void TBalanceGridView::zoomBy(bool In)
{
    SetZoom(In ? GetZoom() * kZoomStep : GetZoom() / kZoomStep);
}

void TBalanceGridView::AutoSizeColumn(int ACol)
{
    if (!fGrid || ACol < 1 || ACol >= fGrid->ColCount())
        return;
    // one measuring font per row font: a long sheet has few of them
    QHash<QFont, int> fonts;
    // The hash stores positions in this vector, not pointers, because its elements move when it
    // grows.
    std::vector<QFontMetrics> metrics;
    const TBalancePaintContext context;
    // The lower limit in pixels, which an entirely empty column receives.
    int widest = 10;
    for (int r = 1; r < fGrid->RowCount(); ++r) {
        const QString text = fGrid->Cells(ACol, r);
        if (text.isEmpty())
            continue;
        const TRowObject *row = fGrid->GetRowObject(r);
        const QFont font = CellFont(*fGrid, row, 1.0, false, context);
        auto it = fonts.find(font);
        if (it == fonts.end()) {
            it = fonts.insert(font, int(metrics.size()));
            metrics.emplace_back(font);
        }
        // Deeper levels are indented, and that room is added to the text. A text of 80 pixels at
        // level 2 with an indent of 12 needs 80 + 24 + 10 = 114.
        const int indent = row ? fGrid->Settings().LevelIndent * row->PanelLevel() : 0;
        widest = qMax(widest, metrics[size_t(it.value())].horizontalAdvance(text) + indent + 10);
    }
    fGrid->SetColWidthMM(ACol, fGrid->PixelsToMM(widest));
    Refresh();
}

void TBalanceGridView::keyPressEvent(QKeyEvent *event)
{
    RunGuarded(this, u"Taste"_s, [&] { keyDown(event); });
}

void TBalanceGridView::keyDown(QKeyEvent *event)
{
    if (!fGrid)
        return;
    // Keys of the number pad carry an extra modifier. Without removing it, Ctrl with the pad's
    // plus or minus would fail the exact comparison below.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if (mods == Qt::ControlModifier && (key == Qt::Key_Plus || key == Qt::Key_Minus)) {
        zoomBy(key == Qt::Key_Plus);
        return;
    }
    // Movement keys are taken first; only keys not used for moving reach the switch.
    if (moveCurrentByKey(event))
        return;
    switch (key) {
    case Qt::Key_F2:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        EditCurrentCell();
        break;
    case Qt::Key_Escape:
        EndCopyFormat();
        break;
    default:
        // a printable key starts the edit with itself, as in any spreadsheet
        if (!(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
            !event->text().isEmpty() && event->text().front().isPrint()) {
            EditCurrentCell(event->text());
            break;
        }
        TCellGridView::keyPressEvent(event);
        break;
    }
}

void TBalanceGridView::EditCurrentCell(const QString &Typed)
{
    if (!fGrid)
        return;
    const int c = fGrid->Col();
    const int r = fGrid->Row();
    if (c < 1 || r < 1)
        return;
    // A report that may not be changed is reported as a refused command. A cell that cannot be
    // edited by its kind goes to the status line with its reason.
    if (!fGrid->MayEdit()) {
        refuseEdit(u"Zelle bearbeiten"_s);
        return;
    }
    const QString refusal = CellEditRefusal(*fGrid, c, r);
    if (!refusal.isEmpty()) {
        Q_EMIT StatusMessage(refusal);
        return;
    }
    // The typed character is passed along so that the host can begin the edit with it; without one
    // the host is only asked to open the cell.
    if (Typed.isEmpty())
        Q_EMIT CellEditRequested(c, r);
    else
        Q_EMIT CellTyped(c, r, Typed);
}

void TBalanceGridView::wheelEvent(QWheelEvent *event)
{
    RunGuarded(this, u"Mausrad"_s, [&] {
        if (!fGrid)
            return;
        const int delta = event->angleDelta().y();
        if (event->modifiers() & Qt::ControlModifier) {
            // Only the direction counts, so each event is one zoom step. A purely sideways turn
            // has delta 0 and zooms nothing, but is still accepted and does not scroll.
            if (delta != 0)
                zoomBy(delta > 0);
            event->accept();
            return;
        }
        // Without a current data cell the event is ignored, and Qt offers it to the parent widget.
        if (fGrid->Col() < 1 || fGrid->Row() < 1) {
            event->ignore();
            return;
        }
        TCellGridView::wheelEvent(event);
    });
}

void TBalanceGridView::leaveEvent(QEvent *event)
{
    // The hint's show time is a whole day, so it has to be taken away here when the mouse leaves
    // the view.
    hideHint();
    TCellGridView::leaveEvent(event);
}

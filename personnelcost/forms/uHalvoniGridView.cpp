/*
 * Draws the report grid, shows the cursor that fits the cell under the mouse, and turns mouse and
 * keyboard input into selections, moves, resizes, edits and folding. The view keeps a pointer to a
 * THalvoniGrid and only transient state of its own: the mouse mode, the pressed cell, the
 * selection at the press and the anchor of a Shift range. A press picks one mode, the moves act on
 * it, and the release carries it out. Modifications of the report's content or layout run inside a
 * THalvoniGridChange, which may refuse; its Write() is passed on only after it has tested true.
 * Selection changes go straight to the grid and are announced with SelectionChanged.
 */
#include "personnelcost/forms/uHalvoniGridView.h"

#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "personnelcost/report/uHalvoniPanelRowObjects.h"

#include <QtGui/QCursor>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QFontDialog>
#include <QtWidgets/QScrollBar>

#include <array>
#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace HalvoniPanelDefs;

namespace HalvoniGridViewDetail {

const QColor kLime(0x00, 0xFF, 0x00);
const QColor kNavy(0x00, 0x00, 0x80);

// A small symbol in a square: the outline's plus and minus boxes and the column kinds'
// letters stand in for the pictures the main window may hand the grid. Extra is a
// transparent margin on the right.
QImage boxImage(int size, const std::function<void(QPainter &, const QRect &)> &draw, int extra = 0)
{
    // The picture is size + extra wide but only size high. A new QImage holds undefined pixels, so
    // the fill is what makes the margin transparent, and visibleWidth depends on that.
    QImage image(size + extra, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    const QRect box(0, 0, size, size);
    p.fillRect(box, Qt::white);
    p.setPen(QColor(0x80, 0x80, 0x80));
    // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so the box is
    // reduced by one. For size 9 the frame covers pixels 0 to 8 and stays out of the margin.
    p.drawRect(box.adjusted(0, 0, -1, -1));
    p.setPen(Qt::black);
    draw(p, box);
    return image;
}

// The group column puts these pictures over the right edge of its cell, where the last
// five pixels are cut off: the box keeps to the left part.
constexpr int kOutlineBox = 9;
// Added as margin on the right: 9 + 5 gives a picture 14 pixels wide, and cutting off five leaves
// the whole box.
constexpr int kOutlineCut = 5;

QImage outlineImage(bool collapsed)
{
    return boxImage(
        kOutlineBox,
        [collapsed](QPainter &p, const QRect &box) {
            // In a 9-pixel box the centre is 4, so the strokes run from 2 to 6. The horizontal
            // stroke alone is the minus of an open group; the vertical one added for a collapsed
            // group makes it a plus.
            const int m = box.center().y();
            p.drawLine(box.left() + 2, m, box.right() - 2, m);
            if (collapsed)
                p.drawLine(box.center().x(), box.top() + 2, box.center().x(), box.bottom() - 2);
        },
        kOutlineCut);
}

QImage sumPreviousImage()
{
    return boxImage(
        kOutlineBox,
        [](QPainter &p, const QRect &box) {
            // an arrow up to the head of the group
            const int x = box.center().x();
            p.drawLine(x, box.top() + 2, x, box.bottom() - 2);
            p.drawLine(x, box.top() + 2, x - 2, box.top() + 4);
            p.drawLine(x, box.top() + 2, x + 2, box.top() + 4);
        },
        kOutlineCut);
}

// The width of a picture without its transparent margin on the right.
int visibleWidth(const QImage &image)
{
    // Without an alpha channel no pixel can be transparent, so the full width counts.
    if (!image.hasAlphaChannel())
        return image.width();
    // Searches columns from the right and stops at the first one with a pixel that is not fully
    // transparent. An outline picture 14 wide with a 5-pixel margin gives 9.
    for (int x = image.width() - 1; x >= 0; --x)
        for (int y = 0; y < image.height(); ++y)
            if (qAlpha(image.pixel(x, y)) > 0)
                return x + 1;
    // Reached when the whole picture is transparent; the full width then keeps the centring in
    // drawOutlineImage defined.
    return image.width();
}

QImage letterImage(const QString &letter, const QColor &color)
{
    // Capturing by reference is enough here because boxImage calls the draw function before it
    // returns.
    return boxImage(16, [&](QPainter &p, const QRect &box) {
        QFont font = p.font();
        font.setPixelSize(10);
        font.setBold(true);
        p.setFont(font);
        p.setPen(color);
        p.drawText(box, Qt::AlignCenter, letter);
    });
}

// The symbols by column-type code (5 is unused).
QList<QImage> columnImages()
{
    QList<QImage> images;
    // The position in this array is the column-type code, which drawColumnHeader uses as an index
    // into ColumnImages. Entries must not be reordered or dropped: without the unused slot 5, the
    // percentage sign would move from 6 to 5 and every later symbol with it.
    const std::array<std::pair<const char16_t *, QColor>, 11> kinds = {{
        {u"G", QColor(0x80, 0x00, 0x00)}, // group
        {u"\u00b6", Qt::black},           // page break
        {u"=", QColor(0x00, 0x60, 0x00)}, // calculation
        {u"T", Qt::black},                // caption
        {u"|", Qt::black},                // separator line
        {u"", Qt::black},                 // unused
        {u"%", QColor(0x00, 0x00, 0x80)}, // percentage
        {u"P", QColor(0x80, 0x40, 0x00)}, // plan
        {u"Z", QColor(0x00, 0x00, 0x80)}, // period range
        {u"i", QColor(0x00, 0x60, 0x60)}, // employee information
        {u"f", QColor(0x60, 0x00, 0x60)}, // formula
    }};
    for (const auto &[letter, color] : kinds)
        images.append(letterImage(QString::fromUtf16(letter), color));
    return images;
}

QImage propertiesImage()
{
    return boxImage(16, [](QPainter &p, const QRect &box) {
        // Three text-like strokes at 4, 7 and 10 pixels below the top of the box.
        for (int i = 0; i < 3; ++i)
            p.drawLine(box.left() + 3, box.top() + 4 + 3 * i, box.right() - 3,
                       box.top() + 4 + 3 * i);
    });
}

// An arrow with a small sign beside it.
QCursor signCursor(const std::function<void(QPainter &)> &sign)
{
    return TCellGridView::SignCursor(QPoint(14, 14), sign);
}

void pie(QPainter &p, const QColor &color)
{
    TCellGridView::PaintPieSign(p, color, 14, 120);
}

QCursor makeCursor(THalvoniCursor kind)
{
    // Kinds with a case here get a drawn sign; the others leave the switch and take the standard
    // cursor of the base view.
    switch (kind) {
    case hcHasData:
        return signCursor(TCellGridView::PaintTickSign);
    case hcShowPie:
        return signCursor([](QPainter &p) { pie(p, QColor(0x00, 0x00, 0xC0)); });
    case hcProperties:
        return signCursor([](QPainter &p) { TCellGridView::PaintListSign(p, 13); });
    case hcEditValue:
    case hcEditString:
        // kind is captured by value, so the sign function does not depend on this call's
        // parameter.
        return signCursor([kind](QPainter &p) {
            TCellGridView::PaintTextSign(p, 15, kind == hcEditValue ? u"12"_s : u"ab"_s);
        });
    case hcShowPieH:
        return signCursor([](QPainter &p) {
            pie(p, QColor(0xC0, 0x60, 0x00));
            p.setPen(QPen(Qt::black, 2));
            p.drawLine(16, 2, 16, 12);
        });
    case hcInvalidData:
        return signCursor([](QPainter &p) {
            p.setPen(QPen(QColor(0xC0, 0x00, 0x00), 2));
            p.drawLine(1, 1, 12, 12);
            p.drawLine(12, 1, 1, 12);
        });
    case hcShowPieUp:
        return signCursor([](QPainter &p) {
            pie(p, QColor(0x00, 0x80, 0x80));
            p.setPen(QPen(Qt::black, 2));
            p.drawLine(17, 12, 17, 2);
            p.drawLine(17, 2, 14, 5);
            p.drawLine(17, 2, 20, 5);
        });
    default:
        break;
    }
    return TCellGridView::StandardCursor(kind);
}

bool isGroupArea(const TPersColObject *column)
{
    // A null column counts as ctUnknown, so callers need no check of their own. The column drag in
    // mouseMoveEvent uses the result to keep group and person-info columns apart from the others.
    const int type = column ? column->ColumnType() : ctUnknown;
    return type == ctGroup || type == ctPersonInfo;
}

} // namespace HalvoniGridViewDetail

using namespace HalvoniGridViewDetail;

THalvoniGridView::THalvoniGridView(THalvoniGrid *Grid, QWidget *parent) : TCellGridView(parent)
{
    setObjectName(u"HalvoniGrid"_s);
    SetGrid(Grid);
}

THalvoniGridView::~THalvoniGridView()
{
    // fGrid is already null if the grid was destroyed first, because the connection made in
    // SetGrid clears it.
    if (fGrid)
        fGrid->Visible = false;
}

// Detaches the old grid and attaches the new one; null leaves the view without a grid, which the
// event handlers and operations check for. The pictures are stored in the grid, and only where it
// has none, so pictures set by the host are kept.
void THalvoniGridView::SetGrid(THalvoniGrid *Grid)
{
    // Must come before the pointer changes. If the old connection stayed, destroying the former
    // grid later would clear the pointer to the new one.
    QObject::disconnect(fDestroyed);
    if (fGrid)
        fGrid->Visible = false;
    fGrid = Grid;
    if (fGrid) {
        fGrid->Visible = true;
        if (fGrid->ExpandedImage.isNull())
            fGrid->ExpandedImage = outlineImage(false);
        if (fGrid->CollapsedImage.isNull())
            fGrid->CollapsedImage = outlineImage(true);
        if (fGrid->SumPreviousImage.isNull())
            fGrid->SumPreviousImage = sumPreviousImage();
        if (fGrid->PropertiesImage.isNull())
            fGrid->PropertiesImage = propertiesImage();
        if (fGrid->ColumnImages.isEmpty())
            fGrid->ColumnImages = columnImages();
        // The view is the context object, so Qt drops this connection when the view goes first and
        // the lambda cannot run on a dead view.
        fDestroyed = connect(fGrid, &QObject::destroyed, this, [this] { fGrid = nullptr; });
    }
    followGrid(fGrid);
    Refresh();
}

// ---- the grid as the scroll view sees it -----------------------------------------------------

ICellGrid *THalvoniGridView::CellGrid()
{
    return fGrid;
}

const ICellGrid *THalvoniGridView::CellGrid() const
{
    return fGrid;
}

// ---- painting -------------------------------------------------------------------------------

void THalvoniGridView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QColor background =
        fGrid ? ColorToQColor(fGrid->Color()) : palette().color(QPalette::Base);
    // The flag is false without a grid or while PaintingEnabled is off. drawCell and its helpers
    // use fGrid without a null check, so the callback must not run without a grid.
    paintCells(painter, event->rect(), background, fGrid && fGrid->PaintingEnabled,
               [&](int ACol, int ARow, const QRect &Rect, TGridDrawState State) {
                   drawCell(painter, ACol, ARow, Rect, State);
               });
}

// Paints in layers: background, then content, then the borders of the frozen panes, so that cell
// text cannot cover the borders. Row 0 and column 0 are handed to drawFixedCell.
void THalvoniGridView::drawCell(QPainter &Painter, int ACol, int ARow, const QRect &Rect, int State)
{
    if (ACol == 0 || ARow == 0) {
        drawFixedCell(Painter, ACol, ARow, Rect);
        return;
    }
    const QColor fill =
        (State & gdSelected) ? palette().color(QPalette::Highlight) : ColorToQColor(fGrid->Color());
    Painter.fillRect(Rect, fill);
    TPersColObject *column = fGrid->GetColObject(ACol);
    TPersRowObject *line = fGrid->GetRowObject(ARow);
    if (column && line) {
        // Save and restore keep the clip, and any pen or font the column sets, from leaking into
        // the next cell painted with the same painter.
        Painter.save();
        Painter.setClipRect(Rect);
        column->DrawCellText(Painter, Rect, *fGrid, line, State);
        Painter.restore();
    } else {
        // Without both a column and a line object the grid's own cell text is drawn, in the
        // highlight's text colour when the cell is selected so that it stays readable on that
        // background.
        Painter.setPen((State & gdSelected) ? palette().color(QPalette::HighlightedText)
                                            : QColor(Qt::black));
        Painter.drawText(Rect.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         fGrid->Cells(ACol, ARow));
    }
    // the borders of frozen panes
    if (fGrid->FixedCols() > 1 && ACol == fGrid->FixedCols() - 1 && ARow >= fGrid->FixedRows())
        Painter.fillRect(QRect(Rect.right() - 1, Rect.top(), 2, Rect.height()), kNavy);
    // The lower border of the frozen rows: with FixedRows 3, row 2 gets a two-pixel bar along its
    // bottom, from the first scrolling column on. With FixedRows 1 only the header is fixed and no
    // bar is drawn.
    if (fGrid->FixedRows() > 1 && ARow == fGrid->FixedRows() - 1 && ACol >= fGrid->FixedCols())
        Painter.fillRect(QRect(Rect.left(), Rect.bottom() - 1, Rect.width(), 2), kNavy);
}

void THalvoniGridView::drawFixedCell(QPainter &Painter, int ACol, int ARow, const QRect &Rect)
{
    const QRect &button = Rect;
    // The later test wins: lime marks the left margin columns, but a hidden column turns red even
    // inside the margin. Row labels are lime for rows 1 to HeaderLines.
    QColor brush = palette().color(QPalette::Button);
    if (ARow == 0 && ACol >= 1) {
        const TPersColObject *column = fGrid->GetColObject(ACol);
        if (ACol <= fGrid->LeftMarginLines())
            brush = kLime;
        if (column && !column->Visible())
            brush = Qt::red;
    } else if (ACol == 0 && ARow >= 1 && ARow <= fGrid->HeaderLines()) {
        brush = kLime;
    }
    drawButton(Painter, button, brush);
    // inside the button's edges
    const QRect inner = Rect.adjusted(1, 1, -2, -2);
    Painter.save();
    Painter.setClipRect(button);
    if (ACol == 0 && ARow == 0) {
        if (!fGrid->PropertiesImage.isNull())
            Painter.drawImage(inner.topLeft() + QPoint(2, 2), fGrid->PropertiesImage);
    } else if (ARow == 0) {
        drawColumnHeader(Painter, ACol, inner, brush);
    } else if (ACol == 0) {
        // A visible sum line shows its fold symbol in the row label if it has level 0 or the
        // outline is switched off. In the other cases the label shows the grid's text, if there is
        // any.
        const TPersRowObject *line = fGrid->GetRowObject(ARow);
        if (line && line->PanelType() == ptSum &&
            (line->PanelLevel() == 0 || !fGrid->ShowOutline()) && line->Visible())
            drawOutlineImage(Painter, ARow, inner);
        else if (!fGrid->Cells(0, ARow).isEmpty())
            Painter.drawText(inner.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                             fGrid->Cells(0, ARow));
    }
    Painter.restore();
}

void THalvoniGridView::drawColumnHeader(QPainter &Painter, int ACol, const QRect &Inner,
                                        const QColor &Brush)
{
    const TPersColObject *column = fGrid->GetColObject(ACol);
    const int type = column ? column->ColumnType() : ctUnknown;
    QImage symbol;
    // The list may come from the host and be shorter than the range of codes, and a column can be
    // missing, so the code is checked on both sides before it is used as an index.
    if (type >= 0 && type < fGrid->ColumnImages.size())
        symbol = fGrid->ColumnImages.at(type);
    // The symbol is drawn two pixels in from the left, so the extra 4 leave a gap behind it: a
    // 16-pixel symbol covers offsets 2 to 17 and the text starts at 20.
    const int textLeft = Inner.left() + (symbol.isNull() ? 0 : symbol.width()) + 4;
    // A column narrower than its symbol would give a negative width; it is held at 0.
    const QRect textRect(textLeft, Inner.top(), qMax(0, Inner.right() - textLeft + 1),
                         Inner.height());
    Painter.fillRect(textRect, Brush);
    switch (type) {
    // Separator lines and page breaks show their symbol without a caption.
    case ctLine:
    case ctFF:
        break;
    default:
        Painter.setPen(palette().color(QPalette::ButtonText));
        Painter.setFont(font());
        Painter.drawText(textRect.adjusted(0, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                         fGrid->Cells(ACol, 0));
        break;
    }
    if (!symbol.isNull()) {
        // white is the symbols' transparent colour
        QImage transparent = symbol.convertToFormat(QImage::Format_ARGB32);
        // Only pictures without an alpha channel are masked, and only their exactly white pixels
        // vanish. The built-in letters carry an alpha channel, so their white boxes stay white.
        if (!symbol.hasAlphaChannel())
            transparent.setAlphaChannel(
                symbol.createMaskFromColor(qRgb(255, 255, 255), Qt::MaskOutColor)
                    .convertToFormat(QImage::Format_Grayscale8));
        Painter.drawImage(Inner.topLeft() + QPoint(2, 2), transparent);
    }
}

void THalvoniGridView::drawOutlineImage(QPainter &Painter, int ARow, const QRect &Inner)
{
    const TPersRowObject *line = fGrid->GetRowObject(ARow);
    const QImage &image = line && line->Collapsed() ? fGrid->CollapsedImage : fGrid->ExpandedImage;
    if (image.isNull())
        return;
    // Centred on the visible part, or the margin would push the box to the left. With a cell 20
    // wide and 9 visible pixels, 11 / 2.0 = 5.5 rounds to 6. In a cell smaller than the picture
    // the offset turns negative, and the clip set by drawFixedCell trims both sides.
    const int x = Inner.left() + int(std::lround((Inner.width() - visibleWidth(image)) / 2.0));
    const int y = Inner.top() + int(std::lround((Inner.height() - image.height()) / 2.0));
    Painter.drawImage(QPoint(x, y), image);
}

// ---- cursors --------------------------------------------------------------------------------

QCursor THalvoniGridView::CursorOf(THalvoniCursor Kind)
{
    // Shared by all views and filled on demand. Being local statics, the cursors are first
    // constructed at the first call and not at program start, when there would be no
    // QGuiApplication for them yet.
    static std::array<QCursor, 9> cursors;
    // A separate flag is needed because a default-constructed QCursor is a valid arrow and cannot
    // show that its slot is still empty.
    static std::array<bool, 9> made{};
    // Kinds outside 0 to 8 have no slot in the cache and go straight to the standard cursors.
    if (Kind < 0 || size_t(Kind) >= cursors.size())
        return TCellGridView::StandardCursor(Kind);
    const auto i = size_t(Kind);
    if (!made[i]) {
        cursors[i] = makeCursor(Kind);
        made[i] = true;
    }
    return cursors[i];
}

// Tells whether a press at Pos would size a column or row; hcDefault means it would not. The
// distances 5 and 3 must match those in mousePressEvent, or the cursor would promise something the
// press does not do.
THalvoniCursor THalvoniGridView::sizingCursor(const QPoint &Pos) const
{
    int c = -1;
    int r = -1;
    if (!MouseToCell(Pos, c, r) || (r != 0 && c != 0))
        return hcDefault;
    const QRect rect = CellRect(c, r);
    // One past the last pixel, unlike QRect::right(). For a column from 100 with width 80 the edge
    // is 180, so x from 175 to 179 sizes this column and x from 100 to 103 the one before it.
    const int rightEdge = rect.left() + rect.width();
    const int bottomEdge = rect.top() + rect.height();
    // the zones of the press: the column's edges first, then the line's
    if (r == 0 && (rightEdge - Pos.x() <= 5 || (c > 0 && Pos.x() - rect.left() <= 3)))
        return hcSplitH;
    if (c == 0 && (bottomEdge - Pos.y() <= 5 || (r > 0 && Pos.y() - rect.top() <= 3)))
        return hcSplitV;
    return hcDefault;
}

// Chooses the cursor while no drag is running. The order matters: sizing zones first, then the
// smart-cursor switch, then the corner, the body cells, the row labels and the column headers.
void THalvoniGridView::updateSmartCursor(const QPoint &Pos)
{
    if (!fGrid)
        return;
    // the sizing cursors are the grid's own, with or without the smart cursor
    if (const THalvoniCursor sizing = sizingCursor(Pos); sizing != hcDefault) {
        showCursor(sizing);
        return;
    }
    if (!fGrid->SmartCursor()) {
        // With the smart cursor off, only a sizing cursor left over from an edge is taken back; a
        // cursor of another kind stays.
        if (shownCursor() == hcSplitH || shownCursor() == hcSplitV)
            showCursor(hcDefault);
        return;
    }
    int c = -1;
    int r = -1;
    if (!MouseToCell(Pos, c, r)) {
        showCursor(hcDefault);
        return;
    }
    if (c == 0 && r == 0) {
        showCursor(hcProperties);
        return;
    }
    const TPersColObject *column = fGrid->GetColObject(c);
    const TPersRowObject *line = fGrid->GetRowObject(r);
    if (c >= 1 && r >= 1) {
        if (!column || !line) {
            showCursor(hcDefault);
            return;
        }
        const int type = column->ColumnType();
        const TRowType kind = line->PanelType();
        // Person-info columns do not count as outline levels, so they are subtracted before the
        // comparison. With n = 1 a line of level 1 matches column 3, since 1 + 1 == 3 - 1.
        const int n = fGrid->CountColumnsOfClass(u"TPersColObjPersonInfo"_s, c);
        if (r > 1 && line->PanelLevel() + 1 == c - n && type == ctGroup &&
            IsEvaluatedLineType(kind)) {
            showCursor(hcShowPieH);
        } else if ((type == ctHeadline && !IsEmptyLineType(kind)) || kind == ptManual) {
            showCursor(hcEditString);
        } else if (type == ctRange && kind == ptValue) {
            // A negative index marks a value line with no data behind it for this purpose, so the
            // crossed-out cursor is shown.
            showCursor(line->PwHisIndex() < 0 ? hcInvalidData : hcHasData);
        } else if (type == ctRange || type == ctPlan || type == ctCalc ||
                   (type == ctFormula && IsSumLineType(kind))) {
            if (kind == ptSum)
                showCursor(hcShowPie);
            else if (kind == ptSumPrevious)
                showCursor(hcShowPieUp);
        } else {
            showCursor(hcDefault);
        }
        return;
    }
    // The corner and the body cells have returned by now, so column 0 here means a row label.
    if (c == 0) {
        if (line)
            showCursor(hcDefault);
        return;
    }
    // a column header
    if (column) {
        // The lowest five pixels of a fully selected column's header are the grip for moving it.
        // mousePressEvent uses the same test to start hmMoveColumns.
        const QRect rect = CellRect(c, 0);
        const int bottomEdge = rect.top() + rect.height();
        showCursor(bottomEdge - Pos.y() <= 5 && fGrid->IsWholeColumnSelected(c) ? hcDrag
                                                                                : hcProperties);
    }
}

// ---- mouse ----------------------------------------------------------------------------------

void THalvoniGridView::selectionChangedByUser()
{
    viewport()->update();
    Q_EMIT SelectionChanged();
}

// Moves the current cell. With Extend the selection becomes the rectangle between the anchor and
// the new cell; without it the cell is selected alone and becomes the new anchor. With the anchor
// at column 3, row 4, extending to column 5, row 2 selects columns 3 to 5 and rows 2 to 4, with 5,
// 2 as the current cell. SelectionChanged is emitted even if nothing changed, so callers that
// repeat calls must filter them.
void THalvoniGridView::setCurrent(int ACol, int ARow, bool Extend)
{
    if (!fGrid)
        return;
    if (Extend) {
        // the range starts at the current cell when the host moved it or the selection no
        // longer holds the anchor
        THalvoniViewState state = fGrid->ViewState();
        const TGridRect &selection = state.Selection;
        const bool single = selection.Left == selection.Right && selection.Top == selection.Bottom;
        const bool holdsAnchor = fAnchorCol >= selection.Left && fAnchorCol <= selection.Right &&
                                 fAnchorRow >= selection.Top && fAnchorRow <= selection.Bottom;
        if (single || !holdsAnchor) {
            fAnchorCol = state.Col;
            fAnchorRow = state.Row;
        }
        // the current cell moves without giving up the range
        state.Selection = {qMin(fAnchorCol, ACol), qMin(fAnchorRow, ARow), qMax(fAnchorCol, ACol),
                           qMax(fAnchorRow, ARow)};
        state.Col = ACol;
        state.Row = ARow;
        // Selection, column and row are written back as one state, so the grid is not asked to
        // move the current cell separately.
        fGrid->SetViewState(state);
    } else {
        THalvoniViewState state = fGrid->ViewState();
        state.SetCurrentCell(ACol, ARow);
        fGrid->SetViewState(state);
        fAnchorCol = ACol;
        fAnchorRow = ARow;
    }
    selectionChangedByUser();
}

void THalvoniGridView::mousePressEvent(QMouseEvent *event)
{
    if (!fGrid || event->button() != Qt::LeftButton) {
        TCellGridView::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const QPoint pos = event->position().toPoint();
    fDragging = true;
    fMouseDownPoint = pos;
    // Taken before the selection can change: a move releases exactly this block, whatever the drag
    // does in between.
    fSelectionAtMouseDown = fGrid->Selection();
    int c = -1;
    int r = -1;
    MouseToCell(pos, c, r);
    fDownCol = c;
    fDownRow = r;
    // The pressed cell, this flag and the mode are reset before the early return below, so a press
    // outside the cells leaves hmNone and the release then does nothing to the grid.
    fLeftDownCell = false;
    fMouseMode = hmNone;
    if (c < 0 || r < 0)
        return;
    const QRect rect = CellRect(c, r);
    const int rightEdge = rect.left() + rect.width();
    const int bottomEdge = rect.top() + rect.height();
    const QSize size = viewport()->size();
    // the column or row shown before the one under the mouse
    if (r == 0 && (rightEdge - pos.x() <= 5 || pos.x() - rect.left() <= 3)) {
        fMouseMode = hmResizeColumn;
        if (rightEdge - pos.x() <= 5) {
            fResizeIndex = c;
            fResizeStart = rect.left();
        } else {
            // The left zone sizes the neighbour. It is looked up among the columns on screen, not
            // taken as c - 1, because the column before may be scrolled away or not shown; a
            // negative index means there is none and the mode is dropped.
            const TLine before = lineBefore(visibleColumns(size.width()), c);
            fResizeIndex = before.index;
            fResizeStart = before.start;
        }
        if (fResizeIndex < 0)
            fMouseMode = hmNone;
    } else if (r == 0 && bottomEdge - pos.y() <= 5 && fGrid->IsWholeColumnSelected(c)) {
        // Tested after the sizing zones, so the outer corners of a selected header still size the
        // column instead of moving it.
        fMouseMode = hmMoveColumns;
    } else if (c == 0 && (bottomEdge - pos.y() <= 5 || pos.y() - rect.top() <= 3)) {
        // The column tests come first, so at the right edge of the corner cell the press sizes
        // column 0 and not row 0.
        fMouseMode = hmResizeRow;
        if (bottomEdge - pos.y() <= 5) {
            fResizeIndex = r;
            fResizeStart = rect.top();
        } else {
            const TLine before = lineBefore(visibleRows(size.height()), r);
            fResizeIndex = before.index;
            fResizeStart = before.start;
        }
        if (fResizeIndex < 0)
            fMouseMode = hmNone;
    } else if (c == 0 && rightEdge - pos.x() <= 5 && fGrid->IsWholeRowSelected(r)) {
        fMouseMode = hmMoveRows;
    } else {
        fMouseMode = hmSelect;
        const bool shift = event->modifiers() & Qt::ShiftModifier;
        const TGridRect before = fGrid->Selection();
        // The last two arguments are row, then column, the reverse of the first two. At a press
        // both ends are the same cell; during a drag the second pair is the cell under the mouse.
        fGrid->ExtendSelection(c, r, shift, r, c);
        // setCurrent emits SelectionChanged itself. Headers and frozen cells do not become
        // current, so for them the signal is sent only if the selection really differs from
        // before.
        if (c >= fGrid->FixedCols() && r >= fGrid->FixedRows())
            setCurrent(c, r, shift);
        else if (!(fGrid->Selection() == before))
            selectionChangedByUser();
    }
    // Shown at once and not only at the first move, because the cursor is also state: the release
    // refuses a column move while hcNoDrop is shown.
    if (fMouseMode == hmMoveColumns || fMouseMode == hmMoveRows)
        showCursor(hcDrag);
}

void THalvoniGridView::mouseMoveEvent(QMouseEvent *event)
{
    if (!fGrid) {
        TCellGridView::mouseMoveEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    // Without a press handled by this view, or with the button no longer held, the move only
    // updates the cursor.
    if (!fDragging || !(event->buttons() & Qt::LeftButton)) {
        updateSmartCursor(pos);
        return;
    }
    int c = -1;
    int r = -1;
    if (fMouseMode == hmSelect) {
        // dragged beyond the edge: the report scrolls by a line or column per move
        const QSize size = viewport()->size();
        // Scrolls one step per move event and stops at the ends of the bar. In a view 400 pixels
        // high, y = 400 or more scrolls forward and y = -1 scrolls back.
        const auto step = [](QScrollBar *bar, int at, int extent) {
            if (at >= extent && bar->value() < bar->maximum())
                bar->setValue(bar->value() + 1);
            else if (at < 0 && bar->value() > bar->minimum())
                bar->setValue(bar->value() - 1);
        };
        step(verticalScrollBar(), pos.y(), size.height());
        step(horizontalScrollBar(), pos.x(), size.width());
        // Clamped into the viewport so that a mouse outside it still finds the cell at the nearest
        // edge after the scrolling.
        const QPoint inside(qBound(0, pos.x(), size.width() - 1),
                            qBound(0, pos.y(), size.height() - 1));
        if (!MouseToCell(inside, c, r)) {
            // beyond the last column or line of a short report: the last one
            const std::vector<TLine> cols = visibleColumns(size.width());
            const std::vector<TLine> rows = visibleRows(size.height());
            if (!cols.empty() && !rows.empty()) {
                // The last column and row are the fallback; the loops then correct the direction
                // in which the mouse is still over a line. To the right of the last column but
                // level with row 4, the result is the last column and row 4.
                c = cols.back().index;
                r = rows.back().index;
                for (const TLine &l : cols)
                    if (inside.x() >= l.start && inside.x() < l.start + l.size)
                        c = l.index;
                for (const TLine &l : rows)
                    if (inside.y() >= l.start && inside.y() < l.start + l.size)
                        r = l.index;
            }
        }
    } else {
        MouseToCell(pos, c, r);
    }
    switch (fMouseMode) {
    case hmSelect:
        if (c < 0 || r < 0)
            break;
        // a click that does not leave its cell keeps what the press selected (a Shift
        // press toggled a block)
        if (c != fDownCol || r != fDownRow)
            fLeftDownCell = true;
        // Once set, the flag stays set until the next press, so dragging back to the starting cell
        // shrinks the range to that cell instead of being ignored.
        if (!fLeftDownCell)
            break;
        if (fDownRow == 0 || fDownCol == 0) {
            const TGridRect before = fGrid->Selection();
            // Shift is passed as false: the drag spans a fresh range from the pressed header to
            // the mouse and does not toggle again.
            fGrid->ExtendSelection(fDownCol, fDownRow, false, r, c);
            if (!(fGrid->Selection() == before))
                selectionChangedByUser();
        } else if (fDownCol >= fGrid->FixedCols() && fDownRow >= fGrid->FixedRows()) {
            // Dragging onto the frozen panes stops at the first scrolling column or row. The
            // comparison below skips moves inside the same cell, which would otherwise emit
            // SelectionChanged each time.
            const int col = qMax(c, fGrid->FixedCols());
            const int row = qMax(r, fGrid->FixedRows());
            if (col != fGrid->Col() || row != fGrid->Row())
                setCurrent(col, row, true);
        }
        break;
    case hmMoveColumns: {
        if (r != 0 || c < 0) {
            showCursor(hcNoDrop);
            break;
        }
        // Columns of the group area and ordinary columns do not mix: a pressed group column over a
        // calculation column shows hcNoDrop. The cursor carries this verdict to mouseReleaseEvent,
        // which reads it through shownCursor().
        const TPersColObject *under = fGrid->GetColObject(c);
        const TPersColObject *pressed = fGrid->GetColObject(fDownCol);
        if (!under || !pressed)
            showCursor(hcNoDrop);
        else if (!isGroupArea(under) && !isGroupArea(pressed))
            showCursor(hcDrag);
        else if (isGroupArea(under) != isGroupArea(pressed))
            showCursor(hcNoDrop);
        else if (shownCursor() != hcNoDrop)
            showCursor(hcDrag);
        break;
    }
    case hmMoveRows:
        showCursor(c == 0 ? hcDrag : hcNoDrop);
        break;
    // the view shows the size being dragged; the grid takes it at the release
    case hmResizeColumn:
        // Measured from the start of the sized line and at least 2 pixels, so it remains visible
        // and can be grabbed again: from 100 with the mouse at 60, max(2, -40) gives 2.
        setResizePreview(Qt::Horizontal, fResizeIndex, qMax(2, pos.x() - fResizeStart));
        updateScrollBars();
        viewport()->update();
        break;
    case hmResizeRow:
        setResizePreview(Qt::Vertical, fResizeIndex, qMax(2, pos.y() - fResizeStart));
        updateScrollBars();
        viewport()->update();
        break;
    case hmNone:
        break;
    }
}

void THalvoniGridView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!fGrid || event->button() != Qt::LeftButton || !fDragging) {
        TCellGridView::mouseReleaseEvent(event);
        return;
    }
    fDragging = false;
    const QPoint pos = event->position().toPoint();
    int c = -1;
    int r = -1;
    MouseToCell(pos, c, r);
    const THalvoniMouseMode mode = fMouseMode;
    // The mode is cleared before anything is carried out, so code reached through the signals
    // below does not meet a drag still in progress.
    fMouseMode = hmNone;
    const int left = fSelectionAtMouseDown.Left;
    const int top = fSelectionAtMouseDown.Top;
    const int right = fSelectionAtMouseDown.Right;
    const int bottom = fSelectionAtMouseDown.Bottom;
    switch (mode) {
    case hmMoveColumns:
        // The block does not move onto itself or in front of column 1: with columns 3 to 5
        // selected at the press, a release over 4 changes nothing. The ban shown during the drag
        // counts as well.
        if (r == 0 && c > 0 && shownCursor() != hcNoDrop && (c < left || c > right)) {
            const THalvoniGridChange change(*fGrid, u"Spalten verschieben");
            const bool moved = change && fGrid->MoveColumnBlock(change.Write(), left, right, c);
            // Sent even when the move was refused; ColumnsMoved follows only after success, with
            // the block's bounds as they were before the move.
            selectionChangedByUser();
            if (moved)
                Q_EMIT ColumnsMoved(left, right, c);
        }
        break;
    case hmMoveRows:
        if (c == 0 && r > 0 && (r < top || r > bottom)) {
            if (const THalvoniGridChange change(*fGrid, u"Zeilen verschieben"); change)
                fGrid->MoveRowBlock(change.Write(), top, bottom, r);
            selectionChangedByUser();
        }
        break;
    case hmResizeColumn: {
        // Read before endResizePreview ends the preview, which must happen even if the change is
        // refused, or the view would go on showing the dragged width.
        const int width = resizePreview();
        endResizePreview();
        if (const THalvoniGridChange change(*fGrid, u"Spaltenbreite"); change) {
            // A negative value means there is no size to write. ColWidthsChanged is called either
            // way, as long as the change is granted.
            if (width >= 0)
                fGrid->SetColWidths(change.Write(), fResizeIndex, width);
            fGrid->ColWidthsChanged(change.Write(), fResizeIndex);
        }
        break;
    }
    case hmResizeRow: {
        // Same order as for the column width: read the preview, end it, then write inside the
        // change.
        const int height = resizePreview();
        endResizePreview();
        if (const THalvoniGridChange change(*fGrid, u"Zeilenhöhe"); change) {
            if (height >= 0)
                fGrid->SetRowHeights(change.Write(), fResizeIndex, height);
            fGrid->RowHeightsChanged(change.Write(), fResizeIndex);
        }
        break;
    }
    default:
        break;
    }
    // The reset is needed because updateSmartCursor leaves the cursor alone on some paths; with
    // the smart cursor off it would not take back hcDrag or hcNoDrop.
    showCursor(hcDefault);
    updateSmartCursor(pos);
    if ((c >= 0 && c <= fGrid->FixedCols()) || (r >= 0 && r <= fGrid->FixedRows()))
        Q_EMIT HeaderClicked();
}

// Qt delivers the second press of a double-click here and not to mousePressEvent. fDragging
// therefore stays false, and the release that follows goes to the base class instead of ending a
// drag.
void THalvoniGridView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!fGrid || event->button() != Qt::LeftButton) {
        TCellGridView::mouseDoubleClickEvent(event);
        return;
    }
    int c = -1;
    int r = -1;
    if (!MouseToCell(event->position().toPoint(), c, r))
        return;
    if (c == 0 && r == 0) {
        Q_EMIT CornerDoubleClicked();
    } else if (r == 0) {
        EditColumn(c);
    } else if (c == 0) {
        // Only sum lines below row 1 fold. The current cell then moves to column 1 of that line,
        // provided the grid has a column besides the labels.
        const TPersRowObject *line = fGrid->GetRowObject(r);
        if (r > 1 && line && line->PanelType() == ptSum) {
            if (line->Collapsed())
                ExpandGroup(r);
            else
                CollapseGroup(r);
            if (fGrid->ColCount() > 1)
                setCurrent(1, r, false);
        }
    } else {
        // A cell in the frozen panes does not become current, but the signal is still sent for it.
        if (c >= fGrid->FixedCols() && r >= fGrid->FixedRows())
            setCurrent(c, r, false);
        Q_EMIT CellDoubleClicked(c, r);
    }
}

// ---- keys -----------------------------------------------------------------------------------

void THalvoniGridView::keyPressEvent(QKeyEvent *event)
{
    if (!fGrid) {
        TCellGridView::keyPressEvent(event);
        return;
    }
    if (moveCurrentByKey(event))
        return;
    switch (event->key()) {
    case Qt::Key_F2:
        // the cell editor of a manual line's cell or a caption
        EditCell(fGrid->Col(), fGrid->Row());
        break;
    default:
        TCellGridView::keyPressEvent(event);
        break;
    }
}

// ---- operations -------------------------------------------------------------------------------

QPoint THalvoniGridView::headerScreenPos(int ACol)
{
    // Scrolled first, because CellRect depends on the scroll position. If the header still has no
    // rectangle, the viewport's top left corner is used.
    ScrollToCell(ACol, -1);
    const QRect rect = CellRect(ACol, 0);
    return viewport()->mapToGlobal(rect.isNull() ? QPoint(0, 0) : rect.topLeft());
}

bool THalvoniGridView::EditColumn(int ACol)
{
    if (!fGrid)
        return false;
    // Lives until the end of the function, so the two signals are emitted while the change is
    // still open.
    const THalvoniGridChange change(*fGrid, u"Spalte bearbeiten");
    const bool edited = change && fGrid->EditColumn(change.Write(), ACol, [this](int col) {
        return headerScreenPos(col);
    });
    if (edited) {
        // Reports the grid's current column after the edit, which need not be the ACol that was
        // passed in.
        Q_EMIT ColumnEdited(fGrid->Col());
        Q_EMIT SelectionChanged();
    }
    return edited;
}

bool THalvoniGridView::EditCell(int ACol, int ARow)
{
    if (!fGrid)
        return false;
    // Scrolling comes before the change, so the cell is brought into view even if the edit is then
    // refused.
    ScrollToCell(ACol, ARow);
    const THalvoniGridChange change(*fGrid, u"Zelle bearbeiten");
    return change && fGrid->EditCell(change.Write(), ACol, ARow);
}

bool THalvoniGridView::Find(const QString &Text, int Direction)
{
    if (!fGrid || !fGrid->Find(Text, Direction))
        return false;
    // a hit inside a folded group is shown unfolded
    if (const THalvoniGridChange change(*fGrid, u"Gruppe aufklappen"); change)
        fGrid->RevealRow(change.Write(), fGrid->Row());
    // The hit becomes the anchor, so a Shift selection made next starts there. This, the scrolling
    // and the result do not depend on whether unfolding was allowed.
    fAnchorCol = fGrid->Col();
    fAnchorRow = fGrid->Row();
    ScrollToCell(fGrid->Col(), fGrid->Row());
    Q_EMIT SelectionChanged();
    return true;
}

bool THalvoniGridView::GotoSumRow(bool Forward)
{
    if (!fGrid || !fGrid->GotoSumRow(Forward))
        return false;
    // The anchor is not updated here. The next extending setCurrent replaces it by the current
    // cell if the selection is a single cell or no longer holds the old anchor.
    ScrollToCell(fGrid->Col(), fGrid->Row());
    Q_EMIT SelectionChanged();
    return true;
}

bool THalvoniGridView::GotoDataRow(bool Forward)
{
    if (!fGrid || !fGrid->GotoDataRow(Forward))
        return false;
    ScrollToCell(fGrid->Col(), fGrid->Row());
    Q_EMIT SelectionChanged();
    return true;
}

void THalvoniGridView::CollapseGroup(int ARow)
{
    if (!fGrid)
        return;
    // Override cursors form a stack, so each set needs its restore; a return added between the two
    // would leave the wait cursor on. The change is scoped to the if statement and has ended
    // before the cursor is restored.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (const THalvoniGridChange change(*fGrid, u"Gruppe zuklappen"); change)
        fGrid->CollapseGroup(change.Write(), ARow);
    QApplication::restoreOverrideCursor();
}

void THalvoniGridView::ExpandGroup(int ARow)
{
    if (!fGrid)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (const THalvoniGridChange change(*fGrid, u"Gruppe aufklappen"); change)
        fGrid->ExpandGroup(change.Write(), ARow);
    QApplication::restoreOverrideCursor();
}

bool THalvoniGridView::CollapseLevel(int ACol)
{
    if (!fGrid)
        return false;
    const THalvoniGridChange change(*fGrid, u"Ebene schließen");
    // False covers three cases: no grid, a refused change, or a grid that reports nothing done.
    return change && fGrid->CollapseLevel(change.Write(), ACol);
}

bool THalvoniGridView::ExpandLevel(int ACol)
{
    if (!fGrid)
        return false;
    const THalvoniGridChange change(*fGrid, u"Ebene öffnen");
    return change && fGrid->ExpandLevel(change.Write(), ACol);
}

void THalvoniGridView::ChooseRowColor()
{
    if (!fGrid)
        return;
    const TPersRowObject *line = fGrid->GetRowObject(fGrid->Row());
    if (!line)
        return;
    QColor color = ColorToQColor(line->Color());
    // The hook replaces the dialog if it is set. Either way the choice is read from color
    // afterwards, which starts as the line's present colour; a cancelled dialog returns an invalid
    // colour and leaves it untouched.
    const bool chosen = ColorChooser ? ColorChooser(color) : [&] {
        const QColor picked = QColorDialog::getColor(color, this);
        if (picked.isValid())
            color = picked;
        return picked.isValid();
    }();
    if (!chosen)
        return;
    // Opened only after the choice is made, so no change is held open while the dialog waits for
    // the user. TColor keeps red in the lowest byte: red 0x12, green 0x34 and blue 0x56 become
    // 0x563412.
    if (const THalvoniGridChange change(*fGrid, u"Hintergrundfarbe"); change)
        fGrid->SetPanelColor(change.Write(),
                             TColor(color.red() | (color.green() << 8) | (color.blue() << 16)));
}

void THalvoniGridView::ChooseRowFont()
{
    if (!fGrid)
        return;
    const TPersRowObject *line = fGrid->GetRowObject(fGrid->Row());
    if (!line)
        return;
    QFont font = line->Font();
    bool chosen = false;
    if (FontChooser) {
        chosen = FontChooser(font);
    } else {
        // A font has no invalid value to signal a cancelled dialog, so the separate flag decides
        // whether the choice is taken.
        bool ok = false;
        const QFont picked = QFontDialog::getFont(&ok, font, this);
        if (ok)
            font = picked;
        chosen = ok;
    }
    if (!chosen)
        return;
    // As with the colour, the change begins after the dialog has closed, and a refusal drops the
    // chosen font.
    if (const THalvoniGridChange change(*fGrid, u"Schriftart"); change)
        fGrid->SetPanelFont(change.Write(), font);
}

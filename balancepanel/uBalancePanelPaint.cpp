/*
 * Decides what each grid cell shows and paints it. DrawColumnCell asks CellPaintRule, which goes
 * by column kind and row type, and then paints a background alone, a text, a row caption or a
 * percent bar. Each of these starts with DrawColumnCellBackground, which leaves the cell's font
 * and pen on the canvas; the text steps read them back from there, so that order must hold.
 * ShownCellText and ShowsNotCurrentValue ask the same rule and so agree with the painting. Fonts
 * are cached in the paint context, bar scales and widths in the grid.
 */
#include "balancepanel/uBalancePanelPaint.h"

#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelColObjects.h"
#include "foundation/UtStrin.h"
#include "platform/SysUtils.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtGui/QPolygon>

#include <algorithm>
#include <cmath>
#include <optional>

using namespace Qt::Literals::StringLiterals;
using namespace BalanceRowDefs;

namespace BalancePanelPaintDetail {

// nearbyint() follows the current rounding mode, by default to the nearest even number on a tie:
// 2.5 gives 2 and 3.5 gives 4.
int roundHalfEven(double value)
{
    return int(std::nearbyint(value));
}

// The value rows of the caption and percent columns: accounts to sums, the single rows to
// the single cost types, the staff-statistics kinds.
bool isValueRow(int type)
{
    // Row types arrive as plain numbers, so the range is tested before the cast to the enum.
    return type >= 0 && type < RowTypeCount && IsValueRowType(TRowType(type));
}

bool isKnownRow(int type)
{
    return type >= 0 && type < RowTypeCount;
}

// The rows across every column, which every column draws text in (line, page-break and
// percent columns): the column headings, the headings over the page and the page break.
bool isHeadingRow(int type)
{
    return isKnownRow(type) && IsAcrossColumnsRowType(TRowType(type));
}

// The kinds that leave the cells of most data columns empty: the other text kinds, and what
// is no kind.
bool isPlainTextRow(int type)
{
    // A number outside the enum counts as plain text, which keeps most data columns blank for it.
    return !isKnownRow(type) || (IsTextRowType(TRowType(type)) && !isHeadingRow(type));
}

bool isNotCurrent(const TBalanceGrid &Grid, const TColObject &Column, const TRowObject &Row)
{
    return !Grid.IsValueCurrent(Column, Row);
}

QColor notCurrentColor(const TBalanceGrid &Grid, const TBalancePaintContext &Context)
{
    // An invalid colour in the context means that none was given.
    return Context.NotCurrentColor.isValid() ? Context.NotCurrentColor
                                             : ColorToQColor(Grid.ColorInvalidData());
}

// The colour of a value not computed anew as text in a cell of that state: on the highlight
// of a selected (or the current) cell another than on the cell's own background.
QColor notCurrentTextColor(const TBalanceGrid &Grid, const TBalancePaintContext &Context,
                           TGridDrawState State)
{
    if (!(State & (gdSelected | gdFocused)))
        return notCurrentColor(Grid, Context);
    // Without a colour from the context the search through 256 greys runs anew on each call.
    return Context.NotCurrentSelectedColor.isValid()
               ? Context.NotCurrentSelectedColor
               : NotCurrentOnHighlight(Context.Highlight, Context.HighlightText);
}

// A look for a text: the painter's font and pen, no background.
TCellLook textLook(const QPainter &Canvas, int Flags, const QMargins &Indent = {})
{
    // Font and pen are read at the moment of the call, so a caller changes them on the canvas
    // first and builds the look afterwards.
    TCellLook look;
    look.Font = Canvas.font();
    look.FontColor = Canvas.pen().color();
    look.TextFlags = Flags;
    look.Indent = Indent;
    return look;
}

// Word wrapping lays a text out line by line; a text that fits on one line looks the same
// without it and paints much faster.
int unwrappedWhenFitting(const QPainter &Canvas, const QString &Text, int Width, int Flags)
{
    // A text with line breaks keeps the flag, as its width as one line says nothing about its
    // separate lines.
    if ((Flags & Qt::TextWordWrap) && !Text.contains(u'\n') &&
        QFontMetrics(Canvas.font()).horizontalAdvance(Text) <= Width)
        return Flags & ~int(Qt::TextWordWrap);
    return Flags;
}

const QString &barSampleText()
{
    // The room for the figure beside a bar is measured with this one text rather than with the
    // cell's own figure, so the length of a bar's frame does not depend on the value shown.
    static const QString sample = u"_-0100,00 %"_s;
    return sample;
}

// A row's font as its cells are drawn: scaled from the grid's resolution to the canvas's and
// by the zoom, once more by the print percentage when TextGiven.
QFont scaledCellFont(QFont Font, double Zoom, bool TextGiven, const TBalancePaintContext &Context)
{
    const double height = qAbs(FontHeight(Font));
    // At zoom 1 a height of 16 with a FontScale of 2 gives 32; with TextGiven and a print
    // percentage of 80 the next step makes it 25.6, rounded to 26.
    int scaled = roundHalfEven(height * Context.FontScale * Zoom);
    if (TextGiven)
        scaled = roundHalfEven(Zoom * scaled * Context.PrintFontPercent / 100);
    // At least 1, so that a very small zoom does not end in a height of zero.
    SetFontHeight(Font, -qMax(1, scaled));
    return Font;
}

// Every bar group of a column in one walk from the bottom: the signs of its values (its
// scale) and the fonts of its rows, the font of the row nearest the bottom first.
TBarColumnMeasures measureBarColumn(TBalanceGrid &Grid, int Col)
{
    // What the walk gathers for one group before its scale is worked out.
    struct TGroupWalk
    {
        bool Negative = false;
        bool Positive = false;
        std::vector<QFont> RowFonts;
    };
    QHash<int, TGroupWalk> groups;
    // neighbouring rows mostly share a group: looked up again only where it changes (an
    // insertion into the hash may move its entries)
    int lastGroup = 0;
    TGroupWalk *walk = nullptr;
    for (int r = Grid.RowCount() - 1; r >= 1; --r) {
        const int group = Grid.GetBarGroup(Col, r);
        // The test of walk is needed for the first row: its group may be 0, which is also what
        // lastGroup starts with.
        if (!walk || group != lastGroup) {
            walk = &groups[group];
            lastGroup = group;
        }
        const double value = Grid.GetCellValue(Col, r);
        // A zero sets neither flag, and neither does an undefined value, as both comparisons fail
        // for it.
        walk->Negative = walk->Negative || value < 0;
        walk->Positive = walk->Positive || value > 0;
        if (const TRowObject *row = Grid.GetRowObject(r)) {
            const QFont &font = row->Font();
            // rows given one font share it: a copy is found without comparing the fonts
            const auto known = [&](const QFont &f) { return f.isCopyOf(font); };
            if (std::ranges::none_of(walk->RowFonts, known) &&
                std::ranges::find(walk->RowFonts, font) == walk->RowFonts.end())
                walk->RowFonts.push_back(font);
        }
    }
    Grid.CountBarRowsWalked(Grid.RowCount() - 1);
    TBarColumnMeasures measures;
    measures.Measured = true;
    measures.Groups.reserve(groups.size());
    for (auto it = groups.begin(); it != groups.end(); ++it) {
        // The scale depends on signs alone: a group with -3 and 250 hands over {-1, 1}, and a
        // group of zeros an empty list.
        QList<double> signs;
        if (it->Negative)
            signs << -1;
        if (it->Positive)
            signs << 1;
        const TBarRange range = GetBarRange(signs);
        TBarGroupMeasure &measure = measures.Groups[it.key()];
        measure.Lo = range.Lo;
        measure.Hi = range.Hi;
        measure.RowFonts = std::move(it->RowFonts);
    }
    return measures;
}

// The width of the sample text in the font of the last row of the group whose font differs
// from the painter's (Current); at least Own.
int barTextWidth(const TBarGroupMeasure &Measure, const QFont &Current, int Own, double Zoom,
                 const TBalancePaintContext &Context)
{
    for (const QFont &rowFont : Measure.RowFonts) {
        const QFont font = scaledCellFont(rowFont, Zoom, false, Context);
        // Current comes from the canvas and is already scaled, so the row's font is scaled before
        // the comparison; otherwise the zoom alone would make equal fonts differ.
        if (font != Current)
            return qMax(Own, QFontMetrics(font).horizontalAdvance(barSampleText()));
    }
    return Own;
}

// A copy of what one cell needs, so nothing in it points into the kept measures, which may grow or
// be dropped.
struct TBarMeasureOfCell
{
    double Lo = 0;
    double Hi = 100;
    int TextWidth = 0;
};

// The scale of the cell's bar group and the text width for the painter's font, as the grid
// keeps them; a column not measured since it changed is measured (one walk) and kept.
TBarMeasureOfCell barMeasureOfCell(TBalanceGrid &Grid, int Col, int Group, const QFont &Current,
                                   int Own, const TBalancePaintContext &Context)
{
    // Takes the measures when the grid keeps none for this column; the column is then walked again
    // for each cell painted.
    TBarColumnMeasures unkept;
    TBarColumnMeasures *column = Grid.KeptBarMeasures(Col);
    if (!column)
        column = &unkept;
    if (!column->Measured)
        *column = measureBarColumn(Grid, Col);
    // Creates an entry with default values if the walk met no such group. The reference holds only
    // until the next insertion into Groups.
    TBarGroupMeasure &measure = column->Groups[Group];
    const double zoom = Grid.GetZoom();
    // Widths are kept per zoom, scale and canvas font. The print percentage is not part of the key
    // because barTextWidth() scales without it.
    auto width = std::ranges::find_if(measure.TextWidths, [&](const auto &w) {
        return w.Zoom == zoom && w.FontScale == Context.FontScale && w.Canvas == Current;
    });
    if (width == measure.TextWidths.end()) {
        const int measured = barTextWidth(measure, Current, Own, zoom, Context);
        measure.TextWidths.push_back({Current, zoom, Context.FontScale, measured});
        // Appending may move the entries, so the iterator is taken again.
        width = measure.TextWidths.end() - 1;
    }
    return {measure.Lo, measure.Hi, width->Width};
}

// Puts the figure at the right and the bar in the room to its left. In a cell 200 wide with d = 60
// the bar's frame runs from 10 to 200 - 60 - 10 = 130. With a text passed in, or with an empty
// cell, only the background is painted.
void drawPercentBar(QPainter &Canvas, const QRect &Rect, const QString &Text, TColObject &Column,
                    TRowObject &Row, TGridDrawState State, const TBalancePaintContext &Context)
{
    TBalanceGrid &grid = *Column.Grid();
    const int col = Column.TheCol();
    const int r = Row.TheRow();
    DrawColumnCellBackground(Canvas, Rect, !Text.isEmpty(), Column, &Row, State, Context);
    const QString cellText = grid.Cells(col, r);
    if (!Text.isEmpty() || cellText.isEmpty())
        return;
    const bool notCurrent = isNotCurrent(grid, Column, Row);
    // Set before the look and the outline are taken from the pen, so figure and frame both show
    // the state.
    if (notCurrent)
        Canvas.setPen(notCurrentTextColor(grid, Context, State));
    const int h = qAbs(FontHeight(Canvas.font()));
    const QRect textRect = Rect.adjusted(0, h * 4 / 10, -10, 0);
    const QFontMetrics metrics(Canvas.font());
    const int own = metrics.horizontalAdvance(barSampleText());
    const TBarMeasureOfCell measure =
        barMeasureOfCell(grid, col, grid.GetBarGroup(col, r), Canvas.font(), own, Context);
    const int d = qMax(own, measure.TextWidth);

    PaintCellText(Canvas, textRect, textLook(Canvas, Qt::AlignRight | Qt::AlignTop), cellText);

    const double value = grid.GetCellValue(col, r);
    const int top = Rect.top() + h * 2 / 10;
    const int left = Rect.left() + 10;
    const int bottom = Rect.top() + Rect.height() - h / 10;
    const int right = Rect.left() + Rect.width() - d - 10;
    // In a narrow or low cell the bar is left out; the figure has already been drawn.
    if (right <= left || bottom <= top)
        return;
    const QColor rowColor = ColorToQColor(Row.Color());
    const QColor outline = Canvas.pen().color();
    Canvas.setPen(outline);
    Canvas.setBrush(rowColor);
    Canvas.drawRect(QRect(QPoint(left, top), QPoint(right, bottom)));
    // An infinite or undefined value has no place on the scale: the empty frame stays.
    if (!std::isfinite(value))
        return;
    TBarRange range;
    range.Lo = measure.Lo;
    range.Hi = measure.Hi;
    // The extent is in pixels from the left edge of the frame; Zero is where the axis line goes,
    // which negative and positive bars share.
    const TBarExtent extent = GetBarExtent(range, right - left, value);
    QColor fill = value >= 0 ? QColor(Qt::blue) : QColor(Qt::red);
    if (notCurrent)
        fill = notCurrentColor(grid, Context);
    Canvas.setBrush(fill);
    Canvas.drawRect(QRect(QPoint(left + extent.From, top), QPoint(left + extent.To, bottom)));
    // Drawn after the bar, so the fill does not hide the axis.
    Canvas.drawLine(left + extent.Zero, top, left + extent.Zero, bottom);
    Canvas.setBrush(rowColor);
}

// The base text of a cell (the rows' kinds decide where and what).
void drawBaseText(QPainter &Canvas, const QRect &Rect, const QString &Text, TColObject &Column,
                  TRowObject *Row, TGridDrawState State, const TBalancePaintContext &Context)
{
    TBalanceGrid &grid = *Column.Grid();
    const bool textGiven = !Text.isEmpty();
    DrawColumnCellBackground(Canvas, Rect, textGiven, Column, Row, State, Context);
    if (!Row)
        return;
    if (textGiven) {
        // The background step has set the font without the print percentage, which a text passed
        // in needs.
        Canvas.setFont(CellFont(grid, Row, grid.GetZoom(), true, Context));
    }
    const int col = Column.TheCol();
    const int r = Row->TheRow();
    // Number format 7, or a FoldedUp() other than -1, leaves the cell with its background only.
    if (grid.GetCellObject(col, r)->NumberFormat == 7 || Row->FoldedUp() != -1)
        return;
    Canvas.setBackgroundMode(Qt::TransparentMode);
    const int h = qAbs(FontHeight(Canvas.font()));
    const QRect area = Rect.adjusted(0, h * 4 / 10, 0, 0);
    const int wrap = int(Qt::TextWordWrap) | int(Qt::AlignTop);
    const int type = Row->PanelType();
    if (IsPageHeadingRowType(TRowType(type))) {
        // Each cell of a page heading row draws the heading over the whole data width instead of
        // its own rectangle, so the cells all place it at the same spot. Without a width from the
        // context the columns are summed, column 0 left out.
        int width = Context.DataWidth;
        if (width <= 0) {
            for (int c = 1; c < grid.ColCount(); ++c)
                width += grid.ColWidths(c);
        }
        QRect span(Context.DataLeft, area.top(), width, area.height());
        int align = Qt::AlignHCenter;
        if (type == ptLeftPage) {
            span.adjust(2, 0, 0, 0);
            align = Qt::AlignLeft;
        } else if (type == ptRightPage) {
            align = Qt::AlignRight;
        }
        PaintCellText(Canvas, span, textLook(Canvas, align | wrap),
                      textGiven ? Text : Row->CaptionWithVariables());
        return;
    }
    switch (type) {
    case ptConst:
    case ptSpace:
        return;
    case ptColHeader: {
        const QString text = textGiven ? Text : Column.GetCaptionWithVariables();
        const Qt::Alignment align = qobject_cast<TColObjHeadline *>(&Column)
                                        ? Qt::AlignLeft
                                        : AlignmentFlags(Row->Alignment());
        PaintCellText(Canvas, area.adjusted(7, 0, -7, 0),
                      textLook(Canvas, int(align.toInt()) | wrap), text);
        return;
    }
    case ptLeft: {
        // With a LevelIndent of 8, a heading on level 2 starts 8 * 2 + 10 = 26 from the left edge.
        const int indent = grid.Settings().LevelIndent * Row->PanelLevel() + 10;
        PaintCellText(Canvas, area.adjusted(indent, 0, 0, 0),
                      textLook(Canvas, Qt::AlignLeft | wrap),
                      textGiven ? Text : Row->CaptionWithVariables());
        return;
    }
    case ptRight:
    case ptCenterCol: {
        const int align = type == ptRight ? Qt::AlignRight : Qt::AlignHCenter;
        PaintCellText(Canvas, area.adjusted(0, 0, -10, 0), textLook(Canvas, align | wrap),
                      textGiven ? Text + u' ' : Row->CaptionWithVariables());
        return;
    }
    case ptFF: {
        const QPen pen = Canvas.pen();
        QPen thick(pen);
        thick.setWidth(3);
        Canvas.setPen(thick);
        const int y = Rect.top() + Rect.height() / 2;
        Canvas.drawLine(Rect.left(), y, Rect.left() + Rect.width(), y);
        // Width 0 is Qt's cosmetic pen, one pixel wide at any scale; it stays on the canvas after
        // this call.
        thick.setWidth(0);
        Canvas.setPen(thick);
        return;
    }
    default:
        break;
    }
    // Relies on the order of the enum: types behind ptKelboKassen that the switch does not handle
    // show no text.
    if (type > ptKelboKassen)
        return;
    // Only reached by rows with figures, so headings keep their own colour.
    if (isNotCurrent(grid, Column, *Row))
        Canvas.setPen(notCurrentTextColor(grid, Context, State));
    // The result column moves a figure to the left: with a LevelIndent of 8, column 0 keeps 10
    // from the right edge and column 1 keeps 8 * 1 * 3 + 10 = 34.
    const int shift = grid.Settings().LevelIndent * int(Row->ResultColumn()) * 3 + 10;
    const QString text = (textGiven ? Text : grid.Cells(col, r)) + u' ';
    const QRect room = area.adjusted(0, 0, -shift, 0);
    // a value is shaped once: a text that fits on one line is drawn unwrapped in the room
    if (TCellTextLine::Fits(text, Canvas.font())) {
        const TCellTextLine line(text, Canvas.font());
        if (line.Width() <= room.width()) {
            line.Paint(Canvas, room, textLook(Canvas, int(Qt::AlignRight) | int(Qt::AlignTop)));
            return;
        }
    }
    const QFontMetrics metrics(Canvas.font());
    const bool fits = metrics.horizontalAdvance(text) <= room.width();
    const QString shown = fits ? text : FittedCellText(metrics, text, room.width());
    // The mark for a cell that is too narrow ignores the shift of the result column and gets
    // nearly the full width.
    const QRect target = shown == text ? room : area.adjusted(0, 0, -10, 0);
    int flags = int(Qt::AlignRight) | wrap;
    // Wrapping stays on only for a text with line breaks or one that fits when wrapped; the other
    // cases take the faster path without it.
    if (fits) {
        if (!text.contains(u'\n'))
            flags &= ~int(Qt::TextWordWrap);
    } else if (shown != text) {
        flags = unwrappedWhenFitting(Canvas, shown, target.width(), flags);
    }
    PaintCellText(Canvas, target, textLook(Canvas, flags), shown);
}

void drawCaption(QPainter &Canvas, const QRect &Rect, const QString &Text, TColObject &Column,
                 TRowObject &Row, TGridDrawState State, const TBalancePaintContext &Context)
{
    // the cell shows its row's caption and keeps its own text: painting writes nothing
    const TBalanceGrid &grid = *Column.Grid();
    const bool textGiven = !Text.isEmpty();
    DrawColumnCellBackground(Canvas, Rect, textGiven, Column, &Row, State, Context);
    if (textGiven)
        Canvas.setFont(CellFont(grid, &Row, grid.GetZoom(), true, Context));
    const int h = qAbs(FontHeight(Canvas.font()));
    const int indent = grid.Settings().LevelIndent * Row.PanelLevel() + 10;
    const QString text = textGiven ? Text : Row.CaptionWithVariables();
    Canvas.setBackgroundMode(Qt::TransparentMode);
    const QRect area = Rect.adjusted(indent, h * 4 / 10, 0, 0);
    const int flags = int(Qt::AlignLeft) | int(Qt::AlignTop) | int(Qt::TextWordWrap);
    // shaped once where it fits on one line
    std::optional<TCellTextLine> line;
    // Fits() is not told the room, so the width of the shaped line still has to be compared; a
    // line that is too wide goes through the wrapping path.
    if (TCellTextLine::Fits(text, Canvas.font()))
        line.emplace(text, Canvas.font());
    if (line && line->Width() <= area.width())
        line->Paint(Canvas, area, textLook(Canvas, int(Qt::AlignLeft) | int(Qt::AlignTop)));
    else
        PaintCellText(Canvas, area,
                      textLook(Canvas, unwrappedWhenFitting(Canvas, text, area.width(), flags)),
                      text);
}

void drawOutline(QPainter &Canvas, const QRect &Rect, const TBalanceGrid &Grid,
                 const TRowObject &Row)
{
    if (!Grid.Settings().ShowOutline)
        return;
    const QPen pen = Canvas.pen();
    Canvas.setPen(ColorToQColor(clMaroon));
    for (int level = 0; level < Row.PanelLevel(); ++level) {
        // Uses the same step as the caption's indent, so the lines stay left of the text: with a
        // LevelIndent of 8, a row on level 2 has lines at 10 and 18 and its caption at 26.
        const int x = Rect.left() + level * Grid.Settings().LevelIndent + 10;
        Canvas.drawLine(x, Rect.top(), x, Rect.top() + Rect.height());
    }
    QPen black(pen);
    black.setColor(Qt::black);
    Canvas.setPen(black);
}

} // namespace BalancePanelPaintDetail

using namespace BalancePanelPaintDetail;

// ---- pure pieces ----------------------------------------------------------------------------

int TrafficLightOf(double Value, double RedThreshold, double YellowThreshold)
{
    // Gives 2 for red, 1 for yellow and 0 for no light. A threshold of 0 means that it is not set,
    // so zero itself cannot serve as a limit.
    if (RedThreshold == 0 || YellowThreshold == 0 || !std::isfinite(Value))
        return 0;
    // The larger threshold tells the direction. With red at 100 and yellow at 80 high values are
    // bad: 90 is yellow, 100 is red.
    if (RedThreshold > YellowThreshold) {
        if (Value >= RedThreshold)
            return 2;
        return Value >= YellowThreshold ? 1 : 0;
    }
    // Low values are bad here: with red at 10 and yellow at 20, 15 is yellow and 10 is red. Equal
    // thresholds also end up here and never give yellow.
    if (Value <= RedThreshold)
        return 2;
    return Value <= YellowThreshold ? 1 : 0;
}

QString FittedCellText(const QFontMetrics &Metrics, const QString &Text, int Width)
{
    // wrapping only makes a text narrower: one that fits on a line fits
    if (Metrics.horizontalAdvance(Text) <= Width)
        return Text;
    // The box is so tall that only the width can be exceeded. Wrapping breaks between words, so
    // one long figure stays too wide and is replaced by the mark; cut off at the edge it would
    // read as another amount.
    const QRect needed = Metrics.boundingRect(QRect(0, 0, qMax(Width, 0), 1 << 20),
                                              int(Qt::AlignRight) | int(Qt::TextWordWrap), Text);
    return needed.width() > Width ? QString(kCellTooNarrowText) : Text;
}

QString ShownCellText(const TBalanceGrid &Grid, int ACol, int ARow)
{
    const TColObject *column = Grid.GetColObject(ACol);
    const TRowObject *row = Grid.GetRowObject(ARow);
    // Only a caption cell differs from the stored text, because painting leaves the cell's own
    // text untouched.
    if (column && row && ACol >= 1 && ARow >= 1 &&
        CellPaintRule(*column, row->PanelType()) == cprCaption)
        return row->CaptionWithVariables();
    return Grid.Cells(ACol, ARow);
}

// The first matching kind wins. qobject_cast also accepts derived classes, so a kind that derives
// from another has to be tested before it. An unknown row type gives background only in the listed
// data columns.
TCellPaintRule CellPaintRule(const TColObject &Column, int RowType)
{
    const int t = RowType;
    if (qobject_cast<const TColObjHeadline *>(&Column))
        return isValueRow(t) ? cprCaption : cprText;
    if (qobject_cast<const TColObjLine *>(&Column) || qobject_cast<const TColObjFF *>(&Column))
        return isHeadingRow(t) ? cprText : cprBackground;
    if (const auto *percent = qobject_cast<const TColObjPercent *>(&Column)) {
        if (isValueRow(t))
            return percent->ShowBar() ? cprBar : cprText;
        return isHeadingRow(t) ? cprText : cprBackground;
    }
    const bool known = t >= 0 && t < RowTypeCount;
    // the balance columns: no values of the cost accounting; the plans: no statistics either
    if (qobject_cast<const TColObjRange *>(&Column)) {
        const bool text = isHeadingRow(t) || (isValueRow(t) && !IsCostRowType(TRowType(t)));
        return text ? cprText : cprBackground;
    }
    if (qobject_cast<const TColObjPlan *>(&Column)) {
        const bool text = isHeadingRow(t) || (isValueRow(t) && !IsCostRowType(TRowType(t)) &&
                                              !IsStatisticsRowType(TRowType(t)));
        return text ? cprText : cprBackground;
    }
    if (qobject_cast<const TColObjCalc *>(&Column)) {
        const bool background = isPlainTextRow(t) || (known && IsStatisticsRowType(TRowType(t)));
        return background ? cprBackground : cprText;
    }
    if (qobject_cast<const TColObjCalc2 *>(&Column))
        return isPlainTextRow(t) || t == ptPersStat ? cprBackground : cprText;
    // manual, value-line and date-range columns, and the base
    if (qobject_cast<const TColObjManual *>(&Column) || qobject_cast<const TColObjKST *>(&Column) ||
        qobject_cast<const TColObjWZ *>(&Column) ||
        qobject_cast<const TColObjGenericRange *>(&Column))
        return isPlainTextRow(t) ? cprBackground : cprText;
    // Column kinds not named above show text in every row.
    return cprText;
}

// The contrast ratio of WCAG from sRGB luminances: 1 for equal colours, (1 + 0.05) / (0 + 0.05) =
// 21 for black and white. The order of the arguments does not matter.
double ContrastRatio(const QColor &A, const QColor &B)
{
    const auto luminance = [](const QColor &c) {
        const auto linear = [](double v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double a = luminance(A);
    const double b = luminance(B);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// Looks for the faintest grey that is still readable on the highlight (4.5) and distinct from the
// normal selected text (3.0). On a black highlight with white text that is grey 117, with a
// contrast of about 4.56, while 116 stays just below the limit. If no grey meets both limits, the
// one with the strongest contrast to the highlight is taken.
QColor NotCurrentOnHighlight(const QColor &Highlight, const QColor &HighlightText)
{
    QColor best;
    QColor mostReadable(Qt::black);
    for (int g = 0; g < 256; ++g) {
        const QColor grey(g, g, g);
        const double onHighlight = ContrastRatio(grey, Highlight);
        // Updated before the limits are tested, so the fallback is chosen from all the greys.
        if (onHighlight > ContrastRatio(mostReadable, Highlight))
            mostReadable = grey;
        if (onHighlight < 4.5 || ContrastRatio(grey, HighlightText) < 3.0)
            continue;
        if (!best.isValid() || onHighlight < ContrastRatio(best, Highlight))
            best = grey;
    }
    return best.isValid() ? best : mostReadable;
}

bool ShowsNotCurrentValue(const TColObject &Column, const TRowObject &Row)
{
    const TBalanceGrid *grid = Column.Grid();
    if (!grid || !isNotCurrent(*grid, Column, Row))
        return false;
    // A bar cell is a figure in any case, a text cell only outside the text rows; captions and
    // bare backgrounds show no value that could be out of date.
    switch (CellPaintRule(Column, Row.PanelType())) {
    case cprBar:
        return true;
    case cprText:
        return !IsTextRowType(Row.PanelType());
    default:
        return false;
    }
}

bool HasNotCurrentValues(const TBalanceGrid &Grid)
{
    // While updates are locked the grid reports nothing and is not searched.
    if (Grid.Settings().Lock_UpdateGrid)
        return false;
    for (int r = 1; r < Grid.RowCount(); ++r) {
        const TRowObject *row = Grid.GetRowObject(r);
        if (!row)
            continue;
        for (int c = 1; c < Grid.ColCount(); ++c)
            if (const TColObject *column = Grid.GetColObject(c);
                column && ShowsNotCurrentValue(*column, *row))
                return true;
    }
    return false;
}

QImage TrafficLightImage(int Light, double Zoom)
{
    // 12 pixels at zoom 1 and 18 at 1.5, but at least 2 so that the ellipse below keeps a size.
    const int size = qMax(2, roundHalfEven(12 * Zoom));
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared even when no light is drawn.
    image.fill(Qt::transparent);
    if (Light <= 0)
        return image;
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Light >= 2 ? QColor(0xE0, 0x10, 0x10) : QColor(0xF0, 0xC8, 0x00));
    // Half a pixel inside each edge, so the outline of one pixel is not cut off: at size 12 the
    // circle spans 0.5 to 11.5.
    p.drawEllipse(QRectF(0.5, 0.5, size - 1.0, size - 1.0));
    return image;
}

// ---- painting -------------------------------------------------------------------------------

QFont CellFont(const TBalanceGrid &Grid, const TRowObject *Row, double Zoom, bool TextGiven,
               const TBalancePaintContext &Context)
{
    Q_UNUSED(Grid);
    // the cells of a row share its font: found once per row of a paint pass
    TCellFontCache *cache = Context.Fonts;
    // The key is the row's address, the zoom and TextGiven; FontScale and the print percentage are
    // not compared. A cache must therefore serve one context only and be dropped when a row's font
    // changes. A null row is not taken from the cache.
    if (cache && cache->Row == Row && Row && cache->Zoom == Zoom && cache->TextGiven == TextGiven)
        return cache->Font;
    const QFont font = scaledCellFont(Row ? Row->Font() : QFont(), Zoom, TextGiven, Context);
    if (cache) {
        cache->Row = Row;
        cache->Zoom = Zoom;
        cache->TextGiven = TextGiven;
        cache->Font = font;
    }
    return font;
}

int GetTextWidth(const TBalanceGrid &Grid, const QString &Text, const TRowObject *Row)
{
    // Measured at zoom 1, whatever zoom the grid has. Indent and margin match drawCaption(), so a
    // column of this width has room for the caption.
    const QFont font = CellFont(Grid, Row, 1.0, false, TBalancePaintContext());
    const int indent = Row ? Grid.Settings().LevelIndent * Row->PanelLevel() : 0;
    return QFontMetrics(font).horizontalAdvance(Text) + indent + 10;
}

void DrawColumnCellBackground(QPainter &Canvas, const QRect &Rect, bool TextGiven,
                              TColObject &Column, TRowObject *Row, TGridDrawState State,
                              const TBalancePaintContext &Context)
{
    TBalanceGrid &grid = *Column.Grid();
    const int col = Column.TheCol();
    const int r = Row ? Row->TheRow() : -1;
    const bool selected = State & gdSelected;
    const TCellObject *cell = grid.GetCellObject(col, r);

    TCellLook look;
    look.Font = CellFont(grid, Row, grid.GetZoom(), false, Context);
    look.FontColor = Row ? ColorToQColor(Row->FontColor()) : QColor(Qt::black);
    if (selected)
        look.FontColor = Context.HighlightText;
    // Focus or selection hides the cell's own colours. Otherwise a cell colour other than white
    // goes before the row's colour.
    if (State & gdFocused)
        look.Background = Context.Highlight;
    else if (!selected && cell->BackColor != clWhite)
        look.Background = ColorToQColor(cell->BackColor);
    else if (Row && !selected)
        look.Background = ColorToQColor(Row->Color());
    else if (selected)
        look.Background = Context.Highlight;
    // Row 0 and column 0 get neither frames nor marks.
    if (col > 0 && r > 0) {
        int top = grid.GetFrameTop(col, r);
        int bottom = grid.GetFrameBottom(col, r);
        // With a text passed in, top and bottom lines appear only as a pair: codes 3 and 0 become
        // 0 and 0.
        if (TextGiven && (top == 0 || bottom == 0))
            top = bottom = 0;
        // In the order top, right, bottom, left.
        look.Frames = {FramePen(top), FramePen(grid.GetFrameRight(col, r)), FramePen(bottom),
                       FramePen(grid.GetFrameLeft(col, r))};
        look.RightFrameInside = col == grid.ColCount() - 1;
    }
    PaintCellBackground(Canvas, Rect, look);

    if (col > 0 && r > 0) {
        // traffic light: the thresholds are amounts, so a value shown in thousands or
        // rounded is compared in full; only a cell without a value is read from its text
        const double red = cell->RedThreshold();
        const double yellow = cell->YellowThreshold();
        // Both thresholds are tested first, so the text is not parsed for cells that have none.
        const int light =
            red != 0 && yellow != 0
                ? TrafficLightOf(cell->HasValue ? cell->Value
                                                : ParseFloatOrZero(Trim(grid.Cells(col, r))),
                                 red, yellow)
                : 0;
        if (light > 0)
            Canvas.drawImage(Rect.topLeft() + QPoint(2, 2),
                             TrafficLightImage(light, grid.GetZoom()));
        const int y0 = Rect.top();
        const int y1 = Rect.top() + Rect.height();
        const int xr = Rect.left() + Rect.width();
        if (!cell->Note().isEmpty()) {
            Canvas.setPen(Qt::NoPen);
            Canvas.setBrush(Qt::red);
            Canvas.drawPolygon(QPolygon({QPoint(xr - 5, y0), QPoint(xr, y0), QPoint(xr, y0 + 5)}));
        }
        if (cell->ErrorCode != 0) {
            Canvas.setPen(Qt::NoPen);
            Canvas.setBrush(Qt::black);
            Canvas.drawPolygon(QPolygon({QPoint(xr - 5, y1), QPoint(xr, y1), QPoint(xr, y1 - 5)}));
        }
    }
    // no brush until a shape needs one: each brush set costs the PDF a colour and a graphics
    // state before the next drawing, text included
    Canvas.setBrush(Qt::NoBrush);
    // The drawing steps rely on this font and pen. The corner marks above switch the pen off, so
    // both are set last.
    Canvas.setFont(look.Font);
    Canvas.setPen(look.FontColor);
}

void DrawColumnCell(QPainter &Canvas, const QRect &Rect, const QString &Text, TColObject &Column,
                    TRowObject *Row, TGridDrawState State, const TBalancePaintContext &Context)
{
    // The functions called below use the grid without testing it.
    if (!Column.Grid())
        return;
    // A missing row is treated as ptSpace, which must not be a value row: only value rows lead to
    // the caption and bar cases, where *Row is used.
    const int type = Row ? int(Row->PanelType()) : int(ptSpace);
    switch (CellPaintRule(Column, type)) {
    case cprBackground:
        DrawColumnCellBackground(Canvas, Rect, !Text.isEmpty(), Column, Row, State, Context);
        break;
    case cprText:
        drawBaseText(Canvas, Rect, Text, Column, Row, State, Context);
        break;
    case cprCaption:
        drawCaption(Canvas, Rect, Text, Column, *Row, State, Context);
        break;
    case cprBar:
        drawPercentBar(Canvas, Rect, Text, Column, *Row, State, Context);
        break;
    }
    // The column's own line comes after the cell's background, which would otherwise paint over
    // it.
    const int mid = Rect.left() + Rect.width() / 2;
    if (qobject_cast<TColObjLine *>(&Column)) {
        // the headings over the page and the page break run through the line
        if (type != ptFF && !(isKnownRow(type) && IsPageHeadingRowType(TRowType(type))))
            Canvas.drawLine(mid, Rect.top(), mid, Rect.top() + Rect.height());
    } else if (qobject_cast<TColObjFF *>(&Column)) {
        QPen pen = Canvas.pen();
        pen.setWidth(3);
        Canvas.setPen(pen);
        Canvas.drawLine(mid, Rect.top(), mid, Rect.top() + Rect.height());
        pen.setWidth(0);
        Canvas.setPen(pen);
    } else if (Row && qobject_cast<TColObjHeadline *>(&Column)) {
        // Drawn last, over background and caption, and only with a row, whose level gives the
        // number of lines.
        drawOutline(Canvas, Rect, *Column.Grid(), *Row);
    }
}

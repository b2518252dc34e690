/*
 * Lays fonts, fills and frame lines on a worksheet range by filling a TCellFormat and handing it
 * to FormatRange. A pen passes through two mappings first: its style and width become the
 * spreadsheet program's constants, and borderLine then merges that pair into one border style.
 * Black lines, black text and white fills are never written as colours. No state is kept between
 * calls, and range.Sheet must point to a worksheet.
 */
#include "reportengine/uOLEtoExcelSupport.h"

#include "platform/Exception.h"
#include "platform/Workbook.h"

using namespace Qt::Literals::StringLiterals;

namespace uOLEtoExcelSupportDetail {

// QColor::rgb() sets the top byte to full opacity; the mask drops it, so red 0xFFFF0000 becomes
// 0xFF0000.
quint32 rgbOf(TColor color)
{
    return ColorToQColor(color).rgb() & 0xFFFFFF;
}

// Broken lines know two strengths at most, so xlMedium and xlThick both give the medium variant;
// only the continuous line tells three weights apart. Both parameters are plain ints, and
// xlDashDot and xlThick are both 4, so the compiler does not notice swapped arguments.
TBorderLine borderLine(int lineStyle, int weight)
{
    const bool thin = weight == xlThin;
    switch (lineStyle) {
    case xlDash:
        return thin ? TBorderLine::Dashed : TBorderLine::MediumDashed;
    case xlDot:
        return TBorderLine::Dotted; // the file knows no heavier dotted line
    case xlDashDot:
        return thin ? TBorderLine::DashDot : TBorderLine::MediumDashDot;
    case xlDashDotDot:
        return thin ? TBorderLine::DashDotDot : TBorderLine::MediumDashDotDot;
    default:
        return weight == xlThick ? TBorderLine::Thick
               : thin            ? TBorderLine::Thin
                                 : TBorderLine::Medium;
    }
}

} // namespace uOLEtoExcelSupportDetail

int ExcelLineStyle(int penStyle)
{
    switch (penStyle) {
    case psDash:
        return xlDash;
    case psDot:
        return xlDot;
    case psDashDot:
        return xlDashDot;
    case psDashDotDot:
        return xlDashDotDot;
    default:
        return xlContinuous;
    }
}

int ExcelBorderWeight(int penWidth)
{
    // Width 0 and negative widths count as thin too; 3 and above are thick.
    if (penWidth <= 1)
        return xlThin;
    return penWidth == 2 ? xlMedium : xlThick;
}

void ExcelSetFont(const TExcelRange &range, const TQvFont &font)
{
    TCellFormat f;
    if (font.Color != clBlack)
        f.FontColor = uOLEtoExcelSupportDetail::rgbOf(font.Color);
    f.FontName = font.Name;
    f.FontSize = font.Size;
    // Style is a bit set: 5, for example, switches on bold (1) and underline (4).
    if (font.Style & 1)
        f.Bold = true;
    if (font.Style & 2)
        f.Italic = true;
    if (font.Style & 4)
        f.Underline = true;
    if (font.Style & 8)
        f.StrikeOut = true;
    range.Sheet->FormatRange(range.Row1, range.Col1, range.Row2, range.Col2, f);
}

void ExcelSetInterior(const TExcelRange &range, const TQvBrush &brush)
{
    if (brush.Color == clWhite)
        return;
    TCellFormat f;
    f.BackColor = uOLEtoExcelSupportDetail::rgbOf(brush.Color);
    range.Sheet->FormatRange(range.Row1, range.Col1, range.Row2, range.Col2, f);
}

void ExcelSetBorder(const TExcelRange &range, int index, const TQvPen &pen)
{
    // A dashed pen of width 2 becomes xlDash with xlMedium, and from that MediumDashed.
    const TBorderLine line = uOLEtoExcelSupportDetail::borderLine(ExcelLineStyle(pen.Style),
                                                                  ExcelBorderWeight(pen.Width));
    std::optional<quint32> color;
    if (pen.Color != clBlack)
        color = uOLEtoExcelSupportDetail::rgbOf(pen.Color);
    // One format per side, each with a single border filled in, so that formatting an edge names
    // no other side of its cells.
    TCellFormat left, top, bottom, right;
    left.BorderLeft = line;
    left.BorderLeftColor = color;
    top.BorderTop = line;
    top.BorderTopColor = color;
    bottom.BorderBottom = line;
    bottom.BorderBottomColor = color;
    right.BorderRight = line;
    right.BorderRightColor = color;
    TWorksheet &s = *range.Sheet;
    const int r1 = range.Row1, c1 = range.Col1, r2 = range.Row2, c2 = range.Col2;
    switch (index) {
    case xlEdgeLeft:
        s.FormatRange(r1, c1, r2, c1, left);
        break;
    case xlEdgeTop:
        s.FormatRange(r1, c1, r1, c2, top);
        break;
    case xlEdgeBottom:
        s.FormatRange(r2, c1, r2, c2, bottom);
        break;
    case xlEdgeRight:
        s.FormatRange(r1, c2, r2, c2, right);
        break;
    // Inner lines are the right borders of all columns but the last: columns 2 to 5 get them on 2,
    // 3 and 4. A single column has no inner line, and without the check c2 - 1 would lie before
    // c1.
    case xlInsideVertical:
        if (c2 > c1)
            s.FormatRange(r1, c1, r2, c2 - 1, right);
        break;
    case xlInsideHorizontal:
        if (r2 > r1)
            s.FormatRange(r1, c1, r2 - 1, c2, bottom);
        break;
    default:
        throw EInvalidArgument(u"Ungültiger Rahmenindex %1"_s.arg(index));
    }
}

/*
 * Paints worksheet cells from a TCellLook, the background first, then the frame lines, then the
 * text over them. Text is drawn either straight from a string or through TCellTextLine, which
 * shapes it once and then serves for measuring and drawing; both ways share the same clipping
 * rules, so a change to one belongs in the other too. Both set the painter's font before they ask
 * inkInside, which reads it from there. The remaining functions turn stored codes into pens,
 * alignment flags and font heights and register how a QFont is split into a stream record and
 * rebuilt.
 */
#include "reportengine/uCellPainter.h"

#include "foundation/uPropertyStream.h"
#include "foundation/uValueStream.h"
#include "platform/SysUtils.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPen>

namespace {

// Whether a one-line text drawn at the top of Area leaves no ink outside it, by the glyphs
// of its characters (plain Latin-1 only, with a pixel to spare on every side). Qt clips a
// text whose line box passes the area, which on paper means a saved state and a clip path
// for nearly every cell; a text whose ink stays inside looks the same without.
bool inkInside(const QPainter &Canvas, const QRect &Area, int Flags, const QString &Text)
{
    // The sums below hold for one line at the top of the area with its characters drawn as they
    // stand. Wrapping, mnemonics, tabs and other vertical alignments break that, so such texts are
    // left to Qt's own clipping.
    if (Text.isEmpty() ||
        (Flags & (Qt::TextWordWrap | Qt::TextShowMnemonic | Qt::TextExpandTabs | Qt::AlignBottom |
                  Qt::AlignVCenter | Qt::AlignBaseline | Qt::AlignJustify)))
        return false;
    // lines drawn with the text lie beyond its glyphs
    const QFont &font = Canvas.font();
    if (font.underline() || font.overline() || font.strikeOut())
        return false;
    const QFontMetricsF metrics(font);
    qreal advance = 0;
    qreal top = 0;
    qreal bottom = 0;
    for (const QChar ch : Text) {
        // Control characters, line breaks among them, and characters beyond Latin-1 are refused,
        // as metrics of single characters need not add up to the shaped text there.
        if (ch.unicode() < 0x20 || ch.unicode() > 0xFF ||
            (ch.unicode() >= 0x7F && ch.unicode() < 0xA0))
            return false;
        const QRectF ink = metrics.boundingRect(ch);
        // Measured from the baseline: top is negative above it, bottom positive below it.
        top = qMin(top, ink.top());
        bottom = qMax(bottom, ink.bottom());
        advance += metrics.horizontalAdvance(ch);
    }
    // With a negative bearing the first or last glyph sticks out past its advance, which the sum
    // does not cover.
    if (metrics.leftBearing(Text.front()) < 0 || metrics.rightBearing(Text.back()) < 0)
        return false;
    const qreal ascent = metrics.ascent();
    // With ascent 12, top -9 and bottom 3 the ink lies 3 to 15 below the area's top, so the area
    // must be at least 16 high.
    return advance + 2 <= Area.width() && ascent + top >= 1 && ascent + bottom <= Area.height() - 1;
}

} // namespace

// Gives horizontal bits only; a value outside the enum comes out left-aligned.
Qt::Alignment AlignmentFlags(CellLookDefs::TAlignment alignment)
{
    switch (alignment) {
    case CellLookDefs::taRightJustify:
        return Qt::AlignRight;
    case CellLookDefs::taCenter:
        return Qt::AlignHCenter;
    case CellLookDefs::taLeftJustify:
        break;
    }
    return Qt::AlignLeft;
}

// Code 6 (binary 0110) has style bits 2, so styles[1] gives a dashed line, and width bits 1, so it
// is 2 pixels wide. Higher bits are ignored.
QPen CellFramePen(int code)
{
    if ((code & 3) == 0)
        return QPen(Qt::NoPen);
    static constexpr Qt::PenStyle styles[3] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine};
    QPen pen(Qt::black);
    pen.setStyle(styles[(code & 3) - 1]);
    pen.setWidth(((code >> 2) & 3) * 2);
    return pen;
}

void PaintCellBackground(QPainter &Canvas, const QRect &Cell, const TCellLook &Look)
{
    if (Look.Background.isValid())
        Canvas.fillRect(Cell, Look.Background);
    const int left = Cell.left();
    const int top = Cell.top();
    // Not QRect::right(), which is one less: a cell at x 10 and 50 wide has its right frame at 60,
    // where the next cell starts, or at 59 with RightFrameInside.
    const int right = Cell.left() + Cell.width() - (Look.RightFrameInside ? 1 : 0);
    const int bottom = Cell.top() + Cell.height();
    const auto edge = [&](TCellFrameSide side, QPoint from, QPoint to) {
        const QPen &pen = Look.Frames[size_t(side)];
        if (pen.style() == Qt::NoPen)
            return;
        Canvas.setPen(pen);
        Canvas.drawLine(from, to);
    };
    edge(cfTop, {left, top}, {right, top});
    edge(cfRight, {right, top}, {right, bottom});
    edge(cfBottom, {left, bottom}, {right, bottom});
    edge(cfLeft, {left, top}, {left, bottom});
    // Comes after the edges because each drawn edge leaves its own pen in the painter.
    Canvas.setFont(Look.Font);
    Canvas.setPen(Look.FontColor);
}

void PaintCellText(QPainter &Canvas, const QRect &Cell, const TCellLook &Look, const QString &Text)
{
    Canvas.setFont(Look.Font);
    Canvas.setPen(Look.FontColor);
    Canvas.setBackgroundMode(Qt::TransparentMode);
    const QRect area = Cell.marginsRemoved(Look.Indent);
    if (!Look.ClipText) {
        const bool inside = inkInside(Canvas, area, Look.TextFlags, Text);
        Canvas.drawText(area, inside ? Look.TextFlags | Qt::TextDontClip : Look.TextFlags, Text);
        return;
    }
    // setClipRect replaces the painter's clip, so the earlier one has to be saved and brought
    // back.
    Canvas.save();
    Canvas.setClipRect(Cell);
    Canvas.drawText(area, Look.TextFlags, Text);
    Canvas.restore();
}

// Refuses what would make drawText differ from the plain line laid out here, such as breaks, tabs
// and ampersands, and fonts whose extra lines inkInside cannot judge.
bool TCellTextLine::Fits(const QString &Text, const QFont &Font)
{
    return !Text.isEmpty() && !Text.contains(u'\n') && !Text.contains(QChar(0x9c)) &&
           !Text.contains(u'\t') && !Text.contains(u'&') && !Font.underline() && !Font.overline() &&
           !Font.strikeOut();
}

// Laid out as the painter lays out a text of one line in a rectangle: trailing spaces
// counted, no wrapping, the line at the top.
TCellTextLine::TCellTextLine(const QString &Text, const QFont &Font)
    : fText(Text), fLayout(Text, Font)
{
    QTextOption option;
    option.setAlignment(Qt::AlignLeft);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    fLayout.setTextOption(option);
    // Keeps the shaped glyphs for Paint, which would otherwise have to shape the text again.
    fLayout.setCacheEnabled(true);
    fLayout.beginLayout();
    QTextLine line = fLayout.createLine();
    // A width far beyond any cell keeps the whole text on this one line, starting at 0; Paint
    // works out the alignment itself.
    line.setLineWidth(0x01000000);
    line.setPosition(QPointF(0, 0));
    fLayout.endLayout();
}

int TCellTextLine::Width() const
{
    return qRound(fLayout.lineAt(0).naturalTextWidth());
}

void TCellTextLine::Paint(QPainter &Canvas, const QRect &Cell, const TCellLook &Look) const
{
    Canvas.setFont(Look.Font);
    Canvas.setPen(Look.FontColor);
    Canvas.setBackgroundMode(Qt::TransparentMode);
    // The line was laid out unwrapped, and inkInside would refuse the text with this flag set.
    const int flags = Look.TextFlags & ~int(Qt::TextWordWrap);
    const QRectF area = Cell.marginsRemoved(Look.Indent);
    const QTextLine line = fLayout.lineAt(0);
    const qreal width = line.naturalTextWidth();
    const qreal height = line.ascent() + line.descent();
    // xoff places the natural width for the clip test, drawOff the advance for drawing. In an area
    // 100 wide a text of 40 starts at 60 when right-aligned and at 30 when centred; a centred text
    // of 120 starts at -10 and is clipped on both sides.
    qreal xoff = 0;
    qreal drawOff = 0;
    if (flags & Qt::AlignRight) {
        xoff = area.width() - width;
        drawOff = area.width() - line.horizontalAdvance();
    } else if (flags & Qt::AlignHCenter) {
        xoff = (area.width() - width) / 2;
        drawOff = (area.width() - line.horizontalAdvance()) / 2;
    }
    const QRectF bounds(area.x() + xoff, area.y(), width, height);
    // the painter clips a text whose line box leaves its rectangle unless told not to
    const bool inside =
        !Look.ClipText && inkInside(Canvas, Cell.marginsRemoved(Look.Indent), flags, fText);
    const bool clip = !inside && !area.contains(bounds);
    if (Look.ClipText) {
        Canvas.save();
        Canvas.setClipRect(Cell);
    }
    if (clip) {
        Canvas.save();
        // Intersecting keeps the cell clip that ClipText may have set just above; the restores
        // below undo the saves in reverse order.
        Canvas.setClipRect(area, Qt::IntersectClip);
    }
    line.draw(&Canvas, QPointF(area.x() + drawOff, area.y()));
    if (clip)
        Canvas.restore();
    if (Look.ClipText)
        Canvas.restore();
}

void PaintCell(QPainter &Canvas, const QRect &Cell, const TCellLook &Look, const QString &Text)
{
    PaintCellBackground(Canvas, Cell, Look);
    PaintCellText(Canvas, Cell, Look, Text);
}

int FontHeight(const QFont &font)
{
    if (font.pixelSize() > 0)
        return -font.pixelSize();
    // Reached for a font sized in points, whose pixelSize is -1: 12 points give 12 * 96 / 72 = 16,
    // returned as -16.
    return -int(Round(font.pointSizeF() * 96 / 72));
}

void SetFontHeight(QFont &font, int height)
{
    // Qt wants a pixel size above zero, so height 0 becomes 1. The font is sized in pixels from
    // here on, and FontHeight returns -13 for a height of 13 or -13.
    font.setPixelSize(qMax(1, qAbs(height)));
}

void RegisterFontStreamType()
{
    TStreamFontType font;
    font.Parts = [](const QVariant &value) {
        const QFont f = qvariant_cast<QFont>(value);
        TFilerFont parts;
        parts.Height = FontHeight(f);
        parts.Name = f.family();
        parts.Pitch = f.fixedPitch() ? fpFixed : fpDefault;
        parts.Style = (f.bold() ? fsBold : 0u) | (f.italic() ? fsItalic : 0u) |
                      (f.underline() ? fsUnderline : 0u) | (f.strikeOut() ? fsStrikeOut : 0u);
        return parts;
    };
    // given tells which parts the record held; the others keep what the font in value already has.
    font.Apply = [](const QVariant &value, const TFilerFont &parts, unsigned given) {
        QFont f = qvariant_cast<QFont>(value);
        if (given & ffpHeight)
            SetFontHeight(f, parts.Height);
        if (given & ffpName)
            f.setFamily(parts.Name);
        if (given & ffpPitch)
            f.setFixedPitch(parts.Pitch == fpFixed);
        // The style counts as a whole: once given, a bit that is not set switches its attribute
        // off.
        if (given & ffpStyle) {
            f.setBold(parts.Style & fsBold);
            f.setItalic(parts.Style & fsItalic);
            f.setUnderline(parts.Style & fsUnderline);
            f.setStrikeOut(parts.Style & fsStrikeOut);
        }
        return QVariant::fromValue(f);
    };
    RegisterStreamFontType(QMetaType::fromType<QFont>(), std::move(font));
}

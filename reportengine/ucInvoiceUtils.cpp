/*
 * Converts between logical units of 1/100 mm and device pixels, turns stored fonts, brushes and
 * pens into Qt objects, and wraps, measures and draws text blocks. DeviceCaps supplies the
 * resolution by which the conversions and SetZoomMapping scale. Text runs from DrawTextInRect
 * through WrapLines, which splits it, to RotatePoint and TShapedLine::Draw, which place and paint
 * each line; DT_CALCRECT makes the same routine measure instead. Wrapping, alignment and painting
 * share line layouts through a TShapedTextCache. The designer outline and its handles turn fixed
 * pixel sizes back into logical units, so they look equally large at different zooms.
 */
#include "reportengine/ucInvoiceUtils.h"

#include "platform/SysUtils.h"
#include "reportengine/uShapedText.h"

#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QPaintDevice>
#include <QtGui/QPainter>
#include <QtGui/QPalette>
#include <QtGui/QPolygon>

#include <algorithm>
#include <cmath>

namespace ucInvoiceUtilsDetail {

// GDI's MulDiv: rounded, halves away from zero.
int MulDivRounded(int a, int b, int c)
{
    if (c == 0)
        return -1;
    // The product is taken in 64 bits and rounded on its magnitude, the sign being put back
    // afterwards. 10 x 96 / 72 gives (960 + 36) / 72 = 13, and -10 x 96 / 72 gives -13.
    const qint64 n = qint64(a) * b;
    const qint64 half = std::abs(qint64(c)) / 2;
    const qint64 q = (n >= 0) == (c > 0) ? (std::abs(n) + half) / std::abs(qint64(c))
                                         : -((std::abs(n) + half) / std::abs(qint64(c)));
    return int(q);
}

// The characters after which a line may break; they stay at the end of the upper line. A blank is
// not among them, because WrapLines drops it at the break and tests for it separately.
bool IsWrapPunctuation(QChar c)
{
    switch (c.unicode()) {
    case u'!':
    case u',':
    case u'-':
    case u'.':
    case u':':
    case u';':
    case u'?':
        return true;
    default:
        return false;
    }
}

// Through the cache's font, which keeps its font engines.
QFontMetrics MetricsOf(TShapedTextCache &cache, const QPainter &p)
{
    // Metrics made for the device measure at its resolution; a painter without a device falls back
    // to the font's own metrics.
    const QFont &font = cache.Font(p);
    return p.device() ? QFontMetrics(font, p.device()) : QFontMetrics(font);
}

} // namespace ucInvoiceUtilsDetail

// A size outside 1 to 255, or a resolution of 0 or less, makes SetLogicalFontSize return early, so
// the font then keeps Qt's default size.
QFont ToQFont(const TQvFont &font, int pixelsPerInch)
{
    QFont f(font.Name);
    f.setBold(font.Style & 1);
    f.setItalic(font.Style & 2);
    f.setUnderline(font.Style & 4);
    f.setStrikeOut(font.Style & 8);
    SetLogicalFontSize(f, font.Size, pixelsPerInch);
    return f;
}

// Two slots are refilled in turn, so a font asked for at 96 and at 600 dpi alternately hits both
// times. The returned reference points into a slot: the second miss after it overwrites that font.
// The whole TQvFont is compared, so a different Color alone is also a miss.
const QFont &TQFontMemo::Get(const TQvFont &font, int pixelsPerInch)
{
    for (const TSlot &slot : m_slots) {
        if (slot.PixelsPerInch == pixelsPerInch && slot.Font == font)
            return slot.Result;
    }
    TSlot &slot = m_slots[m_next];
    m_next = (m_next + 1) % 2;
    slot.Font = font;
    slot.PixelsPerInch = pixelsPerInch;
    slot.Result = ToQFont(font, pixelsPerInch);
    return slot.Result;
}

QBrush ToQBrush(const TQvBrush &brush)
{
    // Indexed by the TBrushStyle ordinal: the order of the entries and the bound 8 below must
    // follow that enumeration.
    static const Qt::BrushStyle styles[] = {
        Qt::SolidPattern, Qt::NoBrush,      Qt::HorPattern,   Qt::VerPattern,
        Qt::FDiagPattern, Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern,
    };
    const int i = brush.Style >= 0 && brush.Style < 8 ? brush.Style : 0;
    return QBrush(ColorToQColor(brush.Color), styles[i]);
}

QPen ToQPen(const TQvPen &pen)
{
    // Indexed by the TPenStyle ordinal. The seventh entry, for psInsideFrame, is a solid line as
    // well. The pen's Mode is not carried over, as a QPen has no place for it.
    static const Qt::PenStyle styles[] = {
        Qt::SolidLine,      Qt::DashLine, Qt::DotLine,   Qt::DashDotLine,
        Qt::DashDotDotLine, Qt::NoPen,    Qt::SolidLine,
    };
    const int i = pen.Style >= 0 && pen.Style < 7 ? pen.Style : 0;
    QPen p(ColorToQColor(pen.Color));
    p.setStyle(styles[i]);
    // A cosmetic pen stays one device pixel wide under any transform. Wider pens are not cosmetic,
    // so their width is in logical units and shrinks and grows with the zoom.
    if (pen.Width <= 1) {
        p.setWidth(1);
        p.setCosmetic(true);
    } else {
        p.setWidth(pen.Width);
    }
    return p;
}

TDeviceCaps DeviceCaps(const QPaintDevice *device)
{
    TDeviceCaps caps;
    if (device) {
        // The resolution is a divisor in the conversions below, so it is held at 1 or more.
        // Without a device the 96 dpi of TDeviceCaps stay.
        caps.LogPixelsX = std::max(1, device->logicalDpiX());
        caps.LogPixelsY = std::max(1, device->logicalDpiY());
    }
    return caps;
}

TDeviceCaps DeviceCaps(const QPainter &canvas)
{
    return DeviceCaps(canvas.device());
}

void LogicalToScreen(const TDeviceCaps &caps, QPoint &p, double zoom)
{
    // With offset 0, 2540 units at 96 dpi become 96 pixels at zoom 1 and 48 pixels at zoom 2.
    p.setX(int(Round(caps.LogPixelsX * double(p.x() - caps.PhysicalOffsetX) / 2540.0 / zoom)));
    p.setY(int(Round(caps.LogPixelsY * double(p.y() - caps.PhysicalOffsetY) / 2540.0 / zoom)));
}

void ScreenToMM(const TDeviceCaps &caps, QPoint &p, TVector &m, double zoom)
{
    // m is worked out from the pixel position first, since p is overwritten with the logical
    // position afterwards. With offset 0, pixel 96 at 96 dpi and zoom 1 gives 25.4 mm and then
    // 2540 units.
    m.x = (p.x() * 2540.0 * zoom / caps.LogPixelsX + caps.PhysicalOffsetX) / 100.0;
    m.y = (p.y() * 2540.0 * zoom / caps.LogPixelsY + caps.PhysicalOffsetY) / 100.0;
    p = QPoint(int(Round(m.x * 100)), int(Round(m.y * 100)));
}

void PixelsToLogical(const TDeviceCaps &caps, QPoint &s, double zoom)
{
    // A size has no origin, so the offsets of the margin play no part here. 2 pixels at 96 dpi and
    // zoom 1 are 52.9, rounded to 53 units.
    s.setX(int(Round(s.x() * 2540.0 * zoom / caps.LogPixelsX)));
    s.setY(int(Round(s.y() * 2540.0 * zoom / caps.LogPixelsY)));
}

void NormalizeRect(QRect &r, bool grow)
{
    int l = r.left(), t = r.top(), rt = r.right(), b = r.bottom();
    if (t > b)
        std::swap(t, b);
    if (l > rt)
        std::swap(l, rt);
    // Growing comes after the swap, otherwise a reversed rectangle would shrink. Corners (10, 5)
    // and (2, 8) are ordered to (2, 5) and (10, 8) and grow to (1, 4) and (11, 9).
    if (grow) {
        --l;
        --t;
        ++rt;
        ++b;
    }
    r.setCoords(l, t, rt, b);
}

Qt::CursorShape CornerCursor(TCorner corner)
{
    // Opposite corners and opposite edges share a cursor, since dragging either one moves along
    // the same line.
    switch (corner) {
    case coTopLeft:
    case coBottomRight:
        return Qt::SizeFDiagCursor;
    case coBottomLeft:
    case coTopRight:
        return Qt::SizeBDiagCursor;
    case coTop:
    case coBottom:
        return Qt::SizeVerCursor;
    case coLeft:
    case coRight:
        return Qt::SizeHorCursor;
    case coNoCorner:
        break;
    }
    return Qt::ArrowCursor;
}

void SetZoomMapping(QPainter &canvas, int offsetX, int offsetY, double zoom)
{
    const TDeviceCaps caps = DeviceCaps(canvas);
    // Only the translation of the old transform survives; a scale or rotation in it is replaced.
    // The new translation already holds the offsets, so a second call on the same painter adds its
    // offsets to those of the first.
    const QTransform old = canvas.worldTransform();
    const double sx = caps.LogPixelsX / (2540.0 * zoom);
    const double sy = caps.LogPixelsY / (2540.0 * zoom);
    // device = old translation - margin + (logical + offset) x scale
    QTransform t(sx, 0, 0, sy, old.dx() - caps.PhysicalOffsetX + offsetX * sx,
                 old.dy() - caps.PhysicalOffsetY + offsetY * sy);
    canvas.setWorldTransform(t);
    QFont f = canvas.font();
    // QFont reports a point size of -1 once its size was set in pixels; such a font is given 10
    // points.
    SetLogicalFontSize(f, f.pointSize() > 0 ? f.pointSize() : 10, caps.LogPixelsY);
    canvas.setFont(f);
}

void SetLogicalFontSize(QFont &font, int size, int pixelsPerInch)
{
    if (size >= 256 || size <= 0 || pixelsPerInch <= 0)
        return;
    // The pixel size has to be set last, because in a QFont the later of the two calls decides. 10
    // points at 96 dpi are 13 pixels, and 13 x 2540 / 96 = 343.9 is cut to 343 logical units.
    font.setPointSize(size);
    const int height = -ucInvoiceUtilsDetail::MulDivRounded(size, pixelsPerInch, 72);
    const int logical = height * 2540 / pixelsPerInch; // truncates toward zero, as div does
    font.setPixelSize(std::max(1, -logical));
}

QPoint RotatePoint(QPoint p, int angle, const QRect &r)
{
    // p.x runs along the text and p.y across its lines. At 90 the text climbs from the bottom left
    // corner, at 270 it descends from the top right one. In a rectangle from (0, 0) to (100, 50)
    // the point (10, 5) lands at (5, 40) for 90, (90, 45) for 180 and (95, 10) for 270.
    switch (angle) {
    case 90:
        return QPoint(r.left() + p.y(), r.bottom() - p.x());
    case 180:
        return QPoint(r.right() - p.x(), r.bottom() - p.y());
    case 270:
        return QPoint(r.right() - p.y(), r.top() + p.x());
    default:
        return QPoint(r.left() + p.x(), r.top() + p.y());
    }
}

namespace ucInvoiceUtilsDetail {

// The wrap of WrapTextLines, with the test whether a whole line fits through lineWidth (the
// drawing's own layout of the line where it measures alike) and without the height limit:
// dropping the lines below the first is the caller's.
template <class LineWidth>
QStringList WrapLines(const QFontMetrics &calc, const QString &text, int flags, int width,
                      int percent, LineWidth &&lineWidth)
{
    QStringList lines;
    if (text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'))) {
        QString normalized = text;
        // The pair has to be replaced before the single "\r", or each "\r\n" would count as two
        // breaks and leave an empty line between.
        normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        lines = normalized.split(QLatin1Char('\n'));
    } else {
        lines.append(text);
    }

    const int limit = width * percent / 100;
    // Splits line i after position k; the first part is cut before a blank and keeps a
    // punctuation character. An empty rest (a trailing blank) adds no line.
    auto splitAt = [&lines](int i, int k) {
        const QString line = lines[i];
        const QString head = line[k] == QLatin1Char(' ') ? line.left(k) : line.left(k + 1);
        const QString rest = line.mid(k + 1).trimmed();
        lines[i] = head;
        if (!rest.isEmpty())
            lines.insert(i + 1, rest);
    };
    // The rest of a split line is inserted right behind it, so the next turn tests it and splits
    // it again if needed. Each rest is shorter than its line, which ends the loop.
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i];
        if (lineWidth(line) <= limit)
            continue;
        bool done = false;
        // Searching from the end finds the longest first part that fits. In "aaa bbb, ccc" the
        // blank before "ccc" is tried first, then the comma, then the blank before "bbb". The part
        // must stay below the limit, while a whole line may equal it.
        for (int k = int(line.size()) - 1; k >= 0 && !done; --k) {
            const QChar c = line[k];
            QString candidate;
            if (c == QLatin1Char(' '))
                candidate = line.left(k);
            else if (IsWrapPunctuation(c))
                candidate = line.left(k + 1);
            else
                continue;
            if (calc.horizontalAdvance(candidate) < limit) {
                splitAt(i, k);
                done = true;
            }
        }
        // No break leaves a first part that fits, so the line breaks at its first opportunity and
        // the overlong word stands alone. A line without blank or punctuation stays whole.
        if (!done) {
            for (int k = 0; k < line.size(); ++k) {
                if (line[k] == QLatin1Char(' ') || IsWrapPunctuation(line[k])) {
                    splitAt(i, k);
                    break;
                }
            }
        }
    }
    if (flags & DT_SINGLELINE)
        lines.erase(lines.begin() + std::min<qsizetype>(1, lines.size()), lines.end());
    return lines;
}

// Whether the measuring canvas lays text out as the canvas does, so that one layout of a line
// serves its measuring and its drawing.
bool LaysOutAlike(const QPainter &canvas, const QPainter &calc)
{
    // One painter used for both is alike without further tests; otherwise resolution, direction
    // and font must agree, as they decide the width of a line.
    if (&canvas == &calc)
        return true;
    const int dpi = canvas.device() ? canvas.device()->logicalDpiY() : 0;
    const int calcDpi = calc.device() ? calc.device()->logicalDpiY() : 0;
    return dpi == calcDpi && canvas.layoutDirection() == calc.layoutDirection() &&
           canvas.font() == calc.font();
}

} // namespace ucInvoiceUtilsDetail

QStringList WrapTextLines(const QFontMetrics &calc, const QString &text, int flags, int width,
                          int height, int y0, int percent)
{
    // DrawTextInRect calls WrapLines directly instead of this function, because its y0 depends on
    // how many lines the wrap yields.
    QStringList lines = ucInvoiceUtilsDetail::WrapLines(
        calc, text, flags, width, percent,
        [&calc](const QString &l) { return calc.horizontalAdvance(l); });
    // The room below y0 is the same for every line: once one line does not fit, only the first
    // stays.
    if (y0 + calc.height() > height)
        lines.erase(lines.begin() + std::min<qsizetype>(1, lines.size()), lines.end());
    return lines;
}

void DrawTextInRect(QPainter &canvas, QPainter &calcCanvas, int angle, int flags,
                    const QString &text, const QRect &clip, QRect &r, int percent)
{
    // This cache lives for one call, which is enough for a line measured while wrapping to be
    // drawn from the same layout.
    TShapedTextCache cache(16);
    DrawTextInRect(cache, canvas, calcCanvas, angle, flags, text, clip, r, percent);
}

void DrawTextInRect(TShapedTextCache &cache, QPainter &canvas, QPainter &calcCanvas, int angle,
                    int flags, const QString &text, const QRect &clip, QRect &r, int percent)
{
    const bool measuring = flags & DT_CALCRECT;
    const bool turned = angle == 90 || angle == 270;
    // Measuring frees the extent across the text: for turned text that is the width, so
    // the wrap length along the text stays the one the caller gave.
    if (measuring) {
        // The huge extent also keeps the height test further down from dropping lines while
        // measuring.
        if (turned)
            r.setRight(r.left() + 999999);
        else
            r.setBottom(r.top() + 999999);
    }
    const int w = turned ? r.bottom() - r.top() : r.right() - r.left();
    const int h = turned ? r.right() - r.left() : r.bottom() - r.top();

    // Each line is laid out once, on the canvas: that layout gives the width the wrap tests
    // (when the measuring canvas lays out alike), the width the alignment needs and the
    // drawing.
    const QFontMetrics calcFm = ucInvoiceUtilsDetail::MetricsOf(cache, calcCanvas);
    const bool alike = ucInvoiceUtilsDetail::LaysOutAlike(canvas, calcCanvas);
    QStringList lines =
        ucInvoiceUtilsDetail::WrapLines(calcFm, text, flags, w, percent, [&](const QString &line) {
            return alike ? cache.Line(line, canvas)->Width() : calcFm.horizontalAdvance(line);
        });
    const QFontMetrics fm = ucInvoiceUtilsDetail::MetricsOf(cache, canvas);
    const int cy = fm.height();

    int y0 = 0;
    if (!measuring && (flags & (DT_VCENTER | DT_BOTTOM))) {
        // the height of all lines, as measuring gives it
        const int across = int(lines.size()) * cy;
        // DT_VCENTER wins over DT_BOTTOM, and a block taller than the rectangle starts at its top
        // edge. With h = 1000 and three lines of 200, centring gives y0 = 200 and bottom alignment
        // 400.
        y0 = (flags & DT_VCENTER) ? std::max(0, (h - across) / 2) : std::max(0, h - across);
    }
    // The room below y0 is the same for every line: once one line does not fit, only the first
    // stays.
    if (y0 + calcFm.height() > h)
        lines.erase(lines.begin() + std::min<qsizetype>(1, lines.size()), lines.end());

    canvas.save();
    if (!measuring)
        canvas.setClipRect(clip, Qt::ReplaceClip);
    const int ascent = fm.ascent();
    int y = y0;
    int maxW = 0;
    const bool needWidth = measuring || (flags & (DT_RIGHT | DT_CENTER));
    for (const QString &line : std::as_const(lines)) {
        const std::shared_ptr<const TShapedLine> shaped = cache.Line(line, canvas);
        const int cx = needWidth ? shaped->Width() : 0;
        int x = 0;
        // While measuring, x stays 0, so that maxW becomes the width of the widest line. DT_RIGHT
        // wins over DT_CENTER, and a line wider than w gets a negative x.
        if (!measuring) {
            if (flags & DT_RIGHT)
                x = w - cx;
            else if (flags & DT_CENTER)
                x = w / 2 - cx / 2;
        }
        maxW = std::max(maxW, x + cx);
        if (!measuring) {
            const QPoint at = RotatePoint(QPoint(x, y), angle, r);
            // drawing a line changes nothing but the transformation: keep only that
            const QTransform before = canvas.worldTransform();
            // The order matters: the origin moves to the start of the line first and the turn
            // happens around it. QPainter turns clockwise for positive angles, hence the minus
            // sign.
            canvas.translate(at);
            canvas.rotate(-angle);
            shaped->Draw(canvas, ascent);
            canvas.setWorldTransform(before);
        }
        y += cy;
    }
    canvas.restore();

    if (measuring) {
        // For turned text the stacked lines make up the width and the longest line the height:
        // three lines of 400, the longest 1500, give 1200 wide and 1500 high.
        if (turned) {
            r.setRight(r.left() + y);
            r.setBottom(r.top() + maxW);
        } else {
            r.setRight(r.left() + maxW);
            r.setBottom(r.top() + y);
        }
    }
}

void DrawDesignOutline(QPainter &canvas, const QRect &r, bool draw, bool readOnly, bool notPrinted,
                       const QBrush *brush, TCorners handles, bool selected, double zoom)
{
    QPoint s(2, 2);
    PixelsToLogical(DeviceCaps(canvas), s, zoom);
    QRect w = r;
    // Small items are widened to 2 device pixels and to a height of at least 100 units (1 mm), so
    // that their outline can still be seen. This happens on a copy; r itself and the handles keep
    // the real size.
    if (w.right() - w.left() < s.x())
        w.setRight(w.left() + s.x());
    if (w.bottom() - w.top() < s.y())
        w.setBottom(w.top() + s.y());
    if (w.bottom() - w.top() < 100)
        w.setBottom(w.top() + 100);
    if (!draw)
        return;
    // Only one state shows: read-only goes before selected, and selected before not printed.
    TColor color = clSilver;
    if (readOnly)
        color = clMaroon;
    else if (selected)
        color = clBlack;
    else if (notPrinted)
        color = 0xB0FF80;
    canvas.save();
    canvas.setBrush(brush ? *brush : QBrush(Qt::NoBrush));
    QPen pen(ColorToQColor(color), 1, Qt::DotLine);
    pen.setCosmetic(true);
    canvas.setPen(pen);
    canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QPolygon outline;
    outline << w.topLeft() << QPoint(w.right(), w.top()) << w.bottomRight()
            << QPoint(w.left(), w.bottom()) << w.topLeft();
    // drawPolygon fills with the brush and drawPolyline does not; the first corner is repeated at
    // the end so that the polyline closes too.
    if (brush && brush->style() != Qt::NoBrush)
        canvas.drawPolygon(outline);
    else
        canvas.drawPolyline(outline);
    canvas.restore();
    if (selected)
        DrawCornerHandles(canvas, r, r.bottomRight(), handles, zoom);
}

void DrawCornerHandles(QPainter &canvas, const QRect &r, QPoint bottomRight, TCorners handles,
                       double zoom)
{
    QPoint s(2, 2);
    PixelsToLogical(DeviceCaps(canvas), s, zoom);
    canvas.save();
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(Qt::black);
    // Just the top left and bottom right handles are drawn; other bits in handles have no effect.
    // A QRect built from two points includes both, so 1 is taken off: with s = 53 a handle covers
    // 106 units, left to left + 105.
    if (handles & CornerBit(coTopLeft))
        canvas.drawRect(QRect(QPoint(r.left(), r.top()),
                              QPoint(r.left() + 2 * s.x(), r.top() + 2 * s.y()) - QPoint(1, 1)));
    if (handles & CornerBit(coBottomRight))
        canvas.drawRect(
            QRect(bottomRight - QPoint(2 * s.x(), 2 * s.y()), bottomRight - QPoint(1, 1)));
    canvas.restore();
}

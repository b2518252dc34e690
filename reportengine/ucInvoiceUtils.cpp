#include "reportengine/ucInvoiceUtils.h"

#include "platform/SysUtils.h"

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
    const qint64 n = qint64(a) * b;
    const qint64 half = std::abs(qint64(c)) / 2;
    const qint64 q = (n >= 0) == (c > 0) ? (std::abs(n) + half) / std::abs(qint64(c))
                                         : -((std::abs(n) + half) / std::abs(qint64(c)));
    return int(q);
}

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

QFontMetrics MetricsOf(const QPainter &p)
{
    return p.device() ? QFontMetrics(p.font(), p.device()) : QFontMetrics(p.font());
}

} // namespace ucInvoiceUtilsDetail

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

QBrush ToQBrush(const TQvBrush &brush)
{
    static const Qt::BrushStyle styles[] = {
        Qt::SolidPattern, Qt::NoBrush,      Qt::HorPattern,   Qt::VerPattern,
        Qt::FDiagPattern, Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern,
    };
    const int i = brush.Style >= 0 && brush.Style < 8 ? brush.Style : 0;
    return QBrush(ColorToQColor(brush.Color), styles[i]);
}

QPen ToQPen(const TQvPen &pen)
{
    static const Qt::PenStyle styles[] = {
        Qt::SolidLine,      Qt::DashLine, Qt::DotLine,   Qt::DashDotLine,
        Qt::DashDotDotLine, Qt::NoPen,    Qt::SolidLine,
    };
    const int i = pen.Style >= 0 && pen.Style < 7 ? pen.Style : 0;
    QPen p(ColorToQColor(pen.Color));
    p.setStyle(styles[i]);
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
    p.setX(int(Round(caps.LogPixelsX * double(p.x() - caps.PhysicalOffsetX) / 2540.0 / zoom)));
    p.setY(int(Round(caps.LogPixelsY * double(p.y() - caps.PhysicalOffsetY) / 2540.0 / zoom)));
}

void ScreenToMM(const TDeviceCaps &caps, QPoint &p, TVector &m, double zoom)
{
    m.x = (p.x() * 2540.0 * zoom / caps.LogPixelsX + caps.PhysicalOffsetX) / 100.0;
    m.y = (p.y() * 2540.0 * zoom / caps.LogPixelsY + caps.PhysicalOffsetY) / 100.0;
    p = QPoint(int(Round(m.x * 100)), int(Round(m.y * 100)));
}

void PixelsToLogical(const TDeviceCaps &caps, QPoint &s, double zoom)
{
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
    const QTransform old = canvas.worldTransform();
    const double sx = caps.LogPixelsX / (2540.0 * zoom);
    const double sy = caps.LogPixelsY / (2540.0 * zoom);
    // device = old translation - margin + (logical + offset) x scale
    QTransform t(sx, 0, 0, sy, old.dx() - caps.PhysicalOffsetX + offsetX * sx,
                 old.dy() - caps.PhysicalOffsetY + offsetY * sy);
    canvas.setWorldTransform(t);
    QFont f = canvas.font();
    SetLogicalFontSize(f, f.pointSize() > 0 ? f.pointSize() : 10, caps.LogPixelsY);
    canvas.setFont(f);
}

void SetLogicalFontSize(QFont &font, int size, int pixelsPerInch)
{
    if (size >= 256 || size <= 0 || pixelsPerInch <= 0)
        return;
    font.setPointSize(size);
    const int height = -ucInvoiceUtilsDetail::MulDivRounded(size, pixelsPerInch, 72);
    const int logical = height * 2540 / pixelsPerInch; // truncates toward zero, as div does
    font.setPixelSize(std::max(1, -logical));
}

QPoint RotatePoint(QPoint p, int angle, const QRect &r)
{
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

QStringList WrapTextLines(const QFontMetrics &calc, const QString &text, int flags, int width,
                          int height, int y0, int percent)
{
    using ucInvoiceUtilsDetail::IsWrapPunctuation;
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = normalized.split(QLatin1Char('\n'));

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
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i];
        if (calc.horizontalAdvance(line) > limit) {
            bool done = false;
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
            if (!done) {
                for (int k = 0; k < line.size(); ++k) {
                    if (line[k] == QLatin1Char(' ') || IsWrapPunctuation(line[k])) {
                        splitAt(i, k);
                        break;
                    }
                }
            }
        }
        if (y0 + calc.height() > height) {
            lines.erase(lines.begin() + i + 1, lines.end());
            break;
        }
    }
    if (flags & DT_SINGLELINE)
        lines.erase(lines.begin() + std::min<qsizetype>(1, lines.size()), lines.end());
    return lines;
}

void DrawTextInRect(QPainter &canvas, QPainter &calcCanvas, int angle, int flags,
                    const QString &text, const QRect &clip, QRect &r, int percent)
{
    const bool measuring = flags & DT_CALCRECT;
    const bool turned = angle == 90 || angle == 270;
    // Measuring frees the extent across the text: for turned text that is the width, so
    // the wrap length along the text stays the one the caller gave.
    if (measuring) {
        if (turned)
            r.setRight(r.left() + 999999);
        else
            r.setBottom(r.top() + 999999);
    }
    const int w = turned ? r.bottom() - r.top() : r.right() - r.left();
    const int h = turned ? r.right() - r.left() : r.bottom() - r.top();

    int y0 = 0;
    if (!measuring && (flags & (DT_VCENTER | DT_BOTTOM))) {
        QRect m = r;
        DrawTextInRect(canvas, calcCanvas, angle, flags | DT_CALCRECT, text, clip, m, percent);
        const int across = turned ? m.right() - m.left() : m.bottom() - m.top();
        y0 = (flags & DT_VCENTER) ? std::max(0, (h - across) / 2) : std::max(0, h - across);
    }

    const QStringList lines =
        WrapTextLines(ucInvoiceUtilsDetail::MetricsOf(calcCanvas), text, flags, w, h, y0, percent);

    canvas.save();
    if (!measuring)
        canvas.setClipRect(clip, Qt::ReplaceClip);
    const QFontMetrics fm = ucInvoiceUtilsDetail::MetricsOf(canvas);
    int y = y0;
    int maxW = 0;
    // a line's width is needed only to measure or to align it right or centred: shaping a
    // line costs as much as drawing it
    const bool needWidth = measuring || (flags & (DT_RIGHT | DT_CENTER));
    for (const QString &line : std::as_const(lines)) {
        const int cx = needWidth ? fm.horizontalAdvance(line) : 0;
        const int cy = fm.height();
        int x = 0;
        if (!measuring) {
            if (flags & DT_RIGHT)
                x = w - cx;
            else if (flags & DT_CENTER)
                x = w / 2 - cx / 2;
        }
        maxW = std::max(maxW, x + cx);
        if (!measuring) {
            const QPoint at = RotatePoint(QPoint(x, y), angle, r);
            canvas.save();
            canvas.translate(at);
            canvas.rotate(-angle);
            canvas.drawText(QPoint(0, fm.ascent()), line);
            canvas.restore();
        }
        y += cy;
    }
    canvas.restore();

    if (measuring) {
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
    if (w.right() - w.left() < s.x())
        w.setRight(w.left() + s.x());
    if (w.bottom() - w.top() < s.y())
        w.setBottom(w.top() + s.y());
    if (w.bottom() - w.top() < 100)
        w.setBottom(w.top() + 100);
    if (!draw)
        return;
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
    if (handles & CornerBit(coTopLeft))
        canvas.drawRect(QRect(QPoint(r.left(), r.top()),
                              QPoint(r.left() + 2 * s.x(), r.top() + 2 * s.y()) - QPoint(1, 1)));
    if (handles & CornerBit(coBottomRight))
        canvas.drawRect(
            QRect(bottomRight - QPoint(2 * s.x(), 2 * s.y()), bottomRight - QPoint(1, 1)));
    canvas.restore();
}

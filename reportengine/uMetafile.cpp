/*
 * Turns painter calls into metafile records that are appended to one list. Engine keeps the latest
 * Qt pen, brush, font and transform as wishes, and a drawing call first brings the recorded state
 * up to date, then appends the shape, text or picture that relies on it. It remembers what it last
 * recorded, so unchanged state adds nothing; a new painter starts with that memory cleared.
 * TMetafile owns both the list and the engine, and the engine writes into the list through its
 * back pointer. Shapes and text positions stay in logical units, while text and picture bounds go
 * through the transform into device pixels.
 */
#include "reportengine/uMetafile.h"

#include "reportengine/ucInvoiceUtils.h"

#include <QtCore/QtEndian>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>

namespace uMetafileDetail {

void putInt(QByteArray &b, qint32 v)
{
    // Byte order is fixed here, so the dump is the same on a big-endian host.
    char le[4];
    qToLittleEndian(v, le);
    b.append(le, 4);
}

qint32 roundToInt(double v)
{
    // The conversion of NaN, an infinity or an out-of-range double to an integer is undefined, so
    // non-finite values become 0 and large ones are clamped before the cast at the end.
    if (!std::isfinite(v))
        return 0;
    // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    v = std::nearbyint(v);
    if (v > 2147483647.0)
        return 2147483647;
    if (v < -2147483648.0)
        return -2147483647 - 1;
    return qint32(v);
}

QPoint roundPoint(const QPointF &p)
{
    return QPoint(roundToInt(p.x()), roundToInt(p.y()));
}

// Device bounds of a logical rectangle, right and bottom inclusive as GDI gives them.
QRect deviceBounds(const QTransform &t, const QRectF &r)
{
    // A rectangle from x = 10.2 to 20.5 gives left 10 and right 21 - 1 = 20, the last pixel
    // touched. The max() keeps an empty one from 10 to 10 at right 10 instead of 9, so the result
    // always covers at least one pixel.
    const QRectF d = t.mapRect(r.normalized());
    const int left = roundToInt(std::floor(d.left()));
    const int top = roundToInt(std::floor(d.top()));
    const int right = std::max(left, roundToInt(std::ceil(d.right())) - 1);
    const int bottom = std::max(top, roundToInt(std::ceil(d.bottom())) - 1);
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// The extents that give the scale s for a device of dpi pixels per inch: the viewport is
// the resolution and the window the logical units per inch when that is a whole number
// (2540 x zoom for whole zooms), else a fine fraction.
void extentsFor(double s, int dpi, qint32 &window, qint32 &viewport)
{
    if (s > 0) {
        // Scale 1.5 at 96 dpi gives w = 64, hence window 64 and viewport 96 exactly. Scale 0.7
        // gives 137.14, which is not whole, so the fraction below is used instead.
        const double w = dpi / s;
        if (std::abs(w - std::nearbyint(w)) < 1e-6 && w < 1e9 && w >= 1) {
            window = roundToInt(w);
            viewport = dpi;
            return;
        }
        // The window is fixed at 16777216 and the viewport takes the scale: 0.7 gives 11744051.
        // The range check keeps the viewport at least 1 and within 32 bits; a scale that fails it,
        // like one that is 0, negative or NaN, ends as 1 : 1.
        const double v = s * double(1 << 24);
        if (v >= 1 && v < 2e9) {
            window = 1 << 24;
            viewport = roundToInt(v);
            return;
        }
    }
    window = 1;
    viewport = 1;
}

// The default equality lets selectPen() tell whether a pen asks for anything new.
struct GdiPen
{
    qint32 style = PS_SOLID;
    qint32 width = 0;
    TColor color = 0;
    bool operator==(const GdiPen &) const = default;
};
struct GdiBrush
{
    qint32 style = BS_SOLID;
    TColor color = 0xFFFFFF;
    qint32 hatch = 0;
    bool operator==(const GdiBrush &) const = default;
};

QByteArray recordData(const TMetaRecord &rec);

class Engine;

} // namespace uMetafileDetail

QByteArray TMetaRecord::Data() const
{
    return uMetafileDetail::recordData(*this);
}

namespace uMetafileDetail {

QByteArray recordData(const TMetaRecord &rec)
{
    QByteArray b;
    // These four types write their bounds even when the rectangle is invalid, so that the fields
    // after it keep their place in the dump.
    if (rec.Bounds.isValid() || rec.Type == EMR_HEADER || rec.Type == EMR_BITBLT ||
        rec.Type == EMR_EXTTEXTOUTW) {
        putInt(b, rec.Bounds.left());
        putInt(b, rec.Bounds.top());
        putInt(b, rec.Bounds.right());
        putInt(b, rec.Bounds.bottom());
    }
    for (qint32 v : rec.Params)
        putInt(b, v);
    if (rec.Type == EMR_SETWORLDTRANSFORM || rec.Type == EMR_MODIFYWORLDTRANSFORM) {
        for (float f : rec.Xform) {
            char le[4];
            qToLittleEndian(f, le);
            b.append(le, 4);
        }
    }
    // Two polygons of 5 and 4 points are dumped as 2, 5, 4, then the total 9, then the nine
    // points.
    if (!rec.Counts.isEmpty()) {
        putInt(b, qint32(rec.Counts.size()));
        for (qint32 c : rec.Counts)
            putInt(b, c);
    }
    // MOVETOEX and LINETO hold a single point, so it is written without a count.
    if (!rec.Points.isEmpty() && rec.Type != EMR_MOVETOEX && rec.Type != EMR_LINETO)
        putInt(b, qint32(rec.Points.size()));
    for (const QPoint &p : rec.Points) {
        putInt(b, p.x());
        putInt(b, p.y());
    }
    if (rec.Type == EMR_EXTCREATEFONTINDIRECTW) {
        putInt(b, rec.Font.lfHeight);
        putInt(b, rec.Font.lfWeight);
        b.append(char(rec.Font.lfItalic));
        b.append(char(rec.Font.lfUnderline));
        b.append(char(rec.Font.lfStrikeOut));
        b.append(char(rec.Font.lfPitchAndFamily));
    }
    // A font record carries its face name where the others carry their text; both go out as UTF-16
    // units without a length or terminator.
    const QString &s = rec.Type == EMR_EXTCREATEFONTINDIRECTW ? rec.Font.lfFaceName : rec.Text;
    for (QChar c : s) {
        char le[2];
        qToLittleEndian(c.unicode(), le);
        b.append(le, 2);
    }
    return b;
}

// The m_q members hold what the painter last asked for, the others what the records already say.
// Anything that records a pen, brush, font, colour, fill mode or mapping must also update its
// remembered value, or later calls will leave out records that are needed.
class Engine : public QPaintEngine
{
public:
    explicit Engine(TMetafile *device) : QPaintEngine(QPaintEngine::AllFeatures), m_mf(device) {}

    bool begin(QPaintDevice *) override
    {
        // A second painter on the same device continues the list: the closing EOF goes away, and
        // the header is written only when the list is empty.
        auto &recs = m_mf->m_records;
        if (!recs.isEmpty() && recs.last().Type == EMR_EOF)
            recs.removeLast();
        if (recs.isEmpty()) {
            TMetaRecord h;
            h.Type = EMR_HEADER;
            h.Bounds = QRect(0, 0, m_mf->width(), m_mf->height());
            h.Params = {0, 0, m_mf->m_widthHmm, m_mf->m_heightHmm};
            recs.append(h);
        }
        // A new painter starts from the device context's defaults.
        m_mappingKnown = false;
        // Handles of 0 force the first pen, brush and font to be created even when they equal the
        // defaults set here. The -1 values do the same for the first text colour and fill mode.
        m_penHandle = m_brushHandle = m_fontHandle = 0;
        m_pen = GdiPen{};
        m_brush = GdiBrush{};
        m_font = TLogFont{};
        m_textColor = -1;
        m_polyFillMode = -1;
        m_transformDirty = true;
        return true;
    }

    bool end() override
    {
        auto &recs = m_mf->m_records;
        // Objects still selected at the end are deleted here, because the select methods delete an
        // object only when a successor replaces it.
        for (quint32 h : {m_penHandle, m_brushHandle, m_fontHandle}) {
            if (h)
                add(EMR_DELETEOBJECT, {qint32(h)});
        }
        m_penHandle = m_brushHandle = m_fontHandle = 0;
        TMetaRecord eof;
        eof.Type = EMR_EOF;
        recs.append(eof);
        return true;
    }

    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState &state) override
    {
        // State is only noted here and converted at the next drawing call, so changes that no
        // drawing follows leave no record.
        const DirtyFlags f = state.state();
        if (f & DirtyTransform)
            m_transformDirty = true;
        if (f & DirtyPen)
            m_qpen = state.pen();
        if (f & DirtyBrush)
            m_qbrush = state.brush();
        if (f & DirtyFont)
            m_qfont = state.font();
    }

    void drawRects(const QRect *rects, int count) override
    {
        // QRectF keeps the width of the integer rectangle, so its right edge lies one past
        // QRect::right(): a QRect at 0, 0 of size 10 x 5 is recorded as 0, 0, 10, 5.
        for (int i = 0; i < count; ++i)
            drawOneRect(QRectF(rects[i]));
    }
    void drawRects(const QRectF *rects, int count) override
    {
        for (int i = 0; i < count; ++i)
            drawOneRect(rects[i]);
    }

    void drawLines(const QLine *lines, int count) override
    {
        for (int i = 0; i < count; ++i)
            drawLines(QLineF(lines[i]));
    }
    void drawLines(const QLineF *lines, int count) override
    {
        for (int i = 0; i < count; ++i)
            drawLines(lines[i]);
    }

    void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override
    {
        QList<QPoint> pts;
        pts.reserve(count);
        for (int i = 0; i < count; ++i)
            pts.append(roundPoint(points[i]));
        drawPoly(pts, mode);
    }
    void drawPolygon(const QPoint *points, int count, PolygonDrawMode mode) override
    {
        drawPoly(QList<QPoint>(points, points + count), mode);
    }

    void drawPath(const QPainterPath &path) override
    {
        // Curves are flattened to polygons in logical units, before the transform, and the points
        // are then rounded to whole units.
        const QList<QPolygonF> polys = path.toSubpathPolygons();
        if (polys.isEmpty())
            return;
        if (m_qbrush.style() != Qt::NoBrush) {
            if (!prepareShape(true))
                return;
            setPolyFillMode(path.fillRule() == Qt::OddEvenFill ? ALTERNATE : WINDING);
            // All subpaths go into one record, because the fill rule has to see them together: the
            // hole of a ring would be painted over if its two outlines were filled separately.
            TMetaRecord r;
            r.Type = EMR_POLYPOLYGON16;
            for (const QPolygonF &poly : polys) {
                r.Counts.append(qint32(poly.size()));
                for (const QPointF &p : poly)
                    r.Points.append(roundPoint(p));
            }
            append(std::move(r));
        } else if (m_qpen.style() != Qt::NoPen) {
            // An unfilled path needs no fill rule, so each subpath becomes a polyline of its own.
            for (const QPolygonF &poly : polys) {
                QList<QPoint> pts;
                for (const QPointF &p : poly)
                    pts.append(roundPoint(p));
                drawPoly(pts, PolylineMode);
            }
        }
    }

    void drawTextItem(const QPointF &p, const QTextItem &ti) override
    {
        const QString text = ti.text();
        if (text.isEmpty() || m_qpen.style() == Qt::NoPen)
            return;
        // This must come first: the clip test and the text bounds below use m_transform, which is
        // current only after the flush.
        flushTransform();
        selectFont(ti.font());
        const TColor color = QColorToColor(m_qpen.color());
        if (color != m_textColor) {
            add(EMR_SETTEXTCOLOR, {color});
            m_textColor = color;
        }
        // The point p lies on the baseline, so the box starts an ascent above it. With p = (100,
        // 200), ascent 12, descent 3 and width 50 it runs from y = 188 to 203.
        const QRectF logical(p.x(), p.y() - ti.ascent(), ti.width(), ti.ascent() + ti.descent());
        // The painter's clip: a text wholly outside it shows nothing, one it cuts is recorded
        // inside a saved state that carries the clip.
        QRect clip;
        // Both boxes are compared in device pixels. Only the bounding rectangle of the clip is
        // used, so a clip of another shape acts as its enclosing rectangle.
        if (painter() && painter()->hasClipping()) {
            const QRectF device = m_transform.mapRect(logical);
            const QRectF clipDevice = m_transform.mapRect(painter()->clipBoundingRect());
            if (!clipDevice.intersects(device))
                return;
            // (half a pixel of room: a line that fits its box exactly is not cut)
            if (!clipDevice.adjusted(-0.5, -0.5, 0.5, 0.5).contains(device))
                clip = deviceBounds(QTransform(), clipDevice);
        }
        TMetaRecord r;
        r.Type = EMR_EXTTEXTOUTW;
        r.Points = {roundPoint(p)};
        r.Text = text;
        r.Bounds = deviceBounds(m_transform, logical);
        // A null clip means that no cut is needed. The two cannot be confused, since
        // deviceBounds() never returns a null rectangle.
        if (clip.isNull()) {
            append(std::move(r));
            return;
        }
        // Font and colour were recorded before the save on purpose. Inside it, RESTOREDC would
        // undo them while m_font and m_textColor still named them as current, and the next text
        // would go without them.
        add(EMR_SAVEDC, {});
        TMetaRecord c;
        c.Type = EMR_EXTSELECTCLIPRGN;
        c.Bounds = clip;
        c.Params = {RGN_AND};
        append(std::move(c));
        append(std::move(r));
        add(EMR_RESTOREDC, {-1});
    }

    // Only the target rectangle of a picture is passed on; the pixels and the source part are
    // dropped.
    void drawPixmap(const QRectF &r, const QPixmap &, const QRectF &) override { drawPicture(r); }
    void drawImage(const QRectF &r, const QImage &, const QRectF &,
                   Qt::ImageConversionFlags) override
    {
        drawPicture(r);
    }
    void drawTiledPixmap(const QRectF &r, const QPixmap &, const QPointF &) override
    {
        drawPicture(r);
    }

private:
    void add(quint32 type, QList<qint32> params)
    {
        TMetaRecord r;
        r.Type = type;
        r.Params = std::move(params);
        append(std::move(r));
    }
    void append(TMetaRecord r) { m_mf->m_records.append(std::move(r)); }

    void flushTransform()
    {
        if (!m_transformDirty)
            return;
        // The transform is fetched from the painter here, so several changes between two drawings
        // cost one flush.
        m_transformDirty = false;
        m_transform = painter() ? painter()->combinedTransform() : QTransform();
        const QTransform &t = m_transform;
        // Positive factors are required: a half turn or a mirroring also has no shear, but its
        // negative factors cannot be given as extents and it goes the world transform way.
        const bool axisScale = t.type() <= QTransform::TxScale && t.m11() > 0 && t.m22() > 0;
        qint32 wx, wy, vx, vy;
        qint32 wox = 0, woy = 0, vox = 0, voy = 0;
        if (axisScale) {
            extentsFor(t.m11(), m_mf->m_dpiX, wx, vx);
            extentsFor(t.m22(), m_mf->m_dpiY, wy, vy);
            // device = (x - window origin) x scale + viewport origin
            vox = roundToInt(t.dx());
            voy = roundToInt(t.dy());
            // The viewport origin takes the whole pixels of the shift and the window origin the
            // rest, in logical units. With dx = 10.4 and scale 96/2540, vox is 10 and wox is
            // -10.58 rounded to -11, so x = 0 lands at 10.42. At scale 1 the rest of 0.4 rounds to
            // 0 and is lost.
            wox = roundToInt(-(t.dx() - vox) / t.m11());
            woy = roundToInt(-(t.dy() - voy) / t.m22());
        } else {
            // The lengths of the mapped unit vectors give the scale whatever the angle: a quarter
            // turn at scale 2 has m11 = 0 and m12 = 2, hence 2. The origins stay 0 because the
            // matrix carries the shift.
            extentsFor(std::hypot(t.m11(), t.m12()), m_mf->m_dpiX, wx, vx);
            extentsFor(std::hypot(t.m21(), t.m22()), m_mf->m_dpiY, wy, vy);
        }
        if (!m_mappingKnown) {
            add(EMR_SETMAPMODE, {MM_ANISOTROPIC});
        } else if (m_world) {
            add(EMR_SETMAPMODE, {MM_ANISOTROPIC}); // ends the world transform
        }
        const qint32 next[8] = {wx, wy, vx, vy, wox, woy, vox, voy};
        const quint32 types[4] = {EMR_SETWINDOWEXTEX, EMR_SETVIEWPORTEXTEX, EMR_SETWINDOWORGEX,
                                  EMR_SETVIEWPORTORGEX};
        const int at[4] = {0, 2, 4, 6};
        // Each pair is recorded only when one of its values changed, so a mere shift by whole
        // pixels adds a single SETVIEWPORTORGEX. The index k walks the order of next, which
        // m_mapping shares.
        for (int i = 0; i < 4; ++i) {
            const int k = at[i];
            if (!m_mappingKnown || m_mapping[k] != next[k] || m_mapping[k + 1] != next[k + 1])
                add(types[i], {next[k], next[k + 1]});
        }
        std::copy(std::begin(next), std::end(next), m_mapping);
        m_mappingKnown = true;
        m_world = !axisScale;
        if (m_world) {
            TMetaRecord r;
            r.Type = EMR_SETWORLDTRANSFORM;
            const float x[6] = {float(t.m11()), float(t.m12()), float(t.m21()),
                                float(t.m22()), float(t.dx()),  float(t.dy())};
            std::copy(std::begin(x), std::end(x), r.Xform);
            append(std::move(r));
        }
    }

    // Counting starts at 1, which leaves 0 to mean no object. begin() does not reset the counter,
    // so a second painter on the device does not reuse the handles of the first.
    quint32 newHandle() { return ++m_lastHandle; }

    void selectPen(const GdiPen &pen)
    {
        // The handle is tested too, because m_pen starts as a valid solid pen that has not been
        // recorded yet.
        if (m_penHandle && pen == m_pen)
            return;
        const quint32 h = newHandle();
        add(EMR_CREATEPEN, {qint32(h), pen.style, pen.width, pen.color});
        add(EMR_SELECTOBJECT, {qint32(h)});
        // The old pen is deleted only after the new one is selected, since GDI does not allow
        // deleting an object that is still selected. Brushes and fonts keep the same order.
        if (m_penHandle)
            add(EMR_DELETEOBJECT, {qint32(m_penHandle)});
        m_penHandle = h;
        m_pen = pen;
    }
    void selectBrush(const GdiBrush &brush)
    {
        if (m_brushHandle && brush == m_brush)
            return;
        const quint32 h = newHandle();
        add(EMR_CREATEBRUSHINDIRECT, {qint32(h), brush.style, brush.color, brush.hatch});
        add(EMR_SELECTOBJECT, {qint32(h)});
        if (m_brushHandle)
            add(EMR_DELETEOBJECT, {qint32(m_brushHandle)});
        m_brushHandle = h;
        m_brush = brush;
    }
    void selectFont(const QFont &f)
    {
        TLogFont lf;
        // A font set in points has no pixel size, so it is converted with the vertical resolution:
        // 10 pt at 96 dpi is 13.33, recorded as height -13.
        double px = f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF() * m_mf->m_dpiY / 72.0;
        lf.lfHeight = -roundToInt(px);
        // The lower bound matters because a weight of 0 in a LOGFONT means that none is specified.
        lf.lfWeight = qBound(1, int(f.weight()), 1000);
        lf.lfItalic = f.italic() ? 1 : 0;
        lf.lfUnderline = f.underline() ? 1 : 0;
        lf.lfStrikeOut = f.strikeOut() ? 1 : 0;
        quint8 family = 0;
        switch (f.styleHint()) {
        case QFont::Serif:
            family = 0x10;
            break;
        case QFont::SansSerif:
            family = 0x20;
            break;
        case QFont::Monospace:
        case QFont::TypeWriter:
            family = 0x30;
            break;
        case QFont::Cursive:
            family = 0x40;
            break;
        case QFont::Decorative:
            family = 0x50;
            break;
        default:
            break;
        }
        // A monospace hint with fixed pitch gives 0x31, a sans serif one with variable pitch 0x22.
        // Other hints leave the family bits 0.
        lf.lfPitchAndFamily = quint8(family | (f.fixedPitch() ? 1 : 2));
        // A LOGFONT face name has room for 32 characters including the terminating null.
        lf.lfFaceName = f.family().left(31);
        if (m_fontHandle && lf == m_font)
            return;
        const quint32 h = newHandle();
        TMetaRecord r;
        r.Type = EMR_EXTCREATEFONTINDIRECTW;
        r.Params = {qint32(h)};
        r.Font = lf;
        append(std::move(r));
        add(EMR_SELECTOBJECT, {qint32(h)});
        if (m_fontHandle)
            add(EMR_DELETEOBJECT, {qint32(m_fontHandle)});
        m_fontHandle = h;
        m_font = lf;
    }

    GdiPen gdiPen(const QPen &p) const
    {
        GdiPen g;
        switch (p.style()) {
        case Qt::NoPen:
            g.style = PS_NULL;
            break;
        case Qt::DashLine:
            g.style = PS_DASH;
            break;
        case Qt::DotLine:
            g.style = PS_DOT;
            break;
        case Qt::DashDotLine:
            g.style = PS_DASHDOT;
            break;
        case Qt::DashDotDotLine:
            g.style = PS_DASHDOTDOT;
            break;
        // A custom dash pattern has no counterpart among these styles and is recorded as solid.
        default:
            g.style = PS_SOLID;
            break;
        }
        // Width 0 is the GDI hairline of one pixel at any scale. A non-cosmetic pen thinner than
        // half a unit also rounds to it.
        g.width = p.isCosmetic() ? 0 : roundToInt(p.widthF());
        g.color = QColorToColor(p.color());
        return g;
    }
    GdiBrush gdiBrush(const QBrush &b) const
    {
        GdiBrush g;
        g.color = QColorToColor(b.color());
        switch (b.style()) {
        case Qt::NoBrush:
            g.style = BS_NULL;
            g.color = 0;
            break;
        case Qt::HorPattern:
        case Qt::VerPattern:
        case Qt::FDiagPattern:
        case Qt::BDiagPattern:
        case Qt::CrossPattern:
        case Qt::DiagCrossPattern:
            g.style = BS_HATCHED;
            g.hatch = int(b.style()) - int(Qt::HorPattern);
            break;
        case Qt::LinearGradientPattern:
        case Qt::RadialGradientPattern:
        case Qt::ConicalGradientPattern:
            // A gradient is reduced to a solid brush in the colour of its first stop.
            if (b.gradient() && !b.gradient()->stops().isEmpty())
                g.color = QColorToColor(b.gradient()->stops().first().second);
            break;
        // Dense patterns and textures stay solid in the brush's own colour.
        default:
            break;
        }
        return g;
    }

    // Selects the pen and brush of a closed shape; false when nothing would show.
    bool prepareShape(bool filled)
    {
        const bool hasPen = m_qpen.style() != Qt::NoPen;
        const bool hasBrush = filled && m_qbrush.style() != Qt::NoBrush;
        if (!hasPen && !hasBrush)
            return false;
        flushTransform();
        GdiBrush brush = hasBrush ? gdiBrush(m_qbrush) : GdiBrush{BS_NULL, 0, 0};
        GdiPen pen = gdiPen(m_qpen);
        // For a red fill without a pen this gives a solid red hairline, so the outline does not
        // stand out from the fill.
        if (!hasPen)
            pen = GdiPen{PS_SOLID, 0, brush.color};
        selectPen(pen);
        selectBrush(brush);
        return true;
    }

    void setPolyFillMode(qint32 mode)
    {
        if (mode == m_polyFillMode)
            return;
        add(EMR_SETPOLYFILLMODE, {mode});
        m_polyFillMode = mode;
    }

    void drawOneRect(const QRectF &rect)
    {
        if (!prepareShape(true))
            return;
        // A rectangle given with negative width or height is turned round, so left and top never
        // exceed right and bottom: x = 10 with width -4 is recorded as 6 to 10.
        const QRectF r = rect.normalized();
        add(EMR_RECTANGLE, {roundToInt(r.left()), roundToInt(r.top()), roundToInt(r.right()),
                            roundToInt(r.bottom())});
    }

    void drawLines(const QLineF &line)
    {
        if (m_qpen.style() == Qt::NoPen)
            return;
        flushTransform();
        // No brush is selected, because a polyline has no inside to fill.
        selectPen(gdiPen(m_qpen));
        TMetaRecord r;
        r.Type = EMR_POLYLINE16;
        r.Points = {roundPoint(line.p1()), roundPoint(line.p2())};
        append(std::move(r));
    }

    void drawPoly(const QList<QPoint> &pts, PolygonDrawMode mode)
    {
        if (pts.isEmpty())
            return;
        TMetaRecord r;
        r.Points = pts;
        if (mode == PolylineMode) {
            if (m_qpen.style() == Qt::NoPen)
                return;
            flushTransform();
            selectPen(gdiPen(m_qpen));
            r.Type = EMR_POLYLINE16;
        } else {
            if (!prepareShape(true))
                return;
            // Convex polygons also get WINDING; for them both modes fill the same area.
            setPolyFillMode(mode == OddEvenMode ? ALTERNATE : WINDING);
            r.Type = EMR_POLYGON16;
        }
        append(std::move(r));
    }

    void drawPicture(const QRectF &rect)
    {
        // A picture needs neither pen nor brush, but its bounds depend on an up-to-date
        // m_transform.
        flushTransform();
        TMetaRecord r;
        r.Type = EMR_BITBLT;
        r.Bounds = deviceBounds(m_transform, rect);
        r.Params = {qint32(ropSRCCOPY)};
        append(std::move(r));
    }

    // Not owned: the metafile owns this engine and so outlives it.
    TMetafile *m_mf;
    QPen m_qpen;
    QBrush m_qbrush;
    QFont m_qfont;
    // The transform of the last flush, which may lag behind the painter's while m_transformDirty
    // is set.
    QTransform m_transform;
    bool m_transformDirty = true;
    bool m_mappingKnown = false;
    bool m_world = false;
    // Window extents, viewport extents, window origin and viewport origin, x before y in each;
    // meaningful only while m_mappingKnown is set.
    qint32 m_mapping[8] = {};
    quint32 m_lastHandle = 0;
    quint32 m_penHandle = 0;
    quint32 m_brushHandle = 0;
    quint32 m_fontHandle = 0;
    GdiPen m_pen;
    GdiBrush m_brush;
    TLogFont m_font;
    TColor m_textColor = -1;
    qint32 m_polyFillMode = -1;
};

} // namespace uMetafileDetail

// Sizes below 1 become 1 and a resolution of 0 or below becomes 96, so later divisions and extents
// work with positive values. The engine only stores the pointer here, as the object is still being
// built.
TMetafile::TMetafile(int widthHmm, int heightHmm, int dpiX, int dpiY)
    : m_widthHmm(std::max(1, widthHmm)), m_heightHmm(std::max(1, heightHmm)),
      m_dpiX(dpiX > 0 ? dpiX : 96), m_dpiY(dpiY > 0 ? dpiY : 96),
      m_engine(std::make_unique<uMetafileDetail::Engine>(this))
{}

// Defined here because the unique_ptr needs the complete Engine to delete it, and the header only
// declares that class.
TMetafile::~TMetafile() = default;

QPaintEngine *TMetafile::paintEngine() const
{
    return m_engine.get();
}

void TMetafile::Append(TMetaRecord record)
{
    // The engine does not learn of records added this way: if they change the pen or the mapping
    // during painting, its remembered state no longer matches the list.
    m_records.append(std::move(record));
}

void TMetafile::Clear()
{
    // With the list empty, the next painter writes a new header. Handle numbers continue from
    // where they were.
    m_records.clear();
}

int TMetafile::metric(PaintDeviceMetric metric) const
{
    switch (metric) {
    case PdmWidth:
        // A width of 21000 (210 mm) at 96 dpi is 793.7, so 794 pixels. The millimetre metrics
        // below drop the fraction instead: 21590 gives 215.
        return uMetafileDetail::roundToInt(m_widthHmm / 2540.0 * m_dpiX);
    case PdmHeight:
        return uMetafileDetail::roundToInt(m_heightHmm / 2540.0 * m_dpiY);
    case PdmWidthMM:
        return m_widthHmm / 100;
    case PdmHeightMM:
        return m_heightHmm / 100;
    case PdmNumColors:
        // The number of colours at 32 bits does not fit an int, so the largest int stands in for
        // it.
        return std::numeric_limits<int>::max();
    case PdmDepth:
        return 32;
    case PdmDpiX:
    case PdmPhysicalDpiX:
        return m_dpiX;
    case PdmDpiY:
    case PdmPhysicalDpiY:
        return m_dpiY;
    case PdmDevicePixelRatio:
        return 1;
    case PdmDevicePixelRatioScaled:
        // Qt expects this ratio as a fixed-point number, so the plain scale factor means a ratio
        // of 1.
        return int(QPaintDevice::devicePixelRatioFScale());
    }
    return 0;
}

/*
 * Paints the small pictures of the windows with QPainter on a grid of 16 by 16 units. The helpers
 * set up the transparent pixmap, the pen and the sheet of paper, and the public functions add the
 * strokes for each picture. Icon paints anew at each call, while the status images, the remark
 * marker and the lock are painted once and then handed out as copies. RowIcon joins two finished
 * pictures into one.
 */
#include "invoicebook/forms/InvoiceBookIcons.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPolygonF>

#include <array>

namespace InvoiceBookIcons {

namespace {

// The coordinates in the drawing code are written for this size and are not scaled; another value
// would cut the pictures or leave a margin.
constexpr int kSize = 16;

// A pixmap of the icon size, drawn by f on a transparent ground with antialiasing.
template <typename F> QPixmap draw(F &&f, int size = kSize)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    f(p);
    return pm;
}

// Round caps also shape single points: drawPoint with a wide pen gives a round dot, as in the
// exclamation mark of status image 5.
QPen pen(const QColor &c, double w)
{
    QPen result(c, w);
    result.setCapStyle(Qt::RoundCap);
    result.setJoinStyle(Qt::RoundJoin);
    return result;
}

// A sheet of paper with its corner folded.
void paper(QPainter &p, const QColor &fill)
{
    // Coordinates ending in .5 put a line of width 1 exactly on one pixel row: at y 1.5 it covers
    // 1 to 2 and stays sharp despite antialiasing.
    QPainterPath sheet;
    sheet.moveTo(3, 1.5);
    sheet.lineTo(10, 1.5);
    sheet.lineTo(13, 4.5);
    sheet.lineTo(13, 14.5);
    sheet.lineTo(3, 14.5);
    sheet.closeSubpath();
    p.setPen(pen(QColor(110, 110, 110), 1));
    p.setBrush(fill);
    p.drawPath(sheet);
    // The outline cuts the corner from (10, 1.5) to (13, 4.5); these two lines complete the
    // triangle of the fold.
    p.drawLine(QPointF(10, 1.5), QPointF(10, 4.5));
    p.drawLine(QPointF(10, 4.5), QPointF(13, 4.5));
}

void textLines(QPainter &p)
{
    p.setPen(pen(QColor(150, 150, 150), 1));
    // The lines run from 5 to 11, inside the sheet's edges at 3 and 13. Call this after paper,
    // whose fill would cover them.
    for (double y : {6.5, 8.5, 10.5, 12.5})
        p.drawLine(QPointF(5, y), QPointF(11, y));
}

QPixmap check(const QColor &c)
{
    return draw([&](QPainter &p) {
        p.setPen(pen(c, 2.4));
        p.drawPolyline(QPolygonF({{3, 8.5}, {6.5, 12}, {13, 4}}));
    });
}

} // namespace

QIcon Icon(TIcon icon)
{
    switch (icon) {
    case icCompany:
        return QIcon(draw([](QPainter &p) {
            p.setPen(pen(QColor(70, 70, 110), 1));
            p.setBrush(QColor(190, 200, 230));
            // The two blocks share the edge at x 8.5 and stand on the same ground line: 5.5 + 9
            // and 2.5 + 12 both give 14.5.
            p.drawRect(QRectF(2.5, 5.5, 6, 9));
            p.setBrush(QColor(160, 175, 215));
            p.drawRect(QRectF(8.5, 2.5, 5, 12));
            p.setPen(pen(QColor(70, 70, 110), 1));
            for (double y : {5.0, 8.0, 11.0})
                p.drawLine(QPointF(10, y), QPointF(12, y));
            for (double y : {8.0, 11.0})
                p.drawLine(QPointF(4, y), QPointF(7, y));
        }));
    case icRefresh:
        return QIcon(draw([](QPainter &p) {
            p.setPen(pen(QColor(30, 120, 40), 2));
            // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. This one
            // starts at 60 degrees and spans 280, which leaves a gap of 80 degrees on the right;
            // the arrowhead sits at its upper end.
            p.drawArc(QRectF(3, 3, 10, 10), 60 * 16, 280 * 16);
            // Without an outline the arrowhead keeps the exact size of its polygon; the pen of
            // width 2 would make it thicker.
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(30, 120, 40));
            p.drawPolygon(QPolygonF({{9, 0.5}, {13.5, 3.5}, {9, 6.5}}));
        }));
    case icFind:
        return QIcon(draw([](QPainter &p) {
            p.setPen(pen(QColor(60, 60, 60), 1.6));
            p.setBrush(QColor(210, 230, 250));
            p.drawEllipse(QRectF(2, 2, 8, 8));
            p.setPen(pen(QColor(90, 60, 30), 2.6));
            // The lens has its centre at (6, 6) and radius 4, so its rim crosses the diagonal near
            // 8.8; the handle starts just outside it.
            p.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
        }));
    case icHistory:
        return QIcon(draw([](QPainter &p) {
            p.setPen(pen(QColor(70, 70, 70), 1.2));
            p.setBrush(QColor(250, 245, 220));
            p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
            p.setPen(pen(QColor(40, 40, 40), 1.5));
            p.drawLine(QPointF(8, 8), QPointF(8, 4));
            p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
        }));
    case icRemark:
        return QIcon(draw([](QPainter &p) {
            paper(p, QColor(255, 245, 170));
            textLines(p);
        }));
    case icCalendar:
        return QIcon(draw([](QPainter &p) {
            p.setPen(pen(QColor(90, 90, 90), 1));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(1.5, 2.5, 13, 12));
            // The red strip is painted over the top of the white sheet, so it has to come second.
            // The loop below sets three by two dots for the days.
            p.setBrush(QColor(200, 60, 50));
            p.drawRect(QRectF(1.5, 2.5, 13, 3.5));
            p.setPen(pen(QColor(120, 120, 120), 1));
            for (double x : {4.5, 8.0, 11.5})
                for (double y : {9.0, 12.0})
                    p.drawPoint(QPointF(x, y));
        }));
    case icOK:
        return QIcon(check(QColor(20, 140, 40)));
    case icCancel:
        return QIcon(draw([](QPainter &p) {
            p.setPen(pen(QColor(190, 40, 30), 2.4));
            p.drawLine(QPointF(4, 4), QPointF(12, 12));
            p.drawLine(QPointF(12, 4), QPointF(4, 12));
        }));
    }
    // Each enumerator returns above, so only a value outside the enumeration gets here.
    return QIcon();
}

QPixmap StatusImage(int status)
{
    // Painted at the first call and kept until the program ends. QPixmap needs the application
    // object, so the first call must not come before that exists; the same holds for the remark
    // marker and the lock.
    static const std::array<QPixmap, 6> images = [] {
        std::array<QPixmap, 6> a;
        // 0 captured: a plain voucher
        a[0] = draw([](QPainter &p) {
            paper(p, Qt::white);
            textLines(p);
        });
        // 1 checked
        a[1] = draw([](QPainter &p) {
            paper(p, Qt::white);
            p.setPen(pen(QColor(20, 140, 40), 2.2));
            p.drawPolyline(QPolygonF({{4.5, 9}, {7, 12}, {12, 5.5}}));
        });
        // 2 transfer undone: ready to go again
        a[2] = draw([](QPainter &p) {
            paper(p, Qt::white);
            p.setPen(pen(QColor(220, 120, 0), 1.8));
            // Starts at twelve o'clock and runs anticlockwise through three quarters to three
            // o'clock. The top of the circle is (8, 6), the middle of the arrowhead's base, so the
            // arrow points clockwise.
            p.drawArc(QRectF(4.5, 6, 7, 7), 90 * 16, 270 * 16);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(220, 120, 0));
            p.drawPolygon(QPolygonF({{8, 4}, {11, 6}, {8, 8}}));
        });
        // 3 transferred to the accounting
        a[3] = draw([](QPainter &p) {
            paper(p, QColor(225, 235, 250));
            p.setPen(pen(QColor(30, 80, 170), 2));
            p.drawLine(QPointF(4.5, 9), QPointF(11, 9));
            // The middle point (11, 9) is also the end of the shaft, which joins both into one
            // arrow.
            p.drawPolyline(QPolygonF({{8.5, 6.5}, {11, 9}, {8.5, 11.5}}));
        });
        // 4 reversed
        a[4] = draw([](QPainter &p) {
            paper(p, QColor(250, 230, 230));
            p.setPen(pen(QColor(190, 40, 30), 2));
            p.drawLine(QPointF(5, 6), QPointF(11, 12));
            p.drawLine(QPointF(11, 6), QPointF(5, 12));
        });
        // 5 incomplete: cannot be checked yet
        a[5] = draw([](QPainter &p) {
            p.setPen(pen(QColor(150, 110, 0), 1));
            p.setBrush(QColor(255, 205, 40));
            // A warning triangle without the sheet of paper, unlike the other five images.
            p.drawPolygon(QPolygonF({{8, 1.5}, {15, 14.5}, {1, 14.5}}));
            p.setPen(pen(QColor(60, 40, 0), 1.8));
            p.drawLine(QPointF(8, 6), QPointF(8, 10));
            p.drawPoint(QPointF(8, 12.5));
        });
        return a;
    }();
    // The size is cast to int so that the comparison stays signed. 5 gives the last image; -1 and
    // 6 give a null pixmap.
    return status >= 0 && status < int(images.size()) ? images[std::size_t(status)] : QPixmap();
}

QPixmap RemarkMarker()
{
    static const QPixmap pm = draw([](QPainter &p) {
        p.setPen(pen(QColor(160, 130, 20), 1));
        p.setBrush(QColor(255, 230, 90));
        QPainterPath note;
        note.moveTo(2.5, 3.5);
        note.lineTo(13.5, 3.5);
        note.lineTo(13.5, 10.5);
        note.lineTo(7, 10.5);
        // The outline leaves the lower edge at x 7, dips to (4, 13.5) and returns at 4.5, which
        // forms the tail of the note.
        note.lineTo(4, 13.5);
        note.lineTo(4.5, 10.5);
        note.lineTo(2.5, 10.5);
        note.closeSubpath();
        p.drawPath(note);
        p.setPen(pen(QColor(120, 100, 20), 1));
        p.drawLine(QPointF(5, 6), QPointF(11, 6));
        p.drawLine(QPointF(5, 8), QPointF(9.5, 8));
    });
    return pm;
}

QPixmap LockImage()
{
    static const QPixmap pm = draw([](QPainter &p) {
        p.setPen(pen(QColor(90, 70, 20), 1.8));
        p.setBrush(Qt::NoBrush);
        // The upper half of an ellipse whose middle lies at y 5.5. It ends at x 4.5 and 11.5,
        // where the two lines carry the shackle down to the body's top edge at 7.5.
        p.drawArc(QRectF(4.5, 1.5, 7, 8), 0, 180 * 16);
        p.drawLine(QPointF(4.5, 5.5), QPointF(4.5, 7.5));
        p.drawLine(QPointF(11.5, 5.5), QPointF(11.5, 7.5));
        p.setPen(pen(QColor(120, 90, 10), 1));
        // The body is painted after the shackle and covers the lower ends of its lines.
        p.setBrush(QColor(235, 185, 40));
        p.drawRoundedRect(QRectF(2.5, 7.5, 11, 7), 1.5, 1.5);
        p.setPen(pen(QColor(80, 60, 0), 1.5));
        p.drawLine(QPointF(8, 10), QPointF(8, 12));
    });
    return pm;
}

QIcon RowIcon(const QPixmap &state, const QPixmap &image, bool withStateSlot)
{
    if (state.isNull() && image.isNull())
        return QIcon();
    // With the state slot the picture is 2 * 16 + 2 = 34 wide: state at 0, a gap of 2, image at
    // 18.
    const int width = withStateSlot ? 2 * kSize + 2 : kSize;
    QPixmap pm(width, kSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    int x = 0;
    // The slot stays reserved when the row has no state image, so the item images of all rows with
    // a picture stand in one column.
    if (withStateSlot) {
        if (!state.isNull())
            p.drawPixmap(0, 0, state);
        x = kSize + 2;
    }
    if (!image.isNull())
        p.drawPixmap(x, 0, image);
    return QIcon(pm);
}

} // namespace InvoiceBookIcons

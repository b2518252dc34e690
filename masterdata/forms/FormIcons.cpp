/*
 * Draws the button glyphs as vector shapes in a 16-unit square and packs them into an icon.
 * FormIcon chooses the ink and calls render for scale 1 and 2; render scales the painter, so draw
 * works with one set of coordinates for both sizes.
 */
#include "masterdata/forms/FormIcons.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

namespace {

// A triangle pointing right, with its tip at x = tip, in a 16-unit square.
QPainterPath triangle(qreal tip)
{
    QPainterPath path;
    // The height runs from 3.5 to 12.5, evenly about y = 8, so a turn about the centre of the
    // square keeps the arrow in line.
    path.moveTo(tip - 5, 3.5);
    path.lineTo(tip, 8);
    path.lineTo(tip - 5, 12.5);
    path.closeSubpath();
    return path;
}

void draw(QPainter &p, TFormIcon icon, const QColor &ink)
{
    QPen pen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (icon) {
    case TFormIcon::Check: {
        // The tick has its own green and the cross below its own red; the ink passed in does not
        // colour these two.
        QPen thick(QColor(0x2e, 0x7d, 0x32), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(thick);
        p.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
        break;
    }
    case TFormIcon::Close: {
        QPen thick(QColor(0xb7, 0x1c, 0x1c), 2, Qt::SolidLine, Qt::RoundCap);
        p.setPen(thick);
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    }
    case TFormIcon::Columns:
        p.drawRect(QRectF(2.5, 3.5, 11, 9));
        p.drawLine(QPointF(6.2, 3.5), QPointF(6.2, 12.5));
        p.drawLine(QPointF(9.8, 3.5), QPointF(9.8, 12.5));
        p.fillRect(QRectF(2.5, 3.5, 11, 2.4), ink);
        break;
    case TFormIcon::Print:
        // the sheet going in at the top, the body, the printed sheet coming out
        p.drawRect(QRectF(4.5, 1.5, 7, 4));
        p.drawRoundedRect(QRectF(1.5, 5.5, 13, 6), 1.2, 1.2);
        // The white brush makes the lower sheet cover the edge of the body, so it must be drawn
        // after the body.
        p.setBrush(QColor(Qt::white));
        p.drawRect(QRectF(4.5, 9.5, 7, 5));
        p.drawLine(QPointF(6.2, 12), QPointF(9.8, 12));
        break;
    case TFormIcon::Right:
    case TFormIcon::Left:
    case TFormIcon::AllRight:
    case TFormIcon::AllLeft:
    case TFormIcon::Up:
    case TFormIcon::Down: {
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        const bool twice = icon == TFormIcon::AllRight || icon == TFormIcon::AllLeft;
        // every arrow is the right-pointing one, turned
        qreal angle = 0;
        // Qt's y axis points down and positive angles turn clockwise, so 90 points the tip down
        // and 270 up.
        if (icon == TFormIcon::Left || icon == TFormIcon::AllLeft)
            angle = 180;
        else if (icon == TFormIcon::Up)
            angle = 270;
        else if (icon == TFormIcon::Down)
            angle = 90;
        // Turns about the centre (8, 8). The painter applies the last call to a point first: shift
        // to the origin, rotate, shift back.
        p.translate(8, 8);
        p.rotate(angle);
        p.translate(-8, -8);
        if (twice) {
            // The two triangles cover x 3.5 to 8.5 and 8.5 to 13.5, so they touch.
            p.drawPath(triangle(8.5));
            p.drawPath(triangle(13.5));
        } else {
            p.drawPath(triangle(11));
        }
        break;
    }
    }
}

QPixmap render(TFormIcon icon, const QColor &ink, int scale)
{
    QPixmap pixmap(16 * scale, 16 * scale);
    // A new pixmap has undefined content, so it is cleared before anything is drawn.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    draw(p, icon, ink);
    p.end();
    return pixmap;
}

} // namespace

QIcon FormIcon(TFormIcon icon, const QWidget *widget)
{
    // The colour is read once and drawn into the pixmaps, so an icon already made does not follow
    // a later palette change.
    const QColor ink = widget ? widget->palette().color(QPalette::ButtonText) : QColor(40, 40, 40);
    QIcon result;
    result.addPixmap(render(icon, ink, 1));
    result.addPixmap(render(icon, ink, 2));
    return result;
}

/*
 * Draws small tool pictures with QPainter instead of loading images. The two icon functions start
 * from the same transparent square, pick their strokes by a code and wrap the result in a QIcon,
 * while the line sample fills a pixmap of the caller's size with white. Nothing is kept between
 * calls. As QPixmap is used, a QGuiApplication must exist before the first call.
 */
#include "personnelcost/forms/uHalvoniToolPictures.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>

namespace HalvoniToolPictures {

namespace {

constexpr int kSize = 24;

// The fill is needed because a new QPixmap has undefined contents; without it the gaps between the
// strokes would show random pixels.
QPixmap blank()
{
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// A column of the worksheet: a white rectangle with a grey header.
void drawColumn(QPainter &p, const QRect &r, const QColor &fill = Qt::white)
{
    p.setPen(QColor(0x70, 0x70, 0x70));
    p.setBrush(fill);
    p.drawRect(r);
    // drawRect puts the right edge at left + width, so the band starts one pixel in and is one
    // narrower than r. For QRect(3, 2, 10, 19) the edges lie at x 3 and 13 and the band covers 4
    // to 12.
    p.fillRect(QRect(r.left() + 1, r.top() + 1, r.width() - 1, 4), QColor(0xc8, 0xc8, 0xc8));
}

// d is the unit vector along the shaft and n its perpendicular; the head strokes run 4 back and
// 3.5 aside. From (9, 13) to (21, 13) they end at (17, 16.5) and (17, 9.5). The two points must
// differ, as their distance is the divisor.
void drawArrow(QPainter &p, QPointF from, QPointF to, const QColor &colour)
{
    p.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(from, to);
    const QPointF d = (to - from) / std::hypot(to.x() - from.x(), to.y() - from.y());
    const QPointF n(-d.y(), d.x());
    p.drawLine(to, to - 4 * d + 3.5 * n);
    p.drawLine(to, to - 4 * d - 3.5 * n);
}

} // namespace

QIcon FramePicture(int Side, bool Indeterminate)
{
    QPixmap pixmap = blank();
    QPainter p(&pixmap);
    const QRect cell(3, 3, 17, 17);
    // the cells of the selection, faint
    p.fillRect(cell, Qt::white);
    p.setPen(QPen(QColor(0xb0, 0xb0, 0xb0), 1, Qt::DotLine));
    p.drawRect(cell);
    p.drawLine(cell.left(), 11, cell.right(), 11);
    p.drawLine(11, cell.top(), 11, cell.bottom());
    p.setPen(Indeterminate ? QPen(QColor(0x80, 0x80, 0x80), 2, Qt::DotLine)
                           : QPen(Qt::black, 2, Qt::SolidLine, Qt::SquareCap));
    // QRect::right() is left + width - 1, here 19, but drawRect drew the outline at 20; the + 1
    // puts the strong lines exactly on the faint ones.
    const int l = cell.left(), t = cell.top(), r = cell.right() + 1, b = cell.bottom() + 1;
    const auto top = [&] { p.drawLine(l, t, r, t); };
    const auto right = [&] { p.drawLine(r, t, r, b); };
    const auto bottom = [&] { p.drawLine(l, b, r, b); };
    const auto left = [&] { p.drawLine(l, t, l, b); };
    const auto innerV = [&] { p.drawLine(11, t, 11, b); };
    const auto innerH = [&] { p.drawLine(l, 11, r, 11); };
    // A code outside 0 to 7 leaves just the faint cells.
    switch (Side) {
    case 0:
        top();
        break;
    case 1:
        right();
        break;
    case 2:
        bottom();
        break;
    case 3:
        left();
        break;
    case 4:
        top();
        right();
        bottom();
        left();
        break;
    case 5:
        innerV();
        break;
    case 6:
        innerH();
        break;
    case 7:
        innerV();
        innerH();
        break;
    default:
        break;
    }
    p.end();
    return QIcon(pixmap);
}

QPixmap FrameStylePicture(int Item, const QSize &Size)
{
    QPixmap pixmap(Size);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    QPen pen(Qt::black, 1);
    // From item 2 on the width is Item - 1: item 2 gives 1 pixel, item 5 gives 4, and higher items
    // stay at 4.
    if (Item == 0)
        pen.setStyle(Qt::DashLine);
    else if (Item == 1)
        pen.setStyle(Qt::DotLine);
    else
        pen.setWidth(qBound(1, Item - 1, 4));
    // QPen's default square cap would lengthen thick lines by half their width at both ends.
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    const int y = Size.height() / 2;
    p.drawLine(4, y, Size.width() - 4, y);
    p.end();
    return pixmap;
}

QIcon CommandPicture(TCommandPicture Kind)
{
    QPixmap pixmap = blank();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor blue(0x20, 0x50, 0xb0);
    switch (Kind) {
    case cpEditColumn: {
        drawColumn(p, QRect(3, 2, 10, 19));
        // a pencil across the column
        p.setPen(QPen(QColor(0x90, 0x60, 0x10), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(20, 4), QPointF(10, 16));
        p.setPen(QPen(Qt::black, 1.5));
        p.drawLine(QPointF(10, 16), QPointF(8.5, 19.5));
        break;
    }
    case cpDeleteColumn: {
        drawColumn(p, QRect(6, 2, 11, 19));
        p.setPen(QPen(QColor(0xc0, 0x10, 0x10), 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 6), QPointF(20, 21));
        p.drawLine(QPointF(20, 6), QPointF(4, 21));
        break;
    }
    case cpMoveLeft:
    case cpMoveRight: {
        const bool left = Kind == cpMoveLeft;
        // The column stands on the side it leaves: for a move to the left it starts at x 12 and
        // the arrow runs from 14 to 3.
        drawColumn(p, QRect(left ? 12 : 2, 2, 9, 19), QColor(0xdd, 0xe8, 0xff));
        drawArrow(p, QPointF(left ? 14 : 9, 13), QPointF(left ? 3 : 21, 13), blue);
        break;
    }
    case cpOpenLevel:
    case cpCloseLevel: {
        // an outline box with plus or minus
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QColor(0x50, 0x50, 0x50));
        p.setBrush(Qt::white);
        p.drawRect(4, 4, 15, 15);
        p.setPen(QPen(Qt::black, 2));
        p.drawLine(7, 12, 17, 12);
        // The horizontal stroke is shared; this second one turns the minus into a plus.
        if (Kind == cpOpenLevel)
            p.drawLine(12, 7, 12, 17);
        break;
    }
    case cpOutlineView: {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QColor(0x40, 0x40, 0x40));
        p.drawLine(5, 6, 5, 18);
        for (int y : {6, 12, 18}) {
            p.drawLine(5, y, 9, y);
            p.fillRect(QRect(10, y - 2, 11, 4), y == 6 ? blue : QColor(0x60, 0x90, 0xd0));
        }
        break;
    }
    case cpTableView: {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QColor(0x40, 0x40, 0x40));
        p.setBrush(Qt::white);
        p.drawRect(3, 4, 18, 16);
        p.fillRect(QRect(4, 5, 17, 4), QColor(0x60, 0x90, 0xd0));
        for (int y : {9, 14})
            p.drawLine(3, y, 21, y);
        p.drawLine(9, 4, 9, 20);
        p.drawLine(15, 4, 15, 20);
        break;
    }
    }
    // The painter must let go of the pixmap before the icon takes it over.
    p.end();
    return QIcon(pixmap);
}

} // namespace HalvoniToolPictures

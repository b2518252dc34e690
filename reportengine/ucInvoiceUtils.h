#pragma once

// Canvas helpers of the report engine. Reports are drawn in one logical coordinate system
// of 1/100 mm; the painter's transform maps 2540 x Zoom logical units to one inch of the
// device, so a larger Zoom shows the page smaller. Element geometry is held in mm.
//
// A device is described by TDeviceCaps: its resolution and, for a printer, the unprintable
// margin (0 on the screen and on images). Tests pin the resolution (96 dpi images) and the
// font (DejaVu Sans), so measurements are the same on every machine.

#include "reportengine/uColor.h"

#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QBrush>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QPen>

class QFontMetrics;
class QPainter;
class QPaintDevice;
class TShapedTextCache;

// The drawing attributes of report items, as the report files store them. The style
// enumerations keep the class library's order (their ordinals are stored):
//   TBrushStyle: bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal,
//                bsCross, bsDiagCross
//   TPenStyle:   psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame
//   TPenMode:    pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot,
//                pmMaskPenNot, pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask,
//                pmNotMask, pmXor, pmNotXor
// An ordinal outside the enumeration (a damaged file) paints as the first value.
enum TBrushStyle {
    bsSolid,
    bsClear,
    bsHorizontal,
    bsVertical,
    bsFDiagonal,
    bsBDiagonal,
    bsCross,
    bsDiagCross,
};
enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TPenMode {
    pmBlack,
    pmWhite,
    pmNop,
    pmNot,
    pmCopy,
    pmNotCopy,
    pmMergePenNot,
    pmMaskPenNot,
    pmMergeNotPen,
    pmMaskNotPen,
    pmMerge,
    pmNotMerge,
    pmMask,
    pmNotMask,
    pmXor,
    pmNotXor,
};
// Font style bits: 1 bold, 2 italic, 4 underline, 8 strike-out.
struct TQvFont
{
    Q_GADGET
public:
    QString Name = QStringLiteral("Arial");
    int Size = 10; // points
    unsigned Style = 0;
    TColor Color = clBlack;
    int Charset = 1;
    bool operator==(const TQvFont &) const = default;
};
struct TQvBrush
{
    Q_GADGET
public:
    TColor Color = clWhite;
    int Style = bsSolid; // TBrushStyle
    bool operator==(const TQvBrush &) const = default;
};
struct TQvPen
{
    Q_GADGET
public:
    TColor Color = clBlack;
    int Width = 1;
    int Style = psSolid; // TPenStyle
    int Mode = pmCopy;   // TPenMode
    bool operator==(const TQvPen &) const = default;
};
// The font for a canvas in logical units (SetLogicalFontSize with the device's dpi).
QFont ToQFont(const TQvFont &font, int pixelsPerInch);
// ToQFont with its last results kept: an item paints the same font in every row, and a fresh
// QFont looks its font engine up again on every painter it is set on.
class TQFontMemo
{
public:
    const QFont &Get(const TQvFont &font, int pixelsPerInch);

private:
    struct TSlot
    {
        TQvFont Font;
        int PixelsPerInch = 0; // 0: empty
        QFont Result;
    };
    TSlot m_slots[2]; // measuring and painting may differ in resolution
    int m_next = 0;
};
QBrush ToQBrush(const TQvBrush &brush);
// Width in logical units as stored (0 and 1: one device pixel).
QPen ToQPen(const TQvPen &pen);

// A rectangle in millimetres.
struct TDoubleRect
{
    double Left = 0;
    double Top = 0;
    double Right = 0;
    double Bottom = 0;
    bool operator==(const TDoubleRect &) const = default;
};

// A point in millimetres (the designer's mouse position).
struct TVector
{
    double x = 0;
    double y = 0;
};

enum TCorner {
    coNoCorner, // (coNone is the filter operator of the dataset filters)
    coTopLeft,
    coBottomLeft,
    coTopRight,
    coBottomRight,
    coTop,
    coBottom,
    coLeft,
    coRight,
};
// A set of corners (bit 1 << corner).
using TCorners = unsigned;
constexpr TCorners CornerBit(TCorner c)
{
    return 1u << unsigned(c);
}

enum TQvTextLayout { tljTop, tljCenter, tljBottom, tljMultiline };

// Text flags of DrawTextInRect; no flag means left and top.
enum : int {
    DT_CENTER = 1,
    DT_RIGHT = 2,
    DT_VCENTER = 4,
    DT_BOTTOM = 8,
    DT_WORDBREAK = 16,
    DT_SINGLELINE = 32,
    DT_CALCRECT = 1024, // measure only
};

struct TDeviceCaps
{
    int LogPixelsX = 96;
    int LogPixelsY = 96;
    int PhysicalOffsetX = 0; // unprintable margin of a printer, device pixels
    int PhysicalOffsetY = 0;
};
// The resolution of the device (its logical dpi); offsets 0.
TDeviceCaps DeviceCaps(const QPaintDevice *device);
// Of the painter's device. Printer margins are the printing code's to fill in.
TDeviceCaps DeviceCaps(const QPainter &canvas);

// Logical units (1/100 mm) to device pixels.
void LogicalToScreen(const TDeviceCaps &caps, QPoint &p, double zoom);
// Device pixels to millimetres (m) and to logical units (p).
void ScreenToMM(const TDeviceCaps &caps, QPoint &p, TVector &m, double zoom);
// A size in device pixels as logical units.
void PixelsToLogical(const TDeviceCaps &caps, QPoint &s, double zoom);
// Orders the corners (Left <= Right, Top <= Bottom); with grow widens by one on every side.
void NormalizeRect(QRect &r, bool grow);
Qt::CursorShape CornerCursor(TCorner corner);

// Makes logical (0, 0) the corner of the paper (less the printer margin), then shifts the
// content by (offsetX, offsetY) logical units; the painter's present translation (the view's
// scroll position, in pixels) keeps its place. Sets the painter font's logical size.
void SetZoomMapping(QPainter &canvas, int offsetX, int offsetY, double zoom);
// For sizes below 256 points: the point size becomes size and the character height is set
// in logical units (size x 2540 / 72, rounded as the device would round its pixels).
void SetLogicalFontSize(QFont &font, int size, int pixelsPerInch);

// The point p of a text block turned by angle (0, 90, 180, 270) into r.
QPoint RotatePoint(QPoint p, int angle, const QRect &r);

// Rectangles are used as the class library uses them: right() and bottom() are the far
// coordinates and a width is right() - left().
//
// Draws text into r (logical units) with the painter's font, or with DT_CALCRECT measures it
// and returns the size in r. calcCanvas carries the same font and serves the wrap
// measurements; clip bounds the drawing; percent (90 to 110) scales the wrap width. Lines
// break at "\n" ("\r\n"); DT_WORDBREAK is implied (a line wider than the rectangle breaks at
// the last blank or punctuation that lets the first part fit; a single long word stays).
void DrawTextInRect(QPainter &canvas, QPainter &calcCanvas, int angle, int flags,
                    const QString &text, const QRect &clip, QRect &r, int percent = 100);
// The same, taking the layout of each line from cache and leaving it there (a text painted on
// every page, or in many rows, is laid out once).
void DrawTextInRect(TShapedTextCache &cache, QPainter &canvas, QPainter &calcCanvas, int angle,
                    int flags, const QString &text, const QRect &clip, QRect &r, int percent);

// The lines DrawTextInRect writes: text split at its line breaks, each line wider than
// width x percent / 100 broken (see above); once a line no longer fits below y0 within
// height, the lines after it are dropped; DT_SINGLELINE keeps the first line only.
QStringList WrapTextLines(const QFontMetrics &calc, const QString &text, int flags, int width,
                          int height, int y0, int percent);

// The designer's outline of an item: dotted, maroon for read-only inherited items, black
// when selected, light green when not printed on this page, silver otherwise.
void DrawDesignOutline(QPainter &canvas, const QRect &r, bool draw, bool readOnly, bool notPrinted,
                       const QBrush *brush, TCorners handles, bool selected, double zoom);
void DrawCornerHandles(QPainter &canvas, const QRect &r, QPoint bottomRight, TCorners handles,
                       double zoom);

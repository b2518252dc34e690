#pragma once

// The recording device of the report engine: a QPaintDevice whose painter does not draw but
// keeps what it is asked to draw as a list of records in the manner of an enhanced metafile
// (the record types keep the Windows numbers, EMR_RECTANGLE = 43 and so on). The PDF writer
// replays them (PDFsupport.h); one TMetafile holds one page.
//
// What the painter gives is recorded so:
// - the painter's transform as window and viewport extents and origins (an axis-parallel
//   scale with a shift, as SetZoomMapping gives), else as a world transform (rotation,
//   shear, mirroring) after extents of the same scale;
// - pens, brushes and fonts as objects that are created, selected and deleted; a shape that
//   is filled but has no pen gets a pen of its brush's colour (a GDI shape is always outlined);
// - rectangles, polygons, polylines (every line is a two-point polyline), paths as
//   poly-polygons (filled) or polylines (outlined), text with its device bounds, pictures as
//   a bit-block transfer with the source-copy operation (the PDF holds no picture data).
// - the painter's clip for text only: a text that lies wholly outside it is left out, one
//   that it cuts is recorded between a saved and a restored state with the clip's device
//   rectangle (SAVEDC, EXTSELECTCLIPRGN, the text, RESTOREDC -1).
// Points are logical coordinates rounded to integers (32 bits, also in the *16 records).
// Other clipping, opacity and antialiasing are not recorded.

#include <QtCore/QList>
#include <QtCore/QPoint>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QPaintDevice>

#include <memory>

enum TEmrType : quint32 {
    EMR_HEADER = 1,
    EMR_POLYLINETO = 6,
    EMR_SETWINDOWEXTEX = 9,
    EMR_SETWINDOWORGEX = 10,
    EMR_SETVIEWPORTEXTEX = 11,
    EMR_SETVIEWPORTORGEX = 12,
    EMR_SETBRUSHORGEX = 13,
    EMR_EOF = 14,
    EMR_SETMAPMODE = 17,
    EMR_SETBKMODE = 18,
    EMR_SETPOLYFILLMODE = 19,
    EMR_SETROP2 = 20,
    EMR_SETSTRETCHBLTMODE = 21,
    EMR_SETTEXTALIGN = 22,
    EMR_SETTEXTCOLOR = 24,
    EMR_SETBKCOLOR = 25,
    EMR_MOVETOEX = 27,
    EMR_SETMETARGN = 28,
    EMR_INTERSECTCLIPRECT = 30,
    EMR_SAVEDC = 33,
    EMR_RESTOREDC = 34,
    EMR_SETWORLDTRANSFORM = 35,
    EMR_MODIFYWORLDTRANSFORM = 36,
    EMR_SELECTOBJECT = 37,
    EMR_CREATEPEN = 38,
    EMR_CREATEBRUSHINDIRECT = 39,
    EMR_DELETEOBJECT = 40,
    EMR_RECTANGLE = 43,
    EMR_SELECTPALETTE = 48,
    EMR_LINETO = 54,
    EMR_SETMITERLIMIT = 58,
    EMR_GDICOMMENT = 70,
    EMR_EXTSELECTCLIPRGN = 75,
    EMR_BITBLT = 76,
    EMR_EXTCREATEFONTINDIRECTW = 82,
    EMR_EXTTEXTOUTW = 84,
    EMR_POLYGON16 = 86,
    EMR_POLYLINE16 = 87,
    EMR_POLYPOLYGON16 = 91,
    EMR_ALPHADIBBLEND = 115,
    EMR_SETTEXTJUSTIFICATION = 120,
};

// GDI constants the records carry.
enum : qint32 {
    MM_ANISOTROPIC = 8,
    ALTERNATE = 1,
    WINDING = 2,
    PS_SOLID = 0,
    PS_DASH = 1,
    PS_DOT = 2,
    PS_DASHDOT = 3,
    PS_DASHDOTDOT = 4,
    PS_NULL = 5,
    BS_SOLID = 0,
    BS_NULL = 1, // hollow
    BS_HATCHED = 2,
    MWT_IDENTITY = 1,
    RGN_AND = 1,
};
// Raster operations of a bit-block transfer.
constexpr quint32 ropBLACKNESS = 0x00000042;
constexpr quint32 ropPATCOPY = 0x00F00021;
constexpr quint32 ropWHITENESS = 0x00FF0062;
constexpr quint32 ropSRCCOPY = 0x00CC0020;
// A handle with bit 31 set is a stock object; its low bits are the stock index.
constexpr quint32 StockObjectBit = 0x80000000u;
enum : quint32 {
    WHITE_BRUSH = 0,
    LTGRAY_BRUSH = 1,
    GRAY_BRUSH = 2,
    DKGRAY_BRUSH = 3,
    BLACK_BRUSH = 4,
    NULL_BRUSH = 5,
    WHITE_PEN = 6,
    BLACK_PEN = 7,
    NULL_PEN = 8,
};

// The logical description of a font (the fields of a LOGFONT the writer reads).
struct TLogFont
{
    qint32 lfHeight = 0; // negative: the character height in logical units
    qint32 lfWeight = 400;
    quint8 lfItalic = 0;
    quint8 lfUnderline = 0;
    quint8 lfStrikeOut = 0;
    quint8 lfPitchAndFamily = 0; // pitch in bits 0-1 (2 = variable), family in bits 4-7
    QString lfFaceName;          // the requested family
    bool operator==(const TLogFont &) const = default;
};

// One record. Which members a type uses:
//   HEADER: Bounds (device pixels), Params = frame left, top, right, bottom (1/100 mm)
//   SETWINDOWEXTEX, SETVIEWPORTEXTEX: Params = cx, cy; SET*ORGEX: Params = x, y
//   SETMAPMODE, SETPOLYFILLMODE, SETBKMODE, SETTEXTALIGN, SETROP2: Params = mode
//   SETTEXTCOLOR, SETBKCOLOR: Params = colour ($00BBGGRR)
//   MOVETOEX, LINETO: Points = the point
//   SETWORLDTRANSFORM: Xform; MODIFYWORLDTRANSFORM: Xform, Params = mode
//   SELECTOBJECT, DELETEOBJECT: Params = handle
//   CREATEPEN: Params = handle, style, width, colour
//   CREATEBRUSHINDIRECT: Params = handle, style, colour, hatch
//   EXTCREATEFONTINDIRECTW: Params = handle; Font
//   RECTANGLE: Params = left, top, right, bottom
//   BITBLT: Bounds (device pixels, right and bottom inclusive), Params = raster operation
//   SAVEDC: no data; RESTOREDC: Params = the saved state (-1 the last one)
//   EXTSELECTCLIPRGN: Bounds = the clip rectangle (device pixels, inclusive), Params = mode
//   EXTTEXTOUTW: Bounds (device pixels, inclusive), Points = the reference point, Text
//   POLYGON16, POLYLINE16, POLYLINETO: Points; POLYPOLYGON16: Points, Counts (per polygon)
struct TMetaRecord
{
    quint32 Type = 0;
    QList<qint32> Params;
    QList<QPoint> Points;
    QList<qint32> Counts;
    QRect Bounds;
    float Xform[6] = {0, 0, 0, 0, 0, 0}; // eM11, eM12, eM21, eM22, eDx, eDy
    QString Text;
    TLogFont Font;

    // The record's data as little-endian bytes, for the hex dumps of the writer's trace.
    QByteArray Data() const;
};

namespace uMetafileDetail {
class Engine;
}

class TMetafile : public QPaintDevice
{
public:
    // A page of width x height in 1/100 mm, recorded for a device of dpiX x dpiY.
    TMetafile(int widthHmm, int heightHmm, int dpiX = 96, int dpiY = 96);
    ~TMetafile() override;
    TMetafile(const TMetafile &) = delete;
    TMetafile &operator=(const TMetafile &) = delete;

    QPaintEngine *paintEngine() const override;

    int WidthHmm() const { return m_widthHmm; }
    int HeightHmm() const { return m_heightHmm; }
    int DpiX() const { return m_dpiX; }
    int DpiY() const { return m_dpiY; }

    const QList<TMetaRecord> &Records() const { return m_records; }
    // Adds a record as it stands (tests; recordings made elsewhere).
    void Append(TMetaRecord record);
    // Room for that many records (a page of a report records about as many as the one
    // before), so that recording does not move the records it made.
    void Reserve(int records) { m_records.reserve(records); }
    void Clear();

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    friend class uMetafileDetail::Engine;
    int m_widthHmm;
    int m_heightHmm;
    int m_dpiX;
    int m_dpiY;
    QList<TMetaRecord> m_records;
    std::unique_ptr<uMetafileDetail::Engine> m_engine;
};

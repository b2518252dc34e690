/*
 * Turns recorded metafiles into pages of a PDF 1.3 document and writes it to disk.
 * TPDFPage::FillFromMetafile runs each record first through Playback, which tracks the selected
 * pen, brush, font and text colour, and then through translate, which appends PDF operators to
 * GraphicsStream. Fonts met on the way are registered with the owning TPDFFile, whose numbers
 * appear in the page content as Fnt0, Fnt1 and so on. Document then writes fonts and pages as
 * numbered objects with a cross-reference table, so pages must be filled before Document or Write
 * is called.
 */
#include "reportengine/PDFsupport.h"

#include "foundation/UtStrin.h"
#include "platform/Codepages.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/FileReplace.h"
#include "platform/SysUtils.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QtEndian>
#include <QtGui/QFont>
#include <QtGui/QFontInfo>
#include <QtGui/QFontMetricsF>
#include <QtGui/QRawFont>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace PDFsupportDetail {

const QByteArray CRLF = QByteArrayLiteral("\r\n");

// Rounds for the integer coordinates and widths in the output. NaN and infinities give 0, and
// values beyond the int range are clamped, since converting them directly would be undefined.
int roundInt(double v)
{
    if (!std::isfinite(v))
        return 0;
    // In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    v = std::nearbyint(v); // halves to the even neighbour
    return int(std::clamp(v, -2147483647.0, 2147483647.0));
}

// Appends the decimal digits of v. They are produced from the last to the first in buf and then
// copied backwards: -120 fills buf with "021" and appends "-120".
void appendInt(QByteArray &b, qint64 v)
{
    char buf[24];
    int n = 0;
    const bool neg = v < 0;
    // Negating v + 1 instead of v avoids overflow for the smallest qint64, whose positive value
    // does not fit the signed type.
    quint64 u = neg ? quint64(-(v + 1)) + 1 : quint64(v);
    // The loop runs at least once, so that 0 yields the digit "0".
    do {
        buf[n++] = char('0' + u % 10);
        u /= 10;
    } while (u);
    if (neg)
        b.append('-');
    while (n)
        b.append(buf[--n]);
}

// "%.0f" as the class library formats it.
QByteArray format0(double v)
{
    return Format(u"%.0f"_s, {v}).toLatin1();
}

// One colour byte: 255 "1", 0 "0", else a point and three digits without trailing zeros.
void appendComponent(QByteArray &b, int v)
{
    if (v == 255) {
        b.append('1');
        return;
    }
    if (v == 0) {
        b.append('0');
        return;
    }
    // For v from 1 to 254 k lies between 4 and 996, so three digits suffice and at least one is
    // not zero. 128 gives 502 and ".502"; 51 gives 200 and, after trimming, ".2".
    int k = roundInt(v / 255.0 * 1000.0);
    char d[3] = {char('0' + k / 100 % 10), char('0' + k / 10 % 10), char('0' + k % 10)};
    int len = 3;
    while (len > 1 && d[len - 1] == '0')
        --len;
    b.append('.');
    b.append(d, len);
}

// Writes the three components and the operator. The lowest byte of a TColor is red, so 0x0000FF
// with "RG " becomes "1 0 0 RG ". The operator text brings its own trailing blank, which separates
// it from what follows.
void appendColor(QByteArray &b, TColor c, const char *op)
{
    appendComponent(b, c & 0xFF);
    b.append(' ');
    appendComponent(b, (c >> 8) & 0xFF);
    b.append(' ');
    appendComponent(b, (c >> 16) & 0xFF);
    b.append(' ');
    b.append(op);
}

// A text in a PDF literal string: Windows-1252 bytes, with \ ( ) escaped.
QByteArray literal(const QString &s)
{
    QByteArray out;
    for (char c : Cp1252::fromUnicode(s)) {
        if (c == '\\' || c == '(' || c == ')')
            out.append('\\');
        out.append(c);
    }
    return out;
}

// A key as a PDF name: delimiters, "#" and bytes outside 33..126 as #xx.
QByteArray pdfName(const QString &s)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    for (char ch : Cp1252::fromUnicode(s)) {
        const auto c = static_cast<unsigned char>(ch);
        // A blank, for example, becomes "#20", while the comma of "Arial,Bold" stays as it is.
        if (c < 33 || c > 126 || QByteArray("()<>[]{}/%#").contains(ch)) {
            out.append('#');
            out.append(hex[c >> 4]);
            out.append(hex[c & 15]);
        } else {
            out.append(ch);
        }
    }
    return out;
}

// Gives the name under which translate traces a record. A type that is not in the table gives an
// empty string.
QString recordName(quint32 type)
{
    static const QHash<quint32, QString> names = {
        {EMR_HEADER, u"EMR_HEADER"_s},
        {EMR_POLYLINETO, u"EMR_POLYLINETO"_s},
        {EMR_SETBRUSHORGEX, u"EMR_SETBRUSHORGEX"_s},
        {EMR_SETBKMODE, u"EMR_SETBKMODE"_s},
        {EMR_SETROP2, u"EMR_SETROP2"_s},
        {EMR_SETSTRETCHBLTMODE, u"EMR_SETSTRETCHBLTMODE"_s},
        {EMR_SETTEXTALIGN, u"EMR_SETTEXTALIGN"_s},
        {EMR_SETMETARGN, u"EMR_SETMETARGN"_s},
        {EMR_INTERSECTCLIPRECT, u"EMR_INTERSECTCLIPRECT"_s},
        {EMR_SAVEDC, u"EMR_SAVEDC"_s},
        {EMR_RESTOREDC, u"EMR_RESTOREDC"_s},
        {EMR_CREATEPEN, u"EMR_CREATEPEN"_s},
        {EMR_CREATEBRUSHINDIRECT, u"EMR_CREATEBRUSHINDIRECT"_s},
        {EMR_SELECTPALETTE, u"EMR_SELECTPALETTE"_s},
        {EMR_SETMITERLIMIT, u"EMR_SETMITERLIMIT"_s},
        {EMR_GDICOMMENT, u"EMR_GDICOMMENT"_s},
        {EMR_EXTSELECTCLIPRGN, u"EMR_EXTSELECTCLIPRGN"_s},
        {EMR_EXTCREATEFONTINDIRECTW, u"EMR_EXTCREATEFONTINDIRECTW"_s},
        {EMR_ALPHADIBBLEND, u"EMR_ALPHADIBBLEND"_s},
        {EMR_SETTEXTJUSTIFICATION, u"EMR_SETTEXTJUSTIFICATION"_s},
    };
    return names.value(type);
}

// Reads a signed big-endian value from a font table. A table too short for the access gives 0
// instead of a read past its end.
qint16 be16(const QByteArray &t, int at)
{
    return t.size() >= at + 2 ? qFromBigEndian<qint16>(t.constData() + at) : 0;
}
qint32 be32(const QByteArray &t, int at)
{
    return t.size() >= at + 4 ? qFromBigEndian<qint32>(t.constData() + at) : 0;
}

// The two texts Document puts into a font's objects: widths goes into the font dictionary, desc is
// the body of its descriptor and still holds "%s" where the font name belongs.
struct MeasuredFont
{
    QByteArray widths;
    QByteArray desc;
};

// Width table and descriptor of the regular face the family resolves to.
MeasuredFont measureFont(const QString &family, quint8 italic)
{
    QFont f(family);
    // At 1000 pixels per em an advance in pixels is already the thousandth of an em that PDF
    // widths are given in. The division by px below corrects for a raw font that reports another
    // size.
    f.setPixelSize(1000);
    const QRawFont raw = QRawFont::fromFont(f);
    const double px = raw.isValid() && raw.pixelSize() > 0 ? raw.pixelSize() : 1000.0;
    const QFontMetricsF fm(f);

    MeasuredFont m;
    m.widths = "/FirstChar 32 /LastChar 255 /Widths [";
    // One width for each code from 32 to 255, 224 in all, matching the FirstChar and LastChar
    // written above. The code is decoded as Windows-1252, which agrees with the WinAnsiEncoding
    // named in Document.
    for (int c = 32; c <= 255; ++c) {
        const QString ch(Cp1252::toUnicode(char(c)));
        double adv = 0;
        if (raw.isValid()) {
            const QList<quint32> glyphs = raw.glyphIndexesForString(ch);
            for (const QPointF &a : raw.advancesForGlyphIndexes(glyphs))
                adv += a.x();
        } else {
            adv = fm.horizontalAdvance(ch);
        }
        const int w = roundInt(adv / px * 1000.0);
        // Pads widths to three digits: 5 is written as "005" and 56 as "056".
        if (w >= 0 && w < 100)
            m.widths.append(w < 10 ? "00" : "0");
        appendInt(m.widths, w);
        m.widths.append(' ');
    }
    m.widths.append(']');

    const QByteArray head = raw.isValid() ? raw.fontTable("head") : QByteArray();
    const QByteArray hhea = raw.isValid() ? raw.fontTable("hhea") : QByteArray();
    const QByteArray post = raw.isValid() ? raw.fontTable("post") : QByteArray();
    const QByteArray os2 = raw.isValid() ? raw.fontTable("OS/2") : QByteArray();
    // Font tables hold their measures in design units. Offset 18 of "head" is the number of units
    // per em, an unsigned value, hence the cast. It stays 0 when the table is missing or short,
    // which leads to the fallback below.
    double upem = head.size() >= 54 ? quint16(be16(head, 18)) : 0;
    double ascent, descent, top;
    if (upem > 0 && hhea.size() >= 8) {
        // Scales design units to thousandths of an em: with 2048 units per em an ascender of 1854
        // gives 905.27, written as "905".
        ascent = be16(hhea, 4) / upem * 1000;
        descent = be16(hhea, 6) / upem * 1000;
        top = be16(head, 42) / upem * 1000;
    } else {
        ascent = fm.ascent() / px * 1000;
        // Qt reports the descent as a positive distance, whereas the descriptor wants it negative,
        // below the baseline.
        descent = -fm.descent() / px * 1000;
        top = ascent;
    }
    const bool fixedPitch = post.size() >= 16 ? be32(post, 12) != 0 : QFontInfo(f).fixedPitch();
    // The angle is a 16.16 fixed-point number, so dividing by 65536 gives degrees. Only its sign
    // decides what is written below.
    const double italicAngle = post.size() >= 8 ? be32(post, 4) / 65536.0 : 0;
    // The high byte of the 16-bit family class is the class itself; the low byte, a subclass, is
    // dropped.
    const int familyClass = os2.size() >= 42 ? (be16(os2, 30) >> 8) : 0;
    const int panoseFamily = os2.size() >= 42 ? static_cast<unsigned char>(os2[32]) : 0;
    // The descriptor's flag bits: 1 fixed pitch, 2 serif, 4 symbolic, 8 script, 32 nonsymbolic, 64
    // italic. Symbolic and nonsymbolic exclude each other, so exactly one of the two tests on
    // panoseFamily adds its value.
    int flags = 0;
    if (fixedPitch)
        flags += 1;
    if ((familyClass >= 1 && familyClass <= 5) || familyClass == 7)
        flags += 2; // roman (serif)
    if (panoseFamily == 5)
        flags += 4;
    if (familyClass == 10)
        flags += 8; // script
    if (panoseFamily != 5)
        flags += 32;
    flags += 64 * italic;

    // "%s" stays in the text because the family alone does not give the final name. Document
    // replaces it with the key that includes the style suffix.
    m.desc = "/Type/FontDescriptor /FontName/%s /Ascent " + format0(ascent) + " /CapHeight " +
             format0(ascent) + " /Descent " + format0(descent) + " /Flags ";
    appendInt(m.desc, flags);
    m.desc += " /FontBBox [ -250 " + format0(descent / 10) + " 1123 " + format0(top) + "] ";
    m.desc += "/ItalicAngle ";
    m.desc += italicAngle < 0 ? "-15" : italicAngle > 0 ? "15" : "0";
    m.desc += " /StemV 105 ";
    return m;
}

} // namespace PDFsupportDetail

// The state the records leave in the playback device context: objects by handle and the
// selected pen, brush and font, the text colour.
struct TPDFPage::Playback
{
    // A pen, brush or font in one structure; type tells which. Pens and brushes use style and
    // color, fonts use font.
    struct Object
    {
        quint32 type = 0; // EMR_CREATEPEN, EMR_CREATEBRUSHINDIRECT or EMR_EXTCREATEFONTINDIRECTW
        qint32 style = 0;
        TColor color = 0;
        TLogFont font;
    };
    // Objects created by records and not yet deleted, by handle. Creating one under a handle
    // already in use replaces the earlier object.
    QHash<quint32, Object> objects;
    // What is in force before the first selection: a solid black pen, a solid white brush and an
    // empty font description.
    Object pen{EMR_CREATEPEN, PS_SOLID, 0, {}};
    Object brush{EMR_CREATEBRUSHINDIRECT, BS_SOLID, 0xFFFFFF, {}};
    Object font{EMR_EXTCREATEFONTINDIRECTW, 0, 0, {}};
    TColor textColor = 0;

    // The states SAVEDC kept: the selected objects and text colour, with the page's colours
    // and font height as its content had them ("q" keeps them, "Q" brings them back).
    struct Saved
    {
        Object pen, brush, font;
        TColor textColor;
        TColor strokeColor, fillColor;
        int fontHeight;
    };
    // The innermost saved state is the last element. Each element stands for one "q" in the page
    // content that has no "Q" yet, so the two must grow and shrink together.
    QList<Saved> saved;

    // Fills o with a predefined pen or brush; index comes without StockObjectBit. Any other index,
    // such as that of a stock font, returns false and leaves o untouched, and play then keeps the
    // current selection.
    static bool stock(quint32 index, Object &o)
    {
        switch (index) {
        case WHITE_BRUSH:
            o = {EMR_CREATEBRUSHINDIRECT, BS_SOLID, 0xFFFFFF, {}};
            return true;
        case LTGRAY_BRUSH:
            o = {EMR_CREATEBRUSHINDIRECT, BS_SOLID, 0xC0C0C0, {}};
            return true;
        case GRAY_BRUSH:
            o = {EMR_CREATEBRUSHINDIRECT, BS_SOLID, 0x808080, {}};
            return true;
        case DKGRAY_BRUSH:
            o = {EMR_CREATEBRUSHINDIRECT, BS_SOLID, 0x404040, {}};
            return true;
        case BLACK_BRUSH:
            o = {EMR_CREATEBRUSHINDIRECT, BS_SOLID, 0, {}};
            return true;
        case NULL_BRUSH:
            o = {EMR_CREATEBRUSHINDIRECT, BS_NULL, 0, {}};
            return true;
        case WHITE_PEN:
            o = {EMR_CREATEPEN, PS_SOLID, 0xFFFFFF, {}};
            return true;
        case BLACK_PEN:
            o = {EMR_CREATEPEN, PS_SOLID, 0, {}};
            return true;
        case NULL_PEN:
            o = {EMR_CREATEPEN, PS_NULL, 0, {}};
            return true;
        default:
            return false;
        }
    }

    // Puts a copy of the object in the place its type calls for. Because it is a copy, deleting
    // the handle later does not affect the selected object.
    void select(const Object &o)
    {
        if (o.type == EMR_CREATEPEN)
            pen = o;
        else if (o.type == EMR_CREATEBRUSHINDIRECT)
            brush = o;
        else if (o.type == EMR_EXTCREATEFONTINDIRECTW)
            font = o;
    }

    // What the record does to the context; records that do not fit are passed over.
    void play(const TMetaRecord &rec)
    {
        // A parameter the record does not have reads as 0, so a short record cannot cause access
        // beyond the list.
        const auto param = [&](int i) { return i < rec.Params.size() ? rec.Params[i] : 0; };
        switch (rec.Type) {
        case EMR_CREATEPEN:
            objects.insert(quint32(param(0)), {EMR_CREATEPEN, param(1), param(3), {}});
            break;
        case EMR_CREATEBRUSHINDIRECT:
            objects.insert(quint32(param(0)), {EMR_CREATEBRUSHINDIRECT, param(1), param(2), {}});
            break;
        case EMR_EXTCREATEFONTINDIRECTW:
            objects.insert(quint32(param(0)), {EMR_EXTCREATEFONTINDIRECTW, 0, 0, rec.Font});
            break;
        case EMR_SELECTOBJECT: {
            const auto h = quint32(param(0));
            Object o;
            // The bit separates predefined objects from handles given out by create records; a
            // handle that is not in objects changes nothing.
            if (h & StockObjectBit) {
                if (stock(h & ~StockObjectBit, o))
                    select(o);
            } else if (objects.contains(h)) {
                select(objects.value(h));
            }
            break;
        }
        case EMR_DELETEOBJECT:
            objects.remove(quint32(param(0)));
            break;
        case EMR_SETTEXTCOLOR:
            textColor = param(0);
            break;
        // SAVEDC and RESTOREDC are not played here. translate handles them, because the page's own
        // colours and font height have to be saved along with this state.
        default:
            break;
        }
    }
};

using PDFsupportDetail::appendColor;
using PDFsupportDetail::appendInt;
using PDFsupportDetail::CRLF;
using PDFsupportDetail::format0;
using PDFsupportDetail::literal;
using PDFsupportDetail::MeasuredFont;
using PDFsupportDetail::measureFont;
using PDFsupportDetail::pdfName;
using PDFsupportDetail::recordName;
using PDFsupportDetail::roundInt;

// Starts as an A4 page at the owner's resolution. The resolution has to be set before SetPageSize,
// which uses yRes to compute yMin.
TPDFPage::TPDFPage(TPDFFile *owner) : m_owner(owner)
{
    xRes = owner->ScreenResolutionX();
    yRes = owner->ScreenResolutionY();
    SetPageSize(210, 297);
    // Content coordinates are quarters of a point, 288 to the inch, which lets positions be
    // written as integers. This matrix scales them back to PDF's 72 units per inch, so the factor
    // 288 in the conversions and .250 here belong together.
    GraphicsStream = ".250 0 0 .250 0 0 cm";
}

void TPDFPage::SetPageSize(double widthMM, double heightMM)
{
    MediaBox = TRectDouble{0, 0, widthMM, heightMM};
    xMin = 0;
    // The page height in device pixels, from which y values are subtracted because PDF counts
    // upwards from the bottom edge. 297 mm at 96 dpi gives 1122.52 and so 1123.
    yMin = roundInt((MediaBox.Bottom - MediaBox.Top) / 25.4 * yRes);
}

// The page size in whole points, 72 to the inch: 210 by 297 mm gives "0 0 595 842".
QByteArray TPDFPage::MediaBoxStr() const
{
    const double k = 72 / 25.4;
    return format0(MediaBox.Left * k) + ' ' + format0(MediaBox.Top * k) + ' ' +
           format0(MediaBox.Right * k) + ' ' + format0(MediaBox.Bottom * k);
}

// Converts a logical point of a record to content units, through either the world transform or the
// window and viewport, never both. With an identity transform at 96 dpi and yMin 1123, the point
// (96, 96) becomes (288, 3081).
QPoint TPDFPage::cvtXY(QPoint p) const
{
    if (UseWorldTransform) {
        const float *m = WorldTransform;
        const double x = p.x() * double(m[0]) + p.y() * double(m[2]) + m[4];
        const double y = p.x() * double(m[1]) + p.y() * double(m[3]) + m[5];
        return QPoint(roundInt((x + xMin) * 288 / xRes), roundInt((yMin - y) * 288 / yRes));
    }
    // An extent of zero is replaced by 1 to avoid a division by zero.
    const int wx = WindowExt.width() ? WindowExt.width() : 1;
    const int wy = WindowExt.height() ? WindowExt.height() : 1;
    const double x =
        (double(p.x() - WindowOrg.x()) * ViewportExt.width() / wx + xMin + ViewportOrg.x()) * 288 /
        xRes;
    const double y =
        (yMin - ViewportOrg.y() - double(p.y() - WindowOrg.y()) * ViewportExt.height() / wy) * 288 /
        yRes;
    return QPoint(roundInt(x), roundInt(y));
}

// Converts points already in device pixels, such as a record's Bounds, so the window, viewport and
// world transform are left out.
QPoint TPDFPage::cvtXYs(QPoint p) const
{
    return QPoint(roundInt(double(p.x() + xMin) * 288 / xRes),
                  roundInt(double(yMin - p.y()) * 288 / yRes));
}

// Scales a length by the horizontal factors alone, without any origin. With equal window and
// viewport extents at 96 dpi, 16 becomes 48, which is 12 points.
int TPDFPage::cvtLen(int l) const
{
    const int wx = WindowExt.width() ? WindowExt.width() : 1;
    return roundInt(double(l) * ViewportExt.width() / wx * 288 / xRes);
}

void TPDFPage::trace(const QString &s) const
{
    m_owner->DebugOut(s);
}

// Writes the stroke colour only when it changes. This works as long as StrokeColor equals what the
// content has set, so code that writes a colour or restores a state must keep the field in step.
void TPDFPage::strokeColorOp(QByteArray &op, TColor color)
{
    if (color == StrokeColor)
        return;
    StrokeColor = color;
    appendColor(op, color, "RG ");
}

void TPDFPage::fillColorOp(QByteArray &op, TColor color)
{
    if (color == FillColor)
        return;
    FillColor = color;
    appendColor(op, color, "rg ");
}

// Text is painted with the fill colour. For black the operator is written even when FillColor is
// already 0, because a shape filled before may have left pure black in the content.
void TPDFPage::textColorOp(QByteArray &op, TColor color)
{
    QByteArray own;
    fillColorOp(own, color);
    // Pure black text is drawn as a near black, which viewers do not thicken.
    op += FillColor == 0 ? QByteArrayLiteral(".005 .005 .005 rg ") : own;
}

void TPDFPage::point(QByteArray &op, QPoint p, const char *suffix)
{
    appendInt(op, p.x());
    op.append(' ');
    appendInt(op, p.y());
    op.append(suffix);
}

// Appends the whole metafile to the page's content. The metafile's resolution replaces the owner's
// and has to be taken over before the page size, which is given in hundredths of a millimetre:
// 21000 is 210 mm.
void TPDFPage::FillFromMetafile(const TMetafile &metafile)
{
    xRes = metafile.DpiX();
    yRes = metafile.DpiY();
    SetPageSize(metafile.WidthHmm() / 100.0, metafile.HeightHmm() / 100.0);
    CurrentFontHeight = 11;
    GraphicsStream += CRLF;
    const bool debug = bool(m_owner->DebugMemo);
    if (debug)
        trace(Format(u"MetafileHandle=$%8.8x"_s, {qint64(quintptr(&metafile) & 0xFFFFFFFFu)}));
    Playback dc;
    for (const TMetaRecord &rec : metafile.Records()) {
        // Playing comes first, so translate already sees the selection and text colour this record
        // brings about.
        dc.play(rec);
        const QByteArray op = translate(rec, dc);
        if (!op.isEmpty()) {
            if (debug)
                trace(u"PDF: ["_s + QString::fromLatin1(op) + u"]"_s + sLineBreak);
            GraphicsStream += CRLF;
            GraphicsStream += op;
        }
    }
    // a state saved and never restored is closed, so that the next page starts unclipped
    if (!dc.saved.isEmpty()) {
        GraphicsStream += CRLF;
        for (qsizetype i = 0; i < dc.saved.size(); ++i)
            GraphicsStream += "Q ";
    }
    if (debug)
        trace(u"Fonts used:"_s + sLineBreak + m_owner->FontNames.join(sLineBreak));
}

// Returns the operators for one record, or an empty text when the record only changes state or is
// merely traced. Besides the page's mapping, colours and position it also updates dc for saved and
// restored states.
QByteArray TPDFPage::translate(const TMetaRecord &rec, Playback &dc)
{
    const bool debug = bool(m_owner->DebugMemo);
    const auto param = [&](int i) { return i < rec.Params.size() ? rec.Params[i] : 0; };
    const auto dump = [&](const QString &name) {
        if (!debug)
            return;
        const QByteArray data = rec.Data();
        trace(Format(u"%s  %4.4x"_s, {name, qint64(rec.Type)}) + sLineBreak +
              HexDump(data.constData(), int(data.size()), true));
    };
    const auto traceXform = [&] {
        if (!debug)
            return;
        const float *m = WorldTransform;
        trace(Format(u"|%5.1f  %5.1f    0.0|"_s, {double(m[0]), double(m[1])}));
        trace(Format(u"|%5.1f  %5.1f    0.0|"_s, {double(m[2]), double(m[3])}));
        trace(Format(u"|%5.1f  %5.1f    1.0|"_s, {double(m[4]), double(m[5])}));
    };
    // With a hollow brush, rectangles and polygons are closed and stroked with "s" instead of
    // being filled as well.
    const bool hollow = dc.brush.style == BS_NULL;
    QByteArray op;
    switch (rec.Type) {
    case EMR_HEADER:
        dump(u"EMR_HEADER"_s);
        break;
    case EMR_SETWINDOWEXTEX:
        WindowExt = QSize(param(0), param(1));
        UseWorldTransform = false;
        // The window and viewport records switch the world transform off, so cvtXY follows
        // whichever kind of mapping was set last.
        break;
    case EMR_SETWINDOWORGEX:
        WindowOrg = QPoint(param(0), param(1));
        UseWorldTransform = false;
        break;
    case EMR_SETVIEWPORTEXTEX:
        ViewportExt = QSize(param(0), param(1));
        UseWorldTransform = false;
        break;
    case EMR_SETVIEWPORTORGEX:
        ViewportOrg = QPoint(param(0), param(1));
        UseWorldTransform = false;
        break;
    case EMR_SETMAPMODE:
        UseWorldTransform = false;
        break;
    case EMR_SETPOLYFILLMODE:
        // The character is appended to a painting operator: "b*" fills by the even-odd rule, "b"
        // followed by a blank by the nonzero winding rule.
        PolyFillMode = param(0) == ALTERNATE ? '*' : ' ';
        break;
    case EMR_SETTEXTCOLOR:
        textColorOp(op, param(0));
        break;
    case EMR_SETBKCOLOR:
        // Written without comparing, and FillColor is updated with it, so the next shape or text
        // notices that its own colour has to be set again.
        FillColor = param(0);
        appendColor(op, FillColor, "rg ");
        break;
    case EMR_MOVETOEX:
        if (!rec.Points.isEmpty()) {
            CurrentPos = cvtXY(rec.Points[0]);
            point(op, CurrentPos, " m ");
            // Tells the next line record that the content already holds this "m" and must not get
            // another.
            PathPending = true;
        }
        break;
    case EMR_SETWORLDTRANSFORM:
        std::copy(std::begin(rec.Xform), std::end(rec.Xform), WorldTransform);
        UseWorldTransform = true;
        traceXform();
        break;
    case EMR_MODIFYWORLDTRANSFORM:
        if (param(0) == MWT_IDENTITY) {
            const float id[6] = {1, 0, 0, 1, 0, 0};
            std::copy(std::begin(id), std::end(id), WorldTransform);
        } else {
            std::copy(std::begin(rec.Xform), std::end(rec.Xform), WorldTransform);
        }
        traceXform();
        break;
    case EMR_SELECTOBJECT: {
        const auto h = quint32(param(0));
        if (h & StockObjectBit)
            break;
        const auto it = dc.objects.constFind(h);
        if (it == dc.objects.constEnd() || it->type != EMR_EXTCREATEFONTINDIRECTW)
            break;
        // lfHeight is negative when it gives the character height, hence the sign: -16 becomes 48
        // in the example at cvtLen. The value also serves as the size in "Tf" and for placing
        // text.
        CurrentFontHeight = cvtLen(-it->font.lfHeight);
        // play has already made this font the selected one, so dc.font and the entry found here
        // describe the same object. AddFont returns the resource name to write before the size.
        const QString name = m_owner->AddFont(dc.font.font.lfFaceName.left(32), it->font);
        op = '/' + name.toLatin1() + ' ';
        appendInt(op, CurrentFontHeight);
        op += " Tf ";
        break;
    }
    case EMR_RECTANGLE: {
        strokeColorOp(op, dc.pen.color);
        fillColorOp(op, dc.brush.color);
        const int l = param(0), t = param(1), r = param(2), b = param(3);
        point(op, cvtXY(QPoint(l, t)), " m ");
        // The right and bottom values count as inside the rectangle, so the edge lies one unit
        // further: from 10 to 19 it is drawn from 10 to 20.
        point(op, cvtXY(QPoint(r + 1, t)), " l ");
        point(op, cvtXY(QPoint(r + 1, b + 1)), " l ");
        point(op, cvtXY(QPoint(l, b + 1)), " l ");
        op += hollow ? "s " : "b ";
        PathPending = false;
        break;
    }
    case EMR_LINETO:
        if (!rec.Points.isEmpty()) {
            strokeColorOp(op, dc.pen.color);
            // "S" ends the path in PDF, but the metafile goes on drawing from the last position.
            // Without a pending "m" the path is therefore reopened at CurrentPos, which is kept in
            // content units.
            if (!PathPending)
                point(op, CurrentPos, " m ");
            CurrentPos = cvtXY(rec.Points[0]);
            point(op, CurrentPos, " l S ");
            PathPending = false;
        }
        break;
    case EMR_BITBLT: {
        // Only three raster operations are drawn, each as a filled rectangle: black, white or the
        // brush colour. Any other one leaves the switch with nothing written.
        const quint32 rop = quint32(param(0));
        if (rop == ropBLACKNESS) {
            strokeColorOp(op, 0);
            fillColorOp(op, 0);
        } else if (rop == ropPATCOPY) {
            strokeColorOp(op, dc.brush.color);
            fillColorOp(op, dc.brush.color);
        } else if (rop == ropWHITENESS) {
            strokeColorOp(op, 0xFFFFFF);
            fillColorOp(op, 0xFFFFFF);
        } else {
            if (debug)
                trace(Format(u"ROP-Number: %4.4x"_s, {qint64(rop)}));
            break;
        }
        // Bounds is in device pixels, so cvtXYs is used, and its right and bottom pixels belong to
        // the area.
        const QRect &r = rec.Bounds;
        point(op, cvtXYs(QPoint(r.left(), r.top())), " m ");
        point(op, cvtXYs(QPoint(r.right() + 1, r.top())), " l ");
        point(op, cvtXYs(QPoint(r.right() + 1, r.bottom() + 1)), " l ");
        point(op, cvtXYs(QPoint(r.left(), r.bottom() + 1)), " l b ");
        break;
    }
    case EMR_EXTTEXTOUTW: {
        // The colour is checked again for each text, since shapes and background colours drawn in
        // between use the same fill colour.
        textColorOp(op, dc.textColor);
        // Text is placed by the record's bounds in device pixels, so the window and viewport do
        // not enter.
        const int x = roundInt(double(xMin + rec.Bounds.left()) * 288 / xRes);
        const int y =
            roundInt(((yMin - rec.Bounds.top()) - CurrentFontHeight / 288.0 * 72) * 288 / yRes);
        op += "BT 1 0 0 1 ";
        appendInt(op, x);
        op += ' ';
        appendInt(op, y);
        // The text goes out as a hexadecimal string, which needs no escaping: "A" is written as
        // 41.
        op += " Tm <";
        static const char hex[] = "0123456789abcdef";
        const QString &s = rec.Text;
        for (qsizetype i = 0; i < s.size(); ++i) {
            const QChar c = s[i];
            unsigned char b;
            // Characters up to 0xFF are used as the byte itself; the others are looked up in
            // Windows-1252, where the euro sign, for example, is 80.
            if (c.unicode() <= 0xFF) {
                b = static_cast<unsigned char>(c.unicode());
            } else {
                b = static_cast<unsigned char>(Cp1252::fromUnicode(c, '?'));
                if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
                    ++i; // one character outside the plane: one "?"
            }
            op.append(hex[b >> 4]);
            op.append(hex[b & 15]);
        }
        op += "> Tj ET ";
        PathPending = false;
        break;
    }
    case EMR_POLYGON16:
        if (!rec.Points.isEmpty()) {
            strokeColorOp(op, dc.pen.color);
            fillColorOp(op, dc.brush.color);
            point(op, cvtXY(rec.Points[0]), " m ");
            for (qsizetype i = 1; i < rec.Points.size(); ++i)
                point(op, cvtXY(rec.Points[i]), " l ");
            if (hollow) {
                op += "s ";
            } else {
                op += 'b';
                op += PolyFillMode;
                op += ' ';
            }
            PathPending = false;
        }
        break;
    case EMR_POLYLINE16:
    case EMR_POLYLINETO:
        if (!rec.Points.isEmpty()) {
            strokeColorOp(op, dc.pen.color);
            qsizetype i = 0;
            // A POLYLINETO continues from the current position and moves it to its last point. A
            // POLYLINE16 starts at its own first point and leaves the current position alone.
            if (rec.Type == EMR_POLYLINETO) {
                if (!PathPending)
                    point(op, CurrentPos, " m ");
            } else {
                point(op, cvtXY(rec.Points[0]), " m ");
                i = 1;
            }
            for (; i < rec.Points.size(); ++i)
                point(op, cvtXY(rec.Points[i]), " l ");
            if (rec.Type == EMR_POLYLINETO)
                CurrentPos = cvtXY(rec.Points.last());
            op += "S ";
            PathPending = false;
        }
        break;
    case EMR_POLYPOLYGON16: {
        strokeColorOp(op, dc.pen.color);
        fillColorOp(op, dc.brush.color);
        // Runs through the points of all polygons without being reset: with counts 4 and 3 the
        // first takes points 0 to 3, the second 4 to 6. The check against the size stops counts
        // that exceed the points present.
        qsizetype at = 0;
        for (qint32 n : rec.Counts) {
            for (qint32 k = 0; k < n && at < rec.Points.size(); ++k, ++at)
                point(op, cvtXY(rec.Points[at]), k == 0 ? " m " : " l ");
            op += "h ";
        }
        // A single painting operator covers all the polygons, so the fill rule works across them
        // and an inner outline can leave a hole.
        op += 'B';
        op += PolyFillMode;
        op += ' ';
        PathPending = false;
        break;
    }
    case EMR_SAVEDC:
        // StrokeColor and FillColor are saved too because "Q" brings the old colours back in the
        // viewer; without them the colour operators would be left out or repeated wrongly
        // afterwards.
        dc.saved.append(
            {dc.pen, dc.brush, dc.font, dc.textColor, StrokeColor, FillColor, CurrentFontHeight});
        op = "q ";
        break;
    case EMR_EXTSELECTCLIPRGN: {
        // A rectangle is intersected with the clip; a clip is only ever narrowed inside a
        // saved state, which its restore ends.
        const QRect &r = rec.Bounds;
        // Without a saved state there would be no "Q" to lift the clip again, so such a record is
        // only traced, like one without a valid rectangle.
        if (dc.saved.isEmpty() || !r.isValid()) {
            dump(recordName(rec.Type));
            break;
        }
        point(op, cvtXYs(QPoint(r.left(), r.top())), " m ");
        point(op, cvtXYs(QPoint(r.right() + 1, r.top())), " l ");
        point(op, cvtXYs(QPoint(r.right() + 1, r.bottom() + 1)), " l ");
        // "W" intersects the clip with the path and "n" ends the path without painting it.
        point(op, cvtXYs(QPoint(r.left(), r.bottom() + 1)), " l h W n ");
        PathPending = false;
        break;
    }
    case EMR_RESTOREDC: {
        // -n: the n-th state back; a positive number counts from the first one saved
        const qint32 n = param(0);
        // keep is the index of the state to return to and the number that remain saved. With three
        // saved, -1 gives 2 and one "Q"; -3 and 1 both give 0 and three "Q". The value 0 gives -1
        // and is ignored.
        const qsizetype keep = n < 0 ? dc.saved.size() + n : qsizetype(n) - 1;
        if (keep < 0 || keep >= dc.saved.size())
            break;
        // Copied, because the resize below removes the element.
        const Playback::Saved s = dc.saved[keep];
        for (qsizetype i = dc.saved.size(); i > keep; --i)
            op += "Q ";
        dc.saved.resize(keep);
        dc.pen = s.pen;
        dc.brush = s.brush;
        dc.font = s.font;
        dc.textColor = s.textColor;
        StrokeColor = s.strokeColor;
        FillColor = s.fillColor;
        CurrentFontHeight = s.fontHeight;
        break;
    }
    // These records add nothing to the content and are only traced. The create records among them
    // have already been stored by play.
    case EMR_SETBRUSHORGEX:
    case EMR_SETBKMODE:
    case EMR_SETROP2:
    case EMR_SETSTRETCHBLTMODE:
    case EMR_SETTEXTALIGN:
    case EMR_SETMETARGN:
    case EMR_INTERSECTCLIPRECT:
    case EMR_CREATEPEN:
    case EMR_CREATEBRUSHINDIRECT:
    case EMR_SELECTPALETTE:
    case EMR_SETMITERLIMIT:
    case EMR_GDICOMMENT:
    case EMR_EXTCREATEFONTINDIRECTW:
    case EMR_ALPHADIBBLEND:
    case EMR_SETTEXTJUSTIFICATION:
        dump(recordName(rec.Type));
        break;
    case EMR_EOF:
    case EMR_DELETEOBJECT:
        break;
    default:
        if (debug) {
            const QByteArray data = rec.Data();
            trace(u"****************************************"_s + sLineBreak +
                  Format(u"****EMR_???****          %4.4x"_s, {qint64(rec.Type)}) + sLineBreak +
                  HexDump(data.constData(), int(data.size()), true) +
                  u"****************************************"_s);
        }
        break;
    }
    return op;
}

TPDFFile::TPDFFile() = default;
TPDFFile::~TPDFFile() = default;

// Values of zero or less become 96, as the conversions divide by the resolution. A page copies the
// values when it is created, so this has to be called before AddPage.
void TPDFFile::SetScreenResolution(int xDpi, int yDpi)
{
    m_xDpi = xDpi > 0 ? xDpi : 96;
    m_yDpi = yDpi > 0 ? yDpi : 96;
}

// The file owns the page. The returned pointer stays valid while more pages are added and ends
// with Clear or the file itself.
TPDFPage *TPDFFile::AddPage()
{
    m_pages.push_back(std::make_unique<TPDFPage>(this));
    return m_pages.back().get();
}

TPDFPage *TPDFFile::Page(int index) const
{
    return index >= 0 && index < PageCount() ? m_pages[size_t(index)].get() : nullptr;
}

// Returns the resource name for a family and style, registering it on first use. Weight 700 and
// above counts as bold, so "Arial" at 700 has the key "Arial,Bold".
QString TPDFFile::AddFont(const QString &newFontName, const TLogFont &logFont)
{
    QString key = RemoveBlanksAndCtrlChars(newFontName);
    const bool bold = logFont.lfWeight >= 700;
    const bool italic = logFont.lfItalic != 0;
    if (bold && italic)
        key += u",BoldItalic"_s;
    else if (bold)
        key += u",Bold"_s;
    else if (italic)
        key += u",Italic"_s;
    int i = int(FontNames.indexOf(key));
    if (i < 0) {
        FontNames.append(key);
        const MeasuredFont m = measureFont(newFontName, logFont.lfItalic);
        // FontNames, FontWidth and FontDesc are parallel lists: an index must mean the same font
        // in all three. Entries are only appended until Clear, so names already written into page
        // content stay right.
        FontWidth.append(m.widths);
        FontDesc.append(m.desc);
        i = int(FontNames.size()) - 1;
    }
    return u"Fnt"_s + QString::number(i);
}

// Fonts and pages go together, since page content refers to fonts by their index. Title, author
// and the other document texts are kept.
void TPDFFile::Clear()
{
    FontNames.clear();
    FontDesc.clear();
    FontWidth.clear();
    m_pages.clear();
}

void TPDFFile::DebugOut(const QString &s) const
{
    if (DebugMemo)
        DebugMemo(s);
}

// Builds the complete file in memory. Objects must be written in the order of their numbers,
// because the cross-reference table lists offsets by position. With n fonts: 1 info, 2 catalog, 3
// outlines, 4 + 2i and 5 + 2i font and descriptor, 4 + 2n resources, 5 + 2n page tree, then two
// per page. For two fonts and one page these last are 8, 9, 10 and 11.
QByteArray TPDFFile::Document()
{
    // Ensures that the resources name at least one font, even when no page selected any.
    if (FontNames.isEmpty())
        AddFont(u"Arial"_s, TLogFont{0, 0, 0, 0, 0, 0, QString()});

    const int n = int(FontNames.size());
    const int p = PageCount();
    QByteArray body;
    QList<qint64> offsets;
    const auto line = [&body](const QByteArray &s) {
        body += s;
        body += CRLF;
    };
    // Notes the offset before writing the header, and opens the dictionary that each caller has to
    // close with ">>".
    const auto object = [&](int number) {
        offsets.append(body.size());
        QByteArray s;
        appendInt(s, number);
        line(s + " 0 obj <<");
    };
    const auto ref = [](const char *prefix, int number, const char *suffix) {
        QByteArray s(prefix);
        appendInt(s, number);
        return s + suffix;
    };

    line("%PDF-1.3");

    object(1);
    QString comments = Comments.join(u"\r\n"_s);
    // A "%" within the comments is turned into a section sign, which leaves the "%" written after
    // them as the mark of their end.
    comments.replace(u'%', QChar(0x00A7));
    line("%DATA" + EscapeCtrlCharsAnsi(Cp1252::fromUnicode(comments), '|') + "%");
    const QDateTime now = ToQDateTime(Now());
    line("/CreationDate(D:" + now.toString(u"yyyyMMddHHmmss"_s).toLatin1() + ")");
    line("/Title(" + literal(Title) + ")");
    line("/Subject(" + literal(Subject) + ")");
    line("/Author(" + literal(Author) + ")");
    line("/Creator(Morvek PDF-Writer 1.0)");
    line("/Producer(" + literal(QFileInfo(QCoreApplication::applicationFilePath()).fileName()) +
         ")");
    line(">> endobj");

    object(2);
    line("/Type/Catalog");
    line(ref("/Pages ", 5 + 2 * n, " 0 R"));
    line("/Outlines 3 0 R");
    static const char *const modes[] = {"/PageMode /UseNone", "/PageMode /UseOutlines",
                                        "/PageMode /UseThumbs", "/PageMode /FullScreen"};
    // The table follows the order from pmUseNone to pmFullScreen; a value outside that range falls
    // back to the first entry.
    line(modes[PageMode >= pmUseNone && PageMode <= pmFullScreen ? PageMode : pmUseNone]);
    line(">> endobj");

    object(3);
    line("/Type/Outlines");
    line("/Count 0");
    line(">> endobj");

    for (int i = 0; i < n; ++i) {
        const QByteArray key = pdfName(FontNames[i]);
        object(4 + 2 * i);
        // This font is named as a Type1 font without widths or descriptor reference. Its
        // descriptor object is still written below, so the numbering by twos holds. The test is
        // for the exact key; "Symbol,Bold" takes the other branch.
        if (FontNames[i] == u"Symbol"_s) {
            line(ref("/Type/Font /Subtype/Type1 /Name/Fnt", i, " /BaseFont/") + key +
                 " /Encoding/StandardEncoding");
        } else {
            line(ref("/Type/Font /Subtype/TrueType /Name/F", i, " /BaseFont/") + key + ' ' +
                 FontWidth[i] + " /Encoding/WinAnsiEncoding");
            line(ref("/FontDescriptor ", 5 + 2 * i, " 0 R"));
        }
        line(">> endobj");
        object(5 + 2 * i);
        QByteArray desc = FontDesc[i];
        desc.replace("%s", key);
        line(desc);
        line(">> endobj");
    }

    object(4 + 2 * n);
    line("/ProcSet [ /PDF /Text ]");
    line("/Font << ");
    // The names must match those AddFont returned, as the page content uses them in "Tf". All
    // pages share this one resource object.
    for (int i = 0; i < n; ++i)
        line(ref("/Fnt", i, " ") + ref("", 4 + 2 * i, " 0 R "));
    line(">>");
    line(">> endobj");

    object(5 + 2 * n);
    line("/Type/Pages");
    line(ref("/Count ", p, ""));
    QByteArray kids("/Kids [ ");
    for (int j = 0; j < p; ++j)
        kids += ref("", 6 + 2 * n + 2 * j, " 0 R ");
    line(kids + "]");
    line(">> endobj");

    for (int j = 0; j < p; ++j) {
        const TPDFPage *page = m_pages[size_t(j)].get();
        object(6 + 2 * n + 2 * j);
        line("/Type/Page");
        line(ref("/Parent ", 5 + 2 * n, " 0 R"));
        line("/MediaBox [ " + page->MediaBoxStr() + " ]");
        line(ref("/Resources ", 4 + 2 * n, " 0 R"));
        line(ref("/Contents ", 7 + 2 * n + 2 * j, " 0 R"));
        line(">> endobj");
        object(7 + 2 * n + 2 * j);
        // line() ends the content with CR LF, and the two bytes are counted: 100 bytes of content
        // give a length of 102.
        line(ref("/Length ", int(page->GraphicsStream.size()) + 2, ""));
        line(">>");
        line("stream");
        line(page->GraphicsStream);
        line("endstream");
        line("endobj");
    }

    // Taken before the "xref" line is written, since startxref must point at that keyword.
    const qint64 xref = body.size();
    // One more than the objects written, for the free entry 0 at the head of the table.
    const int entries = int(offsets.size()) + 1;
    line("xref");
    line(ref("0 ", entries, ""));
    // From here on body is moved from, so the helpers line and object must not be used any more;
    // the rest is appended to doc.
    QByteArray doc = std::move(body);
    doc.reserve(doc.size() + 20 * entries + 128);
    doc += "0000000000 65535 f" + CRLF;
    for (qint64 off : offsets) {
        // An entry has to be exactly 20 bytes: ten digits, the eight characters of " 00000 n" and
        // CR LF. Object 1, which follows the 10 bytes of the first line, gets 0000000010.
        QByteArray e = QByteArray::number(off).rightJustified(10, '0');
        doc += e + " 00000 n" + CRLF;
    }
    doc += "trailer" + CRLF + "<<" + CRLF;
    doc += ref("/Size ", entries, "") + CRLF;
    doc += "/Root 2 0 R" + CRLF + "/Info 1 0 R" + CRLF + ">>" + CRLF;
    doc += "startxref " + QByteArray::number(xref) + CRLF;
    doc += "%%EOF" + CRLF;
    return doc;
}

void TPDFFile::Write()
{
    // The document is complete in memory before the file is touched.
    const QByteArray doc = Document();
    Platform::ReplaceFileWith(Filename, doc);
}

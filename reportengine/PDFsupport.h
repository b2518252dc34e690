#pragma once

// The PDF writer: pages recorded on TMetafile (uMetafile.h) become one PDF 1.3 document.
// Each page replays its records and translates the drawing ones into content operators;
// text is set in TrueType fonts that are named, not embedded, with width tables and
// descriptors measured from the font file the family resolves to (QRawFont). No
// compression, no pictures: lines, rectangles, polygons, filled areas and text.
//
// Page units are 1/288 inch, y upwards from the bottom edge; every content stream starts
// by scaling both axes by 0.25, so one unit is a quarter of a point. The document is
// written in one pass with fixed object numbers (1 information, 2 catalogue, 3 outlines,
// 4 + 2i font i, 5 + 2i its descriptor, 4 + 2n resources, 5 + 2n page tree, 6 + 2n + 2j
// page j, 7 + 2n + 2j its content), lines ending in CR LF, every character one
// Windows-1252 byte, so the byte-counted cross-reference offsets are exact.
//
// Calling order: set Filename, Title, Subject, Author, Comments and PageMode; per page
// AddPage and FillFromMetafile; Write once; Clear before the next document.
//
// Beyond the classic writer: the information strings are escaped; characters above U+00FF
// become their Windows-1252 byte or "?"; font names are written as valid PDF names; the
// media box and page height come from the recorded page (A4 when a page has no size); the
// vertical resolution is used for every y conversion; the resolution is the recording's;
// a saved state ("q") with a clip rectangle cuts what it holds, as screen and paper cut the
// text of an element that its band ends (the recorder keeps text clips so, uMetafile.h).

#include "reportengine/uMetafile.h"
#include "reportengine/ucInvoiceUtils.h"

#include <QtCore/QByteArray>
#include <QtCore/QPoint>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <vector>

// A rectangle in millimetres.
struct TRectDouble
{
    double Left = 0;
    double Top = 0;
    double Right = 0;
    double Bottom = 0;
};

enum TPageMode { pmUseNone, pmUseOutlines, pmUseThumbs, pmFullScreen };

class TPDFFile;

class TPDFPage
{
public:
    // An A4 page at the owner's screen resolution.
    explicit TPDFPage(TPDFFile *owner);

    // Appends the translation of the recorded page to GraphicsStream. A recording with a
    // page size gives the page its media box and the resolution it was recorded for.
    void FillFromMetafile(const TMetafile &metafile);

    // Page size in millimetres; the page height in screen pixels follows.
    void SetPageSize(double widthMM, double heightMM);

    QPoint cvtXY(QPoint p) const;
    QPoint cvtXYs(QPoint p) const;
    int cvtLen(int l) const;
    // The media box in points ("0 0 595 842" for A4).
    QByteArray MediaBoxStr() const;

    TPDFFile *Owner() const { return m_owner; }

    QByteArray GraphicsStream;
    TRectDouble MediaBox;
    bool PathPending = false;
    TColor StrokeColor = -1;
    TColor FillColor = -1;
    char PolyFillMode = '*';
    int CurrentFontHeight = 11;
    QPoint CurrentPos;
    QSize WindowExt{1, 1};
    QSize ViewportExt{1, 1};
    QPoint WindowOrg;
    QPoint ViewportOrg;
    float WorldTransform[6] = {0, 0, 0, 0, 0, 0};
    bool UseWorldTransform = false;
    int xRes = 96;
    int yRes = 96;
    int xMin = 0;
    int yMin = 0;

private:
    struct Playback;
    QByteArray translate(const TMetaRecord &rec, Playback &dc);
    void strokeColorOp(QByteArray &op, TColor color);
    void fillColorOp(QByteArray &op, TColor color);
    void textColorOp(QByteArray &op, TColor color);
    void point(QByteArray &op, QPoint p, const char *suffix);
    void trace(const QString &s) const;

    TPDFFile *m_owner;
};

class TPDFFile
{
public:
    TPDFFile();
    ~TPDFFile();
    TPDFFile(const TPDFFile &) = delete;
    TPDFFile &operator=(const TPDFFile &) = delete;

    QString Author;
    QStringList Comments;
    QString Producer; // kept, never written: the producer entry is the program's file name
    QString Title;
    QString Subject;
    QString Filename;
    TPageMode PageMode = pmUseNone;

    // Three parallel lists: the key, descriptor and width table of font i.
    QStringList FontNames;
    QList<QByteArray> FontDesc;
    QList<QByteArray> FontWidth;

    // Receives the trace of every translated record; none by default.
    std::function<void(const QString &)> DebugMemo;

    // The resolution of the screen that pages are drawn for when a recording has none.
    void SetScreenResolution(int xDpi, int yDpi);
    int ScreenResolutionX() const { return m_xDpi; }
    int ScreenResolutionY() const { return m_yDpi; }

    TPDFPage *AddPage();
    int PageCount() const { return int(m_pages.size()); }
    TPDFPage *Page(int index) const;

    // Registers a font once per key (name without blanks and control characters, plus
    // ",Bold", ",Italic" or ",BoldItalic") and returns its resource name "Fnt<index>".
    QString AddFont(const QString &newFontName, const TLogFont &logFont);

    void Clear();
    void DebugOut(const QString &s) const;

    // The complete document as it would be written.
    QByteArray Document();
    // Writes the document to Filename, replacing the file whole; EInOutError when the file
    // cannot be written.
    void Write();

private:
    std::vector<std::unique_ptr<TPDFPage>> m_pages;
    int m_xDpi = 96;
    int m_yDpi = 96;
};

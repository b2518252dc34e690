/*
 * Checks how recorded drawing becomes PDF, from single records up to documents that other programs
 * read back. Records are built by hand or painted with QPainter into a TMetafile; FillFromMetafile
 * turns them into the content of a page, and Document or Write joins pages, fonts and information.
 * Content coordinates are quarter points counted from the bottom of the page: a pixel at 96 dpi is
 * 3 of them, and A4 is 1123 pixels high, so its top lies at 3369. The tests that call qpdf,
 * pdftotext, pdfinfo or pdftoppm need these programs installed. The last two tests look at the
 * recorder alone.
 */
#include "reportengine/PDFsupport.h"

#include "common/TestSupport.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "reportengine/ucInvoiceUtils.h"

#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kA4Width = 21000; // 1/100 mm
constexpr int kA4Height = 29700;
const QString kUmlautText = u"Grüße für Bäcker"_s;
// Brackets and backslash have a meaning inside a PDF string and must be escaped there.
const QString kParenTitle = u"Liste (Stand) \\ Ende"_s;

// The meaning and order of the parameters depend on the record type, for a pen for example handle,
// style, width and colour.
TMetaRecord rec(quint32 type, QList<qint32> params = {}, QList<QPoint> points = {})
{
    TMetaRecord r;
    r.Type = type;
    r.Params = std::move(params);
    r.Points = std::move(points);
    return r;
}

TMetaRecord textRec(const QString &text, QRect bounds)
{
    // The upper left corner of the bounds also serves as the reference point. The bounds are in
    // pixels, unlike the points of lines and polygons, which go through the mapping.
    TMetaRecord r = rec(EMR_EXTTEXTOUTW, {}, {bounds.topLeft()});
    r.Text = text;
    r.Bounds = bounds;
    return r;
}

TMetaRecord fontRec(quint32 handle, const QString &face, int weight = 400, bool italic = false)
{
    TMetaRecord r = rec(EMR_EXTCREATEFONTINDIRECTW, {qint32(handle)});
    r.Font.lfFaceName = face;
    // A negative height means the height of the characters without the inner leading. 353 units of
    // 1/100 mm are about 10 points.
    r.Font.lfHeight = -353;
    r.Font.lfWeight = weight;
    r.Font.lfItalic = italic ? 1 : 0;
    return r;
}

// A recording in the report's own mapping (2540 logical units = 96 pixels).
std::unique_ptr<TMetafile> mappedPage(int width = kA4Width, int height = kA4Height)
{
    auto mf = std::make_unique<TMetafile>(width, height);
    mf->Append(rec(EMR_HEADER));
    // Window and viewport extents count only in a mode that lets both be set, so the mode comes
    // first. Together they make a logical unit 1/100 mm.
    mf->Append(rec(EMR_SETMAPMODE, {MM_ANISOTROPIC}));
    mf->Append(rec(EMR_SETWINDOWEXTEX, {2540, 2540}));
    mf->Append(rec(EMR_SETVIEWPORTEXTEX, {96, 96}));
    return mf;
}

QByteArray contentOf(const QList<TMetaRecord> &records)
{
    TPDFFile pdf;
    auto mf = mappedPage();
    for (const TMetaRecord &r : records)
        mf->Append(r);
    // The page belongs to the local document and is gone after the return, so the caller gets the
    // content as a value and not the page.
    TPDFPage *page = pdf.AddPage();
    page->FillFromMetafile(*mf);
    return page->GraphicsStream;
}

struct ProcessResult
{
    // Stays -1 when the program could not be started or did not finish in time, so a check for 0
    // fails then too.
    int exitCode = -1;
    QString out;
};

ProcessResult run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return {};
    // Both output channels are joined, so complaints of the program are in the text as well.
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
}

// Object number -> offset, from the cross-reference table, each checked against the body.
void expectConsistentXref(const QByteArray &doc, int objects)
{
    // The last entry is the one a reader starts from. The number begins 10 characters on, behind
    // the keyword and its blank, and ends at the line break.
    const qsizetype sx = doc.lastIndexOf("startxref ");
    // A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_GE(sx, 0);
    const qint64 xref = doc.mid(sx + 10, doc.indexOf('\r', sx) - sx - 10).toLongLong();
    ASSERT_TRUE(doc.mid(xref).startsWith("xref\r\n0 " + QByteArray::number(objects + 1) + "\r\n"))
        << doc.mid(xref, 20).toStdString();
    // Skips two line ends, that of the word xref and that of the object range, to reach the first
    // entry.
    const qsizetype table = doc.indexOf("\r\n", doc.indexOf("\r\n", xref) + 2) + 2;
    EXPECT_EQ(doc.mid(table, 20), QByteArray("0000000000 65535 f\r\n"));
    for (int i = 1; i <= objects; ++i) {
        // Entries are exactly 20 bytes long, line break included, so entry i is found by
        // multiplying. Entry 0 is the head of the free list, which is why objects start at 1.
        const QByteArray entry = doc.mid(table + 20 * i, 20);
        ASSERT_TRUE(entry.endsWith(" 00000 n\r\n")) << entry.toStdString();
        const qint64 off = entry.left(10).toLongLong();
        EXPECT_TRUE(doc.mid(off).startsWith(QByteArray::number(i) + " 0 obj <<\r\n"))
            << "object " << i;
    }
    // The size counts entry 0 too and is one more than the number of objects.
    EXPECT_TRUE(doc.contains("/Size " + QByteArray::number(objects + 1) + "\r\n"));
    EXPECT_TRUE(doc.endsWith("%%EOF\r\n"));
}

class PDFsupportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // With a fixed clock the creation date in the document is a known text.
        SetNowProvider([] { return EncodeDate(2026, 12, 15) + EncodeTime(8, 5, 9, 0); });
        dir = TestSupport::FreshDir(u"pdf"_s);
    }
    // Takes the fixed clock away, or the tests that follow would run on it.
    void TearDown() override { SetNowProvider({}); }

    QString writeChecked(TPDFFile &pdf, const QString &name)
    {
        pdf.Filename = dir + u"/"_s + name;
        pdf.Write();
        // qpdf ends with 0 only if it has neither errors nor warnings, so a document it had to
        // repair does not pass.
        const ProcessResult check = run(u"qpdf"_s, {u"--check"_s, pdf.Filename});
        EXPECT_EQ(check.exitCode, 0) << check.out.toStdString();
        return pdf.Filename;
    }

    QString dir;
};

TEST_F(PDFsupportTest, EmptyDocumentHasArialAndNoPages)
{
    TPDFFile pdf;
    // The font list is checked after this call because Document itself adds Arial when no page has
    // brought a font.
    const QByteArray doc = pdf.Document();
    EXPECT_EQ(pdf.FontNames, QStringList{u"Arial"_s});
    // Without comments nothing stands between the two percent signs.
    EXPECT_TRUE(doc.startsWith("%PDF-1.3\r\n1 0 obj <<\r\n%DATA%\r\n"));
    EXPECT_TRUE(doc.contains("/CreationDate(D:20261215080509)"));
    EXPECT_TRUE(doc.contains("4 0 obj <<\r\n/Type/Font /Subtype/TrueType /Name/F0 /BaseFont/Arial "
                             "/FirstChar 32 /LastChar 255 /Widths ["));
    EXPECT_TRUE(doc.contains("5 0 obj <<\r\n/Type/FontDescriptor /FontName/Arial /Ascent "));
    EXPECT_TRUE(doc.contains("6 0 obj <<\r\n/ProcSet [ /PDF /Text ]\r\n/Font << \r\n/Fnt0 4 0 R "
                             "\r\n>>\r\n>> endobj\r\n"));
    EXPECT_TRUE(
        doc.contains("7 0 obj <<\r\n/Type/Pages\r\n/Count 0\r\n/Kids [ ]\r\n>> endobj\r\n"));
    EXPECT_TRUE(doc.contains("2 0 obj <<\r\n/Type/Catalog\r\n/Pages 7 0 R\r\n/Outlines 3 0 R\r\n"
                             "/PageMode /UseNone\r\n>> endobj"));
    // The seven objects are information, catalog, outlines, font, font descriptor, resources and
    // page tree.
    expectConsistentXref(doc, 7);
    writeChecked(pdf, u"empty.pdf"_s);
}

TEST_F(PDFsupportTest, OneFontOnePageNumbersNineObjects)
{
    TPDFFile pdf;
    pdf.PageMode = pmUseOutlines;
    auto mf = mappedPage();
    mf->Append(fontRec(1, u"DejaVu Sans"_s));
    mf->Append(rec(EMR_SELECTOBJECT, {1}));
    // 76 pixels are about 20 mm from the left edge, 113 pixels about 30 mm from the top.
    mf->Append(textRec(u"Seite 1"_s, QRect(QPoint(76, 113), QPoint(130, 127))));
    pdf.AddPage()->FillFromMetafile(*mf);
    const QByteArray doc = pdf.Document();
    // Blanks are dropped from the name, and Arial is not added once a page uses a font.
    EXPECT_EQ(pdf.FontNames, QStringList{u"DejaVuSans"_s});
    EXPECT_TRUE(doc.contains("/Pages 7 0 R\r\n/Outlines 3 0 R\r\n/PageMode /UseOutlines"));
    EXPECT_TRUE(doc.contains("/Count 1\r\n/Kids [ 8 0 R ]\r\n"));
    // The page takes number 8 and its content 9, so one page adds two objects to the seven of an
    // empty document.
    EXPECT_TRUE(doc.contains("8 0 obj <<\r\n/Type/Page\r\n/Parent 7 0 R\r\n"
                             "/MediaBox [ 0 0 595 842 ]\r\n/Resources 6 0 R\r\n"
                             "/Contents 9 0 R\r\n>> endobj\r\n9 0 obj <<\r\n/Length "));
    // The stream's length counts its text and the line break after it.
    const TPDFPage *page = pdf.Page(0);
    EXPECT_TRUE(doc.contains("/Length " + QByteArray::number(page->GraphicsStream.size() + 2) +
                             "\r\n>>\r\nstream\r\n" + page->GraphicsStream +
                             "\r\nendstream\r\nendobj\r\n"));
    // The matrix scales by a quarter, which makes the unit of the content a quarter point.
    EXPECT_TRUE(page->GraphicsStream.startsWith(".250 0 0 .250 0 0 cm\r\n"));
    expectConsistentXref(doc, 9);
    const QString file = writeChecked(pdf, u"one.pdf"_s);
    // The dash makes pdftotext write to its standard output, where run collects the text.
    EXPECT_EQ(run(u"pdftotext"_s, {file, u"-"_s}).out.trimmed(), u"Seite 1"_s);
    // Writing again writes the same; Clear starts a new document.
    EXPECT_EQ(pdf.Document(), doc);
    pdf.Clear();
    EXPECT_EQ(pdf.PageCount(), 0);
    EXPECT_TRUE(pdf.FontNames.isEmpty() && pdf.FontWidth.isEmpty() && pdf.FontDesc.isEmpty());
}

TEST_F(PDFsupportTest, ColourOperands)
{
    struct Case
    {
        TColor color;
        QByteArray stroke;
    };
    // Red sits in the lowest byte of a TColor. 128/255 is written as .502, 51/255 as .2 and 1/255
    // as .004: three decimals at most, without trailing zeros or a zero before the point.
    const Case cases[] = {
        {0x0080FF, "1 .502 0 RG "}, // RGB(255, 128, 0)
        {0x333333, ".2 .2 .2 RG "},
        {0xFFFFFF, "1 1 1 RG "},
        {0x010000, "0 0 .004 RG "},
    };
    for (const Case &c : cases) {
        const QByteArray content = contentOf({
            rec(EMR_CREATEPEN, {1, PS_SOLID, 0, c.color}),
            rec(EMR_SELECTOBJECT, {1}),
            rec(EMR_POLYLINE16, {}, {{0, 0}, {2540, 0}}),
            rec(EMR_POLYLINE16, {}, {{0, 100}, {2540, 100}}),
        });
        // Two lines share the pen but the colour appears once, as it is written only when it
        // changes.
        EXPECT_EQ(content.count(c.stroke), 1) << content.toStdString();
        // 2540 units are 96 pixels, hence 288. The second line lies 3.78 pixels down, which gives
        // 3369 - 11.3, rounded to 3358; rounding to whole pixels first would have given 3357.
        EXPECT_TRUE(content.contains("\r\n" + c.stroke +
                                     "0 3369 m 288 3369 l S \r\n0 3358 m "
                                     "288 3358 l S "))
            << content.toStdString();
    }
}

TEST_F(PDFsupportTest, TextColourAndHexString)
{
    const QByteArray content = contentOf({
        fontRec(1, u"DejaVu Sans"_s),
        rec(EMR_SELECTOBJECT, {1}),
        rec(EMR_SETTEXTCOLOR, {0}),
        textRec(u"A(•€✓"_s, QRect(QPoint(96, 96), QPoint(120, 110))),
        textRec(u"ä"_s, QRect(QPoint(96, 192), QPoint(120, 206))),
        rec(EMR_SETTEXTCOLOR, {0x0000FF}),
        textRec(u"r"_s, QRect(QPoint(96, 288), QPoint(120, 302))),
    });
    // Black text gets the near black every time; characters above U+00FF their
    // Windows-1252 byte or "?".
    EXPECT_EQ(content.count(".005 .005 .005 rg "), 3) << content.toStdString();
    // x is 96 x 3 = 288. The baseline 3051 is 3369 - 106 x 3, so it lies 4 pixels above the lower
    // edge 110 of the bounds. The text is written in hexadecimal, so its bracket, 28, needs no
    // escape.
    EXPECT_TRUE(content.contains(".005 .005 .005 rg BT 1 0 0 1 288 3051 Tm <412895803f> Tj ET "))
        << content.toStdString();
    EXPECT_TRUE(content.contains("<e4> Tj ET "));
    // Another colour stands on a line of its own before the text, while black is written together
    // with it.
    EXPECT_TRUE(content.contains("1 0 0 rg \r\nBT 1 0 0 1 288 2475 Tm <72> Tj ET "))
        << content.toStdString();
    // The font height: 353 logical units = 40 quarter points (10 points).
    EXPECT_TRUE(content.contains("/Fnt0 40 Tf "));
}

// A clip set in a saved state cuts the text it holds; the restore ends it and brings back
// the colour that was set before, and a state left saved is closed at the page's end.
TEST_F(PDFsupportTest, AClipInASavedStateCutsItsTextAndEndsWithIt)
{
    TMetaRecord clip = rec(EMR_EXTSELECTCLIPRGN, {RGN_AND});
    // The right and lower edges are inclusive: 191 and 105 end at pixels 192 and 106, which gives
    // 576 and 3051 in the clip path.
    clip.Bounds = QRect(QPoint(96, 96), QPoint(191, 105));
    // The list ends on purpose with a saved state that no record restores; the page has to close
    // it by itself.
    const QList<TMetaRecord> records = {
        fontRec(1, u"DejaVu Sans"_s),
        rec(EMR_SELECTOBJECT, {1}),
        rec(EMR_SETTEXTCOLOR, {0x0000FF}),
        rec(EMR_SAVEDC),
        clip,
        rec(EMR_SETTEXTCOLOR, {0xFF0000}),
        textRec(u"cut"_s, QRect(QPoint(96, 96), QPoint(120, 110))),
        rec(EMR_RESTOREDC, {-1}),
        // the blue set in the saved state ended with it: set again, it is written again
        rec(EMR_SETTEXTCOLOR, {0xFF0000}),
        textRec(u"blue"_s, QRect(QPoint(96, 192), QPoint(120, 206))),
        rec(EMR_SAVEDC),
        clip,
    };
    const QByteArray content = contentOf(records);
    // The path ended by W n limits what follows and draws nothing. After Q the blue is written
    // again, since the restore went back to red and a remembered blue would leave the next text
    // red.
    EXPECT_TRUE(content.contains("1 0 0 rg \r\nq \r\n288 3081 m 576 3081 l 576 3051 l 288 3051 l "
                                 "h W n \r\n0 0 1 rg \r\nBT 1 0 0 1 288 3051 Tm <637574> Tj ET "
                                 "\r\nQ \r\n0 0 1 rg \r\nBT 1 0 0 1 288 2763 Tm <626c7565> Tj ET "))
        << content.toStdString();
    // Saves and restores must balance, although the records hold two of the one and only one of
    // the other.
    EXPECT_EQ(content.count("q "), 2);
    EXPECT_EQ(content.count("Q "), 2);
    EXPECT_TRUE(content.endsWith("Q ")) << content.toStdString();

    // The same records once more as a whole document, so that qpdf reads them too.
    TPDFFile pdf;
    auto mf = mappedPage();
    for (const TMetaRecord &r : records)
        mf->Append(r);
    pdf.AddPage()->FillFromMetafile(*mf);
    writeChecked(pdf, u"clip.pdf"_s);
}

TEST_F(PDFsupportTest, ShapesFollowBrushAndRasterOperation)
{
    // The same triangle is drawn first with an empty and then with a solid brush, so only the
    // operator at the end and the colour may differ.
    const QByteArray content = contentOf({
        rec(EMR_CREATEBRUSHINDIRECT, {1, BS_NULL, 0, 0}),
        rec(EMR_SELECTOBJECT, {1}),
        rec(EMR_RECTANGLE, {0, 0, 2539, 2539}),
        rec(EMR_POLYGON16, {}, {{0, 0}, {2540, 0}, {0, 2540}}),
        rec(EMR_CREATEBRUSHINDIRECT, {2, BS_SOLID, 0x00FF00, 0}),
        rec(EMR_SELECTOBJECT, {2}),
        rec(EMR_SETPOLYFILLMODE, {WINDING}),
        rec(EMR_POLYGON16, {}, {{0, 0}, {2540, 0}, {0, 2540}}),
        [] {
            // rec takes no bounds, so these records are completed in place.
            TMetaRecord r = rec(EMR_BITBLT, {qint32(ropSRCCOPY)});
            r.Bounds = QRect(0, 0, 10, 10);
            return r;
        }(),
        [] {
            TMetaRecord r = rec(EMR_BITBLT, {qint32(ropPATCOPY)});
            // Pixels 0 to 95 inclusive are 96 pixels, so the path reaches 288.
            r.Bounds = QRect(QPoint(0, 0), QPoint(95, 95));
            return r;
        }(),
    });
    EXPECT_TRUE(
        content.contains("\r\n0 0 0 RG 0 0 0 rg 0 3369 m 288 3369 l 288 3081 l 0 3081 l s "))
        << content.toStdString();
    // The s closes and strokes the path without filling it. The colours are missing because they
    // are the same as for the rectangle before.
    EXPECT_TRUE(content.contains("\r\n0 3369 m 288 3369 l 0 3081 l s "));
    // With the solid brush b also fills, by the winding rule that was selected. Only the fill
    // colour is new, so only that is written.
    EXPECT_TRUE(content.contains("\r\n0 1 0 rg 0 3369 m 288 3369 l 0 3081 l b  "));
    // A copied picture leaves nothing; a pattern fill strokes and fills in the brush colour.
    EXPECT_TRUE(content.endsWith("\r\n0 1 0 RG 0 3369 m 288 3369 l 288 3081 l 0 3081 l b "))
        << content.toStdString();
}

TEST_F(PDFsupportTest, FontsAreRegisteredOncePerFaceAndStyle)
{
    TPDFFile pdf;
    TLogFont regular;
    regular.lfWeight = 400;
    TLogFont bold = regular;
    bold.lfWeight = 700;
    TLogFont boldItalic = bold;
    boldItalic.lfItalic = 1;
    // The same face and style must return the name given before; a second entry would put the font
    // into the document twice.
    EXPECT_EQ(pdf.AddFont(u"DejaVu Sans"_s, regular), u"Fnt0"_s);
    EXPECT_EQ(pdf.AddFont(u"DejaVu Sans"_s, regular), u"Fnt0"_s);
    EXPECT_EQ(pdf.AddFont(u"DejaVu Sans"_s, bold), u"Fnt1"_s);
    EXPECT_EQ(pdf.AddFont(u"DejaVu Sans"_s, boldItalic), u"Fnt2"_s);
    EXPECT_EQ(pdf.FontNames,
              QStringList({u"DejaVuSans"_s, u"DejaVuSans,Bold"_s, u"DejaVuSans,BoldItalic"_s}));
    // Widths are measured on the regular face for every style.
    EXPECT_EQ(pdf.FontWidth[0], pdf.FontWidth[1]);
    // Takes the numbers between the square brackets. Codes 32 to 255 make 224 widths, so a
    // character is found at its code minus 32.
    const QStringList widths = QString::fromLatin1(pdf.FontWidth[0])
                                   .section(u'[', 1)
                                   .section(u']', 0, 0)
                                   .split(u' ', Qt::SkipEmptyParts);
    ASSERT_EQ(widths.size(), 224);
    // DejaVu Sans: the blank is 318/1000 em, "i" 278 (written with three digits at least).
    EXPECT_EQ(widths[0], u"318"_s);
    EXPECT_EQ(widths['i' - 32], u"278"_s);
    // Flags add up: 32 says that the font uses the standard Latin characters, 64 that it is
    // italic.
    EXPECT_TRUE(pdf.FontDesc[2].contains(" /Flags 96 ")) << pdf.FontDesc[2].toStdString();
    EXPECT_TRUE(pdf.FontDesc[0].contains(" /Flags 32 "));
    EXPECT_TRUE(pdf.FontDesc[0].contains(" /ItalicAngle 0 /StemV 105 "));
}

TEST_F(PDFsupportTest, InformationIsEscapedAndCommentsStayOnOneLine)
{
    TPDFFile pdf;
    pdf.Title = kParenTitle;
    pdf.Subject = kUmlautText;
    pdf.Author = u"Ann • Bob"_s;
    // A percent sign would end the comment block early and a line break would end the PDF comment,
    // so both are replaced by other characters.
    pdf.Comments = QStringList{u"100% fertig"_s, u"zweite Zeile"_s};
    pdf.AddPage()->FillFromMetafile(*mappedPage()); // poppler reads no document without pages
    const QByteArray doc = pdf.Document();
    EXPECT_TRUE(doc.contains("/Title(Liste \\(Stand\\) \\\\ Ende)\r\n"));
    // The literal is split because a hexadecimal escape takes in the hexadecimal digits that
    // follow it: the e after \xdf and the c after \xe4 would become part of the number.
    EXPECT_TRUE(doc.contains("/Subject(Gr\xfc\xdf"
                             "e f\xfcr B\xe4"
                             "cker)\r\n"));
    EXPECT_TRUE(doc.contains("/Author(Ann \x95 Bob)\r\n"));
    EXPECT_TRUE(doc.contains("\r\n%DATA100\xa7 fertig|\x8d|\x8azweite Zeile%\r\n"));
    const QString file = writeChecked(pdf, u"info.pdf"_s);
    const ProcessResult info = run(u"pdfinfo"_s, {file});
    EXPECT_TRUE(info.out.contains(u"Liste (Stand) \\ Ende"_s)) << info.out.toStdString();
    // pdfinfo has to decode the title and the umlauts back to the text that was set, which proves
    // that escaping and encoding fit together.
    EXPECT_TRUE(info.out.contains(kUmlautText)) << info.out.toStdString();
}

TEST_F(PDFsupportTest, MediaBoxFollowsTheRecordedPage)
{
    TPDFFile pdf;
    // 210 mm are 794 pixels, so the top of this page is at 794 x 3 = 2382, and the line goes one
    // inch down to 2382 - 288 = 2094.
    auto landscape = mappedPage(kA4Height, kA4Width);
    landscape->Append(rec(EMR_POLYLINE16, {}, {{0, 0}, {2540, 2540}}));
    TPDFPage *page = pdf.AddPage();
    page->FillFromMetafile(*landscape);
    EXPECT_EQ(page->MediaBoxStr(), QByteArray("0 0 842 595"));
    // The top edge of a landscape page lies 210 mm above its bottom.
    EXPECT_TRUE(page->GraphicsStream.contains("0 2382 m 288 2094 l S "))
        << page->GraphicsStream.toStdString();
    // 215.9 x 279.4 mm. Divided by 25.4 and multiplied by 72 this gives 612 x 792 points, and the
    // second page must not take over the box of the first.
    auto letter = mappedPage(21590, 27940);
    pdf.AddPage()->FillFromMetafile(*letter);
    EXPECT_EQ(pdf.Page(1)->MediaBoxStr(), QByteArray("0 0 612 792"));
    writeChecked(pdf, u"landscape.pdf"_s);
}

TEST_F(PDFsupportTest, WorldTransformUsesVerticalResolutionForY)
{
    TPDFFile pdf;
    // Twice as many pixels per inch vertically as horizontally, and no mapping records, so
    // coordinates are pixels moved by the transform alone.
    auto mf = std::make_unique<TMetafile>(kA4Width, kA4Height, 96, 192);
    TMetaRecord world = rec(EMR_SETWORLDTRANSFORM);
    // No scaling or turning, only a shift by 10 to the right and 20 down.
    const float m[6] = {1, 0, 0, 1, 10, 20};
    std::copy(std::begin(m), std::end(m), world.Xform);
    mf->Append(world);
    mf->Append(rec(EMR_POLYLINE16, {}, {{0, 0}, {96, 192}}));
    TPDFPage *page = pdf.AddPage();
    page->FillFromMetafile(*mf);
    // yMin = 297 mm at 192 dpi = 2245 pixels; (2245 - 20) x 288 / 192 = 3337.5 -> 3338.
    EXPECT_EQ(page->yMin, 2245);
    // Across, a pixel is 3 units: (0 + 10) x 3 = 30 and (96 + 10) x 3 = 318. Down it is 1.5: (2245
    // - 212) x 1.5 = 3049.5, rounded to 3050.
    EXPECT_TRUE(page->GraphicsStream.contains("30 3338 m 318 3050 l S "))
        << page->GraphicsStream.toStdString();
    // cvtXY applies the world transform and cvtXYs does not, so the second call gets the shifted
    // point 96 + 10, 192 + 20.
    EXPECT_EQ(page->cvtXY({96, 192}), page->cvtXYs({106, 212}));
}

TEST_F(PDFsupportTest, PaintedReportPageReadsBackInOrder)
{
    TPDFFile pdf;
    pdf.Title = u"Rechnungsbuch"_s;
    const QStringList lines = {u"Rechnungsbuch"_s, kUmlautText, u"Summe 1.234,56"_s};
    for (int pageNo = 1; pageNo <= 2; ++pageNo) {
        TMetafile mf(kA4Width, kA4Height);
        {
            // The painter lives in a block of its own because the recording is complete only when
            // painting has ended; the page is filled after that.
            QPainter p(&mf);
            QFont f(u"DejaVu Sans"_s);
            f.setPointSize(10);
            p.setFont(f);
            SetZoomMapping(p, 0, 0, 1);
            p.setPen(Qt::black);
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRect(1000, 1000, 19000, 27700));
            p.fillRect(QRect(2000, 2000, 5000, 500), QColor(200, 200, 200));
            int y = 3000;
            for (const QString &l : lines) {
                // The page number tells the lines of the two pages apart, so a page with the wrong
                // content is noticed.
                p.drawText(QPoint(2000, y), l + u" "_s + QString::number(pageNo));
                y += 600;
            }
            p.drawLine(2000, y, 19000, y);
        }
        pdf.AddPage()->FillFromMetafile(mf);
    }
    const QString file = writeChecked(pdf, u"painted.pdf"_s);
    const QString text = run(u"pdftotext"_s, {u"-layout"_s, file, u"-"_s}).out;
    // Splitting also swallows the blanks of the layout and the form feed between the pages, as
    // both count as white space.
    const QStringList got = text.split(QRegularExpression(u"\\s*\\n\\s*"_s), Qt::SkipEmptyParts);
    ASSERT_GE(got.size(), 6) << text.toStdString();
    EXPECT_EQ(got.mid(0, 3),
              QStringList({u"Rechnungsbuch 1"_s, kUmlautText + u" 1"_s, u"Summe 1.234,56 1"_s}));
    EXPECT_EQ(got.mid(3, 3),
              QStringList({u"Rechnungsbuch 2"_s, kUmlautText + u" 2"_s, u"Summe 1.234,56 2"_s}));
    // The first line starts 20 mm from the left edge (56.7 points, within a pixel).
    const ProcessResult bbox = run(u"pdftotext"_s, {u"-bbox"_s, file, u"-"_s});
    const QRegularExpression firstWord(u"<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\""_s);
    const QRegularExpressionMatch m = firstWord.match(bbox.out);
    ASSERT_TRUE(m.hasMatch()) << bbox.out.toStdString();
    EXPECT_NEAR(m.captured(1).toDouble(), 56.7, 1.0);
    // Its baseline is 30 mm from the top; the word's box begins about a line above.
    EXPECT_NEAR(m.captured(2).toDouble(), 85.0 - 10, 4.0);
}

TEST_F(PDFsupportTest, DebugTraceShowsRecordsAndUnknownOnesLeaveNoContent)
{
    TPDFFile pdf;
    QStringList lines;
    // The memo receives the trace line by line while the page is filled, so it has to be set
    // before FillFromMetafile.
    pdf.DebugMemo = [&lines](const QString &s) { lines << s; };
    auto mf = mappedPage();
    mf->Append(rec(EMR_CREATEPEN, {1, PS_SOLID, 0, 0x0000FF}));
    mf->Append(rec(EMR_SELECTOBJECT, {1}));
    mf->Append(rec(EMR_POLYLINE16, {}, {{0, 0}, {2540, 0}}));
    // A type without a name in the trace: it appears as question marks and its number in
    // hexadecimal, 200 being 00C8.
    mf->Append(rec(200, {7}));
    TMetaRecord copy = rec(EMR_BITBLT, {qint32(ropSRCCOPY)});
    copy.Bounds = QRect(0, 0, 10, 10);
    mf->Append(copy);
    TPDFPage *page = pdf.AddPage();
    page->FillFromMetafile(*mf);
    const QString trace = lines.join(u'\n');
    EXPECT_TRUE(trace.contains(u"EMR_CREATEPEN  0026"_s)) << trace.toStdString();
    EXPECT_TRUE(trace.contains(u"PDF: [1 0 0 RG 0 3369 m 288 3369 l S ]"_s));
    EXPECT_TRUE(trace.contains(u"****EMR_???****          00C8"_s));
    EXPECT_TRUE(trace.contains(u"ROP-Number: CC0020"_s));
    EXPECT_TRUE(trace.contains(u"Fonts used:"_s));
    // The line is still the last content, so neither the unknown record nor the copied picture
    // after it has added anything.
    EXPECT_TRUE(page->GraphicsStream.endsWith("\r\n1 0 0 RG 0 3369 m 288 3369 l S "));
    // Without a memo nothing is traced and the content is the same.
    TPDFFile quiet;
    // Tracing may only watch: the page filled without a memo must match byte for byte.
    TPDFPage *same = quiet.AddPage();
    same->FillFromMetafile(*mf);
    EXPECT_EQ(same->GraphicsStream, page->GraphicsStream);
}

// Shapes of every kind the recorder knows, also under a turned mapping: the document is
// sound for qpdf and poppler renders it without a complaint.
TEST_F(PDFsupportTest, EveryRecordedShapeGivesASoundDocument)
{
    TPDFFile pdf;
    TMetafile mf(kA4Height, kA4Width);
    {
        QPainter p(&mf);
        QFont f(u"DejaVu Serif"_s);
        f.setPointSize(12);
        f.setBold(true);
        p.setFont(f);
        SetZoomMapping(p, 0, 0, 1);
        p.setPen(QPen(Qt::blue, 20, Qt::DashLine));
        p.setBrush(QBrush(Qt::green, Qt::DiagCrossPattern));
        p.drawEllipse(QRect(2000, 2000, 4000, 3000));
        p.drawPolygon(QPolygon({{8000, 2000}, {12000, 2000}, {10000, 5000}}), Qt::WindingFill);
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygon({{2000, 6000}, {4000, 7000}, {6000, 6000}}));
        QPainterPath path;
        path.moveTo(14000, 2000);
        path.cubicTo(16000, 1000, 18000, 5000, 20000, 2000);
        p.drawPath(path);
        QImage picture(20, 20, QImage::Format_RGB32);
        picture.fill(Qt::red);
        p.drawImage(QRect(2000, 8000, 2000, 2000), picture);
        p.setPen(Qt::darkRed);
        p.drawText(QPoint(6000, 9000), u"Waagerecht"_s);
        // The turned mapping is kept between save and restore, so the text after it must come out
        // level again.
        p.save();
        p.translate(15000, 15000);
        p.rotate(-90);
        p.drawText(QPoint(0, 0), u"Gedreht"_s);
        p.restore();
        p.drawText(QPoint(6000, 11000), u"Wieder waagerecht"_s);
    }
    pdf.AddPage()->FillFromMetafile(mf);
    const QByteArray content = pdf.Page(0)->GraphicsStream;
    // B* fills by the even-odd rule and B by the winding rule, both with an outline, so a filled
    // shape has reached the content.
    EXPECT_TRUE(content.contains(" B* ") || content.contains(" B  ")) << content.toStdString();
    // Three texts in the same bold font give a single entry.
    EXPECT_EQ(pdf.FontNames, QStringList{u"DejaVuSerif,Bold"_s});
    const QString file = writeChecked(pdf, u"shapes.pdf"_s);
    // The pictures go to files that start with this name, so anything in the output is a
    // complaint. The low resolution keeps rendering short.
    const ProcessResult render =
        run(u"pdftoppm"_s, {u"-r"_s, u"20"_s, u"-png"_s, file, dir + u"/shapes"_s});
    EXPECT_EQ(render.exitCode, 0);
    EXPECT_TRUE(render.out.isEmpty()) << render.out.toStdString();
    const QString text = run(u"pdftotext"_s, {file, u"-"_s}).out;
    EXPECT_TRUE(text.contains(u"Waagerecht"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Wieder waagerecht"_s));
}

TEST_F(PDFsupportTest, WriteRefusesAFileThatCannotBeCreated)
{
    TPDFFile pdf;
    // The folder is not there and Write does not create it, so opening the file fails and has to
    // end in an exception.
    pdf.Filename = dir + u"/missing/out.pdf"_s;
    EXPECT_THROW(pdf.Write(), EInOutError);
}

TEST(MetafileTest, RecordsTheZoomMappingAndOutlinesFills)
{
    TMetafile mf(kA4Width, kA4Height);
    {
        // The last record is the end mark, which is there only when the painter has finished, so
        // the records are read after this block.
        QPainter p(&mf);
        SetZoomMapping(p, 0, 0, 1);
        p.fillRect(QRect(100, 200, 300, 400), QColor(0, 0, 255));
        p.setPen(QPen(Qt::red));
        p.drawLine(0, 0, 2540, 0);
    }
    const QList<TMetaRecord> &r = mf.Records();
    QList<quint32> types;
    for (const TMetaRecord &x : r)
        types.append(x.Type);
    ASSERT_GE(r.size(), 12);
    EXPECT_EQ(types.first(), quint32(EMR_HEADER));
    EXPECT_EQ(types.last(), quint32(EMR_EOF));
    // Finds the first record of a type. For the pen this is the one of the fill, as the red pen of
    // the line comes later.
    const auto find = [&](quint32 type) {
        return std::find_if(r.begin(), r.end(),
                            [&](const TMetaRecord &x) { return x.Type == type; });
    };
    EXPECT_EQ(find(EMR_SETWINDOWEXTEX)->Params, QList<qint32>({2540, 2540}));
    EXPECT_EQ(find(EMR_SETVIEWPORTEXTEX)->Params, QList<qint32>({96, 96}));
    // The recorder stores edges and not sizes: 100 + 300 = 400 and 200 + 400 = 600.
    EXPECT_EQ(find(EMR_RECTANGLE)->Params, QList<qint32>({100, 200, 400, 600}));
    // The fill has no pen: its outline takes the brush colour ($00BBGGRR).
    EXPECT_EQ(find(EMR_CREATEPEN)->Params.at(3), 0xFF0000);
    EXPECT_EQ(find(EMR_POLYLINE16)->Points, QList<QPoint>({{0, 0}, {2540, 0}}));
}

// The painter's clip reaches the recording for text: a text inside it is recorded as it
// is, one it cuts inside a saved state with the clip, one outside it not at all.
TEST(MetafileTest, RecordsTheClipOfTextItCuts)
{
    TMetafile mf(kA4Width, kA4Height);
    {
        QPainter p(&mf);
        SetZoomMapping(p, 0, 0, 1);
        QFont font(u"DejaVu Sans"_s);
        font.setPixelSize(400); // 4 mm
        p.setFont(font);
        // The clip reaches from 1000 to 6000 across and from 1000 to 1600 down. At 96 dpi these
        // are 37.8, 226.8, 37.8 and 60.5 pixels, recorded without their fractions.
        p.setClipRect(QRect(1000, 1000, 5000, 600));
        p.drawText(QPoint(1000, 1450), u"inside"_s);
        // With the baseline at 1800 and letters up to 4 mm high, the lower edge of the clip at
        // 1600 runs through the text.
        p.drawText(QPoint(1000, 1800), u"cut"_s);
        p.drawText(QPoint(1000, 3000), u"outside"_s);
    }
    QStringList seen;
    for (const TMetaRecord &r : mf.Records()) {
        if (r.Type == EMR_EXTTEXTOUTW)
            seen << r.Text;
        else if (r.Type == EMR_SAVEDC)
            seen << u"save"_s;
        else if (r.Type == EMR_RESTOREDC)
            seen << u"restore"_s;
        else if (r.Type == EMR_EXTSELECTCLIPRGN) {
            seen << u"clip"_s;
            // 10 to 16 mm down, 10 to 60 mm across, in pixels at 96 dpi (inclusive)
            EXPECT_EQ(r.Bounds, QRect(QPoint(37, 37), QPoint(226, 60)));
        }
    }
    // The clip must come after the save and the restore after the text, or the clip would go on to
    // cut what is drawn later. The first text needs none of this, and the third leaves no trace.
    EXPECT_EQ(seen, (QStringList{u"inside"_s, u"save"_s, u"clip"_s, u"cut"_s, u"restore"_s}));
}

} // namespace

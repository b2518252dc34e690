/*
 * Checks how a cell's background, frames and text land on a surface. Most tests fill a TCellLook,
 * run the paint function through paintedCell on a small white picture and read single pixels or
 * inked columns back. Where pixels cannot tell whether a clip was set, the same painting goes into
 * a PDF in memory and the clip operators in its contents are counted. The text tests compare whole
 * pictures: PaintCellText against Qt's own drawText, then TCellTextLine against PaintCellText, so
 * the second comparison builds on the first.
 */
#include "reportengine/uCellPainter.h"

#include <QtCore/QBuffer>
#include <QtCore/QMetaEnum>
#include <QtCore/QRegularExpression>
#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtGui/QPen>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

const QColor kPaper(Qt::white);
const QColor kShade(200, 220, 240);

// A 100 x 40 cell at (10, 10) on a 130 x 70 white picture.
const QRect kCell(10, 10, 100, 40);

// The picture is larger than the cell by 10 pixels at the left and top and 20 at the right and
// bottom, so that paint landing outside the cell can be seen.
QImage paintedCell(const std::function<void(QPainter &)> &paint)
{
    // RGB32 has no alpha, so a pixel read back is opaque and can be compared directly with kPaper
    // or a pen's colour.
    QImage image(130, 70, QImage::Format_RGB32);
    image.fill(kPaper);
    QPainter painter(&image);
    paint(painter);
    return image;
}

TCellLook dejaVuLook()
{
    // The size is set in pixels, not points, so metrics taken without a device also hold for the
    // PDF page, whose resolution differs from the picture's.
    TCellLook look;
    look.Font = QFont(u"DejaVu Sans"_s);
    look.Font.setPixelSize(12);
    return look;
}

// The columns of a picture region that hold a pixel other than the background.
std::pair<int, int> inkColumns(const QImage &image, const QRect &region, QColor background)
{
    // A region without ink gives {-1, -1}; callers must check for that, because -1 would pass an
    // upper bound unnoticed.
    int first = -1, last = -1;
    for (int x = region.left(); x <= region.right(); ++x)
        for (int y = region.top(); y <= region.bottom(); ++y)
            if (image.pixelColor(x, y) != background) {
                if (first < 0)
                    first = x;
                // Columns are visited from left to right, so the last assignment leaves the
                // rightmost inked one. The break ends just the walk down this column, since one
                // inked pixel is enough.
                last = x;
                break;
            }
    return {first, last};
}

} // namespace

TEST(CellPainterTest, FramesLieOnTheClassLibrarysEdgesInTheirStyleAndWidth)
{
    const struct
    {
        const char *name;
        TCellFrameSide side;
        // The low two bits hold the line style, the bits above them a width that counts double: 1
        // | (2 << 2) is a solid line of 4 pixels, and width bits of 0 give the hair line.
        int code;
        QPoint on;  // a pixel of the line
        QPoint off; // a pixel beside it that stays paper
        // Set for the last column, which has no neighbour to carry its right edge: the line then
        // moves from x = 110 to x = 109, within the cell.
        bool inside = false;
    } cases[] = {
        {"top, solid hair line", cfTop, 1, {50, 10}, {50, 11}},
        {"bottom on the next cell's first row", cfBottom, 1, {50, 50}, {50, 49}},
        {"right on the next cell's first column", cfRight, 1, {110, 30}, {109, 30}},
        {"right kept inside for the last column", cfRight, 1, {109, 30}, {110, 30}, true},
        {"left, four pixels wide", cfLeft, 1 | (2 << 2), {11, 30}, {14, 30}},
        {"a width without a style draws nothing", cfTop, 3 << 2, {0, 0}, {50, 10}},
    };
    for (const auto &c : cases) {
        TCellLook look;
        look.Frames[size_t(c.side)] = CellFramePen(c.code);
        look.RightFrameInside = c.inside;
        const QImage image = paintedCell([&](QPainter &p) { PaintCellBackground(p, kCell, look); });
        // With style bits of 0 there is no line to look for, so the point "on" is a filler in that
        // case and just "off" is checked.
        if (c.code & 3) {
            EXPECT_EQ(image.pixelColor(c.on), QColor(Qt::black)) << c.name;
        }
        EXPECT_EQ(image.pixelColor(c.off), kPaper) << c.name;
    }
    // dashed and dotted lines leave gaps, a solid one none
    for (const int style : {1, 2, 3}) {
        TCellLook look;
        look.Frames[cfTop] = CellFramePen(style);
        const QImage image = paintedCell([&](QPainter &p) { PaintCellBackground(p, kCell, look); });
        int gaps = 0;
        // Walks the 100 columns 10 to 109 of the top edge and adds one for each pixel still paper.
        // The end is computed from the width, as the frame may run one pixel further.
        for (int x = kCell.left(); x < kCell.left() + kCell.width(); ++x)
            gaps += image.pixelColor(x, kCell.top()) == kPaper;
        if (style == 1) {
            EXPECT_EQ(gaps, 0);
        } else {
            EXPECT_GT(gaps, 10) << "style " << style;
        }
    }
    EXPECT_EQ(CellFramePen(0).style(), Qt::NoPen);
    // The code is 14: style 2 in the low bits and 3 above them, which doubles to a width of 6.
    EXPECT_EQ(CellFramePen(2 | (3 << 2)).width(), 6);
}

TEST(CellPainterTest, EachEdgePaintsInThePenItsWorksheetGave)
{
    // a width no personnel-cost code has, in a colour of its own, on the bottom edge only
    TCellLook look;
    // The bottom edge lies at y = 10 + 40 = 50. A pen 3 wide is centred there and covers rows 49
    // to 51, so 48 and 52 must stay paper.
    look.Frames[cfBottom] = QPen(Qt::red, 3, Qt::SolidLine);
    const QImage image = paintedCell([&](QPainter &p) { PaintCellBackground(p, kCell, look); });
    for (const int y : {49, 50, 51})
        EXPECT_EQ(image.pixelColor(50, y), QColor(Qt::red)) << "y " << y;
    // The first two points bound the red line above and below; the other three lie on the top,
    // left and right edges, which got no pen.
    for (const QPoint paper :
         {QPoint(50, 48), QPoint(50, 52), QPoint(50, 10), QPoint(10, 30), QPoint(110, 30)})
        EXPECT_EQ(image.pixelColor(paper), kPaper) << paper.x() << ", " << paper.y();
    // a new look draws no frame
    const QImage plain =
        paintedCell([&](QPainter &p) { PaintCellBackground(p, kCell, TCellLook()); });
    EXPECT_EQ(plain.pixelColor(50, 10), kPaper);
    EXPECT_EQ(plain.pixelColor(10, 30), kPaper);
}

TEST(CellPainterTest, RowAlignmentsGiveTheirFlagsAndAreStoredByName)
{
    const struct
    {
        CellLookDefs::TAlignment alignment;
        Qt::Alignment flags;
        const char *name;
    } cases[] = {
        {CellLookDefs::taLeftJustify, Qt::AlignLeft, "taLeftJustify"},
        {CellLookDefs::taRightJustify, Qt::AlignRight, "taRightJustify"},
        {CellLookDefs::taCenter, Qt::AlignHCenter, "taCenter"},
    };
    const QMetaEnum names = QMetaEnum::fromType<CellLookDefs::TAlignment>();
    for (const auto &c : cases) {
        EXPECT_EQ(AlignmentFlags(c.alignment), c.flags) << c.name;
        // The key names are what gets stored, so renaming an enumerator breaks reading of stored
        // looks even though the code still compiles.
        EXPECT_STREQ(names.valueToKey(c.alignment), c.name);
    }
}

TEST(CellPainterTest, BackgroundAndTheFontLeftForTheOwner)
{
    TCellLook look = dejaVuLook();
    look.FontColor = QColor(Qt::red);
    look.Background = kShade;
    QFont fontAfter;
    QColor penAfter;
    QImage image = paintedCell([&](QPainter &p) {
        PaintCellBackground(p, kCell, look);
        // Font and pen are read while the painter is still alive. PaintCellBackground leaves both
        // set, so that whoever owns the cell can draw its own text afterwards.
        fontAfter = p.font();
        penAfter = p.pen().color();
    });
    EXPECT_EQ(image.pixelColor(kCell.topLeft()), kShade);
    EXPECT_EQ(image.pixelColor(kCell.bottomRight()), kShade);
    // QRect's bottomRight() is the last pixel inside, here (109, 49), so one step further on both
    // axes is the first pixel the background must not touch.
    EXPECT_EQ(image.pixelColor(kCell.bottomRight() + QPoint(1, 1)), kPaper);
    EXPECT_EQ(fontAfter.pixelSize(), 12);
    EXPECT_EQ(penAfter, QColor(Qt::red));
    // no background colour: what lay under the cell stays
    look.Background = QColor();
    image = paintedCell([&](QPainter &p) { PaintCellBackground(p, kCell, look); });
    EXPECT_EQ(image.pixelColor(kCell.center()), kPaper);
}

TEST(CellPainterTest, TextStandsByAlignmentInTheIndentedAreaAndIsCutWhenAsked)
{
    const struct
    {
        const char *name;
        int flags;
        QMargins indent;
        bool clip;
        // Bounds follow from the cell's columns 10 to 109: a left indent of 30 starts the area at
        // 40, a right indent of 30 ends it at 79. An indent of -10 widens the area to column 0,
        // and the clip brings the ink back to 10.
        int inkFrom; // the text's ink lies within [inkFrom, inkTo]
        int inkTo;
    } cases[] = {
        {"left with an indent", Qt::AlignLeft, {30, 0, 0, 0}, false, 40, 109},
        {"right with an indent", Qt::AlignRight, {0, 0, 30, 0}, false, 10, 80},
        {"centred", Qt::AlignHCenter, {}, false, 30, 90},
        {"spanning beyond the cell, cut", Qt::AlignLeft, {-10, 0, 0, 0}, true, 10, 109},
        {"spanning beyond the cell, not cut", Qt::AlignLeft, {-10, 0, 0, 0}, false, 0, 109},
    };
    for (const auto &c : cases) {
        TCellLook look = dejaVuLook();
        look.TextFlags = c.flags | Qt::AlignTop;
        look.Indent = c.indent;
        look.ClipText = c.clip;
        const QImage image =
            paintedCell([&](QPainter &p) { PaintCell(p, kCell, look, u"Wert"_s); });
        const auto [first, last] = inkColumns(image, QRect(0, 0, 130, 70), kPaper);
        // Stops here if nothing was painted, since last would be -1 and satisfy the upper bound.
        ASSERT_GE(first, 0) << c.name;
        EXPECT_GE(first, c.inkFrom) << c.name;
        EXPECT_LE(last, c.inkTo) << c.name;
    }
    // the indent from the right puts the text's right end 30 pixels before the cell's
    TCellLook look = dejaVuLook();
    look.TextFlags = Qt::AlignRight | Qt::AlignTop;
    look.Indent = QMargins(0, 0, 30, 0);
    const QImage image = paintedCell([&](QPainter &p) { PaintCell(p, kCell, look, u"Wert"_s); });
    // The upper bound in the loop would also accept text standing too far left; this lower bound
    // pins its right end to the columns just before 80.
    EXPECT_GE(inkColumns(image, QRect(0, 0, 130, 70), kPaper).second, 70);
}

namespace {

// The clip paths (" W n" or " W* n") in the page contents of a one-page PDF.
int pdfClipPaths(const QByteArray &pdf)
{
    int clips = 0;
    qsizetype at = 0;
    while ((at = pdf.indexOf("stream\n", at)) >= 0) {
        // The stream's dictionary stands between the nearest "<<" before it and the keyword; it
        // tells whether the data is zlib-packed.
        const bool packedStream = pdf.mid(pdf.lastIndexOf("<<", at), at - pdf.lastIndexOf("<<", at))
                                      .contains("/FlateDecode");
        at += 7;
        const qsizetype end = pdf.indexOf("endstream", at);
        if (end < 0)
            break;
        if (!packedStream) {
            // Skipping past the whole word matters: "endstream" itself contains "stream" and would
            // otherwise be found as the start of another one.
            at = end + 9;
            continue;
        }
        // qUncompress wants the size it may need ahead of the zlib data
        QByteArray packed(4, '\0');
        // The four bytes are a big-endian size, so 0x10 in the second one announces 0x00100000
        // bytes, which is 1 MB.
        packed[1] = char(0x10);
        packed += pdf.mid(at, end - at);
        const QString contents = QString::fromLatin1(qUncompress(packed));
        clips += int(contents.count(QRegularExpression(u"\\bW\\*? n\\b"_s)));
        at = end + 9; // past "endstream"
    }
    return clips;
}

} // namespace

TEST(CellPainterTest, ATextWhoseInkStaysInItsAreaLooksAsQtDrawsItAndOnPaperTakesNoClip)
{
    const TCellLook base = dejaVuLook();
    const int line = QFontMetrics(base.Font).height();
    // areas from a line box a pixel too low (Qt cuts the text to the area) to one that holds it
    for (const QString &text : {u"1234 "_s, u"-98.765,43 "_s, u"Wert"_s, u"gjpq"_s, u"Ä"_s}) {
        // The heights run from four pixels below the font's line height to one above it, so both
        // the cut and the uncut case occur for each text.
        for (int height = line - 4; height <= line + 1; ++height) {
            for (const int align :
                 {int(Qt::AlignLeft), int(Qt::AlignRight), int(Qt::AlignHCenter)}) {
                TCellLook look = base;
                look.TextFlags = align | Qt::AlignTop;
                const QRect cell(10, 10, 100, height);
                const QImage painted =
                    paintedCell([&](QPainter &p) { PaintCellText(p, cell, look, text); });
                const QImage drawn = paintedCell([&](QPainter &p) {
                    p.setFont(look.Font);
                    p.drawText(cell, look.TextFlags, text);
                });
                EXPECT_EQ(painted, drawn) << text.toStdString() << " " << height << " " << align;
            }
        }
    }
    // on paper: the digits in an area a pixel lower than their line box need no clip path,
    // letters reaching below it keep theirs
    const auto clipsOnPaper = [&](const QString &text) {
        QBuffer file;
        file.open(QIODevice::WriteOnly);
        {
            // Painter and writer live in an inner block: the painter must end before the buffer is
            // read, or the PDF would be incomplete.
            QPdfWriter writer(&file);
            QPainter p(&writer);
            TCellLook look = base;
            look.TextFlags = Qt::AlignRight | Qt::AlignTop;
            PaintCellText(p, QRect(10, 10, 100, line - 1), look, text);
        }
        return pdfClipPaths(file.data());
    };
    EXPECT_EQ(clipsOnPaper(u"1234 "_s), 0);
    EXPECT_EQ(clipsOnPaper(u"gjpq"_s), 1);
}

// A line laid out once measures as the font's metrics do and paints what PaintCellText
// paints, on a picture and on paper (the same clip paths), in every alignment, in areas
// from too low for its line box to high enough, cut at the cell or not.
TEST(CellPainterTest, ALineLaidOutOnceMeasuresAndPaintsAsThePainterDoes)
{
    const TCellLook base = dejaVuLook();
    const int line = QFontMetrics(base.Font).height();
    for (const QString &text : {u"1234 "_s, u"-98.765,43 "_s, u"Konto 4711 Erlöse"_s, u"gjpq"_s,
                                u"Ä "_s, u"zu breit für die Zelle, viel zu breit"_s}) {
        // Fits() is the precondition for laying out a line, so it is asserted before the
        // constructor runs.
        ASSERT_TRUE(TCellTextLine::Fits(text, base.Font));
        const TCellTextLine laidOut(text, base.Font);
        // The width includes trailing spaces, which "1234 " and "Ä " put to the test.
        EXPECT_EQ(laidOut.Width(), QFontMetrics(base.Font).horizontalAdvance(text))
            << text.toStdString();
        for (int height = line - 4; height <= line + 1; ++height) {
            for (const int align :
                 {int(Qt::AlignLeft), int(Qt::AlignRight), int(Qt::AlignHCenter)}) {
                for (const bool clip : {false, true}) {
                    TCellLook look = base;
                    look.TextFlags = align | Qt::AlignTop;
                    look.ClipText = clip;
                    // Unequal margins expose a mixed-up side: 3 on the left and 4 on the right
                    // leave columns 13 to 105 for the text.
                    look.Indent = QMargins(3, 2, 4, 0);
                    const QRect cell(10, 10, 100, height);
                    const QImage painted =
                        paintedCell([&](QPainter &p) { laidOut.Paint(p, cell, look); });
                    const QImage drawn =
                        paintedCell([&](QPainter &p) { PaintCellText(p, cell, look, text); });
                    EXPECT_EQ(painted, drawn)
                        << text.toStdString() << " " << height << " " << align << " " << clip;
                }
            }
        }
        const auto clipsOnPaper =
            [&](const std::function<void(QPainter &, const TCellLook &)> &paint) {
                QBuffer file;
                file.open(QIODevice::WriteOnly);
                {
                    QPdfWriter writer(&file);
                    QPainter p(&writer);
                    TCellLook look = base;
                    look.TextFlags = Qt::AlignRight | Qt::AlignTop;
                    paint(p, look);
                }
                return pdfClipPaths(file.data());
            };
        const QRect low(10, 10, 100, line - 1);
        // Compares the two counts with each other instead of a fixed number, because the count
        // depends on whether the text's ink reaches below the low area.
        EXPECT_EQ(
            clipsOnPaper([&](QPainter &p, const TCellLook &look) { laidOut.Paint(p, low, look); }),
            clipsOnPaper(
                [&](QPainter &p, const TCellLook &look) { PaintCellText(p, low, look, text); }))
            << text.toStdString();
    }
    // what the painter lays out otherwise is left to it
    QFont underlined = base.Font;
    underlined.setUnderline(true);
    EXPECT_FALSE(TCellTextLine::Fits(u"1234"_s, underlined));
    EXPECT_FALSE(TCellTextLine::Fits(u"zwei\nZeilen"_s, base.Font));
    EXPECT_FALSE(TCellTextLine::Fits(QString(), base.Font));
}

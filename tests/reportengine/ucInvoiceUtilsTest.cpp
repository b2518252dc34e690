#include "reportengine/ucInvoiceUtils.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// 96 dpi images and the DejaVu font that run.sh installs: the same layout everywhere.
constexpr int DotsPerMeter96 = 3780;

QImage MakeImage(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.setDotsPerMeterX(DotsPerMeter96);
    img.setDotsPerMeterY(DotsPerMeter96);
    img.fill(Qt::white);
    return img;
}

QFont TestFont()
{
    QFont f(u"DejaVu Sans"_s);
    f.setPixelSize(20);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

int Width(const QString &s)
{
    QImage img = MakeImage(1, 1);
    return QFontMetrics(TestFont(), &img).horizontalAdvance(s);
}

// The bounding box of every non-white pixel.
QRect InkBounds(const QImage &img)
{
    QRect r;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != QColor(Qt::white).rgb())
                r |= QRect(x, y, 1, 1);
    return r;
}

} // namespace

TEST(ucInvoiceUtilsTest, ConversionsAt96DpiAndZoom)
{
    struct Case
    {
        QPoint logical;
        double zoom;
        QPoint pixels;
    } cases[] = {
        {{2540, 2540}, 1, {96, 96}},
        {{2540, 2540}, 2, {48, 48}},
        {{0, 0}, 1, {0, 0}},
        {{1270, 5080}, 0.5, {96, 384}},
    };
    const TDeviceCaps screen;
    for (const Case &c : cases) {
        QPoint p = c.logical;
        LogicalToScreen(screen, p, c.zoom);
        EXPECT_EQ(p, c.pixels) << c.logical.x() << " zoom " << c.zoom;
    }

    QPoint p(96, 96);
    TVector mm;
    ScreenToMM(screen, p, mm, 1);
    EXPECT_DOUBLE_EQ(mm.x, 25.4);
    EXPECT_DOUBLE_EQ(mm.y, 25.4);
    EXPECT_EQ(p, QPoint(2540, 2540));
    p = QPoint(48, 48);
    ScreenToMM(screen, p, mm, 2);
    EXPECT_EQ(p, QPoint(2540, 2540));

    QPoint s(2, 2);
    PixelsToLogical(screen, s, 1);
    EXPECT_EQ(s, QPoint(53, 53)); // 52.92 rounded
    s = QPoint(96, 48);
    PixelsToLogical(screen, s, 2);
    EXPECT_EQ(s, QPoint(5080, 2540));

    // a printer margin moves the paper corner
    TDeviceCaps printer{600, 600, 100, 50};
    QPoint q(100, 50);
    LogicalToScreen(printer, q, 1);
    EXPECT_EQ(q, QPoint(0, 0));
}

TEST(ucInvoiceUtilsTest, NormalizeRectOrdersAndGrows)
{
    QRect r;
    r.setCoords(30, 40, 10, 20);
    NormalizeRect(r, false);
    EXPECT_EQ(r.left(), 10);
    EXPECT_EQ(r.top(), 20);
    EXPECT_EQ(r.right(), 30);
    EXPECT_EQ(r.bottom(), 40);
    NormalizeRect(r, true);
    EXPECT_EQ(r.left(), 9);
    EXPECT_EQ(r.bottom(), 41);
}

TEST(ucInvoiceUtilsTest, LogicalFontSizeAndColours)
{
    QFont f(u"DejaVu Sans"_s);
    f.setPointSize(12);
    SetLogicalFontSize(f, 300, 96);
    EXPECT_EQ(f.pointSize(), 12); // 300 points is left alone
    SetLogicalFontSize(f, 10, 96);
    // 10 pt at 96 dpi is 13 pixels; 13 x 2540 div 96 = 343 logical units
    EXPECT_EQ(f.pixelSize(), 343);

    EXPECT_EQ(ColorToQColor(0x0000FF), QColor(255, 0, 0)); // BGR
    EXPECT_EQ(QColorToColor(QColor(1, 2, 3)), 0x030201);
    // system colours and unknown indexes never fail
    EXPECT_TRUE(ColorToQColor(TColor(0x80000005)).isValid());
    EXPECT_TRUE(ColorToQColor(TColor(0x800000FF)).isValid());
    EXPECT_EQ(CornerCursor(coTopLeft), Qt::SizeFDiagCursor);
    EXPECT_EQ(CornerCursor(coNoCorner), Qt::ArrowCursor);
}

TEST(ucInvoiceUtilsTest, RotatePointTurnsIntoTheRectangle)
{
    QRect r;
    r.setCoords(100, 200, 300, 500);
    EXPECT_EQ(RotatePoint({10, 20}, 0, r), QPoint(110, 220));
    EXPECT_EQ(RotatePoint({10, 20}, 90, r), QPoint(120, 490));
    EXPECT_EQ(RotatePoint({10, 20}, 180, r), QPoint(290, 480));
    EXPECT_EQ(RotatePoint({10, 20}, 270, r), QPoint(280, 210));
}

TEST(ucInvoiceUtilsTest, WordWrap)
{
    QImage img = MakeImage(1, 1);
    const QFontMetrics fm(TestFont(), &img);
    const int big = 100000;
    struct Case
    {
        const char16_t *text;
        int width;
        QStringList expected;
    } cases[] = {
        // a single word wider than the line stays whole
        {u"Donaudampfschifffahrt", Width(u"Donau"_s), {u"Donaudampfschifffahrt"_s}},
        // breaks at the last blank that lets the first part fit
        {u"aaa bbb ccc ddd", Width(u"aaa bbb c"_s), {u"aaa bbb"_s, u"ccc ddd"_s}},
        // the hyphen stays at the end of the first part
        {u"Lohn-Steuerabzug", Width(u"Lohn-St"_s), {u"Lohn-"_s, u"Steuerabzug"_s}},
        // the rest wraps again
        {u"aa bb cc", Width(u"aa b"_s), {u"aa"_s, u"bb"_s, u"cc"_s}},
        // nothing fits: cut after the first blank, the rest keeps its whole length
        {u"Abcdefgh ijklmnopqrstuvwxyz", Width(u"Ab"_s), {u"Abcdefgh"_s, u"ijklmnopqrstuvwxyz"_s}},
        // line breaks of the text stay
        {u"eins\r\nzwei", big, {u"eins"_s, u"zwei"_s}},
        // a trailing blank adds no empty line
        {u"aaa bbb ", Width(u"aaa bbb"_s) + 1, {u"aaa bbb"_s}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WrapTextLines(fm, QString::fromUtf16(c.text), 0, c.width, big, 0, 100),
                  c.expected)
            << QString::fromUtf16(c.text).toStdString();

    // a long rest is kept whole, not cut at 9999 characters
    const QString rest(12000, u'x');
    EXPECT_EQ(WrapTextLines(fm, u"a "_s + rest, 0, Width(u"a"_s) + 1, big, 0, 100),
              (QStringList{u"a"_s, rest}));
    // DT_SINGLELINE keeps the first line; a rectangle lower than a line keeps one line
    EXPECT_EQ(WrapTextLines(fm, u"eins\nzwei"_s, DT_SINGLELINE, big, big, 0, 100),
              QStringList{u"eins"_s});
    EXPECT_EQ(WrapTextLines(fm, u"eins\nzwei\ndrei"_s, 0, big, fm.height() - 1, 0, 100),
              QStringList{u"eins"_s});
    // percent widens the wrap limit
    EXPECT_EQ(WrapTextLines(fm, u"aaa bbb"_s, 0, Width(u"aaa bbb"_s) * 100 / 110 + 1, big, 0, 110),
              QStringList{u"aaa bbb"_s});
}

class DrawTextTest : public ::testing::Test
{
protected:
    QImage img = MakeImage(400, 400);
    QPainter p{&img};

    void SetUp() override { p.setFont(TestFont()); }
};

TEST_F(DrawTextTest, MeasuresLinesAndTurnedText)
{
    const QFontMetrics fm(TestFont(), &img);
    QRect r(0, 0, 1000, 10);
    r.setCoords(0, 0, 1000, 10);
    DrawTextInRect(p, p, 0, DT_CALCRECT, u"kurz\nlängere Zeile"_s, QRect(), r);
    EXPECT_EQ(r.right(), fm.horizontalAdvance(u"längere Zeile"_s));
    EXPECT_EQ(r.bottom(), 2 * fm.height());

    // turned by 90 degrees the measure swaps: width = the line heights, height = longest line
    QRect t;
    t.setCoords(0, 0, 10, 1000);
    DrawTextInRect(p, p, 90, DT_CALCRECT, u"kurz\nlängere Zeile"_s, QRect(), t);
    EXPECT_EQ(t.right(), 2 * fm.height());
    EXPECT_EQ(t.bottom(), fm.horizontalAdvance(u"längere Zeile"_s));

    // measuring wraps at the width the caller gave
    QRect w;
    w.setCoords(0, 0, Width(u"aaa bbb c"_s), 0);
    DrawTextInRect(p, p, 0, DT_CALCRECT, u"aaa bbb ccc ddd"_s, QRect(), w);
    EXPECT_EQ(w.bottom(), 2 * fm.height());
}

TEST_F(DrawTextTest, DrawsInsideTheClipAndAlignsRight)
{
    QRect r;
    r.setCoords(50, 50, 350, 100);
    QRect clip;
    clip.setCoords(50, 50, 120, 100);
    DrawTextInRect(p, p, 0, DT_RIGHT, u"rechts"_s, QRect(50, 50, 300, 51), r);
    p.end();
    QRect ink = InkBounds(img);
    ASSERT_FALSE(ink.isNull());
    EXPECT_GE(ink.left(), 350 - Width(u"rechts"_s) - 1);
    EXPECT_LE(ink.right(), 350);

    QImage clipped = MakeImage(400, 400);
    QPainter q(&clipped);
    q.setFont(TestFont());
    DrawTextInRect(q, q, 0, 0, u"eine lange Zeile Text"_s, QRect(50, 50, 40, 50), r);
    q.end();
    ink = InkBounds(clipped);
    ASSERT_FALSE(ink.isNull());
    EXPECT_GE(ink.left(), 50);
    EXPECT_LE(ink.right(), 89);
}

TEST_F(DrawTextTest, VerticalCentreAndBottom)
{
    const int lineHeight = QFontMetrics(TestFont(), &img).height();
    auto inkOf = [](int flags) {
        QImage out = MakeImage(400, 400);
        QPainter q(&out);
        q.setFont(TestFont());
        QRect r;
        r.setCoords(0, 100, 300, 300);
        DrawTextInRect(q, q, 0, flags, u"Mitte"_s, QRect(0, 0, 400, 400), r);
        q.end();
        return InkBounds(out);
    };
    const QRect top = inkOf(0);
    const QRect centre = inkOf(DT_VCENTER);
    const QRect bottom = inkOf(DT_BOTTOM);
    EXPECT_EQ(centre.top() - top.top(), (200 - lineHeight) / 2);
    EXPECT_EQ(bottom.top() - top.top(), 200 - lineHeight);
}

TEST_F(DrawTextTest, TurnedTextRunsUpFromTheBottomLeft)
{
    QRect r;
    r.setCoords(100, 100, 200, 350);
    DrawTextInRect(p, p, 90, 0, u"Hochkant"_s, QRect(0, 0, 400, 400), r);
    p.end();
    const QRect ink = InkBounds(img);
    ASSERT_FALSE(ink.isNull());
    // taller than wide, standing on the bottom of the rectangle at its left edge
    EXPECT_GT(ink.height(), ink.width());
    EXPECT_GE(ink.left(), 100);
    EXPECT_LE(ink.left(), 100 + QFontMetrics(TestFont(), &img).height());
    EXPECT_LE(ink.bottom(), 350);
    EXPECT_GE(ink.bottom(), 340);
}

TEST_F(DrawTextTest, DesignOutlineOfAZeroHeightItemIsOneMillimetreHigh)
{
    // identity mapping: one logical unit is one pixel of the 96-dpi image
    QRect r;
    r.setCoords(10, 10, 210, 10);
    DrawDesignOutline(p, r, true, false, false, nullptr, 0, false, 1);
    p.end();
    const QRect ink = InkBounds(img);
    EXPECT_EQ(ink.top(), 10);
    EXPECT_EQ(ink.bottom(), 110);
    EXPECT_EQ(ink.right(), 210);
}

TEST_F(DrawTextTest, OutlineColourAndHandles)
{
    QRect r;
    r.setCoords(20, 20, 300, 300);
    DrawDesignOutline(p, r, true, false, false, nullptr, CornerBit(coTopLeft), true, 1);
    p.end();
    // selected: black outline and a filled handle of 2 x 53 logical units at the top left
    EXPECT_EQ(QColor(img.pixel(60, 60)), QColor(Qt::black));
    EXPECT_EQ(QColor(img.pixel(200, 200)), QColor(Qt::white));
    EXPECT_EQ(QColor(img.pixel(295, 295)), QColor(Qt::white)); // no bottom-right handle asked

    QImage nothing = MakeImage(100, 100);
    QPainter q(&nothing);
    DrawDesignOutline(q, QRect(10, 10, 50, 50), false, false, false, nullptr, 0, false, 1);
    q.end();
    EXPECT_TRUE(InkBounds(nothing).isNull());
}

TEST_F(DrawTextTest, ZoomMappingPutsLogicalUnitsOnTheDevice)
{
    SetZoomMapping(p, 0, 0, 1);
    EXPECT_EQ(p.worldTransform().map(QPoint(2540, 5080)), QPoint(96, 192));
    p.resetTransform();
    SetZoomMapping(p, 2540, 0, 2);
    EXPECT_EQ(p.worldTransform().map(QPoint(2540, 2540)), QPoint(96, 48));
}

#include "reportengine/uShapedText.h"
#include "reportengine/ucInvoiceUtils.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace shapedtexttest {

// 96 dpi images and the DejaVu font that run.sh installs: the same layout everywhere.
constexpr int Dpm96 = 3780;

// Awkward lines: a trailing blank, a tab, umlauts, kerning pairs, ligature candidates, a
// leading blank, the separator QFontMetrics ends a text at, a single character.
const QString TrailingBlank = u"Seite 12 "_s;
const QString WithTab = u"Konto\t4711"_s;
const QString Umlauts = u"Übertrag Ärger Öl"_s;
const QString KerningPairs = u"AVAWAY To, Te."_s;
const QString Ligatures = u"ffi fl Griff"_s;
const QString LeadingBlank = u"  1.234,56"_s;
const QString WithSeparator = u"lang\u009Ckurz"_s;
const QString OneCharacter = u"x"_s;

QImage Canvas(int w, int h, int dotsPerMeter = Dpm96)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.setDotsPerMeterX(dotsPerMeter);
    img.setDotsPerMeterY(dotsPerMeter);
    img.fill(Qt::white);
    return img;
}

// A report's font: sized in logical units (1/100 mm), so 10 points are 353 "pixels".
QFont ReportFont(int pixelSize = 353)
{
    QFont f(u"DejaVu Sans"_s);
    f.setPixelSize(pixelSize);
    return f;
}

// The report's mapping of logical units on a 96 dpi device.
void MapAsAReport(QPainter &p)
{
    p.scale(96.0 / 2540, 96.0 / 2540);
}

} // namespace shapedtexttest

using namespace shapedtexttest;

TEST(ShapedLineTest, MeasuresAsFontMetrics)
{
    QFont bold = ReportFont();
    bold.setBold(true);
    QFont small(u"DejaVu Sans"_s);
    small.setPixelSize(20);
    small.setHintingPreference(QFont::PreferNoHinting);
    const QFont fonts[] = {ReportFont(), bold, small, ReportFont(282)};
    const QString texts[] = {TrailingBlank, WithTab,       Umlauts,      KerningPairs, Ligatures,
                             LeadingBlank,  WithSeparator, OneCharacter, QString()};
    QImage img = Canvas(8, 8);
    for (const QFont &font : fonts) {
        for (const QString &text : texts) {
            const TShapedLine line(text, font, &img, Qt::LeftToRight);
            EXPECT_EQ(line.Width(), QFontMetrics(font, &img).horizontalAdvance(text))
                << text.toStdString() << " at " << font.pixelSize();
        }
    }
}

// A line laid out once draws the very pixels QPainter::drawText draws, mapped as a report maps,
// turned, and with underlined or struck-out fonts (those QPainter draws itself).
TEST(ShapedLineTest, DrawsAsDrawText)
{
    QFont underlined = ReportFont();
    underlined.setUnderline(true);
    QFont struck = ReportFont();
    struck.setStrikeOut(true);
    QFont italic = ReportFont(423);
    italic.setItalic(true);
    struct Case
    {
        QFont font;
        QString text;
        int angle;
    } cases[] = {
        {ReportFont(), Umlauts, 0},           {ReportFont(), KerningPairs, 0},
        {ReportFont(), WithTab, 0},           {ReportFont(), Ligatures, 90},
        {italic, LeadingBlank, 270},          {underlined, Umlauts, 0},
        {struck, TrailingBlank, 0},           {ReportFont(), WithSeparator, 0},
        {ReportFont(282), OneCharacter, 180},
    };
    for (const Case &c : cases) {
        QImage expected = Canvas(300, 300);
        QImage actual = Canvas(300, 300);
        for (QImage *img : {&expected, &actual}) {
            QPainter p(img);
            MapAsAReport(p);
            p.setFont(c.font);
            p.translate(QPoint(3000, 3500));
            p.rotate(-c.angle);
            const int ascent = QFontMetrics(p.font(), img).ascent();
            if (img == &expected)
                p.drawText(QPoint(0, ascent), c.text);
            else
                TShapedLine(c.text, p.font(), img, p.layoutDirection()).Draw(p, ascent);
        }
        EXPECT_EQ(actual, expected) << c.text.toStdString() << " turned " << c.angle;
    }
}

TEST(ShapedTextCacheTest, LaysATextOutOncePerFontResolutionAndDirection)
{
    QImage img = Canvas(8, 8);
    QImage fine = Canvas(8, 8, 2 * Dpm96);
    QPainter p(&img);
    QPainter q(&fine);
    p.setFont(ReportFont());
    q.setFont(ReportFont());
    TShapedTextCache cache;

    // kept from its second use on; the line asked for last is at hand all the same
    const auto once = cache.Line(Umlauts, p);
    EXPECT_EQ(cache.Line(Umlauts, p), once);
    EXPECT_EQ(cache.Count(), 0);
    cache.Line(u"dazwischen"_s, p);
    const auto first = cache.Line(Umlauts, p);
    EXPECT_NE(first, once);
    cache.Line(u"dazwischen"_s, q);
    EXPECT_EQ(cache.Line(Umlauts, p), first);
    EXPECT_NE(cache.Line(Umlauts, q), first); // another resolution
    const Qt::LayoutDirection direction = p.layoutDirection();
    p.setLayoutDirection(Qt::RightToLeft);
    EXPECT_NE(cache.Line(Umlauts, p), first);
    p.setLayoutDirection(direction);
    p.setFont(ReportFont(282));
    const auto smaller = cache.Line(Umlauts, p);
    EXPECT_NE(smaller, first);
    EXPECT_LT(smaller->Width(), first->Width());
    p.setFont(ReportFont());
    EXPECT_EQ(cache.Line(Umlauts, p), first);
    EXPECT_EQ(cache.Count(), 2); // one text in four layouts, the other in two

    cache.Clear();
    EXPECT_EQ(cache.Count(), 0);
    EXPECT_NE(cache.Line(Umlauts, p), first);
}

// A painter makes a new font object on every setFont, and each new one looks its font
// engines up again; the cache serves one font object per font and resolution, equal to the
// painter's, and lays its lines out with it.
TEST(ShapedTextCacheTest, ServesOneFontObjectPerFontAndResolution)
{
    QImage img = Canvas(8, 8);
    QImage fine = Canvas(8, 8, 2 * Dpm96);
    QPainter p(&img);
    QPainter q(&fine);
    TShapedTextCache cache;
    p.setFont(ReportFont());
    const QFont kept = cache.Font(p);
    EXPECT_EQ(kept, p.font());
    for (int i = 0; i < 3; ++i) {
        p.setFont(ReportFont()); // an equal font, set anew
        EXPECT_TRUE(cache.Font(p).isCopyOf(kept)) << i;
    }
    q.setFont(ReportFont());
    EXPECT_EQ(cache.Font(q), q.font());
    EXPECT_FALSE(cache.Font(q).isCopyOf(kept)); // another resolution
    p.setFont(ReportFont(282));
    EXPECT_EQ(cache.Font(p), p.font());
    EXPECT_FALSE(cache.Font(p).isCopyOf(kept));
    QFont bold = ReportFont();
    bold.setBold(true);
    p.setFont(bold);
    EXPECT_EQ(cache.Font(p), bold);
    EXPECT_FALSE(cache.Font(p).isCopyOf(kept));
    p.setFont(ReportFont());
    EXPECT_TRUE(cache.Font(p).isCopyOf(kept)); // a few fonts are kept
    EXPECT_EQ(cache.Line(Umlauts, p)->Width(),
              QFontMetrics(p.font(), &img).horizontalAdvance(Umlauts));
    cache.Clear();
    EXPECT_FALSE(cache.Font(p).isCopyOf(kept));
    EXPECT_EQ(cache.Font(p), p.font());
}

// Two generations of two texts each: a line used again in the older one moves into the
// present one, the others go when the next generation begins. (A cache this small keeps a
// text from its first use.)
TEST(ShapedTextCacheTest, KeepsWhatWasUsedInTheLastGeneration)
{
    QImage img = Canvas(8, 8);
    QPainter p(&img);
    p.setFont(ReportFont());
    TShapedTextCache cache(2);
    const auto a = cache.Line(u"a"_s, p);
    const auto b = cache.Line(u"b"_s, p);
    const auto c = cache.Line(u"c"_s, p); // a and b become the older generation
    EXPECT_EQ(cache.Line(u"a"_s, p), a);  // and a moves into the present one
    const auto d = cache.Line(u"d"_s, p); // c and a become the older generation, b goes
    EXPECT_EQ(cache.Count(), 3);
    EXPECT_EQ(cache.Line(u"a"_s, p), a);
    EXPECT_EQ(cache.Line(u"c"_s, p), c);
    EXPECT_NE(cache.Line(u"b"_s, p), b);
    EXPECT_EQ(d->Text(), u"d"_s);
}

// A long list's texts mostly occur once: those are laid out and drawn, not kept.
TEST(ShapedTextCacheTest, KeepsATextFromItsSecondUseOn)
{
    QImage img = Canvas(8, 8);
    QPainter p(&img);
    p.setFont(ReportFont());
    TShapedTextCache cache;
    const auto first = cache.Line(u"Buchung 7"_s, p);
    for (int i = 0; i < 1000; ++i)
        cache.Line(u"Buchung "_s + QString::number(10 + i), p);
    EXPECT_EQ(cache.Count(), 0);
    const auto again = cache.Line(u"Buchung 7"_s, p);
    EXPECT_NE(again, first);
    EXPECT_EQ(again->Width(), first->Width());
    cache.Line(u"Buchung 8"_s, p);
    EXPECT_EQ(cache.Line(u"Buchung 7"_s, p), again);
    EXPECT_EQ(cache.Count(), 1);
    cache.Clear(); // forgets what it saw, too
    cache.Line(u"Buchung 8"_s, p);
    cache.Line(u"Buchung 9"_s, p);
    cache.Line(u"Buchung 8"_s, p);
    EXPECT_EQ(cache.Count(), 1);
}

class ShapedDrawTextTest : public ::testing::Test
{
protected:
    struct Case
    {
        int flags;
        int angle;
        QString text;
        int width; // logical units
    };
    // Wrapped, aligned, centred, turned, several lines and a single long word.
    const std::vector<Case> cases = {
        {0, 0, u"Buchung 4711"_s, 12000},
        {DT_RIGHT, 0, u"1.234,56"_s, 4000},
        {DT_CENTER | DT_VCENTER, 0, u"eine lange Zeile, die umbricht"_s, 3000},
        {DT_BOTTOM, 0, u"eins\nzwei\r\ndrei"_s, 6000},
        {DT_SINGLELINE, 90, u"Hochkant und lang genug"_s, 2500},
        {0, 0, u"Donaudampfschifffahrt"_s, 1500},
    };

    QImage Paint(const Case &c, TShapedTextCache *cache, QPainter *calc = nullptr)
    {
        QImage img = Canvas(300, 300);
        QPainter p(&img);
        MapAsAReport(p);
        p.setFont(ReportFont());
        QRect r;
        r.setCoords(500, 500, 500 + c.width, 6000);
        if (cache)
            DrawTextInRect(*cache, p, calc ? *calc : p, c.angle, c.flags, c.text,
                           QRect(0, 0, 7000, 7000), r, 100);
        else
            DrawTextInRect(p, calc ? *calc : p, c.angle, c.flags, c.text, QRect(0, 0, 7000, 7000),
                           r);
        return img;
    }
};

// A text drawn from the layouts of an earlier drawing, or measured on a canvas of its own,
// looks as it did when it was laid out anew.
TEST_F(ShapedDrawTextTest, LayoutsFromTheCacheDrawTheSame)
{
    QImage calcImage = Canvas(8, 8);
    QPainter calc(&calcImage);
    calc.setFont(ReportFont());
    QImage otherImage = Canvas(8, 8, 2 * Dpm96); // measures apart from the canvas
    QPainter other(&otherImage);
    other.setFont(ReportFont());
    TShapedTextCache cache;
    for (const Case &c : cases) {
        const QImage fresh = Paint(c, nullptr);
        EXPECT_EQ(Paint(c, &cache), fresh) << c.text.toStdString();
        EXPECT_EQ(Paint(c, &cache), fresh) << c.text.toStdString();
        EXPECT_EQ(Paint(c, &cache, &calc), fresh) << c.text.toStdString();
        EXPECT_EQ(Paint(c, nullptr, &other), fresh) << c.text.toStdString();
    }
}

// Measuring a text and then drawing it lays each of its lines out once.
TEST_F(ShapedDrawTextTest, MeasuringAndDrawingShareTheLayouts)
{
    QImage img = Canvas(300, 300);
    QPainter p(&img);
    p.setFont(ReportFont());
    TShapedTextCache cache;
    QRect measured;
    measured.setCoords(0, 0, 20000, 0);
    DrawTextInRect(cache, p, p, 0, DT_CALCRECT, u"eins\nzwei"_s, QRect(), measured, 100);
    ASSERT_EQ(cache.Count(), 2);
    const auto eins = cache.Line(u"eins"_s, p);
    QRect r;
    r.setCoords(0, 0, 20000, 20000);
    DrawTextInRect(cache, p, p, 0, DT_RIGHT, u"eins\nzwei"_s, QRect(0, 0, 20000, 20000), r, 100);
    EXPECT_EQ(cache.Count(), 2);
    EXPECT_EQ(cache.Line(u"eins"_s, p), eins);
}

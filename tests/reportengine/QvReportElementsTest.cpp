/*
 * Puts labels and system data labels into a small report with one band and checks their position,
 * text, measured height, printer commands and painted pixels. The fixture sets up a 20 mm band;
 * tests add elements through Add or Label, change them, then read values back or paint them with
 * PaintOnImage. Drawing is judged by the rectangle from InkBounds, command output by the string
 * behind PrintResultStr. Positions are in millimetres, and the pixel and dot limits are derived
 * from them.
 */
#include "reportengine/QvReportElements.h"

#include "platform/DateTime.h"
#include "platform/SysUtils.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A band in its simplest form: a rectangle that holds elements.
class TElementsTestBand : public TQvReportListItem
{
    Q_OBJECT

public:
    using TQvReportListItem::TQvReportListItem;
    void SetLeft(double) override {}
    void SetTop(double) override {}
    double RealHeight() const override { return Height(); }
    QRect ScreenRect() const override { return {}; }
    void Place(double height) { m_drawRect = {0, 0, 100, height}; }
};

class TElementsTestReport : public TQvReportBase
{
public:
    // The whole part of the value is the day and 0.5 is half a day, so the clock stands at noon
    // and the captions can expect 15.12.2026 and 12:00 on any run.
    TDateTime Now() const override { return EncodeDate(2026, 12, 15) + 0.5; }
};

// Members are destroyed in reverse order: the elements go before the list that holds their band,
// and both before the report they were given.
class ReportElementsTest : public ::testing::Test
{
protected:
    TElementsTestReport report;
    TQvReportList bands{&report};
    TElementsTestBand *band = nullptr;
    std::unique_ptr<TQvReportElements> elements;

    void SetUp() override
    {
        report.Font.Name = u"DejaVu Sans"_s;
        report.Font.Size = 10;
        band = static_cast<TElementsTestBand *>(
            bands.Add(std::make_unique<TElementsTestBand>(&bands)));
        band->Place(20);
        elements = std::make_unique<TQvReportElements>(band, &report);
    }

    // Left and top are set under Loading so that they are taken as given. LabelPrinterCommands
    // relies on this: it places a label at 20 mm while the band is only 20 mm high and still
    // expects dot 236.
    template <class T> T *Add(double left, double top, double width, double height)
    {
        auto *e = static_cast<T *>(elements->Add(std::make_unique<T>(elements.get())));
        e->Loading = true;
        e->SetLeft(left);
        e->SetTop(top);
        e->Loading = false;
        e->SetfWidth(width);
        e->SetfHeight(height);
        return e;
    }

    TQvReportLabel *Label(const QString &caption, double left = 10, double top = 2,
                          double width = 40, double height = 5)
    {
        auto *l = Add<TQvReportLabel>(left, top, width, height);
        l->SetCaption(caption);
        return l;
    }

    // Paints element e at band origin (0, 0) on a 96-dpi image mapped 1:1 to logical units
    // of 1/100 mm x zoom (zoom 1: 1 mm = about 3.78 pixels).
    QImage PaintOnImage(TQvReportElement *e, int page = 1)
    {
        // At 3.78 pixels per mm the image covers about 106 by 32 mm; ink beyond that would not be
        // found.
        QImage img(400, 120, QImage::Format_ARGB32);
        img.setDotsPerMeterX(3780);
        img.setDotsPerMeterY(3780);
        img.fill(Qt::white);
        QPainter p(&img);
        SetZoomMapping(p, 0, 0, 1);
        double x0 = 0, y0 = 0;
        e->Paint(p, x0, y0, page, true);
        return img;
    }

    // Any pixel that is not pure white counts, so the grey edges of smoothed letters are ink too.
    // Without ink the result is a null QRect. right() and bottom() name the last ink pixel, not
    // the one after it.
    static QRect InkBounds(const QImage &img)
    {
        QRect r;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y) != QColor(Qt::white).rgb())
                    r |= QRect(x, y, 1, 1);
        return r;
    }
};

} // namespace

// The steps lie at different sizes for the two resolutions: 12 gives 2,2,2 at 300 dpi but still
// 4,1,1 at 203. Sizes of 0 and below give 5,1,1, like the largest ones. The triple for size 14 at
// 300 dpi appears again in the command that LabelPrinterCommands expects.
TEST(ReportElementsZebraTest, FontTriplesFollowSizeAndResolution)
{
    struct Case
    {
        int size;
        const char *at300;
        const char *at203;
    } cases[] = {
        {0, "5,1,1", "5,1,1"},  {1, "1,1,1", "1,1,1"},  {6, "2,1,1", "1,1,1"},
        {7, "2,1,1", "2,1,1"},  {8, "3,1,1", "2,1,1"},  {9, "3,1,1", "3,1,1"},
        {10, "4,1,1", "3,1,1"}, {11, "4,1,1", "4,1,1"}, {12, "2,2,2", "4,1,1"},
        {13, "2,2,2", "4,1,1"}, {14, "2,2,2", "2,2,2"}, {15, "3,2,2", "2,2,2"},
        {18, "3,2,2", "2,2,2"}, {19, "4,2,2", "2,2,2"}, {20, "4,2,2", "3,2,2"},
        {21, "5,1,1", "3,2,2"}, {22, "5,1,1", "3,2,2"}, {23, "5,1,1", "5,1,1"},
        {-3, "5,1,1", "5,1,1"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(GetZebraFontParams(c.size, 300), QLatin1String(c.at300)) << c.size;
        EXPECT_EQ(GetZebraFontParams(c.size, 203), QLatin1String(c.at203)) << c.size;
        // 600 dpi follows the 203 column, so size 12 gives 4,1,1 here.
        EXPECT_EQ(GetZebraFontParams(c.size, 600), QLatin1String(c.at203)) << c.size;
    }
}

TEST_F(ReportElementsTest, DefaultsAndEntries)
{
    // A new element starts one grid step from the left and top, here at 2, and is 28 wide and 4
    // high.
    report.Design.SetGrid(2);
    // Must come before the element is created, which takes its font from the band and not from the
    // report.
    band->SetFont({u"DejaVu Serif"_s, 12, 0, 0});
    auto *l = static_cast<TQvReportLabel *>(
        elements->Add(std::make_unique<TQvReportLabel>(elements.get())));
    EXPECT_DOUBLE_EQ(l->Left(), 2);
    EXPECT_DOUBLE_EQ(l->Top(), 2);
    EXPECT_DOUBLE_EQ(l->Right(), 30);
    EXPECT_DOUBLE_EQ(l->Bottom(), 6);
    EXPECT_EQ(l->Font().Name, u"DejaVu Serif"_s);
    EXPECT_EQ(l->PropertyList().ItemByName(u"Caption"_s)->DisplayFormat(), dfMemo);
    l->SetRichText(true);
    l->UpdatePropertyList();
    EXPECT_EQ(l->PropertyList().ItemByName(u"Caption"_s)->DisplayFormat(), dfRichText);
    ASSERT_NE(l->PropertyList().ItemByName(u"TextAngle"_s), nullptr);

    auto *s = Add<TQvReportSystemDataLabel>(0, 0, 10, 4);
    EXPECT_EQ(s->PropertyList().ItemByName(u"VariableName"_s), nullptr);
    s->SetSystemDataType(sdVariable);
    s->UpdatePropertyList();
    EXPECT_NE(s->PropertyList().ItemByName(u"VariableName"_s), nullptr);
}

TEST_F(ReportElementsTest, TopAndLeftStayInsideBandAndPage)
{
    // The height decides the corrected top: 30 + 4 would pass 20, so the top becomes 20 - 4 = 16.
    // The element is moved, not shrunk.
    TQvReportLabel *l = Label(u"x"_s, 10, 2, 40, 4);
    l->SetTop(30); // below the band of 20 mm: put back to end at its bottom
    EXPECT_DOUBLE_EQ(l->Top(), 16);
    EXPECT_DOUBLE_EQ(l->Bottom(), 20);
    l->SetTop(-5);
    EXPECT_DOUBLE_EQ(l->Top(), 0);
    EXPECT_DOUBLE_EQ(l->Height(), 4);
    l->SetLeft(500); // page 190 mm wide
    EXPECT_DOUBLE_EQ(l->Left(), 150);
    EXPECT_DOUBLE_EQ(l->Width(), 40);
    // Setting the value an element already has must not count as a modification of the report.
    const int modified = report.ModifiedCount();
    l->SetLeft(150);
    EXPECT_EQ(report.ModifiedCount(), modified);
}

TEST_F(ReportElementsTest, RichTextKeepsTheTextUnturned)
{
    TQvReportLabel *l = Label(u"x"_s);
    int notified = 0;
    report.Design.OnPropertyListChanged = [&](TQvReportListItem *item) {
        EXPECT_EQ(item, l);
        ++notified;
    };
    l->SetTextAngle(90);
    EXPECT_EQ(l->TextAngle(), 90);
    // Rich text resets the angle to 0 and refuses a later one. Both calls so far, turning and
    // switching, raise one notification together.
    l->SetRichText(true);
    EXPECT_EQ(l->TextAngle(), 0);
    EXPECT_EQ(notified, 1);
    l->SetTextAngle(90);
    EXPECT_EQ(l->TextAngle(), 0);
}

TEST_F(ReportElementsTest, PageAndDateCaptions)
{
    auto *s = Add<TQvReportSystemDataLabel>(0, 0, 30, 4);
    report.CurrentPage = 3;
    report.PageCount = 7;
    struct Case
    {
        int type;
        QString caption;
        QString expected;
    } cases[] = {
        {sdPageNo, u"Seite"_s, u"Seite 3"_s},
        {sdPageNo, u"Seite %d von"_s, u"Seite 3 von"_s},
        {sdPageNo, QString(), u"3"_s},
        {sdNumPages, u"von"_s, u"von 7"_s},
        {sdDateTime, u"Stand: \"dd.mm.yyyy"_s, u"Stand: 15.12.2026"_s},
        {sdDateTime, u"Druck \"hh:nn"_s, u"Druck 12:00"_s},
        {sdDateTime, u"Stand"_s, u"Stand 15.12.2026"_s},
        {sdRecNo, u"Satz"_s, QString()}, // no detail band
    };
    // A page number replaces %d or, without it, follows the caption after a space. In a date
    // caption the double quote divides the text from the date format, so Druck "hh:nn gives Druck
    // 12:00; without a quote the format is dd.mm.yyyy. With no detail band the record number drops
    // its caption too.
    for (const Case &c : cases) {
        s->SetSystemDataType(c.type);
        s->SetCaption(c.caption);
        EXPECT_EQ(s->Value(), c.expected) << c.caption.toStdString();
    }
    report.Title = u"Lohnjournal"_s;
    report.Username = u"Meier"_s;
    // The caption is still Satz from the last table row, which shows that title and user name
    // ignore it.
    s->SetSystemDataType(sdTitle);
    EXPECT_EQ(s->Value(), u"Lohnjournal"_s);
    s->SetSystemDataType(sdUser);
    EXPECT_EQ(s->Value(), u"Meier"_s);

    report.Variables = {u"Mandant=Schmidt GmbH"_s, u"Jahr=2026"_s};
    s->SetSystemDataType(sdVariable);
    s->SetVariableName(u"mandant"_s);
    s->SetCaption(u"Mandant: "_s);
    EXPECT_EQ(s->Value(), u"Mandant: Schmidt GmbH"_s);
    // a number the user wrote into a variable is read as written
    report.Variables << u"Umlage=1.250,75"_s;
    // The dot groups thousands and the comma starts the decimals, so the value is 1250.75 and %.1f
    // rounds it to 1250,8.
    s->SetVariableName(u"Umlage"_s);
    s->SetCaption(u"Umlage %.1f"_s);
    EXPECT_EQ(s->Value(), u"Umlage 1250,8"_s);
    s->SetVariableName(u"mandant"_s);
    s->SetCaption(u"Mandant: "_s);

    // The handler receives the finished text, caption included, and may replace it.
    report.OnGetValue = [](TQvReportBase *, TQvReportListItem *, QString &text) {
        text = u"<"_s + text + u">"_s;
    };
    EXPECT_EQ(s->Value(), u"<Mandant: Schmidt GmbH>"_s);
}

TEST_F(ReportElementsTest, LabelPrinterCommands)
{
    QString commands;
    report.PrintResultStr = &commands;
    report.LabelPrinterType = true;
    report.LabelPrinterDpiX = report.LabelPrinterDpiY = 300;
    TQvReportLabel *l = Label(u"Sa \"x\" C:\\"_s, 10, 20, 30, 5);
    band->Place(40);
    l->SetFont({u"DejaVu Sans"_s, 14, 0, 0});
    // The expected command holds the position in whole dots, the font triple for size 14 and the
    // caption in quotes. Within the caption a double quote becomes \#250 and a backslash is
    // doubled.
    QImage img = PaintOnImage(l);
    // 10 mm at 300 dpi = 118.1 dots, 20 mm = 236.2
    EXPECT_EQ(commands, u"A118,236,0,2,2,2,N,\"Sa \\#250x\\#250 C:\\\\\"\n"_s);
    EXPECT_TRUE(InkBounds(img).isNull()); // nothing on the canvas

    // turned: 90 moves y by the height (5 mm = 59.1 dots), 270 moves x by the width
    struct Case
    {
        int angle;
        QString expected;
    } cases[] = {
        {90, u"A118,295,3,"_s},
        {180, u"A472,295,2,"_s},
        {270, u"A472,236,1,"_s},
    };
    // A turn of 180 moves both ends: x = 40 mm = 472.4 dots, y = 25 mm = 295.3 dots. The digit
    // after the position runs against the angle: 3 for 90, 2 for 180, 1 for 270.
    for (const Case &c : cases) {
        commands.clear();
        l->SetTextAngle(c.angle);
        PaintOnImage(l);
        EXPECT_TRUE(commands.startsWith(c.expected)) << commands.toStdString();
    }

    // automatic height and multi-line text also become commands, never drawing
    l->SetTextAngle(0);
    l->SetAutoHeight(true);
    l->SetAlignmentV(tljMultiline);
    commands.clear();
    img = PaintOnImage(l);
    EXPECT_TRUE(commands.startsWith(u"A118,236,0,2,2,2,N,"_s)) << commands.toStdString();
    EXPECT_TRUE(InkBounds(img).isNull());
}

TEST_F(ReportElementsTest, PaintIfChangedPrintsChangesAndNewPages)
{
    QString commands;
    report.PrintResultStr = &commands;
    TQvReportLabel *l = Label(u"A"_s);
    l->SetPaintIfChanged(true);
    // Starts a pass. After this each line end in commands stands for one printing, so the count
    // shows whether Paint printed or skipped; the second call on page 1 adds none.
    l->Prepare();
    PaintOnImage(l, 1);
    PaintOnImage(l, 1);
    EXPECT_EQ(commands.count(u'\n'), 1);
    PaintOnImage(l, 2); // the same value on a new page
    EXPECT_EQ(commands.count(u'\n'), 2);
    l->SetCaption(u"B"_s);
    PaintOnImage(l, 2);
    EXPECT_EQ(commands.count(u'\n'), 3);
    // Forgets the last printed text. Caption and page stay the same, so only this call can cause
    // the fourth line.
    l->Prepare(); // a new pass prints again
    l->SetCaption(u"B"_s);
    PaintOnImage(l, 2);
    EXPECT_EQ(commands.count(u'\n'), 4);
}

TEST_F(ReportElementsTest, RealHeightMeasuresAndStaysInTheBand)
{
    TQvReportLabel *l = Label(u"eins"_s, 0, 2, 30, 5);
    EXPECT_DOUBLE_EQ(l->RealHeight(), 5); // without AutoHeight
    l->SetAutoHeight(true);
    l->SetAlignmentV(tljMultiline);
    const double one = l->RealHeight();
    EXPECT_GT(one, 2);
    EXPECT_LT(one, 6);
    l->SetCaption(u"eins\nzwei\ndrei"_s);
    const double three = l->RealHeight();
    // Half a line of tolerance still tells three lines from two or four.
    EXPECT_NEAR(three, 3 * one, one * 0.5);
    l->SetCaption(QString());
    EXPECT_DOUBLE_EQ(l->RealHeight(), 0);

    // more lines than the band holds: cut at the band's bottom (20 mm)
    QString many;
    for (int i = 0; i < 20; ++i)
        many += u"Zeile\n"_s;
    // Twenty lines of more than 2 mm need over 40 mm, but below the top at 2 only 20 - 2 = 18 mm
    // are left.
    l->SetCaption(many);
    EXPECT_DOUBLE_EQ(l->RealHeight(), 18);
    band->SetAutoHeight(true); // a growing band takes the whole height
    EXPECT_GT(l->RealHeight(), 18);

    l->SetRichText(true);
    // As rich text, the word null counts as no content.
    l->SetCaption(u"null"_s);
    EXPECT_DOUBLE_EQ(l->RealHeight(), 0);
    l->SetCaption(u"{\\rtf1 eins\\par zwei\\par drei}"_s);
    EXPECT_GT(l->RealHeight(), 2 * one);

    // In the designer the element keeps its designed height, whatever its text needs.
    report.Designing = true;
    EXPECT_DOUBLE_EQ(l->RealHeight(), 5);
}

TEST_F(ReportElementsTest, PaintsAlignedSingleLines)
{
    // one line only with tljTop, though the text would need three
    TQvReportLabel *l = Label(u"ein Text der nicht in eine Zeile passt"_s, 10, 2, 25, 15);
    const QRect top = InkBounds(PaintOnImage(l));
    ASSERT_FALSE(top.isNull());
    EXPECT_LT(top.height(), 20); // 10 pt at 96 dpi: one line is about 15 pixels
    l->SetAlignmentV(tljMultiline);
    const QRect multi = InkBounds(PaintOnImage(l));
    EXPECT_GT(multi.height(), 30);
    EXPECT_GE(multi.left(), 37);   // 10 mm = 37.8 px
    EXPECT_LE(multi.right(), 133); // 35 mm = 132.3 px

    // right aligned: the ink ends at the element's right edge
    TQvReportLabel *r = Label(u"rechts"_s, 10, 2, 40, 5);
    r->SetAlignmentH(taRightJustify);
    const QRect right = InkBounds(PaintOnImage(r));
    EXPECT_GE(right.right(), 180);
    EXPECT_LE(right.right(), 190); // 50 mm = 189 px
    // Left aligned text would begin near pixel 38, so this shows that the whole word moved.
    EXPECT_GT(right.left(), 120);

    // outside design mode an element hidden on this page paints nothing
    r->SetVisibility(2); // middle pages only
    EXPECT_TRUE(InkBounds(PaintOnImage(r, 1)).isNull());
}

// With AutoHeight every line is painted from the top, whatever the vertical alignment; the
// height the element gives (and its band grows by) holds all of them, and nothing is cut.
TEST_F(ReportElementsTest, AutoHeightMeasuresTheLinesItPaints)
{
    // In a band of fixed height the measured heights would be limited to 18 mm.
    band->SetAutoHeight(true);
    TQvReportLabel *multi = Label(u"ein Text der nicht in eine Zeile passt"_s, 10, 2, 25, 5);
    multi->SetAlignmentV(tljMultiline);
    multi->SetAutoHeight(true);
    const double three = multi->RealHeight(); // three lines at 25 mm
    EXPECT_GT(three, 12);
    const QRect multiInk = InkBounds(PaintOnImage(multi));
    for (TQvTextLayout v : {tljTop, tljCenter, tljBottom}) {
        TQvReportLabel *l = Label(u"ein Text der nicht in eine Zeile passt"_s, 10, 2, 25, 5);
        l->SetAlignmentV(v);
        l->SetAutoHeight(true);
        EXPECT_DOUBLE_EQ(l->RealHeight(), three) << v;
        const QRect ink = InkBounds(PaintOnImage(l));
        EXPECT_EQ(ink, multiInk) << v; // the same three lines
        // The element's lower edge in pixels: a height of 13 mm would give (2 + 13) * 96 / 25.4 =
        // 56.7.
        EXPECT_LE(ink.bottom(), (2 + three) * 96 / 25.4) << v;
        // line breaks of the text count the same way
        l->SetCaption(u"eins\nzwei\ndrei"_s);
        EXPECT_NEAR(l->RealHeight(), three, 0.01) << v;
    }

    // without AutoHeight the designed height stays and tljTop paints one line
    TQvReportLabel *fixed = Label(u"ein Text der nicht in eine Zeile passt"_s, 10, 2, 25, 5);
    EXPECT_DOUBLE_EQ(fixed->RealHeight(), 5);
    EXPECT_LT(InkBounds(PaintOnImage(fixed)).height(), 20);
}

#include "QvReportElementsTest.moc"

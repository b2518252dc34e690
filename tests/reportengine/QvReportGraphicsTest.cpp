/*
 * Checks picture elements: where a picture is placed and painted, how file names and addresses are
 * resolved, and how a picture field asks for its images. The fixture joins a small report, a
 * dataset of three rows and one detail band, and the tests add elements to that band. Sizes are
 * given in millimetres, while picture rectangles come back in hundredths of a millimetre.
 */
#include "reportengine/QvReportGraphics.h"

#include "common/TraceCapture.h"
#include "platform/DataSet.h"
#include "platform/Exception.h"
#include "reportengine/QvReportBands.h"
#include "reportengine/ReportDataSets.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A report reduced to a list of items. Its first item counts as the detail band whatever its
// class, and an empty list gives null, which the last test relies on.
class TGraphicsTestReport : public TQvReportBase
{
public:
    TQvReportList bands{this};
    TQvReportListItem *FirstDetailBand() const override
    {
        return bands.Count() ? bands.Items(0) : nullptr;
    }
};

class ReportGraphicsTest : public ::testing::Test
{
protected:
    TGraphicsTestReport report;
    TReportDataSets dataSets;
    TMemDataSet data;
    // Borrowed: the band belongs to report.bands.
    TQvReportDetailBand *detail = nullptr;
    // Twice as wide as high; the expected rectangles below follow from this 2:1 ratio.
    QImage picture{200, 100, QImage::Format_ARGB32};

    // The order matters: the dataset must have its rows and be registered before the band looks it
    // up by name, and CacheData comes last because it needs the bound dataset. The key "a" appears
    // twice so that repeated requests can be told from new ones.
    void SetUp() override
    {
        picture.fill(Qt::red);
        report.DataSets = &dataSets;
        data.AddField(u"Bild"_s, ftString, 10);
        for (const char *key : {"a", "a", "b"})
            data.AppendRecord({QString::fromLatin1(key)});
        dataSets.Register(&data, u"qryBilder"_s);
        detail = static_cast<TQvReportDetailBand *>(
            report.bands.Add(std::make_unique<TQvReportDetailBand>(&report.bands)));
        detail->SetHeight(100);
        detail->SetDataSetName(u"qryBilder"_s);
        detail->CacheData();
    }

    // Places the element at the band's origin with the given size. Loading is on only while the
    // geometry is set and is off again before a test sees the element, which stays owned by the
    // band.
    template <class T> T *Add(double width, double height)
    {
        auto *g =
            static_cast<T *>(detail->Elements().Add(std::make_unique<T>(&detail->Elements())));
        g->Loading = true;
        g->SetLeft(0);
        g->SetTop(0);
        g->SetfWidth(width);
        g->SetfHeight(height);
        g->Loading = false;
        return g;
    }

    // Takes the right and bottom edges as coordinates. The usual QRect constructor takes width and
    // height, and its right edge would lie one unit lower.
    static QRect Rect(int l, int t, int r, int b)
    {
        QRect q;
        q.setCoords(l, t, r, b);
        return q;
    }
};

} // namespace

TEST_F(ReportGraphicsTest, PicturePlacementKeepsTheProportions)
{
    auto *g = Add<TQvReportGraphic>(40, 40);
    g->SetPicture(picture);
    // Without kept proportions the picture fills the whole 40 x 40 mm element.
    EXPECT_EQ(g->PictureRect(0, 0), Rect(0, 0, 4000, 4000)); // stretched
    g->SetKeepAspectRation(true);
    EXPECT_EQ(g->PictureRect(0, 0), Rect(0, 0, 4000, 2000)); // 40 x 20 at the top
    // The arguments shift the result in millimetres: 10 and 5 become 1000 and 500.
    EXPECT_EQ(g->PictureRect(10, 5), Rect(1000, 500, 5000, 2500));

    // Here the height is the limit: 20 mm high means 40 mm wide, leaving 60 mm free. Centred, the
    // picture starts at 30, right-aligned at 60.
    auto *wide = Add<TQvReportGraphic>(100, 20);
    wide->SetPicture(picture);
    wide->SetKeepAspectRation(true);
    struct Case
    {
        TAlignment alignment;
        QRect expected;
    } cases[] = {
        {taLeftJustify, Rect(0, 0, 4000, 2000)},
        {taCenter, Rect(3000, 0, 7000, 2000)}, // 40 x 20 in the middle
        {taRightJustify, Rect(6000, 0, 10000, 2000)},
    };
    for (const Case &c : cases) {
        wide->SetAlignmentH(c.alignment);
        EXPECT_EQ(wide->PictureRect(0, 0), c.expected) << c.alignment;
    }

    // automatic size takes the picture's proportions outside the designer
    g->SetAutoHeight(true);
    // 40 mm wide at 2:1 gives a height of 20. While designing, the height set by the user is
    // reported instead, and without a picture the automatic height is 0.
    EXPECT_DOUBLE_EQ(g->RealHeight(), 20);
    EXPECT_DOUBLE_EQ(g->RealWidth(), 40);
    report.Designing = true;
    EXPECT_DOUBLE_EQ(g->RealHeight(), 40);
    report.Designing = false;
    auto *empty = Add<TQvReportGraphic>(40, 40);
    empty->SetAutoHeight(true);
    EXPECT_DOUBLE_EQ(empty->RealHeight(), 0);
}

TEST_F(ReportGraphicsTest, PaintsThePictureIntoItsPlace)
{
    auto *g = Add<TQvReportGraphic>(40, 40);
    g->SetPicture(picture);
    g->SetKeepAspectRation(true);
    QImage img(300, 300, QImage::Format_ARGB32);
    // 3780 dots per metre are 3.78 pixels per millimetre, so 40 x 20 mm should cover about 151.2 x
    // 75.6 pixels. The rounding explains the tolerance of one pixel below.
    img.setDotsPerMeterX(3780);
    img.setDotsPerMeterY(3780);
    img.fill(Qt::white);
    QPainter p(&img);
    SetZoomMapping(p, 0, 0, 1);
    double x0 = 0, y0 = 0;
    g->Paint(p, x0, y0, 1, true);
    // Painting must be finished before the pixels are read.
    p.end();
    // Starts empty and grows by each red pixel into their bounding box.
    QRect red;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) == QColor(Qt::red).rgb())
                red |= QRect(x, y, 1, 1);
    // 40 x 20 mm at 96 dpi: 151 x 76 pixels from the top-left corner
    EXPECT_EQ(red.topLeft(), QPoint(0, 0));
    EXPECT_NEAR(red.width(), 151, 1);
    EXPECT_NEAR(red.height(), 76, 1);
}

TEST_F(ReportGraphicsTest, FileNamesAndAddresses)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(picture.save(dir.filePath(u"logo.png"_s)));
    report.ReportFilename = dir.filePath(u"Bericht.mrd"_s);

    auto *g = Add<TQvReportGraphic>(40, 40);
    g->SetFilename(u"logo.png"_s); // not below the program: below the report file
    ASSERT_NE(g->Picture(), nullptr);
    EXPECT_EQ(g->Picture()->size(), QSize(200, 100));

    {
        TraceCapture trace;
        g->SetFilename(u"fehlt.png"_s);
        // The trace must show the full path that was tried, not just the name given, which
        // Filename still returns afterwards. The former picture is dropped and not left standing
        // under the new name.
        EXPECT_TRUE(trace.Has(tkError, u"TQvReportGraphic.SetFilename("_s +
                                           dir.filePath(u"fehlt.png"_s) +
                                           u"): Die Bilddatei ist nicht lesbar."_s));
    }
    EXPECT_EQ(g->Picture(), nullptr);
    EXPECT_EQ(g->Filename(), u"fehlt.png"_s);

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    QString asked;
    report.LoadImageFromURL = [&](const QString &url, QByteArray &out) {
        asked = url;
        out = png;
        return true;
    };
    g->SetFilename(u"http://example.org/\\logo.png"_s);
    // The "/\" in the address reaches the handler as a single slash.
    EXPECT_EQ(asked, u"http://example.org/logo.png"_s);
    ASSERT_NE(g->Picture(), nullptr);
    asked.clear();
    g->SetFilename(u"HTTP://example.org/logo.png"_s); // capitals: a file name
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(g->Picture(), nullptr);
    report.LoadImageFromURL = [](const QString &, QByteArray &out) {
        // The handler reports success, but the bytes cannot be decoded as an image, so the element
        // ends up without a picture.
        out = "keine Bilddaten";
        return true;
    };
    g->SetFilename(u"http://example.org/text"_s);
    EXPECT_EQ(g->Picture(), nullptr);

    // With this switch on, only the file's own name is kept: "/anderswo/logo.png" is looked up in
    // ReportPath, and the stored name changes with it.
    report.UseReportPath = true;
    report.ReportPath = dir.path() + u"/"_s;
    g->SetFilename(u"/anderswo/logo.png"_s);
    EXPECT_EQ(g->Filename(), dir.filePath(u"logo.png"_s));
    EXPECT_NE(g->Picture(), nullptr);
}

// A picture is requested once for each distinct key and then reused, even after another key was
// shown in between.
TEST_F(ReportGraphicsTest, PictureEventOncePerKey)
{
    auto *f = Add<TQvReportGraphicField>(40, 40);
    f->SetFieldName(u"Bild"_s);
    f->Prepare();
    QStringList keys;
    report.OnGetPicture = [&](TQvReportListItem *item, const QString &key, QImage &out) {
        EXPECT_EQ(item, f);
        keys << key;
        // The width tells the pictures apart: 10 for "a", 20 for anything else.
        out = QImage(key == u"a"_s ? 10 : 20, 10, QImage::Format_ARGB32);
    };
    TDataSetCache *cache = detail->DataCache();
    for (int row = 0; row < 3; ++row) {
        cache->SetCurrentRowIndex(row);
        f->GetPicture();
        EXPECT_EQ(f->Picture()->width(), row < 2 ? 10 : 20);
    }
    // Three rows with the keys a, a, b cause two requests. Going back to row 0 adds none, so more
    // than the latest picture is remembered.
    EXPECT_EQ(keys, (QStringList{u"a"_s, u"b"_s}));
    cache->SetCurrentRowIndex(0);
    f->GetPicture();
    EXPECT_EQ(f->Picture()->width(), 10);
    EXPECT_EQ(keys.size(), 2);

    f->SetFieldName(u"bild"_s); // a new name asks again
    f->Prepare();
    f->GetPicture();
    EXPECT_EQ(keys.size(), 3);

    report.Designing = true;
    // In the designer the field shows dataset and field name in place of a value, with the field
    // name spelled as it was set.
    EXPECT_EQ(f->Value(), u"[qryBilder].[bild]"_s);
}

// The bare report has no bands, so there is no detail band to supply data. The field refuses to be
// constructed, while a plain graphic needs no data and is accepted.
TEST_F(ReportGraphicsTest, PictureFieldNeedsADetailBand)
{
    TGraphicsTestReport bare;
    TQvReportElements elements(nullptr, &bare);
    EXPECT_THROW(TQvReportGraphicField f(&elements), Exception);
    EXPECT_NO_THROW(TQvReportGraphic g(&elements));
}

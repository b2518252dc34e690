// Painted elements compared with reference pictures made by this renderer and looked at
// when they were made. A picture is redrawn into the source tree with
// MORVEK_WRITE_REFERENCES=1; a missing reference fails the test.
#include "reportengine/QvReportElements.h"
#include "reportengine/QvReportGraphics.h"

#include "platform/DateTime.h"
#include "platform/SysUtils.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// The smallest band the elements can be attached to. SetLeft and SetTop do nothing, so Place() is
// how the fixture gives the band its extent.
class TPicturesTestBand : public TQvReportListItem
{
    Q_OBJECT

public:
    using TQvReportListItem::TQvReportListItem;
    void SetLeft(double) override {}
    void SetTop(double) override {}
    double RealHeight() const override { return Height(); }
    QRect ScreenRect() const override { return {}; }
    // The rectangle starts at the origin, so 100 and height are its far edges and its size at
    // once.
    void Place(double height) { m_drawRect = {0, 0, 100, height}; }
};

// Pixels whose channels differ by more than a font renderer's rounding, and how many of
// them a picture may have (edges of glyphs move by one pixel between font versions).
constexpr int kChannelTolerance = 64;
// A share of the whole picture: at 756 × 227 = 171612 pixels the limit is 1716.12, so 1716
// differing pixels still pass and 1717 fail.
constexpr double kDifferingShare = 0.01;

struct TPictureDifference
{
    int differing = 0;
    int total = 0;
};

// The result counts pixels rather than judging them; the caller applies kDifferingShare. The total
// comes from the first picture.
TPictureDifference comparePictures(const QImage &a, const QImage &b)
{
    TPictureDifference d;
    // Both sides are brought to one format first, because a picture loaded from a file may have
    // another format than the painted one.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    d.total = x.width() * x.height();
    // Pictures of different size count as wholly different. The early return also keeps the loop
    // below from reading outside the second picture.
    if (x.size() != y.size()) {
        d.differing = d.total;
        return d;
    }
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            // One channel over the limit is enough, and a difference of exactly 64 still passes.
            // Alpha is not compared.
            if (std::abs(qRed(p) - qRed(q)) > kChannelTolerance ||
                std::abs(qGreen(p) - qGreen(q)) > kChannelTolerance ||
                std::abs(qBlue(p) - qBlue(q)) > kChannelTolerance)
                ++d.differing;
        }
    return d;
}

class TPicturesTestReport : public TQvReportBase
{
public:
    // A clock that stands still at noon of a fixed day, so that a painted date can match its
    // stored picture on a later day.
    TDateTime Now() const override { return EncodeDate(2026, 12, 15) + 0.5; }
};

class ReportPicturesTest : public ::testing::Test
{
protected:
    TPicturesTestReport report;
    // The order of these members matters: each refers to one above it, and destruction runs
    // backwards, so elements goes before its band and the report goes last.
    TQvReportList bands{&report};
    TPicturesTestBand *band = nullptr;
    std::unique_ptr<TQvReportElements> elements;

    void SetUp() override
    {
        // Glyphs depend on family and size, so both are fixed here instead of being left to the
        // defaults.
        report.Font.Name = u"DejaVu Sans"_s;
        report.Font.Size = 10;
        band = static_cast<TPicturesTestBand *>(
            bands.Add(std::make_unique<TPicturesTestBand>(&bands)));
        band->Place(30);
        elements = std::make_unique<TQvReportElements>(band, &report);
    }

    // The element belongs to elements from here on; the returned pointer is borrowed and ends with
    // the fixture. T must be constructible from the element list.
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

    TQvReportLabel *Label(const QString &caption, double left, double top, double width,
                          double height)
    {
        auto *l = Add<TQvReportLabel>(left, top, width, height);
        l->SetCaption(caption);
        return l;
    }

    // Every element of the band twice its size (logical units of 1/100 mm × 0.5) on a
    // 100 × 30 mm picture.
    QImage Paint()
    {
        // 3780 dots per metre are 3.78 pixels per millimetre. Doubled, 100 mm become 756 pixels
        // and 30 mm become 226.8, rounded to 227. Size, resolution and the 0.5 below must change
        // together.
        QImage img(756, 227, QImage::Format_ARGB32);
        img.setDotsPerMeterX(3780);
        img.setDotsPerMeterY(3780);
        // A new QImage holds undefined pixels, so without the fill the background would be random.
        img.fill(Qt::white);
        QPainter p(&img);
        SetZoomMapping(p, 0, 0, 0.5);
        for (int i = 0; i < elements->Count(); ++i) {
            // Declared inside the loop, so each element starts from 0, 0 whatever Paint did with
            // the variables of the one before.
            double x0 = 0, y0 = 0;
            static_cast<TQvReportElement *>(elements->Items(i))->Paint(p, x0, y0, 3, true);
        }
        // The painter has to let go of the image before the image is handed out.
        p.end();
        return img;
    }

    // The ASSERT macros leave only this helper, not the test that called it, so the tests call it
    // as their last step. In writing mode nothing is compared.
    void ExpectLikeReference(const QString &name)
    {
        const QImage painted = Paint();
        const QString file = QStringLiteral(MORVEK_REFERENCE_DIR) + u'/' + name + u".png"_s;
        // An unset variable or one that is not a number reads as 0, so only the value 1 redraws.
        if (qEnvironmentVariableIntValue("MORVEK_WRITE_REFERENCES") == 1) {
            // Saving an image does not create directories; mkpath also succeeds when the path
            // exists already.
            QDir().mkpath(QStringLiteral(MORVEK_REFERENCE_DIR));
            ASSERT_TRUE(painted.save(file)) << file.toStdString();
            return;
        }
        const QImage reference(file);
        ASSERT_FALSE(reference.isNull()) << "no reference picture " << file.toStdString();
        const TPictureDifference d = comparePictures(painted, reference);
        if (d.differing > d.total * kDifferingShare) {
            // The name is the same on each run, so a later failure replaces the picture kept
            // before.
            const QString kept = QDir::temp().filePath(u"painted-"_s + name + u".png"_s);
            painted.save(kept);
            ADD_FAILURE() << name.toStdString() << ": " << d.differing << " of " << d.total
                          << " pixels differ; painted picture kept as " << kept.toStdString();
        }
    }
};

} // namespace

TEST_F(ReportPicturesTest, LabelsAlignedTurnedAndRich)
{
    Label(u"links oben"_s, 2, 2, 40, 6);
    auto *centre = Label(u"Mitte"_s, 2, 10, 40, 6);
    centre->SetAlignmentH(taCenter);
    auto *right = Label(u"rechts 1.234,50"_s, 2, 18, 40, 6);
    right->SetAlignmentH(taRightJustify);
    // The box is narrow and high because text turned by 90 degrees runs along the height.
    auto *turned = Label(u"gedreht"_s, 46, 2, 8, 26);
    turned->SetTextAngle(90);
    auto *rich = Label(u"{\\rtf1\\ansi Normal {\\b fett} und {\\i kursiv}\\par zweite Zeile}"_s, 58,
                       2, 40, 14);
    rich->SetRichText(true);
    auto *multi = Label(u"eins zwei drei vier fünf sechs"_s, 58, 18, 40, 10);
    multi->SetAlignmentV(1);
    ExpectLikeReference(u"labels"_s);
}

TEST_F(ReportPicturesTest, SystemDataAndPicture)
{
    // Page and count differ, so a label that showed one in place of the other would change the
    // picture.
    report.CurrentPage = 3;
    report.PageCount = 7;
    auto *page = Add<TQvReportSystemDataLabel>(2, 2, 40, 6);
    page->SetSystemDataType(sdPageNo);
    page->SetCaption(u"Seite %d von"_s);
    auto *count = Add<TQvReportSystemDataLabel>(2, 8, 40, 6);
    count->SetSystemDataType(sdNumPages);
    count->SetAlignmentH(taRightJustify);
    count->SetCaption(u"Seiten:"_s);
    auto *date = Add<TQvReportSystemDataLabel>(2, 16, 40, 6);
    date->SetSystemDataType(sdDateTime);
    date->SetCaption(u"Stand: \"dd.mm.yyyy"_s);
    // A 2:1 picture in square boxes of 24 × 24 shows whether its proportions are kept: with them
    // it fills at most 24 × 12.
    QImage picture(200, 100, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.setBrush(QColor(0, 90, 160));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRect(10, 10, 180, 80));
    p.setBrush(QColor(230, 120, 0));
    p.drawRect(QRect(80, 30, 40, 40));
    p.end();
    auto *kept = Add<TQvReportGraphic>(46, 2, 24, 24);
    kept->SetPicture(picture);
    kept->SetKeepAspectRation(true);
    auto *stretched = Add<TQvReportGraphic>(72, 2, 24, 24);
    stretched->SetPicture(picture);
    ExpectLikeReference(u"systemdata-picture"_s);
}

// Checks the comparison itself, without a reference file. The 100 × 50 picture has 5000 pixels, so
// the allowed share is 50.
TEST(ReportPicturesCompareTest, ToleranceCatchesAMovedElementButNotAPixel)
{
    QImage a(100, 50, QImage::Format_ARGB32);
    a.fill(Qt::white);
    // The copy shares its pixels with a until setPixel writes to it; then b gets its own and a
    // stays white.
    QImage b = a;
    b.setPixel(3, 3, qRgb(0, 0, 0));
    EXPECT_EQ(comparePictures(a, b).differing, 1);
    QPainter p(&b);
    p.fillRect(QRect(10, 10, 20, 20), Qt::black);
    p.end();
    // The square adds 20 × 20 = 400 pixels to the single one, and 401 is well over 50.
    EXPECT_GT(comparePictures(a, b).differing, int(5000 * kDifferingShare));
    EXPECT_EQ(comparePictures(a, a.scaled(99, 50)).differing, 5000);
}

#include "QvReportPicturesTest.moc"

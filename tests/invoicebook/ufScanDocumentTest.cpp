// The scan window with SANE's test backend, through a private SANE configuration: a colour
// scan kept as <folder>/<number>.JPG, a monochrome one as .BMP, a stored image shown again
// with "Scannen" disabled, the old glued file name found, the zoom steps, and a missing
// scanner reported without a file.
#include "invoicebook/forms/ufScanDocument.h"

#include "common/DialogDriver.h"
#include "common/TestSettings.h"
#include "common/TestSupport.h"
#include "foundation/uRegistry.h"
#include "invoicebook/DocumentScan.h"
#include "platform/Exception.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QImage>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

class ScanDocumentTest : public testing::Test
{
protected:
    void SetUp() override
    {
        TestSupport::InitSettingsIn(TestSupport::FreshDir(u"scan-settings"_s));
        saneDir = TestSupport::FreshDir(u"sane"_s);
        previousSaneDir = qgetenv("SANE_CONFIG_DIR");
        qputenv("SANE_CONFIG_DIR", QFile::encodeName(saneDir));
        // the folder setting without a trailing separator: names are joined as paths
        folder = TestSupport::FreshDir(u"scans"_s);
        SetHKLocalText(ScanSection, ScanFolderKey, folder);
        useTestBackend(u"Color"_s, 8);
    }
    void TearDown() override { qputenv("SANE_CONFIG_DIR", previousSaneDir); }

    // One test device delivering a small page (20 × 25 mm) in the mode given.
    void useTestBackend(const QString &mode, int depth)
    {
        TestSupport::WriteFile(saneDir + u"/dll.conf"_s, "test\n");
        TestSupport::WriteFile(saneDir + u"/test.conf"_s,
                               u"number_of_devices 1\nmode %1\ndepth %2\nresolution 75\n"
                               u"test-picture \"Color pattern\"\nbr_x 20.0\nbr_y 25.0\n"_s.arg(mode)
                                   .arg(depth)
                                   .toUtf8());
    }
    QStringList files() const { return QDir(folder).entryList(QDir::Files); }

    QString saneDir;
    QByteArray previousSaneDir;
    QString folder;
};

TEST_F(ScanDocumentTest, ColourScanIsKeptAsJpgAndShownAgain)
{
    {
        TfScanDocument dlg(nullptr, u"4711"_s);
        auto *scan = TestSupport::child<QPushButton>(&dlg, u"sbScanDialog"_s);
        EXPECT_TRUE(scan->isEnabled());
        EXPECT_TRUE(dlg.Picture().isNull());
        dlg.sbScanDialogClick();
        ASSERT_FALSE(dlg.Picture().isNull());
        EXPECT_TRUE(dlg.WasScanned());
        EXPECT_GT(dlg.Picture().width(), 10);
        EXPECT_TRUE(dlg.Picture().allGray() == false) << "a colour page";
        // the first device is stored for the next scans
        EXPECT_EQ(GetHKLocalText(ScanSection, ScanDeviceKey, QString()), u"test:0"_s);
        EXPECT_TRUE(files().isEmpty()) << "nothing written before the window closes";
        dlg.accept();
        EXPECT_EQ(dlg.CurrentFilename(), QDir(folder).filePath(u"4711.JPG"_s));
    }
    EXPECT_EQ(files(), QStringList{u"4711.JPG"_s});
    const QByteArray jpeg = TestSupport::ReadFile(QDir(folder).filePath(u"4711.JPG"_s));
    EXPECT_TRUE(jpeg.startsWith("\xFF\xD8")) << "a JPEG file";
    EXPECT_FALSE(QFile::exists(folder + u"4711.JPG"_s)) << "not glued to the folder's name";

    // again: the picture, fitted, and no second scan
    TfScanDocument again(nullptr, u"4711"_s);
    EXPECT_FALSE(again.Picture().isNull());
    EXPECT_FALSE(TestSupport::child<QPushButton>(&again, u"sbScanDialog"_s)->isEnabled());
    again.show();
    const QSize fitted = again.PaintSize();
    EXPECT_TRUE(fitted.width() <= again.findChild<QWidget *>(u"ScrollBox1"_s)->width());
    again.tbZoomOriginalClick();
    EXPECT_EQ(again.PaintSize(), again.Picture().size());
    again.tbZoomInClick();
    EXPECT_EQ(again.PaintSize().width(), qRound(again.Picture().width() * 1.4142));
    again.tbZoomOutClick();
    again.tbZoomOutClick();
    EXPECT_EQ(again.PaintSize().width(),
              qRound(qRound(again.Picture().width() * 1.4142) / 1.4142 / 1.4142));
    // closing without a scan writes nothing
    const QByteArray before = TestSupport::ReadFile(QDir(folder).filePath(u"4711.JPG"_s));
    again.accept();
    EXPECT_EQ(files(), QStringList{u"4711.JPG"_s});
    EXPECT_EQ(TestSupport::ReadFile(QDir(folder).filePath(u"4711.JPG"_s)), before);
}

// Before the first scan the viewer is empty in the window's own background (not black) and
// says what to do; the scanned page takes the hint's place.
TEST_F(ScanDocumentTest, EmptyViewerShowsTheWindowBackgroundAndAHintUntilTheScan)
{
    TfScanDocument dlg(nullptr, u"4713"_s);
    dlg.show();
    auto *viewer = dlg.findChild<QScrollArea *>(u"ScrollBox1"_s);
    auto *paint = TestSupport::child<QLabel>(&dlg, u"PaintBox1"_s);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(paint->text(), ScanViewerHint);
    EXPECT_TRUE(paint->isVisible());

    // a corner of the viewer, away from the hint's text, as the window paints it
    const QImage shot = dlg.grab().toImage();
    const QPoint corner = viewer->viewport()->mapTo(&dlg, QPoint(4, 4));
    const QColor background = dlg.palette().color(QPalette::Window);
    ASSERT_NE(background, QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(corner * shot.devicePixelRatio()).rgb(), background.rgb());
    const QPoint farCorner = viewer->viewport()->mapTo(
        &dlg, QPoint(viewer->viewport()->width() - 5, viewer->viewport()->height() - 5));
    EXPECT_EQ(shot.pixelColor(farCorner * shot.devicePixelRatio()).rgb(), background.rgb());

    dlg.sbScanDialogClick();
    ASSERT_FALSE(dlg.Picture().isNull());
    EXPECT_TRUE(paint->text().isEmpty());
    EXPECT_FALSE(paint->pixmap().isNull());
    dlg.tbZoomOriginalClick();
    EXPECT_EQ(dlg.PaintSize(), dlg.Picture().size()) << "the zoom sizes the picture again";
}

TEST_F(ScanDocumentTest, MonochromeScanIsKeptAsBmp)
{
    useTestBackend(u"Gray"_s, 1); // the test backend's monochrome: grey at 1 bit
    {
        TfScanDocument dlg(nullptr, u"4712"_s);
        dlg.sbScanDialogClick();
        ASSERT_EQ(dlg.Picture().depth(), 1);
        dlg.accept();
    }
    EXPECT_EQ(files(), QStringList{u"4712.BMP"_s});
    EXPECT_TRUE(TestSupport::ReadFile(QDir(folder).filePath(u"4712.BMP"_s)).startsWith("BM"));
    TfScanDocument again(nullptr, u"4712"_s);
    EXPECT_FALSE(again.Picture().isNull());
    EXPECT_FALSE(TestSupport::child<QPushButton>(&again, u"sbScanDialog"_s)->isEnabled());
}

TEST_F(ScanDocumentTest, StoredImagesAreFoundUnderTheirNames)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    // the old glued name of a folder setting without separator, and a .BMP
    ASSERT_TRUE(image.save(folder + u"4713.JPG"_s, "JPEG"));
    ASSERT_TRUE(image.save(QDir(folder).filePath(u"4714.BMP"_s), "BMP"));
    ASSERT_TRUE(image.save(QDir(folder).filePath(u"4715.BMP"_s), "BMP"));
    ASSERT_TRUE(image.save(QDir(folder).filePath(u"4715.JPG"_s), "JPEG"));

    const struct
    {
        const char16_t *number;
        QString found;
    } cases[] = {
        {u"4713", folder + u"4713.JPG"_s},
        {u"4714", QDir(folder).filePath(u"4714.BMP"_s)},
        {u"4715", QDir(folder).filePath(u"4715.JPG"_s)}, // the .JPG before the .BMP
        {u"4716", QString()},
        {u"../4715", QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.number).toStdString());
        EXPECT_EQ(FindScanFile(folder, QString::fromUtf16(c.number)), c.found);
    }
    TfScanDocument glued(nullptr, u"4713"_s);
    EXPECT_EQ(glued.Picture().size(), QSize(40, 30));
    EXPECT_FALSE(TestSupport::child<QPushButton>(&glued, u"sbScanDialog"_s)->isEnabled());
    EXPECT_THROW(TfScanDocument(nullptr, u"../x"_s), Exception);
}

TEST_F(ScanDocumentTest, WithoutScannerNothingIsKept)
{
    TestSupport::WriteFile(saneDir + u"/dll.conf"_s, "\n");
    TfScanDocument dlg(nullptr, u"4720"_s);
    try {
        dlg.sbScanDialogClick();
        ADD_FAILURE() << "scanned without scanner";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), u"Es wurde kein Scanner gefunden."_s);
    }
    EXPECT_FALSE(dlg.WasScanned());
    dlg.accept();
    EXPECT_TRUE(files().isEmpty());
    EXPECT_TRUE(GetHKLocalText(ScanSection, ScanDeviceKey, QString()).isEmpty());
}

} // namespace

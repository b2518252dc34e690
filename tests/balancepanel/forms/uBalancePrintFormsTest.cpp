// The balance sheet in the program's print preview: its column ranges are the strips, each
// with its own pages as the print lays them out, every page painted by the print routine,
// and the page shown printed alone.
#include "balancepanel/forms/uBalancePrintForms.h"

#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelPrint.h"
#include "common/DialogDriver.h"
#include "common/TestSupport.h"
#include "fixtures/BalanceSampleSheet.h"
#include "ui/Printer.h"
#include "ui/uOOCalc.h"

#include <QtCore/QBuffer>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using TestSupport::child;
using TestSupport::click;

namespace {

int PdfPages(const QString &file)
{
    QProcess qpdf;
    qpdf.start(u"qpdf"_s, {u"--show-npages"_s, file});
    EXPECT_TRUE(qpdf.waitForFinished(60000));
    return QString::fromUtf8(qpdf.readAllStandardOutput()).trimmed().toInt();
}

int InkOf(const QImage &image)
{
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    return dark;
}

// A sample sheet of the given size in the pinned font.
void BuildSheet(TBalanceGrid &grid, int rows, int cols)
{
    TBalanceSampleShape shape;
    shape.Rows = rows;
    shape.Cols = cols;
    shape.FontFamily = TestSupport::PinnedFontFamily();
    BuildBalanceSampleSheet(grid, shape);
}

} // namespace

TEST(BalancePrintFormsTest, PreviewPagesThroughTheRangesAsThePrintDoes)
{
    InitBalancePanel();
    InstallBalancePrinting(); // the program's printer
    TestSupport::Responder().Reset();
    TBalanceGrid grid;
    BuildSheet(grid, 90, 14); // more than one page per range, more than one range on A4
    grid.ChangeSettings([&](TBalanceReportSettings &s) { s.LeftMarginLines = 1; });
    const QString file = TestSupport::FreshDir(u"balance-preview"_s) + u"/job.pdf"_s;
    Printer().Device().setOutputFormat(QPrinter::PdfFormat);
    Printer().Device().setOutputFileName(file);

    TfPrintPreview preview(nullptr, BalancePreviewSource(grid));
    const int dpi = grid.PixelsPerInch();
    const QSizeF area = Printer().Device().pageRect(QPrinter::Millimeter).size();
    const TBalancePrintLayout layout = BalancePrintLayoutFor(
        grid, QSize(qRound(area.width() / 25.4 * dpi), qRound(area.height() / 25.4 * dpi)), dpi,
        dpi);
    ASSERT_GE(layout.Ranges.size(), 2);
    EXPECT_EQ(preview.StripCount(), layout.Ranges.size());
    QList<QImage> shown;
    for (int strip = 1; strip <= preview.StripCount(); ++strip) {
        SCOPED_TRACE(strip);
        preview.SetStrip(strip);
        EXPECT_EQ(preview.PageCount(), layout.PageCount(strip));
        EXPECT_GE(preview.PageCount(), 2);
        preview.SetPage(2);
        shown << preview.PageArea()->grab().toImage();
        EXPECT_GT(InkOf(shown.last()), 1000) << "the rows and the footer are painted";
    }
    EXPECT_NE(shown.first(), shown.last());
    EXPECT_EQ(child<QLabel>(&preview, u"lblStatus"_s)->text(),
              u"Seite 2 "_s + TfPrintPreview::StripLetter(preview.StripCount()));

    // the page shown alone, then all pages: as many as the preview pages through
    click(&preview, u"btnPrintPage"_s);
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty())
        << TestSupport::Responder().Texts().join(u'\n').toStdString();
    EXPECT_EQ(PdfPages(file), 1);
    click(&preview, u"btnPrintAll"_s);
    EXPECT_EQ(PdfPages(file), layout.Pages.size());
}

// The transfer to the spreadsheet program goes the way of every workbook: handed over from
// the user's own folder (not a fixed file in the folder all users share), and where no
// program opens .xlsx files the user is asked where to save it.
TEST(BalancePrintFormsTest,
     TheWorkbookGoesToTheUsersProgramOrWhereTheUserSaysAndNeverToTheSharedTemp)
{
    InitBalancePanel();
    InstallBalancePrinting();
    TestSupport::Responder().Reset();
    TBalanceGrid grid;
    BuildSheet(grid, 4, 3);

    const QString saved = TestSupport::FreshDir(u"balance-workbook"_s) + u"/Bilanz.xlsx"_s;
    for (const bool programThere : {true, false}) {
        SCOPED_TRACE(programThere ? "with a program" : "without a program");
        TestSupport::Responder().Reset();
        TestSupport::Responder().fileAnswers = {saved};
        QStringList opened;
        const TSpreadsheetOpener before =
            SetSpreadsheetOpener([&opened, programThere](const QString &file) {
                opened << file;
                return programThere;
            });
        grid.OLEtoExcel();
        SetSpreadsheetOpener(before);

        ASSERT_EQ(opened.size(), 1);
        EXPECT_TRUE(
            opened[0].startsWith(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)))
            << opened[0].toStdString();
        const auto &requests = TestSupport::Responder().fileRequests;
        if (programThere) {
            EXPECT_TRUE(requests.isEmpty());
            continue;
        }
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].title, u"Speichern unter"_s);
        EXPECT_TRUE(QFileInfo(saved).isFile());
        EXPECT_FALSE(QFileInfo::exists(opened[0]));
    }
}

// A report saved while the program's printer was set to landscape opens with the printer
// turned back to landscape, and one saved upright turns it upright again.
TEST(BalancePrintFormsTest, AReportKeepsThePrintersOrientation)
{
    InitBalancePanel();
    InstallBalancePrinting();
    TBalanceGrid grid;
    BuildSheet(grid, 3, 2);
    const auto saved = [&grid] {
        QByteArray data;
        QBuffer file(&data);
        file.open(QIODevice::ReadWrite);
        grid.SaveToFile(u"bericht.bpr"_s, file, TBalanceStreamKind::File);
        return data;
    };
    const auto opened = [](QByteArray data) {
        QBuffer file(&data);
        file.open(QIODevice::ReadOnly);
        TBalanceGrid other;
        other.LoadFromFile(u"bericht.bpr"_s, file, TBalanceStreamKind::File);
    };
    for (const bool landscape : {true, false}) {
        SCOPED_TRACE(landscape ? "landscape" : "upright");
        Printer().SetLandscape(landscape);
        const QByteArray report = saved();
        Printer().SetLandscape(!landscape);
        opened(report);
        EXPECT_EQ(Printer().Landscape(), landscape);
    }
}

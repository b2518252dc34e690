// The print preview over a report grid and the print options dialog, offscreen: paging
// through strips and pages, zoom, printing the page shown, and the options going to the
// grid as they are changed.

#include "personnelcost/forms/uPrintPreview.h"
#include "personnelcost/forms/ufHalvoniPrinterSettings.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "personnelcost/report/uHalvoniPanelRowObjects.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "ui/Printer.h"

#include "tests/common/DialogDriver.h"
#include "tests/common/TestSupport.h"

#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtPrintSupport/QPrinter>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using TestSupport::child;
using TestSupport::click;

namespace {

// A column whose cells fail on paper (a printer failing midway); on screen it draws.
class TFailingPrintColumn : public TPersColObject
{
public:
    using TPersColObject::TPersColObject;
    // Called for a cell of column 9 while the page is being painted, so the exception leaves the
    // drawing halfway down a page, with the job already begun. That is the state the abort has to
    // clean up.
    void DrawCellText(QPainter &Canvas, const QRect &Rect, THalvoniGrid &Grid,
                      TPersRowObject *RowObject, TGridDrawState State) override
    {
        // The text Papierstau comes back in the message that AFailingPageAbortsThePrintJob
        // compares, so the two change together.
        if (Grid.IsPrinting)
            throw EInOutError(u"Papierstau"_s);
        TPersColObject::DrawCellText(Canvas, Rect, Grid, RowObject, State);
    }
};

// Nine plain value columns of 100 pixels with column 1 repeated: on A4 portrait two strips
// (columns 1-7, then 1, 8, 9); four lines with a page break after the second: two pages.
class HalvoniPrintFormsTest : public ::testing::Test
{
protected:
    // Cuts the grid down to one row and one column first, so that the report's own lines and
    // columns count from 1 whatever a new grid holds.
    void SetUp() override
    {
        // The responder is shared between tests. Without the reset, beeps and messages of an
        // earlier test would count in this one.
        TestSupport::Responder().Reset();
        // At 96 pixels per inch the 210 mm of A4 are 210 / 25.4 * 96 = 793.7 pixels: seven columns
        // take 700 and fit, an eighth would make 800 and goes to the next strip.
        grid.SetPixelsPerInch(96);
        grid.SetRowCount(THalvoniGridChange(grid, u"Rastergröße").Write(), 1);
        grid.SetColCount(THalvoniGridChange(grid, u"Rastergröße").Write(), 1);
        for (int c = 1; c <= 9; ++c) {
            // The count grows before the column is filled, since index c exists only from then on:
            // for c = 1 the grid gets its second column.
            grid.SetColCount(THalvoniGridChange(grid, u"Rastergröße").Write(), c + 1);
            grid.SetColObject(THalvoniGridChange(grid, u"Spaltenobjekt").Write(), c,
                              std::make_unique<TPersColObject>(&grid));
            grid.SetColWidths(THalvoniGridChange(grid, u"Spaltenbreite").Write(), c, 100);
        }
        // One repeated column is why strip b starts with column 1 again before 8 and 9.
        grid.SetLeftMarginLines(THalvoniGridChange(grid, u"Druckoptionen").Write(), 1);
        for (const HalvoniPanelDefs::TRowType type :
             {HalvoniPanelDefs::ptValue, HalvoniPanelDefs::ptValue, HalvoniPanelDefs::ptFF,
              HalvoniPanelDefs::ptValue}) {
            grid.AddRow(THalvoniGridChange(grid, u"Zeile anfügen").Write(), u"R"_s, u"Zeile"_s,
                        false, type, HalvoniPanelDefs::pcaRight, 0);
            const int r = grid.RowCount() - 1;
            grid.SetRowHeights(THalvoniGridChange(grid, u"Zeilenhöhe").Write(), r, 20);
            for (int c = 1; c < grid.ColCount(); ++c)
                grid.SetCells(THalvoniGridChange(grid, u"Zelltext").Write(), c, r,
                              u"C%1R%2"_s.arg(c).arg(r));
        }
        // The paper is set by hand, in millimetres, so the strips counted below don't depend on
        // what the printer is set to. PreviewPrinterSetUpTurnsThePage takes it from the printer
        // instead.
        grid.PrinterPaperMM = QSizeF(210, 297);
        grid.SetReportTitle(THalvoniGridChange(grid, u"Eigenschaften").Write(), u"Vorschau"_s);
    }

    // The status names page and strip together, the page as a number and the strip as a letter:
    // "Seite 2 b" is page 2, strip 2.
    static QString status(QWidget *form) { return child<QLabel>(form, u"lblStatus"_s)->text(); }

    // Counts the pixels darker than middle grey (below 128 of 255). White paper gives 0, so a page
    // left blank can't pass a lower bound.
    static int inkOf(const QImage &image)
    {
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                dark += qGray(image.pixel(x, y)) < 128;
        return dark;
    }

    // The previews and dialogs work on this grid by reference. They are locals of the test bodies
    // and so are gone before the fixture and its grid.
    THalvoniGrid grid;
};

// Has the external program pdftotext write the text to standard output (the "-"). It uses EXPECT
// because ASSERT can't be used in a function that returns a value; if the program fails, the
// caller goes on with whatever text came.
QString pdfText(const QString &file)
{
    QProcess pdftotext;
    pdftotext.start(u"pdftotext"_s, {u"-layout"_s, file, u"-"_s});
    EXPECT_TRUE(pdftotext.waitForFinished(60000));
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

} // namespace

// Walks 1 a, 1 b, 2 b, 1 b, 1 a. Strip and page move apart from each other: turning the page keeps
// strip b.
TEST_F(HalvoniPrintFormsTest, PreviewPagesThroughStripsAndPages)
{
    TfPrintPreview preview(nullptr, 0, HalvoniPreviewSource(grid));
    EXPECT_EQ(preview.windowTitle(), u"Druckvorschau"_s);
    EXPECT_EQ(preview.StripCount(), 2);
    EXPECT_EQ(preview.PageCount(), 2);
    EXPECT_EQ(status(&preview), u"Seite 1 a"_s);
    EXPECT_FALSE(child<QToolButton>(&preview, u"btnPrevStrip"_s)->isEnabled());

    click(&preview, u"btnNextStrip"_s);
    EXPECT_EQ(status(&preview), u"Seite 1 b"_s);
    EXPECT_FALSE(child<QToolButton>(&preview, u"btnNextStrip"_s)->isEnabled());
    click(&preview, u"btnNextPage"_s);
    EXPECT_EQ(status(&preview), u"Seite 2 b"_s);
    EXPECT_EQ(child<QLabel>(&preview, u"lblStrip"_s)->text(), u"b"_s);
    EXPECT_EQ(child<QLabel>(&preview, u"lblPage"_s)->text(), u"2"_s);
    EXPECT_EQ(child<QSpinBox>(&preview, u"udPage"_s)->value(), 2);
    // navigation stays within the counts
    preview.SetPage(5);
    EXPECT_EQ(preview.Page(), 2);
    // The spin box works both ways: it followed the buttons above, and setting it turns the page
    // here.
    child<QSpinBox>(&preview, u"udPage"_s)->setValue(1);
    EXPECT_EQ(status(&preview), u"Seite 1 b"_s);
    click(&preview, u"btnPrevStrip"_s);
    EXPECT_EQ(status(&preview), u"Seite 1 a"_s);
}

TEST_F(HalvoniPrintFormsTest, PreviewZoomsThePageAndDrawsEachPageOfItsOwn)
{
    TfPrintPreview preview(nullptr, 0, HalvoniPreviewSource(grid));
    QWidget *page = preview.PageArea();
    // Taken before any zooming, as the measure for the way back to 100 %.
    const QSize actual = page->size();
    // A4 at the screen's resolution
    EXPECT_EQ(actual.width(), qRound(210 / 25.4 * preview.logicalDpiX()));
    click(&preview, u"btnZoomIn"_s);
    EXPECT_DOUBLE_EQ(preview.Zoom(), 1.2);
    // The rounding comes after the zoom. At 96 dpi 793.70 * 1.2 = 952.44 gives 952, while zooming
    // the rounded 794 would give 952.8 and so 953.
    EXPECT_EQ(page->width(), qRound(210 / 25.4 * preview.logicalDpiX() * 1.2));
    // Two steps out after one step in, so that the page ends below its actual size and not merely
    // back at it.
    click(&preview, u"btnZoomOut"_s);
    click(&preview, u"btnZoomOut"_s);
    EXPECT_LT(page->width(), actual.width());
    click(&preview, u"btnZoom100"_s);
    EXPECT_EQ(page->size(), actual);
    // zoom keeps the paging
    EXPECT_EQ(preview.PageCount(), 2);

    const QImage first = page->grab().toImage();
    preview.SetStrip(2);
    preview.SetPage(2);
    const QImage last = page->grab().toImage();
    // The last page has three columns and one line where the first has seven columns and two,
    // hence the lower bound for it below.
    EXPECT_GT(inkOf(first), 1000) << "the header box, the rows and the footer are drawn";
    EXPECT_GT(inkOf(last), 500);
    EXPECT_NE(first, last);
    EXPECT_FALSE(grid.IsPrinting);
}

// Picks the last of the four sheets, strip b of page 2, so that a job starting at the beginning
// would show in the text.
TEST_F(HalvoniPrintFormsTest, PrintingTheCurrentPageOnlyPrintsThatPage)
{
    const QString file = TestSupport::FreshDir(u"preview-print"_s) + u"/page.pdf"_s;
    // Printer() is the program's one printer. Sending it to a PDF file lets the job run without a
    // device and leaves something to read back.
    Printer().Device().setOutputFormat(QPrinter::PdfFormat);
    Printer().Device().setOutputFileName(file);
    TfPrintPreview preview(nullptr, 0, HalvoniPreviewSource(grid));
    preview.SetStrip(2);
    preview.SetPage(2);
    click(&preview, u"btnPrintPage"_s);
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());
    QProcess pages;
    pages.start(u"qpdf"_s, {u"--show-npages"_s, file});
    ASSERT_TRUE(pages.waitForFinished(60000));
    EXPECT_EQ(QString::fromUtf8(pages.readAllStandardOutput()).trimmed(), u"1"_s);
    // C9R4 stands on strip b of page 2 alone. C2R1 would mean strip a of page 1 was printed, C9R1
    // strip b of page 1.
    const QString text = pdfText(file);
    EXPECT_TRUE(text.contains(u"C9R4"_s)) << text.toStdString();
    EXPECT_FALSE(text.contains(u"C2R1"_s));
    EXPECT_FALSE(text.contains(u"C9R1"_s));

    // The whole report goes to the same file and replaces the single page: two strips by two pages
    // make 4, not 5.
    click(&preview, u"btnPrintAll"_s);
    pages.start(u"qpdf"_s, {u"--show-npages"_s, file});
    ASSERT_TRUE(pages.waitForFinished(60000));
    EXPECT_EQ(QString::fromUtf8(pages.readAllStandardOutput()).trimmed(), u"4"_s);
}

// A page that fails aborts the job: the strips printed before are not finished into a file,
// the message is shown once, and the printer is free for the next job.
TEST_F(HalvoniPrintFormsTest, AFailingPageAbortsThePrintJob)
{
    // A fresh folder, so that no file of an earlier run can answer the question whether this job
    // left one.
    const QString file = TestSupport::FreshDir(u"preview-failing"_s) + u"/job.pdf"_s;
    Printer().Device().setOutputFormat(QPrinter::PdfFormat);
    Printer().Device().setOutputFileName(file);
    // strip a prints, strip b (with column 9) fails
    grid.SetColObject(THalvoniGridChange(grid, u"Spaltenobjekt").Write(), 9,
                      std::make_unique<TFailingPrintColumn>(&grid));
    // The exception doesn't leave PrintHalvoniReport: it is turned into the message and the result
    // false.
    EXPECT_FALSE(PrintHalvoniReport(grid));
    // Comparing the whole list also checks the count: a second message, for another cell of column
    // 9, would fail here.
    EXPECT_EQ(TestSupport::Responder().Texts(),
              QStringList({u"Beim Ausdruck ist ein Fehler aufgetreten. \r\n\r\nPapierstau"_s}));
    EXPECT_FALSE(QFileInfo::exists(file)) << "the job was finished instead of aborted";
    EXPECT_FALSE(Printer().Printing());
    EXPECT_FALSE(grid.IsPrinting);

    // Same grid and same printer, with a working column in place of the failing one: the second
    // job succeeds only if the first left no state behind.
    grid.SetColObject(THalvoniGridChange(grid, u"Spaltenobjekt").Write(), 9,
                      std::make_unique<TPersColObject>(&grid));
    TestSupport::Responder().Reset();
    EXPECT_TRUE(PrintHalvoniReport(grid));
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(file));
}

// Values are put into the grid before the dialog is built, to see them shown. After that each
// change in a control is looked up in the grid straight away, with no OK in between.
TEST_F(HalvoniPrintFormsTest, OptionsShowTheGridAndChangeItAtOnce)
{
    grid.SetHeaderLines(THalvoniGridChange(grid, u"Druckoptionen").Write(), 1);
    grid.SetPrintScale(THalvoniGridChange(grid, u"Druckoptionen").Write(), 0.75);
    grid.SetShowOutline(THalvoniGridChange(grid, u"Darstellung").Write(), true);
    // Counts the calls of the print callback. It has to be 0 still at the end, as changing options
    // must not print.
    int printed = 0;
    TfHalvoniPrinterSettings dialog(
        nullptr, [&] { ++printed; }, grid);
    EXPECT_EQ(dialog.windowTitle(), u"Druckoptionen"_s);
    EXPECT_EQ(child<QSpinBox>(&dialog, u"edHeaderLines"_s)->value(), 1);
    EXPECT_EQ(child<QSpinBox>(&dialog, u"edLeftMarginLines"_s)->value(), 1);
    // With 10 columns, column 0 included, the limit is 8, so at least one of the nine report
    // columns is left that isn't repeated.
    EXPECT_EQ(child<QSpinBox>(&dialog, u"edLeftMarginLines"_s)->maximum(), grid.ColCount() - 2);
    auto *zoom = child<QComboBox>(&dialog, u"cbZoom"_s);
    EXPECT_EQ(zoom->currentText(), u"75"_s);
    EXPECT_TRUE(child<QRadioButton>(&dialog, u"rbTree"_s)->isChecked());
    EXPECT_EQ(child<QLineEdit>(&dialog, u"edCopies"_s)->text(), u"1"_s);

    child<QSpinBox>(&dialog, u"edHeaderLines"_s)->setValue(2);
    EXPECT_EQ(grid.HeaderLines(), 2);
    child<QSpinBox>(&dialog, u"edLeftMarginLines"_s)->setValue(0);
    EXPECT_EQ(grid.LeftMarginLines(), 0);
    // margins below 10 mm become 10, and the box shows it
    auto *left = child<QSpinBox>(&dialog, u"edMarginLeft"_s);
    left->setValue(5);
    // setValue doesn't emit editingFinished, so the signal that ends the typing is sent by hand.
    // The limit of 10 mm is checked after it.
    Q_EMIT left->editingFinished();
    EXPECT_EQ(grid.MarginLeft(), 10);
    EXPECT_EQ(left->value(), 10);
    auto *bottom = child<QSpinBox>(&dialog, u"edMarginBottom"_s);
    bottom->setValue(25);
    Q_EMIT bottom->editingFinished();
    EXPECT_EQ(grid.MarginBottom(), 25);
    // The number is the position in the list, not the indent: entry 4 stands for an indent of 20.
    TestSupport::choose(child<QComboBox>(&dialog, u"cbLevelIndent"_s), 4);
    EXPECT_EQ(grid.LevelIndent(), 20);
    child<QCheckBox>(&dialog, u"cbFilename"_s)->setChecked(false);
    EXPECT_FALSE(grid.PrintFilename());
    child<QRadioButton>(&dialog, u"rbTable"_s)->setChecked(true);
    EXPECT_FALSE(grid.ShowOutline());

    // the zoom is taken on Return (and when the box is left), clamped to 50..200 %
    zoom->setEditText(u"300"_s);
    QTest::keyClick(zoom->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(grid.PrintScale(), 2.0);
    EXPECT_EQ(zoom->currentText(), u"200"_s);
    // A larger print scale leaves less room on the page: 793.7 / 2.0 = 396.85, so 397 grid pixels
    // across.
    EXPECT_EQ(grid.PageWidthPx, qRound(210 / 25.4 * 96 / 2.0));
    zoom->setEditText(u"viel"_s);
    // A text that is no number is refused with a beep and the scale keeps its 2.0. A number out of
    // range, as 40 below, is accepted and moved to the limit.
    EXPECT_FALSE(dialog.ApplyZoom());
    EXPECT_EQ(TestSupport::Responder().beeps, 1);
    EXPECT_EQ(grid.PrintScale(), 2.0);
    zoom->setEditText(u"40"_s);
    EXPECT_TRUE(dialog.ApplyZoom());
    EXPECT_EQ(grid.PrintScale(), 0.5);
    // leaving the box takes it too
    zoom->setEditText(u"120"_s);
    // The dialog isn't shown and has no real focus to lose, so the event is sent to the edit line
    // inside the box directly.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(zoom->lineEdit(), &out);
    EXPECT_DOUBLE_EQ(grid.PrintScale(), 1.2);
    EXPECT_EQ(printed, 0);
}

TEST_F(HalvoniPrintFormsTest, OptionsPrintWithTheCopiesGivenAndOpenThePreview)
{
    int printed = 0;
    TfHalvoniPrinterSettings dialog(
        nullptr, [&] { ++printed; }, grid);
    int previews = 0;
    // Takes the place of the preview window, which the test would otherwise have to drive.
    // Comparing addresses shows that the dialog hands on the grid itself and not a copy.
    dialog.ShowPreview = [&](QWidget *, THalvoniGrid &shown) {
        EXPECT_EQ(&shown, &grid);
        ++previews;
    };
    auto *copies = child<QLineEdit>(&dialog, u"edCopies"_s);
    // A count that is no number stops the printing, beeps and puts the box back to 1.
    copies->setText(u"zwei"_s);
    click(&dialog, u"btnPrint"_s);
    EXPECT_EQ(printed, 0);
    EXPECT_EQ(copies->text(), u"1"_s);
    EXPECT_EQ(TestSupport::Responder().beeps, 1);

    copies->setText(u"3"_s);
    click(&dialog, u"btnPrint"_s);
    EXPECT_EQ(printed, 1);
    // The callback here does nothing but count, so the 3 copies were set on the printer by the
    // dialog before or after calling it.
    EXPECT_EQ(Printer().Device().copyCount(), 3);

    click(&dialog, u"btnPreview"_s);
    EXPECT_EQ(previews, 1);

    // a confirmed printer set-up takes the printer's orientation and paper
    Printer().SetLandscape(true);
    // The set-up dialog is answered by the responder with "confirmed". The orientation set just
    // before stands for the choice made in it.
    TestSupport::Responder().printerAnswers = {true};
    click(&dialog, u"btnSetup"_s);
    EXPECT_EQ(grid.PrinterOrientation(), 1);
    EXPECT_GT(grid.PrinterPaperMM.width(), grid.PrinterPaperMM.height());
    EXPECT_GT(grid.PageWidthPx, grid.PageHeightPx);
    // The printer outlives the test. Left in landscape, it would change the pages of the tests
    // that run after this one.
    Printer().SetLandscape(false);
}

TEST_F(HalvoniPrintFormsTest, PreviewPrinterSetUpTurnsThePage)
{
    TakeHalvoniPrinterPage(grid);
    TfPrintPreview preview(nullptr, 0, HalvoniPreviewSource(grid));
    QWidget *page = preview.PageArea();
    // If the page weren't upright to begin with, finding it wide afterwards would prove nothing,
    // so the test stops here.
    ASSERT_LT(page->width(), page->height());
    Printer().SetLandscape(true);
    TestSupport::Responder().printerAnswers = {true};
    // The confirmed set-up also lays out the strips anew: 297 mm are 1122.5 pixels at 96 per inch,
    // and the nine columns need 900.
    click(&preview, u"btnPrinterSetup"_s);
    EXPECT_EQ(grid.PrinterOrientation(), 1);
    EXPECT_GT(page->width(), page->height());
    // landscape A4 holds all nine columns in one strip
    EXPECT_EQ(preview.StripCount(), 1);
    EXPECT_EQ(status(&preview), u"Seite 1 a"_s);
    Printer().SetLandscape(false);
}

// The report designer and preview form: a start for print view only, paging at both ends,
// printing (hidden forms without a dialog, the dialog's range), the close query with its
// save, band insertion, the custom colours of the colour dialog and the property panel
// following the selection.
#include "reportengine/forms/uReportPreview.h"

#include "common/DialogDriver.h"
#include "common/TestSupport.h"
#include "foundation/uRegistry.h"
#include "foundation/utFiles.h"
#include "platform/DataSet.h"
#include "platform/Dialogs.h"
#include "reportengine/QvReportBands.h"
#include "reportengine/QvReportElements.h"
#include "reportengine/QvReportFields.h"
#include "reportengine/forms/QvReportView.h"
#include "ui/Printer.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QScopeGuard>
#include <QtGui/QWheelEvent>
#include <QtPrintSupport/QPrinter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using TestSupport::child;
using TestSupport::Responder;

// The tests add the file name and "] speichern?" to this. For a report never saved the name is
// empty, so the question reads "[] speichern?".
const QString kChangedText = u"Der Report wurde verändert. Wollen Sie die Änderungen jetzt in ["_s;
// Slots written by another program: odd spacing and case, a line that is no slot.
const QString kCustomColors = u"ColorA=FF8000\r\ncolorC = 00ff00\r\nUnbekannt=1\r\n"_s;

// "Zeile 01" .. "Zeile 25" under a page header, nine rows a page: three pages.
QString PreviewReportFile()
{
    const QString file = TestSupport::FreshDir(u"preview"_s) + u"/liste.mrd"_s;
    // the detail band keeps the name of a dataset it found
    TMemDataSet rows;
    TReportDataSets dataSets;
    dataSets.Register(&rows, u"qryZeilen"_s);
    TQvReport report;
    report.DataSets = &dataSets;
    // A bottom margin of 187 mm leaves the upper 110 of the page's 297 mm, so that 25 rows of 10
    // mm spill over onto further pages.
    report.SetBottomMargin(297 - 10 - 100);
    auto *head = static_cast<TQvReportPageHeaderBand *>(
        report.BandList().Add(std::make_unique<TQvReportPageHeaderBand>(&report.BandList())));
    head->SetName(u"Kopf"_s);
    head->SetfHeight(10);
    auto *label = static_cast<TQvReportLabel *>(
        head->Elements().Add(std::make_unique<TQvReportLabel>(&head->Elements())));
    label->SetCaption(u"Kontenliste"_s);
    label->SetfWidth(60);
    label->SetfHeight(5);
    auto *detail = static_cast<TQvReportDetailBand *>(
        report.BandList().Add(std::make_unique<TQvReportDetailBand>(&report.BandList())));
    detail->SetName(u"D"_s);
    detail->SetfHeight(10);
    detail->SetDataSetName(u"qryZeilen"_s);
    auto *field = static_cast<TQvReportField *>(
        detail->Elements().Add(std::make_unique<TQvReportField>(&detail->Elements())));
    // Bound by name: the form that opens the file supplies a dataset called qryZeilen with this
    // field.
    field->SetFieldName(u"Konto"_s);
    field->SetfWidth(60);
    field->SetfHeight(5);
    report.BandList().Renumber();
    // The tests load this file through the form, so the report also passes through saving and
    // loading.
    report.SaveToFile(file);
    return file;
}

// A form with a dataset of its own, as a printable document derives from the form.
class PreviewWithRows : public TfReportPreview
{
public:
    // The base constructor is told to leave out FormCreate. The member rows doesn't exist until
    // the base is constructed, so the form couldn't find its dataset any earlier.
    PreviewWithRows(const QString &file, bool designMode)
        : TfReportPreview(nullptr, file, designMode, TDeferFormCreate{})
    {
        rows.AddField(u"Konto"_s, ftString, 20);
        rows.Open();
        for (int i = 1; i <= 25; ++i)
            rows.AppendRecord({u"Zeile %1"_s.arg(i, 2, 10, QChar(u'0'))});
        DataSets().Register(&rows, u"qryZeilen"_s);
        // Comes last: by now the dataset is open, filled and registered under the name the detail
        // band in the file uses.
        FormCreate();
    }
    TMemDataSet rows;
};

QString PreviewRunTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    // Also fails when the program can't be started, not just when it takes over a minute. The
    // output returned is then empty or cut short.
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The pages of a PDF file as pdftotext reads them.
QStringList PreviewPdfPages(const QString &pdf)
{
    // The tool ends every page with a form feed, so three pages split into four pieces and the
    // empty last one is dropped. No output at all gives an empty list.
    QStringList pages = PreviewRunTool(u"pdftotext"_s, {pdf, u"-"_s}).split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// Prints go into a PDF file that the tests read back, and the print dialog is replaced by one that
// counts and cancels. A test that wants a print after a dialog puts in its own.
class ReportPreviewTest : public ::testing::Test
{
protected:
    QString file;
    QString pdf;
    QPrinter printer{QPrinter::HighResolution};
    // Counts how often the print dialog was asked for.
    int dialogs = 0;

    void SetUp() override
    {
        RegisterReportClasses();
        Responder().Reset();
        file = PreviewReportFile();
        pdf = TestSupport::FreshDir(u"previewpdf"_s) + u"/druck.pdf"_s;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        // The printer is a member, so the target handed out is valid for the length of one test.
        // The title goes into the document name of the PDF.
        ReportPrinterTarget() = [this] {
            TReportPrinter target;
            target.Device = &printer;
            target.SetTitle = [this](const QString &title) { printer.setDocName(title); };
            return target;
        };
        // Returning false is what a cancelled dialog does.
        ReportPrintDialog() = [this](QWidget *, TReportPrintRange &) {
            ++dialogs;
            return false;
        };
    }
    void TearDown() override
    {
        // Both functions are shared by the whole program and hold a pointer to this fixture, so
        // they must be emptied before it goes.
        ReportPrinterTarget() = nullptr;
        ReportPrintDialog() = nullptr;
    }

    // The page number in the print view, or "Entwurf" in design mode.
    static QString Status(TfReportPreview &form)
    {
        return child<QLabel>(&form, u"StatusPanel1"_s)->text();
    }
    static QToolButton *Button(TfReportPreview &form, const QString &name)
    {
        return child<QToolButton>(&form, name);
    }
};

TEST_F(ReportPreviewTest, PrintViewOnlyHidesTheDesignerAndNeverAsksToSave)
{
    PreviewWithRows form(file, false);
    EXPECT_FALSE(form.Report().DesignMode());
    EXPECT_EQ(form.Report().CurrentPage, 1);
    EXPECT_EQ(Status(form), u"1"_s);
    // The form isn't shown yet, so the question is whether the panel would appear with it;
    // isVisible would be false in any case.
    EXPECT_FALSE(child<QWidget>(&form, u"pnlPropertyEditor"_s)->isVisibleTo(&form));
    EXPECT_FALSE(child<QWidget>(&form, u"tbarEdit"_s)->isVisibleTo(&form));
    EXPECT_FALSE(Button(form, u"tbPreview"_s)->isVisibleTo(&form));
    EXPECT_TRUE(Button(form, u"tbNextPage"_s)->isEnabled());
    // The form takes the name from the dataset registered before FormCreate.
    EXPECT_EQ(form.BaseDataSetName, u"qryZeilen"_s);

    form.show();
    // F11 in the report would switch to the designer: not here
    QTest::keyClick(form.ReportView(), Qt::Key_F11);
    EXPECT_FALSE(form.Report().DesignMode());
    EXPECT_FALSE(child<QWidget>(&form, u"pnlPropertyEditor"_s)->isVisible());

    // Even a changed report must close without the question. No answer is queued, and the message
    // list shows whether one was asked for.
    form.Report().SetModified(true);
    form.close();
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u'|').toStdString();
}

TEST_F(ReportPreviewTest, PagingStopsAtBothEnds)
{
    PreviewWithRows form(file, false);
    ASSERT_EQ(form.Report().GetPageCount(), 3);
    // Called directly, so the limit is checked in the handler itself and doesn't rest on a
    // disabled button.
    form.tbPreviousPageClick();
    EXPECT_EQ(form.Report().CurrentPage, 1);
    TestSupport::click(&form, u"tbNextPage"_s);
    EXPECT_EQ(form.Report().CurrentPage, 2);
    EXPECT_EQ(Status(form), u"2"_s);
    form.tbLastPageClick();
    // A further step from page 3 of 3 must change neither the page nor the status.
    form.tbNextPageClick();
    EXPECT_EQ(form.Report().CurrentPage, 3);
    EXPECT_EQ(Status(form), u"3"_s);
    form.tbFirstPageClick();
    EXPECT_EQ(form.Report().CurrentPage, 1);
    EXPECT_EQ(Status(form), u"1"_s);
}

TEST_F(ReportPreviewTest, HiddenFormPrintsAllPagesWithoutDialogAndReturnsToItsMode)
{
    // Opened in design mode and never shown: this is how a print without the user runs.
    PreviewWithRows form(file, true);
    ASSERT_TRUE(form.Report().DesignMode());
    form.tbPrintClick(true);
    EXPECT_EQ(dialogs, 0);
    const QStringList pages = PreviewPdfPages(pdf);
    ASSERT_EQ(pages.size(), 3);
    EXPECT_TRUE(pages[0].contains(u"Zeile 01"_s));
    // Nine rows to a page put rows 1 to 9 on the first page, 10 to 18 on the second and 19 to 25
    // on the third.
    EXPECT_TRUE(pages[2].contains(u"Zeile 25"_s));
    // Printing needs the print view for a while; afterwards the form has to be back in the
    // designer, its status included.
    EXPECT_TRUE(form.Report().DesignMode());
    EXPECT_EQ(Status(form), u"Entwurf"_s);
}

TEST_F(ReportPreviewTest, VisibleFormAsksForTheRange)
{
    PreviewWithRows form(file, false);
    form.show();
    QList<TReportPrintRange> offered;
    ReportPrintDialog() = [&offered](QWidget *, TReportPrintRange &range) {
        // Stored before the fields are changed, since the range comes in by reference and carries
        // the form's proposal.
        offered << range;
        range.Kind = TReportPrintRange::prPageNums;
        range.FromPage = 2;
        range.ToPage = 2;
        return true;
    };
    TestSupport::click(&form, u"tbPrint"_s);
    ASSERT_EQ(offered.size(), 1);
    // The proposal covers the whole report, pages 1 to 3.
    EXPECT_EQ(offered[0].MinPage, 1);
    EXPECT_EQ(offered[0].MaxPage, 3);
    EXPECT_EQ(offered[0].FromPage, 1);
    EXPECT_EQ(offered[0].ToPage, 3);
    QStringList pages = PreviewPdfPages(pdf);
    ASSERT_EQ(pages.size(), 1);
    // Page 2 starts with row 10. That row 1 is missing shows that the range was kept.
    EXPECT_TRUE(pages[0].contains(u"Zeile 10"_s));
    EXPECT_FALSE(pages[0].contains(u"Zeile 01"_s));

    // the selection is the page shown
    form.tbLastPageClick();
    // The range is left without page numbers, so the form has to take the page it shows, which is
    // 3.
    ReportPrintDialog() = [](QWidget *, TReportPrintRange &range) {
        range.Kind = TReportPrintRange::prSelection;
        return true;
    };
    TestSupport::click(&form, u"tbPrint"_s);
    pages = PreviewPdfPages(pdf);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(u"Zeile 25"_s));

    // cancelled: nothing printed
    QFile::remove(pdf);
    ReportPrintDialog() = [](QWidget *, TReportPrintRange &) { return false; };
    TestSupport::click(&form, u"tbPrint"_s);
    // The file was removed before the click, so it could exist now just through a new print.
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(ReportPreviewTest, CloseQuerySavesCancelsOrDiscards)
{
    PreviewWithRows form(file, true);
    form.show();
    form.Report().SetTitle(u"neu"_s);
    // Answers are used up in order: Cancel for the first close, No for the second.
    Responder().answers = {mrCancel, mrNo};
    form.close();
    EXPECT_TRUE(form.isVisible());
    ASSERT_EQ(Responder().messages.size(), 1);
    // The question names the file that a Yes would write to.
    EXPECT_EQ(Responder().messages[0].text, kChangedText + file + u"] speichern?"_s);
    EXPECT_EQ(Responder().messages[0].buttons, mbYesNoCancel);
    // No closes the form and leaves the file as it was.
    form.close();
    EXPECT_FALSE(form.isVisible());

    // Yes saves to the file shown in the question
    PreviewWithRows again(file, true);
    again.show();
    again.Report().SetTitle(u"gespeichert"_s);
    Responder().Reset();
    Responder().answers = {mrYes};
    again.close();
    EXPECT_FALSE(again.isVisible());
    // A separate report reads the file, so the check sees what was written and not what the form
    // holds in memory.
    TQvReport read;
    read.LoadFromFile(file);
    EXPECT_EQ(read.Title(), u"gespeichert"_s);
}

TEST_F(ReportPreviewTest, YesForANeverSavedReportAsksForItsName)
{
    TfReportPreview form(nullptr, QString(), true);
    form.show();
    form.Report().SetTitle(u"ohne Datei"_s);
    // the save dialog is cancelled: the form stays open
    Responder().answers = {mrYes, mrYes};
    // Yes leads on to the save dialog. No file name is queued for it, which counts as cancelled,
    // and this must stop the closing too, or the changes would be lost.
    form.close();
    EXPECT_TRUE(form.isVisible());
    ASSERT_EQ(Responder().fileRequests.size(), 1);
    EXPECT_EQ(Responder().messages[0].text, kChangedText + u"] speichern?"_s);

    const QString target = TestSupport::FreshDir(u"previewsave"_s) + u"/neu.mrd"_s;
    // The second Yes is still waiting; this time the save dialog gets a name as well.
    Responder().fileAnswers = {target};
    form.close();
    EXPECT_FALSE(form.isVisible());
    // Counted over both attempts to close, one request for each.
    ASSERT_EQ(Responder().fileRequests.size(), 2);
    EXPECT_EQ(Responder().fileRequests[1].defaultExt, u"mrd"_s);
    TQvReport read;
    read.LoadFromFile(target);
    EXPECT_EQ(read.Title(), u"ohne Datei"_s);
    // The form remembers the name, so a later save has a file to go to.
    EXPECT_EQ(form.SaveFileName(), target);
}

TEST_F(ReportPreviewTest, DetailBandsNeedTheFormsDataset)
{
    TfReportPreview plain(nullptr, QString(), true);
    // The mark for a form to which no dataset was registered.
    EXPECT_EQ(plain.BaseDataSetName, u"???"_s);
    const int before = plain.Report().BandList().Count();
    // Kind 3 is a detail band. Without a dataset to attach it to, the form says so and inserts
    // nothing.
    plain.InsertBandMenuClick(3);
    EXPECT_EQ(Responder().Texts(),
              QStringList{u"Die Eigenschaft BaseDataSetName ist nicht gefüllt!"_s});
    EXPECT_EQ(plain.Report().BandList().Count(), before);

    PreviewWithRows form(file, true);
    const int bands = form.Report().BandList().Count();
    form.InsertBandMenuClick(3);
    EXPECT_EQ(Button(form, u"tbInsertBand"_s)->toolTip(), u"Band einfügen: Typ \"Detailband\""_s);
    ASSERT_EQ(form.Report().BandList().Count(), bands + 1);
    // A new band is selected at once, which is how the test gets hold of it.
    auto *band = qobject_cast<TQvReportDetailBand *>(form.Report().Selected());
    ASSERT_NE(band, nullptr);
    // The band is attached to the form's dataset without the user choosing one.
    EXPECT_EQ(band->DataSetName(), u"qryZeilen"_s);
    EXPECT_TRUE(band->SortOrder().isEmpty());
    // the button inserts the same kind again
    form.tbInsertBandClick();
    EXPECT_EQ(form.Report().BandList().Count(), bands + 2);
    // Kind 2 is a page footer.
    form.InsertBandMenuClick(2);
    EXPECT_NE(qobject_cast<TQvReportPageFooterBand *>(form.Report().Selected()), nullptr);
    EXPECT_EQ(form.Report().BandList().Count(), bands + 3);
}

TEST_F(ReportPreviewTest, CustomColoursComeBackUnchangedOrWithTheUsersSlots)
{
    PreviewWithRows form(file, true);
    form.Report().CustomColors = kCustomColors;
    TQvReportBand *band = form.Report().BandList().Band(0);
    band->SetSelected(true);
    // Kept to show that a cancelled dialog leaves the band's pen alone.
    const TQvPen pen = band->Pen();

    {
        TestSupport::DialogScript script({[](QDialog *dlg) {
            auto *colors = qobject_cast<QColorDialog *>(dlg);
            ASSERT_NE(colors, nullptr);
            // The letter gives the slot, A being 0 and C being 2. The digits run blue, green, red:
            // FF8000 is blue FF, green 80 and red 00.
            EXPECT_EQ(QColorDialog::customColor(0), QColor(0x00, 0x80, 0xFF)); // BGR FF8000
            EXPECT_EQ(QColorDialog::customColor(2), QColor(0x00, 0xFF, 0x00));
            dlg->reject();
        }});
        form.LineColorClick();
    }
    // After a cancel the text must be the same to the last character, odd spacing and the unknown
    // line included, so it may not be rebuilt from the slots.
    EXPECT_EQ(form.Report().CustomColors, kCustomColors);
    EXPECT_EQ(band->Pen(), pen);

    {
        TestSupport::DialogScript script({[](QDialog *dlg) {
            auto *colors = qobject_cast<QColorDialog *>(dlg);
            ASSERT_NE(colors, nullptr);
            // Qt keeps the custom colours for the whole program and not for one dialog. Slot 1
            // belongs to ColorB, which the text doesn't have yet.
            QColorDialog::setCustomColor(1, QColor(0, 0, 255));
            colors->setCurrentColor(QColor(255, 0, 0));
            dlg->accept();
        }});
        form.LineColorClick();
    }
    // The new slot is added at the end and the other lines stay as they were. Pure blue is written
    // FF0000, as blue comes first.
    EXPECT_EQ(form.Report().CustomColors, kCustomColors + u"ColorB=FF0000\r\n"_s);
    // In a TColor red is the lowest byte, so pure red is 0x0000FF.
    EXPECT_EQ(band->Pen().Color, TColor(0x0000FF));

    // nothing selected: no dialog
    form.Report().ClearSelection();
    // A script without steps expects no dialog and records any that opens.
    TestSupport::DialogScript none({});
    form.FillColorClick();
    EXPECT_TRUE(none.Seen().isEmpty());
}

TEST_F(ReportPreviewTest, PreviewButtonSwitchesTheDesignerOnAndOff)
{
    PreviewWithRows form(file, true);
    form.show();
    EXPECT_EQ(Status(form), u"Entwurf"_s);
    // Pages exist in the print view, not in the designer, so paging and the export are off until
    // the view is switched.
    EXPECT_FALSE(Button(form, u"tbNextPage"_s)->isEnabled());
    EXPECT_FALSE(Button(form, u"tbOLEtoExcel"_s)->isEnabled());
    EXPECT_TRUE(child<QWidget>(&form, u"pnlPropertyEditor"_s)->isVisible());

    TestSupport::click(&form, u"tbPreview"_s);
    // The button, the status, the toolbar and the panel all have to follow the report's mode,
    // whichever way it was changed.
    EXPECT_FALSE(form.Report().DesignMode());
    EXPECT_EQ(Status(form), u"1"_s);
    EXPECT_TRUE(Button(form, u"tbNextPage"_s)->isEnabled());
    EXPECT_TRUE(Button(form, u"tbOLEtoExcel"_s)->isEnabled());
    EXPECT_FALSE(child<QWidget>(&form, u"pnlPropertyEditor"_s)->isVisible());
    EXPECT_FALSE(child<QToolBar>(&form, u"tbarEdit"_s)->isEnabled());

    // F11 in the report goes back; the form follows
    QTest::keyClick(form.ReportView(), Qt::Key_F11);
    EXPECT_TRUE(form.Report().DesignMode());
    // The key went to the report and not to the button, so the button has to be told of the
    // change.
    EXPECT_FALSE(Button(form, u"tbPreview"_s)->isChecked());
    EXPECT_TRUE(child<QWidget>(&form, u"pnlPropertyEditor"_s)->isVisible());
    EXPECT_EQ(Status(form), u"Entwurf"_s);
}

TEST_F(ReportPreviewTest, PropertyPanelFollowsTheSelection)
{
    PreviewWithRows form(file, true);
    form.show();
    auto *panel = child<QWidget>(&form, u"pnlProperties"_s);
    // Band 0 is the page header, so index 1 is the detail band.
    TQvReportBand *detail = form.Report().BandList().Band(1);
    detail->SetSelected(true);
    // The panel isn't filled during SetSelected but later through the event loop, so the test
    // waits for a label that belongs to the detail band's dataset entry.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return panel->findChild<QWidget *>(u"PropEdLabelDataSetName"_s) != nullptr; }));
}

TEST_F(ReportPreviewTest, WheelScrollsTwoIncrementsANotch)
{
    PreviewWithRows form(file, true);
    form.resize(600, 400); // the page is taller than the area
    form.show();
    auto *area = child<QScrollArea>(&form, u"ScrollBox1"_s);
    QScrollBar *bar = area->verticalScrollBar();
    // Without room to scroll, the bar would stop at its end and the positions below would mean
    // nothing.
    ASSERT_GT(bar->maximum(), 4 * bar->singleStep());
    const QPointF at(area->viewport()->width() / 2.0, area->viewport()->height() / 2.0);
    const auto wheel = [&](int delta) {
        QWheelEvent e(at, area->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(area->viewport(), &e);
    };
    wheel(-120); // towards the user: down
    // One notch of 120 is two single steps, and two notches at once are four: the bar goes to 2,
    // then 6, then back to 4.
    EXPECT_EQ(bar->value(), 2 * bar->singleStep());
    wheel(-240);
    EXPECT_EQ(bar->value(), 6 * bar->singleStep());
    wheel(120);
    EXPECT_EQ(bar->value(), 4 * bar->singleStep());
    // Without Ctrl the wheel must leave the zoom alone.
    EXPECT_DOUBLE_EQ(form.Report().Zoom(), 1.0);
}

TEST_F(ReportPreviewTest, OpenAndNewAskFirstAndKeepTheView)
{
    TfReportPreview form(nullptr, QString(), true);
    form.show();
    form.Report().SetTitle(u"ungespeichert"_s);
    // open: the file chosen, then the question; No drops the changes
    Responder().fileAnswers = {file};
    // The file is chosen before the question about the unsaved title, so both answers have to be
    // ready before the click.
    Responder().answers = {mrNo};
    TestSupport::click(&form, u"tbOpen"_s);
    ASSERT_EQ(Responder().fileRequests.size(), 1);
    EXPECT_EQ(Responder().fileRequests[0].initialDir, GetProgramFolder());
    EXPECT_EQ(Responder().fileRequests[0].defaultExt, u"mrd"_s);
    ASSERT_EQ(Responder().messages.size(), 1);
    EXPECT_TRUE(Responder().messages[0].text.startsWith(kChangedText));
    EXPECT_TRUE(form.Report().DesignMode());
    // A band of this name exists in the file alone, which shows that the report was really
    // replaced.
    ASSERT_NE(form.Report().BandList().ItemByName(u"Kopf"_s), nullptr);
    EXPECT_EQ(form.SaveFileName(), file);

    // new: Cancel keeps the report, No clears it
    form.Report().SetTitle(u"wieder geändert"_s);
    Responder().Reset();
    // The report stays changed after the Cancel, so the second click asks again and gets the No.
    Responder().answers = {mrCancel, mrNo};
    TestSupport::click(&form, u"tbNew"_s);
    EXPECT_NE(form.Report().BandList().Count(), 0);
    TestSupport::click(&form, u"tbNew"_s);
    EXPECT_EQ(form.Report().BandList().Count(), 0);
    // One question for each click, counted from the Reset above.
    EXPECT_EQ(Responder().messages.size(), 2);
}

} // namespace

// The report's print on the program's printer goes the way of every print: where the system
// has no printer it offers a PDF file and writes the pages there; declined, nothing is
// printed and nothing said.
TEST_F(ReportPreviewTest, WithoutAPrinterThePrintOffersAPdfFile)
{
    // Must outlive its use as the program's printer selection. The guard below is declared later
    // and so runs earlier, taking the pointer out before this object goes.
    TPrinterChoice none;
    SetPrinterSelection(&none);
    // Takes out the fixture's PDF printer, so that the print goes to the program's own.
    ReportPrinterTarget() = nullptr;
    const auto restore = qScopeGuard([] {
        SetPrinterSelection(nullptr);
        // The program's printer outlives the test, so the file name set during the print is
        // cleared for those that follow.
        Printer().Device().setOutputFileName(QString());
    });
    const QString offered = TestSupport::FreshDir(u"preview-no-printer"_s) + u"/bericht.pdf"_s;
    PreviewWithRows form(file, true);
    Responder().fileAnswers = {offered};
    form.tbPrintClick(true);
    // The form is hidden, so no print dialog appears, but the missing printer still leads to the
    // file dialog.
    ASSERT_EQ(Responder().fileRequests.size(), 1);
    EXPECT_TRUE(Responder().fileRequests.at(0).title.startsWith(u"Es ist kein Drucker"_s));
    EXPECT_EQ(PreviewPdfPages(offered).size(), 3);
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u'|').toStdString();

    // Removed so that the check at the end can tell whether the second print wrote anything.
    QFile::remove(offered);
    // the print button, as the user gives it
    TestSupport::click(&form, u"tbPrint"_s);
    // The one file name was used up by the first print, so the second request counts as declined.
    EXPECT_EQ(Responder().fileRequests.size(), 2);
    EXPECT_FALSE(QFile::exists(offered));
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u'|').toStdString();
}

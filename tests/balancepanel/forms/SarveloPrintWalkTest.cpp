// The host's print and exports walked on the demo client with its database, by the controls'
// names: a report not computed anew says so before it goes out and offers the calculation
// (Ja computes first, Nein prints it as it is with its pages marked, Abbrechen does nothing);
// the date and the file name of the footer stand on the pages of every strip.

#include "SarveloDemoFixture.h"
#include "SarveloReportProbes.h"
#include "balancepanel/forms/uBalancePrintForms.h"
#include "balancepanel/uBalancePanelPaint.h"
#include "balancepanel/uBalancePanelPrint.h"
#include "common/DialogDriver.h"
#include "fixtures/BalanceTestHost.h"
#include "platform/DateTime.h"
#include "platform/Workbook.h"
#include "ui/Printer.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>

namespace {

using SarveloProbes::pdfText;
using TestSupport::child;
using TestSupport::DialogScript;

class SarveloPrintWalkTest : public SarveloDemoFixture
{
protected:
    void SetUp() override
    {
        SarveloDemoFixture::SetUp();
        InstallBalancePrinting();
        pdf = QDir(TestSupport::FreshDir(u"sarvelowalk-ausgabe"_s)).absoluteFilePath(u"GuV.pdf"_s);
        Printer().Device().setOutputFormat(QPrinter::PdfFormat);
        Printer().Device().setOutputFileName(pdf);
    }
    void TearDown() override
    {
        InstallBalancePrinting();
        SarveloDemoFixture::TearDown();
    }

    // Datei/Drucken with the print options confirmed as Options leaves them; the dialogs seen.
    QStringList print(const std::function<void(QDialog *)> &Options = {})
    {
        Responder().printerAnswers << true;
        DialogScript script({[Options](QDialog *d) {
            if (Options)
                Options(d);
            TestSupport::click(d, u"btOK"_s);
        }});
        trigger(u"acPrint"_s);
        return script.Seen();
    }

    QString pdf;
};

const QString kOutdated = u"nicht neu berechnet"_s;

// The question before a print or an export of a report not computed anew: Abbrechen lets
// nothing out, Nein prints the values as they are with every page marked, Ja computes first.
TEST_F(SarveloPrintWalkTest, AReportNotComputedAnewSaysSoBeforeItGoesOut)
{
    open(s_files->at(1));
    ASSERT_TRUE(HasNotCurrentValues(grid()));
    const QString question = u"%1: Der Bericht ist nicht neu berechnet, er zeigt veraltete "
                             u"Werte.\nSoll er vorher neu berechnet werden?"_s;

    // Abbrechen: no print options, no file dialog, no workbook
    bool workbookOpened = false;
    TestHost(grid()).Workbook = [&](TWorkbook &, const QString &) { workbookOpened = true; };
    const struct
    {
        QString action, command;
    } commands[] = {{u"acPrint"_s, u"Drucken"_s},
                    {u"acPrintPreview"_s, u"Seitenansicht"_s},
                    {u"acExport"_s, u"Exportieren als Text"_s},
                    {u"acExcel"_s, u"Nach Excel übertragen"_s}};
    for (const auto &c : commands) {
        SCOPED_TRACE(c.action.toStdString());
        Responder().Reset();
        Responder().answers << mrCancel;
        DialogScript script({});
        trigger(c.action);
        EXPECT_TRUE(script.Seen().isEmpty()) << script.Seen().join(u',').toStdString();
        ASSERT_EQ(Responder().messages.size(), 1) << Responder().Texts().join(u'\n').toStdString();
        EXPECT_EQ(Responder().messages.at(0).text, question.arg(c.command));
        EXPECT_EQ(Responder().messages.at(0).type, mtConfirmation);
        EXPECT_EQ(Responder().messages.at(0).buttons, mbYesNoCancel);
        EXPECT_TRUE(Responder().fileRequests.isEmpty());
    }
    EXPECT_FALSE(workbookOpened);
    EXPECT_FALSE(QFileInfo::exists(pdf));
    EXPECT_TRUE(HasNotCurrentValues(grid()));

    // Nein: printed as it is, each page marked
    Responder().Reset();
    Responder().answers << mrNo;
    EXPECT_EQ(print(), QStringList{u"TfBalancePrintOptions"_s});
    ASSERT_TRUE(QFileInfo::exists(pdf));
    EXPECT_TRUE(HasNotCurrentValues(grid()));
    const QString marked = pdfText(pdf);
    const qsizetype pages = marked.count(u'\f');
    ASSERT_GE(pages, 1);
    EXPECT_EQ(marked.count(kOutdated), pages) << marked.toStdString();

    // Ja: computed first, printed without the mark
    QFile::remove(pdf);
    Responder().Reset();
    Responder().answers << mrYes;
    EXPECT_EQ(print(), QStringList{u"TfBalancePrintOptions"_s});
    EXPECT_EQ(Responder().messages.size(), 1) << Responder().Texts().join(u'\n').toStdString();
    EXPECT_FALSE(HasNotCurrentValues(grid()));
    EXPECT_NE(value(2, rowOf(u"Umsatzerlöse"_s)), 0);
    ASSERT_TRUE(QFileInfo::exists(pdf));
    EXPECT_FALSE(pdfText(pdf).contains(kOutdated));

    // computed: the exports ask nothing
    Responder().Reset();
    trigger(u"acExcel"_s);
    EXPECT_TRUE(workbookOpened);
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u'\n').toStdString();
}

// With "Datum" and "Dateiname" ticked, every page of every strip names its date and file.
TEST_F(SarveloPrintWalkTest, TheFooterDateAndFileNameStandOnEveryStrip)
{
    open(s_files->at(1));
    key(Qt::Key_F9);
    TestHost(grid()).Clock = [] { return EncodeDate(2031, 3, 15) + EncodeTime(10, 15, 0, 0); };
    // twice the size: the columns take more than one strip
    print([](QDialog *d) {
        child<QCheckBox>(d, u"cbShowDate"_s)->setChecked(true);
        child<QCheckBox>(d, u"cbShowFilename"_s)->setChecked(true);
        child<QCheckBox>(d, u"cbShowPage"_s)->setChecked(true);
        TestSupport::typeInto(d, u"edScale"_s, u"200"_s);
    });
    EXPECT_TRUE(Responder().messages.isEmpty()) << Responder().Texts().join(u'\n').toStdString();
    ASSERT_TRUE(QFileInfo::exists(pdf));
    const QStringList pages = pdfText(pdf).split(u'\f', Qt::SkipEmptyParts);
    const QString fileName = QFileInfo(grid().FileName).fileName();
    int strips = 0;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (pages[i].trimmed().isEmpty())
            continue;
        SCOPED_TRACE(pages[i].toStdString());
        if (pages[i].contains(u"Seite 1 b"_s))
            ++strips;
        EXPECT_TRUE(pages[i].contains(u"15.03.2031 10:15"_s));
        EXPECT_TRUE(pages[i].contains(fileName));
    }
    EXPECT_EQ(strips, 1) << "the print has a second strip";
}

} // namespace

// The single-values window: the records of an entry with names and sums, the clipboard
// text, the spreadsheet read back, the archive search of the selected line, and the
// grid's drill-down that opens it only for value cells of period-range columns.

#include "personnelcost/forms/ufPwhisData.h"
#include "personnelcost/data/MorvekPersonalstamm32TypeDef.h"
#include "personnelcost/report/uHalvoniFilterInterface.h"
#include "personnelcost/report/uHalvoniList.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "personnelcost/report/uHalvoniPanelRowObjects.h"
#include "personnelcost/report/uPwhisData.h"
#include "platform/Dialogs.h"
#include "ui/DBListViewPreload.h"
#include "ui/Printer.h"
#include "ui/uOOCalc.h"

#include "tests/common/DialogDriver.h"
#include "tests/common/TestSupport.h"
#include "tests/personnelcost/report/CostCentreRecords.h"

#include <QtCore/QProcess>
#include <QtGui/QFontMetrics>
#include <QtPrintSupport/QPrinter>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace MorvekPersonalstamm32TypeDef;
using TestSupport::click;

namespace {

// The tests read entry 0 of the list, which holds four records over three months. Two lie in
// 201503, one in 201504, and the one in 201502 stands outside the ranges loaded without a filter,
// so it would spoil the sums if the range were ignored.
class PwhisDataFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestSupport::Responder().Reset();
        TestSupport::ClipboardText().clear();
        const struct
        {
            int periode, persnr, lohnart;
            double euro, menge;
        } records[] = {{201502, 42, 100, 10.5, 1},
                       {201503, 42, 100, 1000, 2.5},
                       {201503, 43, 200, -0.25, 0},
                       {201504, 42, 100, 7, 0}};
        for (const auto &r : records)
            AddCostCentre7Record(list, r.periode, r.persnr, r.lohnart, r.euro, r.menge);
        // Just number 42 of company 1 gets a name; number 43 occurs in the records without a
        // master record. The finished list moves into the global master data, which TearDown frees
        // again.
        auto persons = std::make_unique<TPersonalstammList>();
        auto person = std::make_unique<TPersonalstammListItem>();
        person->FIRMENNUMMER = 1;
        person->PERSONALNUMMER = 42;
        person->FAMILIENNAME = u"Müller"_s;
        person->VORNAME = u"Jörg"_s;
        persons->Add(std::move(person));
        MasterDataLists().PersonalstammList = std::move(persons);
    }
    void TearDown() override { FreeMasterDataLists(); }

    ThvList list;
};

// Reads one member of a zip archive through the external unzip program, whose -p option writes the
// content to standard output. If the program does not finish within 60 seconds the test is marked
// as failed but goes on with whatever was read.
QByteArray unzipped(const QString &file, const QString &member)
{
    QProcess unzip;
    unzip.start(u"unzip"_s, {u"-p"_s, file, member});
    EXPECT_TRUE(unzip.waitForFinished(60000));
    return unzip.readAllStandardOutput();
}

} // namespace

// The range takes three of the four records: 1000 - 0.25 + 7 = 1006.75, and 2.5 + 0 + 0 for the
// quantity. With 201502 included the amount would be 1017.25.
TEST_F(PwhisDataFormTest, ListsTheRecordsWithTheirSums)
{
    TfPwhisData form(nullptr, QPoint(100, 100));
    EXPECT_EQ(form.windowTitle(), u"Einzelwerte"_s);
    form.LoadEntries(list, 0, 201503, 201504, nullptr);
    TDBListViewPreload *view = form.List();
    ASSERT_EQ(view->ItemsCount(), 3);
    // The empty text at index 5 belongs to the column Bez.; the amount follows at index 6 and the
    // quantity at index 7.
    EXPECT_EQ(view->GetTexts(0), (QStringList{u"1"_s, u"201503"_s, u"42"_s, u"Müller, Jörg"_s,
                                              u"100"_s, QString(), u"1.000,00"_s, u"2,50"_s}));
    EXPECT_EQ(view->GetHeaderCaption(6), u"BetragEUR"_s);
    EXPECT_EQ(form.Sums()->SectionText(0), u"Summen:"_s);
    EXPECT_EQ(form.Sums()->SectionText(1), u"1.006,75"_s);
    EXPECT_EQ(form.Sums()->SectionText(2), u"2,50"_s);
    // the sums stand under their columns
    EXPECT_EQ(form.Sums()->SectionWidth(0), view->ColumnsWidth(6));
    EXPECT_EQ(form.Sums()->SectionWidth(1), view->GetColumnWidth(6));

    // a filter that no record meets: an empty list with zero sums
    TFilterDefList nothing;
    // The records carry the numbers 100 and 200, so a condition for 999 excludes them although the
    // range covers the whole year. The same form is loaded again, so lines and sums of the first
    // load must disappear.
    auto cell = std::make_unique<TFilterDefListItem>();
    cell->DataField = u"LOHNARTENNUMMER"_s;
    cell->Operation = 1;
    cell->FromValue = u"999"_s;
    nothing.AddSorted(std::move(cell));
    form.LoadEntries(list, 0, 201501, 201512, &nothing);
    EXPECT_EQ(view->ItemsCount(), 0);
    EXPECT_EQ(form.Sums()->SectionText(1), u"0,00"_s);
    EXPECT_EQ(form.Sums()->SectionText(2), u"0,00"_s);
}

// Millions in the amount column: the column grows so that neither a line nor the sum
// below it loses its leading digits.
TEST_F(PwhisDataFormTest, LargeAmountsAndTheirSumFitTheirColumns)
{
    ThvList large;
    AddCostCentre7Record(large, 201503, 42, 100, 4505600, 1234567.5);
    AddCostCentre7Record(large, 201503, 43, 200, 1000000, 0);
    TfPwhisData form(nullptr, QPoint(100, 100));
    form.LoadEntries(large, 0, 201503, 201503, nullptr);
    TDBListViewPreload *view = form.List();
    ASSERT_EQ(view->ItemsCount(), 2);
    const QFontMetrics metrics(view->font());
    EXPECT_EQ(form.Sums()->SectionText(1), u"5.505.600,00"_s);
    // The comparison is strict because the text needs some room beyond its bare width. In column 6
    // the sum is what has to fit, 4505600 + 1000000; in column 7 a single line already has the
    // longest text.
    EXPECT_GT(view->GetColumnWidth(6), metrics.horizontalAdvance(u"5.505.600,00"_s));
    EXPECT_GT(view->GetColumnWidth(7), metrics.horizontalAdvance(u"1.234.567,50"_s));
    EXPECT_EQ(form.Sums()->SectionWidth(1), view->GetColumnWidth(6));
    EXPECT_EQ(form.Sums()->SectionWidth(2), view->GetColumnWidth(7));
}

// One record is loaded, so line and sums show the same 7,00 and 0,00. A tab follows the last field
// of a line too, heading and record end with CR LF, and the sums line ends without a line break.
TEST_F(PwhisDataFormTest, CopiesTheListToTheClipboard)
{
    TfPwhisData form(nullptr, QPoint(100, 100));
    form.LoadEntries(list, 0, 201504, 201504, nullptr);
    click(&form, u"sbCopyClipbrd"_s);
    EXPECT_EQ(TestSupport::ClipboardText(),
              u"FirmenNr\tAbr.Monat\tPers.Nr.\tName\tLoaNr.\tBez.\tBetragEUR\tMenge\t\r\n"
              u"1\t\"201504\"\t42\tMüller, Jörg\t100\t\t7,00\t0,00\t\r\n"
              u"Summen:\t\t\t\t7,00\t0,00\t"_s);
    ASSERT_EQ(TestSupport::Responder().messages.size(), 1);
    EXPECT_EQ(TestSupport::Responder().messages[0].text,
              u"Die Einzelwerte wurde erfolgreich in die Zwischenablage exportiert!"_s);
}

// The replaced opener keeps the path of the written file and reports success, so no spreadsheet
// program has to start. The file is then unpacked and its XML parts are read directly.
TEST_F(PwhisDataFormTest, ExportsTheListToTheSheetListe)
{
    QString opened;
    const TSpreadsheetOpener previous = SetSpreadsheetOpener([&](const QString &file) {
        opened = file;
        return true;
    });
    TfPwhisData form(nullptr, QPoint(100, 100));
    form.LoadEntries(list, 0, 201503, 201503, nullptr);
    click(&form, u"sbCopyExcel"_s);
    // Restored before the first ASSERT, which may leave the test early. The installed lambda
    // refers to the local variable opened and must not outlive it.
    SetSpreadsheetOpener(previous);
    ASSERT_FALSE(opened.isEmpty());
    EXPECT_TRUE(unzipped(opened, u"xl/workbook.xml"_s).contains("name=\"Liste\""));
    const QString strings = QString::fromUtf8(unzipped(opened, u"xl/sharedStrings.xml"_s));
    for (const QString &text : {u"FirmenNr"_s, u"Pers.Nr."_s, u"Müller, Jörg"_s})
        EXPECT_TRUE(strings.contains(text)) << text.toStdString();
    // Texts go to the shared strings, numbers into the cells themselves. The value must therefore
    // stand here with a decimal point, -0.25, and not as the formatted text -0,25.
    const QByteArray sheet = unzipped(opened, u"xl/worksheets/sheet1.xml"_s);
    // the amounts arrive as numbers
    EXPECT_TRUE(sheet.contains("<v>1000</v>")) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains("<v>-0.25</v>")) << sheet.toStdString();
}

TEST_F(PwhisDataFormTest, ArchiveSearchOfTheSelectedLine)
{
    QStringList arguments;
    int starts = 0;
    const TArchiveStarter previous =
        SetArchiveStarter([&](const QString &, const QStringList &a, int &, QString &) {
            arguments = a;
            ++starts;
            return true;
        });
    TfPwhisData form(nullptr, QPoint(100, 100));
    form.LoadEntries(list, 0, 201503, 201503, nullptr);
    form.show();
    form.activateWindow();
    // A widget has the keyboard focus only while its window is active, so the hasFocus() check
    // further down depends on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    TDBListViewPreload *view = form.List();

    // without a selected line nothing starts
    click(&form, u"sbArchiv"_s);
    EXPECT_EQ(starts, 0);

    // Focus, selection and current index are set together, so the line counts as chosen by
    // whichever of them the button looks at.
    view->setFocus();
    view->selectRow(0);
    view->setCurrentIndex(view->model()->index(0, 0));
    ASSERT_TRUE(view->hasFocus());
    click(&form, u"sbArchiv"_s);
    EXPECT_EQ(starts, 1);
    // The personnel number 42 is padded to nine digits, and the period is that of the selected
    // line.
    EXPECT_EQ(arguments.join(u' '), u"PW BELEG 000000042 201503"_s);
    SetArchiveStarter(previous);
}

// Two conditions must hold for the window to open: the column is a period range and the row is a
// value row. Each refusal breaks one of them, and the last call meets both.
TEST_F(PwhisDataFormTest, DrillDownOpensOnlyForValueCellsOfRangeColumns)
{
    THalvoniGrid grid;
    grid.DeleteAll(THalvoniGridChange(grid, u"Bericht leeren").Write());
    grid.ValueSource = &list;
    const int range = grid.LastColumnOfClass(u"TPersColObjRange"_s);
    ASSERT_GT(range, 0);
    auto *column = qobject_cast<TPersColObjRange *>(grid.GetColObject(range));
    column->SetPeriodFrom(201503);
    column->SetPeriodTo(201504);
    grid.AddRow(THalvoniGridChange(grid, u"Zeile anfügen").Write(), u"W"_s, u"Wert"_s, false,
                HalvoniPanelDefs::ptValue, HalvoniPanelDefs::pcaRight, 0);
    // AddRow appends, so the new row is the last one. Index 0 ties it to the entry that the
    // fixture's records belong to.
    const int valueRow = grid.RowCount() - 1;
    grid.GetRowObject(valueRow)->SetPwHisIndex(0);
    grid.AddRow(THalvoniGridChange(grid, u"Zeile anfügen").Write(), u"S"_s, u"Summe"_s, false,
                HalvoniPanelDefs::ptSum, HalvoniPanelDefs::pcaRight, 0);
    const int sumRow = grid.RowCount() - 1;

    const int other = range == 1 ? 2 : 1;
    EXPECT_FALSE(ShowPwhisData(nullptr, grid, other, valueRow, QPoint()));
    EXPECT_FALSE(ShowPwhisData(nullptr, grid, range, sumRow, QPoint()));

    // Starting at -1 keeps a window that never came apart from one that came up empty. The script
    // rejects the dialog so that ShowPwhisData can return.
    int shownLines = -1;
    TestSupport::DialogScript script({[&](QDialog *dlg) {
        if (auto *form = qobject_cast<TfPwhisData *>(dlg))
            shownLines = form->List()->ItemsCount();
        dlg->reject();
    }});
    EXPECT_TRUE(ShowPwhisData(nullptr, grid, range, valueRow, QPoint(50, 50)));
    EXPECT_EQ(script.Seen(), QStringList{u"TfPwhisData"_s});
    EXPECT_EQ(shownLines, 3) << "the column's periods 201503..201504";
}

// The printer is directed to a PDF file, and pdftotext writes its text to standard output because
// of the final dash. -layout keeps the arrangement of the page.
TEST_F(PwhisDataFormTest, PrintedListEndsWithTheSums)
{
    const QString file = TestSupport::FreshDir(u"pwhis-print"_s) + u"/list.pdf"_s;
    Printer().Device().setOutputFormat(QPrinter::PdfFormat);
    Printer().Device().setOutputFileName(file);
    TfPwhisData form(nullptr, QPoint(100, 100));
    form.LoadEntries(list, 0, 201503, 201504, nullptr);
    click(&form, u"sbPrint"_s);
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());
    QProcess pdftotext;
    pdftotext.start(u"pdftotext"_s, {u"-layout"_s, file, u"-"_s});
    ASSERT_TRUE(pdftotext.waitForFinished(60000));
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
    EXPECT_TRUE(text.contains(u"Müller, Jörg"_s)) << text.toStdString();
    // A missing sum gives the index -1 and fails here as well, since the name was found just
    // before.
    EXPECT_LT(text.indexOf(u"Müller, Jörg"_s), text.indexOf(u"1.006,75"_s));
    EXPECT_TRUE(text.contains(u"2,50"_s));
}

// The window opens 4 pixels right of and below the cell, so (100, 120) becomes (104, 124). Where
// it would cross the owner's right or bottom edge it is moved back, for x and y independently, as
// the third case shows.
TEST_F(PwhisDataFormTest, StaysInsideTheOwnersWindow)
{
    QWidget owner;
    owner.setGeometry(0, 0, 1000, 700);
    const struct
    {
        QPoint cell;
        QPoint expected; // -1: kept 4 pixels inside that edge
    } cases[] = {{{100, 120}, {104, 124}}, {{990, 690}, {-1, -1}}, {{990, 100}, {-1, 104}}};
    for (const auto &c : cases) {
        TfPwhisData form(&owner, c.cell);
        // QRect::right() is the last pixel inside: for an owner at 0 with a width of 1000 it is
        // 999, which puts the form at 995 minus its own width.
        const QRect bounds = owner.frameGeometry();
        EXPECT_EQ(form.x(),
                  c.expected.x() >= 0 ? c.expected.x() : bounds.right() - 4 - form.width())
            << c.cell.x();
        EXPECT_EQ(form.y(),
                  c.expected.y() >= 0 ? c.expected.y() : bounds.bottom() - 4 - form.height())
            << c.cell.y();
    }
}

// Printing a list, checked on the PDF it makes: where pdftotext finds the title, the
// header, the rows, the group sums and the page foot, and how the host's events shape
// the pages.
#include "ui/ListPrint.h"

#include "PdfText.h"
#include "TableRowSource.h"
#include "common/TestSupport.h"
#include "foundation/uRegistry.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "ui/Printer.h"

#include <QtCore/QFile>
#include <QtCore/QScopeGuard>
#include <QtGui/QPainter>
#include <QtPrintSupport/QPrinter>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace PdfText;

namespace {

// A printer writing into a PDF file of the test's own folder.
class PdfPrinter
{
public:
    explicit PdfPrinter(const QString &test)
    {
        file = TestSupport::FreshDir(test) + u"/liste.pdf"_s;
        printer.Device().setOutputFormat(QPrinter::PdfFormat);
        printer.Device().setOutputFileName(file);
        printer.Device().setPageSize(QPageSize(QPageSize::A4));
    }
    TPrinter printer;
    QString file;
};

// Rows of invoices: account, amount, date; grouped by account.
TTableRowSource invoices()
{
    TTableRowSource list;
    list.caption = u"Rechnungsliste"_s;
    list.columns = {{u"Konto"_s, 90, Qt::AlignLeft, sctString},
                    {u"Betrag"_s, 110, Qt::AlignRight, sctNumeric},
                    {u"Datum"_s, 100, Qt::AlignLeft, sctDateTime}};
    list.addRow({u"70001"_s, u"1.000,00"_s, u"01.03.2024"_s});
    list.addRow({u"70001"_s, u"234,50"_s, u"02.03.2024"_s});
    list.addRow({u"70002"_s, u"12,00"_s, u"03.03.2024"_s});
    return list;
}

class ListPrintTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetNowProvider([] { return FromQDateTime(QDateTime({2024, 3, 14}, {10, 15})); });
    }
    void TearDown() override { SetNowProvider({}); }
};

} // namespace

TEST_F(ListPrintTest, PrintsTitleHeaderRowsGroupSumsAndPageFoot)
{
    PdfPrinter pdf(u"print-groups"_s);
    TTableRowSource list = invoices();
    TListPrinter job(list, pdf.printer);
    job.Options.PrintGrouped = true;
    job.Options.SortColumn = 0;
    job.Print(1.0);
    EXPECT_FALSE(pdf.printer.Printing());
    EXPECT_FALSE(job.IsPrinting());

    const std::vector<Word> words = pdfWords(pdf.file);
    EXPECT_EQ(pages(words), 1);
    for (const QString &w :
         {u"Rechnungsliste"_s, u"Konto"_s, u"Betrag"_s, u"Datum"_s, u"1.000,00"_s, u"234,50"_s,
          u"03.03.2024"_s, u"14.03.2024"_s, u"10:15"_s, u"Seite:"_s})
        EXPECT_EQ(find(words, w).size(), 1u) << w.toStdString();

    // the group sums stand under "Betrag", after the last row of each group
    const Word header = find(words, u"Betrag"_s).at(0);
    const Word title = find(words, u"Rechnungsliste"_s).at(0);
    const Word sumA = find(words, u"1.234,50"_s).at(0);
    const Word sumB = find(words, u"12,00"_s).at(1); // the row text comes first
    const Word rowA2 = find(words, u"234,50"_s).at(0);
    const Word rowB = find(words, u"12,00"_s).at(0);
    EXPECT_LT(title.y2, header.y1);
    EXPECT_GT(sumA.y1, rowA2.y2);
    EXPECT_LT(sumA.y2, rowB.y1);
    EXPECT_GT(sumB.y1, rowB.y2);
    for (const Word &w : {sumA, sumB, rowA2}) {
        // right-aligned in the same column as the caption
        EXPECT_NEAR(w.x2, header.x2, 4.0) << w.text.toStdString();
    }
    // a group sum of 0 is an empty box: neither texts nor dates are summed
    EXPECT_TRUE(find(words, u"0,00"_s).empty());
    // the page foot: date, time and page number at the bottom
    const Word page = find(words, u"Seite:"_s).at(0);
    EXPECT_EQ(find(words, u"1"_s).size(), 1u);
    EXPECT_GT(page.y1, 780);
    EXPECT_GT(page.x1, find(words, u"14.03.2024"_s).at(0).x2);
}

TEST_F(ListPrintTest, GroupSumsFollowTheColumnsDisplayOrderAndHiddenColumnsTakeNoRoom)
{
    PdfPrinter pdf(u"print-order"_s);
    TTableRowSource list = invoices();
    list.columns.push_back({u"Verborgen"_s, 1, Qt::AlignLeft, sctNumeric});
    for (QStringList &row : list.rows)
        row << u"99"_s;
    list.order = {3, 1, 0, 2}; // the hidden column first, then the amount
    TListPrinter job(list, pdf.printer);
    job.Options.PrintGrouped = true;
    job.Print(1.0);

    const std::vector<Word> words = pdfWords(pdf.file);
    EXPECT_TRUE(find(words, u"Verborgen"_s).empty());
    EXPECT_TRUE(find(words, u"99"_s).empty());
    const Word amount = find(words, u"Betrag"_s).at(0);
    const Word account = find(words, u"Konto"_s).at(0);
    EXPECT_LT(amount.x2, account.x1); // the amount column is shown first
    const Word sum = find(words, u"1.234,50"_s).at(0);
    EXPECT_NEAR(sum.x2, amount.x2, 4.0);
    EXPECT_LT(sum.x2, account.x1);
    // the hidden column's numbers are not summed either
    EXPECT_TRUE(find(words, u"198,00"_s).empty());
}

TEST_F(ListPrintTest, PagesBreakEarlierWithFooterLinesAndCountInTheFoot)
{
    auto rowsOnFirstPage = [](int footerLines, int *pageCount) {
        PdfPrinter pdf(u"print-pages-%1"_s.arg(footerLines));
        TTableRowSource list;
        list.columns = {{u"Nr"_s, 60, Qt::AlignRight, sctInteger},
                        {u"Text"_s, 200, Qt::AlignLeft, sctString}};
        for (int i = 1; i <= 150; ++i)
            list.addRow({QString::number(i), u"Zeile"_s});
        TListPrinter job(list, pdf.printer);
        job.Options.FooterLines = footerLines;
        job.Print(1.0);
        const std::vector<Word> words = pdfWords(pdf.file);
        *pageCount = pages(words);
        int n = 0;
        for (const Word &w : find(words, u"Zeile"_s))
            n += w.page == 1 ? 1 : 0;
        EXPECT_EQ(find(words, u"Zeile"_s).size(), 150u);
        EXPECT_EQ(find(words, u"Seite:"_s).size(), size_t(*pageCount));
        EXPECT_EQ(find(words, u"Nr"_s).size(), size_t(*pageCount)); // a header on every page
        return n;
    };
    int pagesPlain = 0;
    int pagesFooter = 0;
    const int plain = rowsOnFirstPage(0, &pagesPlain);
    const int withFooter = rowsOnFirstPage(2, &pagesFooter);
    EXPECT_GT(pagesPlain, 1);
    EXPECT_EQ(plain - withFooter, 2);
}

TEST_F(ListPrintTest, SelectionAndEmptyLists)
{
    const struct
    {
        const char *what;
        std::vector<int> selected;
        bool printSelected;
        QStringList printed;
    } cases[] = {
        {"all rows", {}, false, {u"1.000,00"_s, u"234,50"_s, u"12,00"_s}},
        {"nothing selected: all rows", {}, true, {u"1.000,00"_s, u"234,50"_s, u"12,00"_s}},
        {"the selected rows", {0, 2}, true, {u"1.000,00"_s, u"12,00"_s}},
        {"selection not asked for", {0, 2}, false, {u"1.000,00"_s, u"234,50"_s, u"12,00"_s}},
    };
    int n = 0;
    for (const auto &c : cases) {
        PdfPrinter pdf(u"print-selection-%1"_s.arg(++n));
        TTableRowSource list = invoices();
        list.selected = c.selected;
        TListPrinter job(list, pdf.printer);
        job.Options.PrintSelected = c.printSelected;
        job.Print(1.0);
        const std::vector<Word> words = pdfWords(pdf.file);
        QStringList amounts;
        for (const Word &w : words) {
            if (w.text.contains(u',') && w.text != u"Seite:"_s)
                amounts << w.text;
        }
        EXPECT_EQ(amounts, c.printed) << c.what;
    }

    PdfPrinter pdf(u"print-empty"_s);
    TTableRowSource empty = invoices();
    empty.rows.clear();
    TListPrinter job(empty, pdf.printer);
    job.Print(1.0);
    EXPECT_FALSE(QFile::exists(pdf.file)); // not even a page
}

TEST_F(ListPrintTest, HostEventsDrawIntoThePagesAndSumLinesEnd)
{
    PdfPrinter pdf(u"print-events"_s);
    TTableRowSource list = invoices();
    TListPrinter job(list, pdf.printer);
    int headers = 0;
    job.Events.PrintPageHeader = [&](TListPrinter &, QPainter &canvas, QRect &pageRect) {
        ++headers;
        canvas.drawText(pageRect.topLeft() + QPoint(0, 20), u"Firmenkopf"_s);
        pageRect.setTop(pageRect.top() + 60);
    };
    int oldSums = 0;
    job.Events.OnPrintOldSums = [&](TListPrinter &, QStringList &texts, bool &another) {
        texts[1] = u"Übertrag"_s;
        another = ++oldSums < 2;
    };
    int sums = 0;
    job.Events.OnPrintSums = [&](TListPrinter &, QStringList &texts, bool &another) {
        ++sums;
        texts[1] = u"Endsumme"_s;
        another = true; // never stops by itself
    };
    job.Print(1.0);

    EXPECT_EQ(headers, pages(pdfWords(pdf.file)));
    EXPECT_EQ(oldSums, 2);
    EXPECT_EQ(sums, TListPrinter::MaxEventLines);
    const std::vector<Word> words = pdfWords(pdf.file);
    EXPECT_EQ(find(words, u"Übertrag"_s).size(), 2u);
    EXPECT_EQ(find(words, u"Endsumme"_s).size(), size_t(TListPrinter::MaxEventLines));
    const Word head = find(words, u"Firmenkopf"_s).at(0);
    const Word title = find(words, u"Rechnungsliste"_s).at(0);
    const Word carried = find(words, u"Übertrag"_s).at(0);
    const Word firstRow = find(words, u"1.000,00"_s).at(0);
    EXPECT_LT(head.y2, title.y1);
    EXPECT_LT(carried.y2, firstRow.y1);
    // sum lines never run into the page foot
    for (const Word &w : find(words, u"Endsumme"_s)) {
        const Word foot = find(words, u"Seite:"_s).at(size_t(w.page - 1));
        EXPECT_LT(w.y2, foot.y1) << "page " << w.page;
    }
}

TEST_F(ListPrintTest, AddsToADocumentTheCallerBeganAndEndsItsOwnAfterAnError)
{
    PdfPrinter pdf(u"print-caller"_s);
    TTableRowSource list = invoices();
    TListPrinter job(list, pdf.printer);
    pdf.printer.BeginDoc();
    pdf.printer.Canvas()->drawText(100, 100, u"Vorspann"_s);
    job.Print(1.0);
    EXPECT_TRUE(pdf.printer.Printing()); // the caller's document stays open
    pdf.printer.NewPage();
    pdf.printer.Canvas()->drawText(100, 100, u"Nachspann"_s);
    pdf.printer.EndDoc();
    const std::vector<Word> words = pdfWords(pdf.file);
    EXPECT_EQ(find(words, u"Vorspann"_s).at(0).page, 1);
    EXPECT_EQ(find(words, u"Rechnungsliste"_s).at(0).page, 1);
    EXPECT_EQ(find(words, u"Nachspann"_s).at(0).page, 2);

    // an event that fails ends the print; the document the print began is ended
    job.Events.OnPrintSums = [](TListPrinter &, QStringList &, bool &) {
        throw Exception(u"Summe kaputt"_s);
    };
    EXPECT_THROW(job.Print(1.0), Exception);
    EXPECT_FALSE(pdf.printer.Printing());
    EXPECT_FALSE(job.IsPrinting());

    // a Print arriving while one runs waits for it and then runs once
    int prints = 0;
    job.Events.OnPrintSums = [&](TListPrinter &self, QStringList &, bool &) {
        if (++prints == 1) {
            self.Print(1.0);
            self.Print(1.0);
            EXPECT_EQ(prints, 1);
        }
    };
    job.Print(1.0);
    EXPECT_EQ(prints, 2);
}

TEST(ProgramPrinterTest, OrientationAndPrintingOfTheProgramsPrinter)
{
    EXPECT_EQ(GetPrinterOrientation(), QPageLayout::Portrait);
    EXPECT_FALSE(PrinterIsPrinting());
    Printer().SetLandscape(true);
    EXPECT_EQ(GetPrinterOrientation(), QPageLayout::Landscape);
    Printer().SetLandscape(false);
    Printer().Device().setOutputFormat(QPrinter::PdfFormat);
    const QString file = TestSupport::FreshDir(u"program-printer"_s) + u"/seite.pdf"_s;
    Printer().Device().setOutputFileName(file);
    Printer().BeginDoc();
    EXPECT_TRUE(PrinterIsPrinting());
    Printer().EndDoc();
    EXPECT_FALSE(PrinterIsPrinting());
    EXPECT_TRUE(QFile::exists(file));
    // an aborted job leaves no file that looks complete
    Printer().BeginDoc();
    Printer().Canvas()->drawText(100, 100, u"halb"_s);
    Printer().Abort();
    EXPECT_FALSE(PrinterIsPrinting());
    EXPECT_FALSE(QFile::exists(file));
}

// Where the system has no printer, every print offers a PDF file (the list print of every
// picker's "Drucken" included): the pages go into the file chosen, the next document asks
// again, and a file declined prints nothing and says nothing. A printer the system has is
// taken without asking.
TEST_F(ListPrintTest, WithoutAPrinterThePrintOffersAPdfFile)
{
    TPrinterChoice none;
    SetPrinterSelection(&none);
    const auto restore = qScopeGuard([] { SetPrinterSelection(nullptr); });
    TestSupport::Responder().Reset();
    const QString dir = TestSupport::FreshDir(u"print-no-printer"_s);
    TPrinter printer;
    TTableRowSource list = invoices();
    TListPrinter job(list, printer);

    TestSupport::Responder().fileAnswers = {dir + u"/liste.pdf"_s};
    job.Print(1.0);
    ASSERT_EQ(TestSupport::Responder().fileRequests.size(), 1);
    const TFileDialogRequest asked = TestSupport::Responder().fileRequests.at(0);
    EXPECT_TRUE(asked.title.startsWith(u"Es ist kein Drucker eingerichtet"_s))
        << asked.title.toStdString();
    EXPECT_TRUE(asked.title.endsWith(u"In PDF-Datei drucken"_s)) << asked.title.toStdString();
    EXPECT_TRUE(asked.fileName.endsWith(u".pdf"_s)) << asked.fileName.toStdString();
    EXPECT_TRUE(asked.filter.contains(u"*.pdf"_s));
    EXPECT_FALSE(PdfText::find(pdfWords(dir + u"/liste.pdf"_s), u"234,50"_s).empty());
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());

    // the next document asks again; declined, nothing is printed and nothing said
    TestSupport::Responder().fileAnswers = {};
    EXPECT_THROW(printer.BeginDoc(), EAbort);
    EXPECT_FALSE(printer.Printing());
    EXPECT_EQ(TestSupport::Responder().fileRequests.size(), 2);
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());
    // and asks once more, never printing into the file of an earlier document
    EXPECT_THROW(printer.BeginDoc(), EAbort);
    EXPECT_EQ(TestSupport::Responder().fileRequests.size(), 3);

    // a file set for the printer stays its output, without asking
    printer.Device().setOutputFormat(QPrinter::PdfFormat);
    printer.Device().setOutputFileName(dir + u"/gewaehlt.pdf"_s);
    job.Print(1.0);
    EXPECT_EQ(TestSupport::Responder().fileRequests.size(), 3);
    EXPECT_TRUE(QFile::exists(dir + u"/gewaehlt.pdf"_s));
}

// The outputs of a whole report: the spreadsheet transfer (read back by LibreOffice),
// printing and the PDF document.
#include "reportengine/QvReport.h"

#include "common/LibreOfficeReadBack.h"
#include "common/TestSupport.h"
#include "platform/DataSet.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/Workbook.h"
#include "reportengine/PDFsupport.h"
#include "reportengine/QvReportFields.h"
#include "reportengine/ReportDataSets.h"
#include "reportengine/uMetafile.h"
#include "reportengine/uPrinter.h"
#include "ui/PdfText.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QScopeGuard>
#include <QtGui/QPainter>
#include <QtPrintSupport/QPrinter>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Converts a workbook file to CSV with LibreOffice (German locale, cells as shown, texts
// quoted) and gives its lines.
QStringList ReadBackWithLibreOffice(const QString &xlsx)
{
    QStringList lines = QString::fromUtf8(TestSupport::ReadBackWithLibreOffice(xlsx)).split(u'\n');
    for (QString &line : lines)
        line.remove(u'\r');
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// A report over accounts with amounts: page header, a group per account with a sum in its
// footer, a detail row of label, account and amount, a page footer; a second detail band
// over another dataset.
class ReportOutputTest : public ::testing::Test
{
public:
    TQvReport report;
    TReportDataSets dataSets;
    TMemDataSet data;
    TMemDataSet other;
    TQvReportDetailBand *detail = nullptr;

    void SetUp() override
    {
        RegisterReportClasses();
        report.DataSets = &dataSets;
        data.AddField(u"Konto"_s, ftString, 10);
        data.AddField(u"Betrag"_s, ftFloat);
        data.Open();
        dataSets.Register(&data, u"qryBelege"_s);
        other.AddField(u"Name"_s, ftString, 10);
        other.Open();
        other.AppendRecord({u"Zweites"_s});
        dataSets.Register(&other, u"qryAndere"_s);
    }

    template <class T>
    T *Band(const QString &name, double height = 10, const QString &dataSet = u"qryBelege"_s)
    {
        auto *band =
            static_cast<T *>(report.BandList().Add(std::make_unique<T>(&report.BandList())));
        band->SetName(name);
        band->SetfHeight(height);
        if (auto *d = qobject_cast<TQvReportDetailBand *>(band)) {
            if (!detail)
                detail = d;
            d->SetDataSetName(dataSet);
            d->SetSelected(true); // group bands created next belong to it
        }
        report.BandList().Renumber();
        return band;
    }
    template <class T> T *Element(TQvReportBand *band, double left)
    {
        auto *e = static_cast<T *>(band->Elements().Add(std::make_unique<T>(&band->Elements())));
        e->SetfWidth(20);
        e->SetfHeight(5);
        e->SetLeft(left);
        return e;
    }
    TQvReportLabel *Label(TQvReportBand *band, double left, const QString &caption)
    {
        auto *l = Element<TQvReportLabel>(band, left);
        l->SetCaption(caption);
        return l;
    }
    TQvReportField *Field(TQvReportBand *band, double left, const QString &name)
    {
        auto *f = Element<TQvReportField>(band, left);
        f->SetFieldName(name);
        return f;
    }

    // The report as a PDF of one page.
    void WriteOnePagePdf(const QString &file)
    {
        TPDFFile pdf;
        pdf.Filename = file;
        report.MakePDF(pdf);
        ASSERT_EQ(pdf.PageCount(), 1);
        pdf.Write();
    }

    void Build()
    {
        for (const QVariantList &row :
             QList<QVariantList>{{u"1200"_s, 10.5}, {u"1200"_s, 2.25}, {u"=8400"_s, 1000.0}})
            data.AppendRecord(row);
        auto *head = Band<TQvReportPageHeaderBand>(u"Kopf"_s);
        Label(head, 0, u"Liste"_s);
        auto *d = Band<TQvReportDetailBand>(u"D"_s);
        // created right to left: the cells follow the positions
        Field(d, 40, u"Betrag"_s);
        Field(d, 20, u"Konto"_s);
        Label(d, 0, u"Zeile"_s);
        auto *group = Band<TQvReportGroupHeaderBand>(u"GK"_s);
        group->SetGroupFields(u"Konto"_s);
        Field(group, 0, u"Konto"_s);
        auto *footer = Band<TQvReportGroupFooterBand>(u"FK"_s);
        Label(footer, 0, u"Summe"_s);
        auto *sum = Element<TQvReportSum>(footer, 40);
        sum->SetFieldName(u"Betrag"_s);
        auto *foot = Band<TQvReportPageFooterBand>(u"Fuss"_s);
        Label(foot, 0, u"Ende"_s);
        auto *second = Band<TQvReportDetailBand>(u"D2"_s, 10, u"qryAndere"_s);
        Field(second, 0, u"Name"_s);
    }
};

} // namespace

TEST_F(ReportOutputTest, SpreadsheetHoldsTheFirstDetailBandsRowsTyped)
{
    Build();
    TWorkbook design;
    report.SetDesignMode(true);
    try {
        report.OLEtoExcel(design);
        ADD_FAILURE() << "design mode exported";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), u"The report must be in preview-mode to export data to Excel!"_s);
    }

    report.SetDesignMode(false);
    report.SetPrinterOrientation(poLandscape);
    TWorkbook book;
    report.OLEtoExcel(book);
    ASSERT_EQ(book.SheetCount(), 1);
    TWorksheet &sheet = book.Sheet(0);
    EXPECT_EQ(sheet.Name(), u"Report"_s);
    EXPECT_EQ(sheet.Landscape(), std::optional<bool>(true));
    // typed values: the amount a number, the account text stays text ("=" quoted)
    EXPECT_EQ(sheet.Value(2, 2).Kind, TCellKind::Number);
    EXPECT_DOUBLE_EQ(sheet.Value(2, 2).Number, 10.5);
    EXPECT_EQ(sheet.Value(2, 1).Kind, TCellKind::Text);
    EXPECT_EQ(sheet.EffectiveFormat(2, 2).NumberFormat, std::optional<QString>(u"#,##0.00"_s));

    const QString file = TestSupport::FreshDir(u"reportxlsx"_s) + u"/report.xlsx"_s;
    book.SaveAs(file);
    const QStringList lines = ReadBackWithLibreOffice(file);
    EXPECT_EQ(lines, (QStringList{
                         u"\"Liste\";;"_s,
                         u"\"1200\";;"_s,
                         u"\"Zeile\";\"1200\";10,50"_s,
                         u"\"Zeile\";\"1200\";2,25"_s,
                         u"\"Summe\";12,75;"_s,
                         u"\"=8400\";;"_s,
                         u"\"Zeile\";\"=8400\";1.000,00"_s,
                         u"\"Summe\";1.000,00;"_s,
                         u"\"Ende\";;"_s,
                     }));
}

namespace {

// Runs a program and gives its standard output (and the exit code).
QString RunTool(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The texts of each page of a PDF file as pdftotext reads them, blank lines dropped.
QList<QStringList> PdfPages(const QString &pdf)
{
    int code = -1;
    RunTool(u"qpdf"_s, {u"--check"_s, pdf}, &code);
    EXPECT_EQ(code, 0) << "qpdf --check refused " << pdf.toStdString();
    const QString text = RunTool(u"pdftotext"_s, {u"-layout"_s, pdf, u"-"_s});
    QList<QStringList> pages;
    for (const QString &page : text.split(u'\f')) {
        QStringList lines;
        for (const QString &line : page.split(u'\n'))
            if (!line.trimmed().isEmpty())
                lines << line.simplified();
        pages << lines;
    }
    if (!pages.isEmpty() && pages.last().isEmpty())
        pages.removeLast();
    return pages;
}

// A spooler that keeps the raw jobs; refuses them when asked.
struct ReportJobs
{
    QList<QByteArray> jobs;
    bool refuse = false;
};
class ReportJobSpooler : public IRawPrintSpooler
{
public:
    explicit ReportJobSpooler(ReportJobs &jobs) : m_jobs(jobs) {}
    bool OpenPrinter(const QString &) override { return true; }
    bool StartDoc(const QString &, const QString &) override
    {
        m_jobs.jobs << QByteArray();
        return true;
    }
    bool StartPage() override { return true; }
    qint64 Write(const QByteArray &data) override
    {
        m_jobs.jobs.last() += data;
        return data.size();
    }
    bool EndPage() override { return true; }
    bool EndDoc() override { return !m_jobs.refuse; }
    void ClosePrinter() override {}

private:
    ReportJobs &m_jobs;
};

// A list of 25 rows "Zeile 01" .. "Zeile 25" under a page header, nine rows a page: three
// pages. Events and painted bands are counted.
class ReportPrintTest : public ReportOutputTest
{
public:
    QStringList events;
    int paintedBands = 0;

    void SetUp() override
    {
        ReportOutputTest::SetUp();
        for (int i = 1; i <= 25; ++i)
            data.AppendRecord({u"Zeile %1"_s.arg(i, 2, 10, QChar(u'0')), double(i)});
        report.SetBottomMargin(297 - 10 - 100);
        auto *head = Band<TQvReportPageHeaderBand>(u"Kopf"_s);
        Label(head, 0, u"Kontenliste"_s);
        auto *d = Band<TQvReportDetailBand>(u"D"_s);
        Field(d, 0, u"Konto"_s)->SetfWidth(60);
        report.SetDesignMode(false);
        report.BeforePrint = [this](TQvReport *) { events << u"BeforePrint"_s; };
        report.AfterPrint = [this](TQvReport *) { events << u"AfterPrint"_s; };
        report.OnPrinterEndDoc = [this](TQvReport *) { events << u"EndDoc"_s; };
        report.BeforePaintBand = [this](TQvReportBase *, TQvReportListItem *, bool &) {
            ++paintedBands;
        };
        file = TestSupport::FreshDir(u"reportprint"_s) + u"/druck.pdf"_s;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        report.Printer.Device = &printer;
        report.Printer.SetTitle = [this](const QString &title) { printer.setDocName(title); };
    }

    QPrinter printer{QPrinter::HighResolution};
    QString file;
};

QStringList Rows(int from, int to)
{
    QStringList rows;
    for (int i = from; i <= to; ++i)
        rows << u"Zeile %1"_s.arg(i, 2, 10, QChar(u'0'));
    return rows;
}

} // namespace

TEST_F(ReportPrintTest, MinusOnePrintsEveryPageIntoOneDocument)
{
    ASSERT_EQ(report.GetPageCount(), 3);
    report.CurrentPage = 2;
    report.SetZoom(1.5);
    report.setObjectName(u"Kontenliste"_s);
    report.Print(-1, 0, true, false);
    EXPECT_EQ(events, (QStringList{u"BeforePrint"_s, u"EndDoc"_s, u"AfterPrint"_s}));
    EXPECT_EQ(printer.docName(), u"Report: Kontenliste"_s);
    EXPECT_EQ(report.CurrentPage, 2);
    EXPECT_DOUBLE_EQ(report.Zoom(), 1.5);
    EXPECT_FALSE(report.InPrint);
    EXPECT_FALSE(report.Printing());
    const QList<QStringList> pages = PdfPages(file);
    ASSERT_EQ(pages.size(), 3);
    EXPECT_EQ(pages[0], QStringList{u"Kontenliste"_s} + Rows(1, 9));
    EXPECT_EQ(pages[1], QStringList{u"Kontenliste"_s} + Rows(10, 18));
    EXPECT_EQ(pages[2], QStringList{u"Kontenliste"_s} + Rows(19, 25));
}

TEST_F(ReportPrintTest, PageRangesAndAnEmptyRange)
{
    report.Print(2, 3, true, false);
    QList<QStringList> pages = PdfPages(file);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages[0].value(1), u"Zeile 10"_s);
    EXPECT_EQ(pages[1].value(1), u"Zeile 19"_s);

    // 2..1: nothing is painted, but the document is begun and ended and the events fire
    events.clear();
    QFile::remove(file);
    paintedBands = 0;
    report.Print(2, 1, true, false);
    EXPECT_EQ(paintedBands, 0);
    EXPECT_EQ(events, (QStringList{u"BeforePrint"_s, u"EndDoc"_s, u"AfterPrint"_s}));
    EXPECT_TRUE(QFile::exists(file));
}

TEST_F(ReportPrintTest, RefusedWhileAnotherRunIsActiveOrWithoutBands)
{
    report.InPrint = true;
    report.Print(-1, 0, true, false);
    TPDFFile pdf;
    report.MakePDF(pdf);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(pdf.PageCount(), 0);
    report.InPrint = false;

    TQvReport empty;
    int fired = 0;
    empty.BeforePrint = [&fired](TQvReport *) { ++fired; };
    empty.SetDesignMode(false);
    empty.Print(-1, 0, true, false);
    empty.MakePDF(pdf);
    EXPECT_EQ(fired, 0);
    EXPECT_FALSE(empty.InPrint);
}

// A host gathers two reports into one job: the report adds its pages and leaves the
// document open.
TEST_F(ReportPrintTest, DocumentOpenedByTheHostIsNotEnded)
{
    printer.setFullPage(true);
    QPainter host(&printer);
    report.Printer.Canvas = &host;
    report.Print(1, 1, true, false);
    EXPECT_TRUE(host.isActive());
    EXPECT_EQ(events, (QStringList{u"BeforePrint"_s, u"AfterPrint"_s}));
    printer.newPage();
    host.setFont(QFont(u"DejaVu Sans"_s, 12));
    host.drawText(QPointF(500, 500), u"Zweiter Bericht"_s);
    host.end();
    const QList<QStringList> pages = PdfPages(file);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages[0], QStringList{u"Kontenliste"_s} + Rows(1, 9));
    EXPECT_EQ(pages[1], QStringList{u"Zweiter Bericht"_s});
}

TEST_F(ReportPrintTest, LabelPrintIsOneRawJobPerPrint)
{
    ReportJobs jobs;
    RawPrintHooks().CreateSpooler = [&jobs] { return std::make_unique<ReportJobSpooler>(jobs); };
    RawPrintHooks().CurrentPrinterName = [] { return u"Zebra_Lager"_s; };
    const auto restore = qScopeGuard([] { RawPrintHooks() = TRawPrintHooks{}; });
    report.SetPrinterType(ptZebra203);
    report.SetPrinterInitStr(u"Q100,24#10"_s);
    report.Print(1, 2, true, false);
    ASSERT_EQ(jobs.jobs.size(), 1);
    const QString job = QString::fromLatin1(jobs.jobs[0]);
    ASSERT_TRUE(job.startsWith(u"\nJF\nS1\nN\nQ100,24\n"_s)) << job.toStdString();
    ASSERT_TRUE(job.endsWith(u"P1\n"_s));
    const qsizetype split = job.indexOf(u"P1\n\nN\n"_s);
    ASSERT_GT(split, 0);
    const QString first = job.mid(0, split);
    const QString second = job.mid(split + 6);
    EXPECT_TRUE(first.contains(u"\"Zeile 09\""_s));
    EXPECT_FALSE(first.contains(u"Zeile 10"_s));
    EXPECT_TRUE(second.contains(u"\"Zeile 10\""_s));
    EXPECT_TRUE(second.contains(u"\"Zeile 18\""_s));
    EXPECT_FALSE(second.contains(u"Zeile 19"_s));
    EXPECT_EQ(job.count(u"P1\n"_s), 2);
    EXPECT_EQ(report.PrintResultStr, nullptr);
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());

    // a refused job is told to the user
    jobs.refuse = true;
    report.Print(1, 1, true, false);
    ASSERT_EQ(TestSupport::Responder().messages.size(), 1);
    EXPECT_EQ(TestSupport::Responder().messages[0].type, mtError);
    EXPECT_TRUE(TestSupport::Responder().messages[0].text.contains(u"Zebra_Lager"_s));
    TestSupport::Responder().Reset();
    // the init text "#10" alone is one line feed
    jobs.refuse = false;
    report.SetPrinterInitStr(u"#10"_s);
    report.Print(1, 1, true, false);
    EXPECT_TRUE(QString::fromLatin1(jobs.jobs.last()).startsWith(u"\nJF\nS1\nN\n\nA"_s));
}

TEST_F(ReportPrintTest, PdfHoldsEveryPageInOrder)
{
    TPDFFile pdf;
    pdf.Filename = file;
    report.CurrentPage = 3;
    report.MakePDF(pdf);
    EXPECT_EQ(events, (QStringList{u"BeforePrint"_s, u"AfterPrint"_s}));
    EXPECT_EQ(report.CurrentPage, 3);
    EXPECT_FALSE(report.InPrint);
    ASSERT_EQ(pdf.PageCount(), 3);
    pdf.Write();
    const QList<QStringList> pages = PdfPages(file);
    ASSERT_EQ(pages.size(), 3);
    EXPECT_EQ(pages[0], QStringList{u"Kontenliste"_s} + Rows(1, 9));
    EXPECT_EQ(pages[2], QStringList{u"Kontenliste"_s} + Rows(19, 25));

    // a report without rows has no page
    TQvReport empty;
    auto *head = static_cast<TQvReportPageHeaderBand *>(
        empty.BandList().Add(std::make_unique<TQvReportPageHeaderBand>(&empty.BandList())));
    head->SetfHeight(10);
    empty.SetDesignMode(false);
    TPDFFile none;
    empty.MakePDF(none);
    EXPECT_EQ(none.PageCount(), 0);
}

// A print to a metafile records the page for diagnosis and leaves the printer alone.
TEST_F(ReportPrintTest, PrintToMetafileRecordsThePage)
{
    report.Print(1, 1, true, true);
    EXPECT_EQ(events, (QStringList{u"BeforePrint"_s, u"AfterPrint"_s}));
    EXPECT_FALSE(QFile::exists(file));
    const TMetafile *mf = report.DiagnosticMetafile();
    ASSERT_NE(mf, nullptr);
    EXPECT_EQ(mf->WidthHmm(), 21000);
    EXPECT_EQ(mf->HeightHmm(), 29700);
    TPDFFile pdf;
    pdf.Filename = file;
    pdf.AddPage()->FillFromMetafile(*mf);
    pdf.Write();
    const QList<QStringList> pages = PdfPages(file);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0], QStringList{u"Kontenliste"_s} + Rows(1, 9));
}

// Painting is refused while the view handles a mouse button going down; the first paint
// lets the view size itself, once.
TEST_F(ReportPrintTest, PaintGuardsAndTheFirstPaintsResize)
{
    int resized = 0;
    report.OnResize = [&resized](TQvReport *) { ++resized; };
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    report.InMouseDown = true;
    paintedBands = 0;
    report.PaintToCanvas(painter);
    EXPECT_EQ(paintedBands, 0);
    EXPECT_EQ(resized, 0);
    report.InMouseDown = false;
    report.PaintToCanvas(painter);
    EXPECT_GT(paintedBands, 0);
    report.PaintToCanvas(painter);
    EXPECT_EQ(resized, 1);
}

// A detail band that grows with a wrapped note, beside an amount with a decimal caption:
// in the PDF every line of a note lies above the next row, and the amount is the row's.
TEST_F(ReportOutputTest, WrappedNotesGrowTheirRowsInThePdf)
{
    TMemDataSet notes;
    notes.AddField(u"Pos"_s, ftString, 10);
    notes.AddField(u"Notiz"_s, ftString, 120);
    notes.AddField(u"Betrag"_s, ftFloat);
    notes.Open();
    const QStringList texts = {
        u"Lieferung Schrauben und Muttern für die Halle Nord, Teillieferung"_s,
        u"kurz"_s,
        u"Rückfrage beim Lieferanten wegen der Menge noch offen"_s,
        u"Skonto abgezogen"_s,
    };
    const double amounts[] = {1234.5, 12.5, -99.75, 7.0};
    for (int i = 0; i < texts.size(); ++i)
        notes.AppendRecord({u"Pos%1"_s.arg(i + 1), texts[i], amounts[i]});
    dataSets.Register(&notes, u"qryNotizen"_s);
    report.TQvReportBase::Font.Name = u"DejaVu Sans"_s;

    auto *d = Band<TQvReportDetailBand>(u"Notizen"_s, 6, u"qryNotizen"_s);
    d->SetAutoHeight(true);
    Field(d, 0, u"Pos"_s);
    TQvReportField *note = Field(d, 25, u"Notiz"_s);
    note->SetfWidth(45);
    note->SetAutoHeight(true); // aligned to the top: one line without AutoHeight
    TQvReportField *amount = Field(d, 75, u"Betrag"_s);
    amount->SetfWidth(40);
    amount->SetCaption(u"Betrag %.1f"_s);
    report.SetDesignMode(false);

    const QString file = TestSupport::FreshDir(u"reportnotes"_s) + u"/notizen.pdf"_s;
    ASSERT_NO_FATAL_FAILURE(WriteOnePagePdf(file));
    const QString text = PdfPages(file).value(0).join(u' ');
    for (const QString &amountText :
         {u"Betrag 1234,5"_s, u"Betrag 12,5"_s, u"Betrag -99,8"_s, u"Betrag 7,0"_s})
        EXPECT_TRUE(text.contains(amountText)) << amountText.toStdString() << "\n"
                                               << text.toStdString();

    const std::vector<PdfText::Word> words = PdfText::pdfWords(file);
    for (int i = 0; i < texts.size(); ++i) {
        const std::vector<PdfText::Word> pos = PdfText::find(words, u"Pos%1"_s.arg(i + 1));
        ASSERT_EQ(pos.size(), 1u) << i;
        // the row's note: its words in order, every line
        std::vector<PdfText::Word> noteWords;
        for (const QString &w : texts[i].split(u' ')) {
            const std::vector<PdfText::Word> found = PdfText::find(words, w);
            ASSERT_FALSE(found.empty()) << w.toStdString();
            noteWords.push_back(found.front());
        }
        EXPECT_NEAR(noteWords.front().y1, pos[0].y1, 1) << i;
        if (i + 1 < texts.size()) {
            const std::vector<PdfText::Word> next = PdfText::find(words, u"Pos%1"_s.arg(i + 2));
            ASSERT_EQ(next.size(), 1u) << i;
            for (const PdfText::Word &w : noteWords)
                EXPECT_LE(w.y2, next[0].y1 + 0.5)
                    << w.text.toStdString() << " of row " << i + 1 << " over the next row";
        }
    }
    // the long note took three lines
    const double firstTop = PdfText::find(words, u"Lieferung"_s).front().y1;
    const double lastTop = PdfText::find(words, u"Teillieferung"_s).front().y1;
    EXPECT_GT(lastTop - firstTop, 15); // two lines of 10 pt below the first
}

// A note with AutoHeight in a row of fixed height: screen and paper cut it at the row's
// end, and so does the PDF. No line below the row is in the document's text, and the
// cut line leaves no ink in the next row, whose note is empty.
TEST_F(ReportOutputTest, AnAutoHeightNoteInAFixedRowIsCutInThePdf)
{
    TMemDataSet notes;
    notes.AddField(u"Pos"_s, ftString, 10);
    notes.AddField(u"Notiz"_s, ftString, 200);
    notes.Open();
    notes.AppendRecord({u"Pos1"_s, u"Erste Zeile der Notiz zweite Zeile dritte Zeile "
                                   u"vierte Zeile fünfte Zeile sechste Zeile"_s});
    notes.AppendRecord({u"Pos2"_s, QString()});
    notes.AppendRecord({u"Pos3"_s, u"kurz"_s});
    dataSets.Register(&notes, u"qryNotizen"_s);
    report.TQvReportBase::Font.Name = u"DejaVu Sans"_s;

    auto *d = Band<TQvReportDetailBand>(u"Notizen"_s, 6, u"qryNotizen"_s);
    Field(d, 0, u"Pos"_s);
    TQvReportField *note = Field(d, 25, u"Notiz"_s);
    note->SetfWidth(30);
    note->SetAutoHeight(true);
    report.SetDesignMode(false);

    const QString dir = TestSupport::FreshDir(u"reportclip"_s);
    const QString file = dir + u"/notiz.pdf"_s;
    ASSERT_NO_FATAL_FAILURE(WriteOnePagePdf(file));
    const QString text = PdfPages(file).value(0).join(u' ');
    EXPECT_TRUE(text.contains(u"Erste Zeile"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"kurz"_s)) << text.toStdString();
    for (const QString &gone : {u"dritte"_s, u"vierte"_s, u"fünfte"_s, u"sechste"_s})
        EXPECT_FALSE(text.contains(gone)) << gone.toStdString() << "\n" << text.toStdString();

    const std::vector<PdfText::Word> words = PdfText::pdfWords(file);
    const std::vector<PdfText::Word> pos2 = PdfText::find(words, u"Pos2"_s);
    const std::vector<PdfText::Word> pos3 = PdfText::find(words, u"Pos3"_s);
    const std::vector<PdfText::Word> first = PdfText::find(words, u"Erste"_s);
    ASSERT_EQ(pos2.size(), 1u);
    ASSERT_EQ(pos3.size(), 1u);
    ASSERT_EQ(first.size(), 1u);
    // every word of the note begins above the second row
    for (const PdfText::Word &w : words) {
        if (w.x1 >= first[0].x1 - 0.5 && w.text != u"kurz"_s)
            EXPECT_LT(w.y1, pos2[0].y1) << w.text.toStdString();
    }

    // The page at 72 dpi (a pixel is a point): the note's column in the second row, below
    // the first row's end, holds no ink.
    int code = -1;
    RunTool(u"pdftoppm"_s, {u"-r"_s, u"72"_s, u"-png"_s, u"-singlefile"_s, file, dir + u"/notiz"_s},
            &code);
    ASSERT_EQ(code, 0);
    const QImage page(dir + u"/notiz.png"_s);
    ASSERT_FALSE(page.isNull());
    const int top = int(std::ceil(pos2[0].y1 + 1));
    const int bottom = int(std::floor(pos3[0].y1 - 2));
    const int left = int(std::floor(first[0].x1));
    const int right = int(std::ceil(first[0].x1 + 30 / 25.4 * 72));
    int ink = 0;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            if (qGray(page.pixel(x, y)) < 128)
                ++ink;
    EXPECT_EQ(ink, 0) << "rows " << top << " to " << bottom << ", columns " << left << " to "
                      << right;
}

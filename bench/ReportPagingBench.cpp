// Paging a long list report headless: the page count, then every page painted in turn,
// as a print or a PDF of the whole report does it. The report has one detail band, a
// group header and a group footer with sums, and the page number with the page count on
// every page. Goal: time(2,000 pages) / time(1,000 pages) <= 2.1 (paging is linear in the
// number of pages; both painted in each iteration of BM_PagingLinearity) and at least 500
// pages per second.
// The same report to a PDF document (every page recorded and replayed by our writer):
// at least 400 pages per second with a peak memory of at most 200 MB.
// The report's font is "Arial", which fontconfig replaces by what the machine has (Nimbus
// Sans where the usual font packages are installed, slower to lay out than DejaVu Sans):
// every figure names the family it was measured with.

#include "ThreadClock.h"
#include "platform/DataSet.h"
#include "platform/FormatSettings.h"
#include "reportengine/PDFsupport.h"
#include "reportengine/QvReport.h"
#include "reportengine/QvReportFields.h"
#include "reportengine/ReportDataSets.h"
#include "reportengine/ucInvoiceUtils.h"

#include <QtGui/QFontInfo>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// About 40 rows and 4 group footers fit on a page.
constexpr int kRowsPerPage = 40;
constexpr int kRowsPerGroup = 10;

struct ListReport
{
    TMemDataSet data;
    TReportDataSets dataSets;
    TQvReport report;

    template <class T> T *Band(const QString &name, double height)
    {
        auto *band =
            static_cast<T *>(report.BandList().Add(std::make_unique<T>(&report.BandList())));
        band->SetName(name);
        band->SetfHeight(height);
        return band;
    }
    template <class T> T *Element(TQvReportBand *band, double left, double width)
    {
        auto *e = static_cast<T *>(band->Elements().Add(std::make_unique<T>(&band->Elements())));
        e->SetfWidth(width);
        e->Loading = true;
        e->SetLeft(left);
        e->Loading = false;
        return e;
    }

    explicit ListReport(int pages)
    {
        data.AddField(u"Konto"_s, ftInteger);
        data.AddField(u"Text"_s, ftString, 40);
        data.AddField(u"Betrag"_s, ftFloat).SetDisplayFormat(u"#,##0.00"_s);
        const int rows = pages * kRowsPerPage;
        for (int i = 0; i < rows; ++i)
            data.AppendRecord({i / kRowsPerGroup, u"Buchung %1"_s.arg(i), double(i % 997) / 3});
        data.Open();
        dataSets.Register(&data, u"qryListe"_s);
        report.DataSets = &dataSets;

        auto *head = Band<TQvReportPageHeaderBand>(u"Kopf"_s, 12);
        Element<TQvReportLabel>(head, 0, 80)->SetCaption(u"Buchungsliste"_s);
        auto *pageNo = Element<TQvReportSystemDataLabel>(head, 120, 30);
        pageNo->SetSystemDataType(sdPageNo);
        pageNo->SetCaption(u"Seite %d"_s);
        auto *pageCount = Element<TQvReportSystemDataLabel>(head, 150, 40);
        pageCount->SetSystemDataType(sdNumPages);
        pageCount->SetCaption(u"von %d"_s);
        auto *detail = Band<TQvReportDetailBand>(u"Liste"_s, 5);
        detail->SetDataSetName(u"qryListe"_s);
        detail->SetSelected(true);
        auto *group = Band<TQvReportGroupHeaderBand>(u"Konto"_s, 6);
        group->SetGroupFields(u"Konto"_s);
        auto *footer = Band<TQvReportGroupFooterBand>(u"Summe"_s, 6);
        detail->SetSelected(false);
        auto *foot = Band<TQvReportPageFooterBand>(u"Fuss"_s, 8);
        Element<TQvReportLabel>(foot, 0, 80)->SetCaption(u"Vertraulich"_s);

        Element<TQvReportField>(group, 0, 30)->SetFieldName(u"Konto"_s);
        Element<TQvReportField>(detail, 0, 30)->SetFieldName(u"Konto"_s);
        Element<TQvReportField>(detail, 30, 100)->SetFieldName(u"Text"_s);
        Element<TQvReportField>(detail, 150, 40)->SetFieldName(u"Betrag"_s);
        Element<TQvReportSum>(footer, 150, 40)->SetFieldName(u"Betrag"_s);
        report.SetDesignMode(false);
    }
};

// The family the report's font resolves to on this machine.
std::string ResolvedFontFamily()
{
    return "font: " + QFontInfo(ToQFont(TQvFont(), 96)).family().toStdString();
}

// The page count, then every page painted into the image; returns the pages.
int PaintAllPages(ListReport &list, QImage &image)
{
    list.report.InvalidatePageCount(); // counts anew, forgets the page starts
    const int pages = list.report.GetPageCount();
    for (int p = 1; p <= pages; ++p) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.scale(50.0 / 96, 50.0 / 96);
        list.report.CurrentPage = p;
        list.report.PaintToCanvas(painter);
    }
    benchmark::DoNotOptimize(image.constBits());
    return pages;
}

// one A4 page at 50 dpi: text is drawn, the pixels stay few
QImage PageImage()
{
    return QImage(413, 585, QImage::Format_ARGB32_Premultiplied);
}

void BM_PageListReport(benchmark::State &state)
{
    ListReport list(int(state.range(0)));
    QImage image = PageImage();
    int pages = 0;
    for (auto _ : state)
        pages = PaintAllPages(list, image);
    state.SetLabel(ResolvedFontFamily());
    state.counters["pages"] = pages;
    state.counters["pages_per_s"] =
        benchmark::Counter(double(pages) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Linear paging: the reports of 1,000 and 2,000 pages painted one after the other in each
// iteration on this thread's CPU clock, so that both see the same load; the ratio of the
// least times (goal: at most 2.1).
void BM_PagingLinearity(benchmark::State &state)
{
    ListReport small(1000);
    ListReport large(2000);
    QImage image = PageImage();
    double smallMs = 0, largeMs = 0;
    for (auto _ : state) {
        double start = ThreadCpuMs();
        PaintAllPages(small, image);
        const double a = ThreadCpuMs() - start;
        start = ThreadCpuMs();
        PaintAllPages(large, image);
        const double b = ThreadCpuMs() - start;
        smallMs = smallMs == 0 ? a : std::min(smallMs, a);
        largeMs = largeMs == 0 ? b : std::min(largeMs, b);
    }
    state.SetLabel(ResolvedFontFamily());
    state.counters["t1000_ms"] = smallMs;
    state.counters["t2000_ms"] = largeMs;
    state.counters["ratio"] = largeMs / smallMs;
}

// The paging logic alone: the page count lays out every page twice and draws none.
void BM_CountListReport(benchmark::State &state)
{
    ListReport list(int(state.range(0)));
    int pages = 0;
    for (auto _ : state) {
        list.report.InvalidatePageCount();
        pages = list.report.GetPageCount();
    }
    state.SetLabel(ResolvedFontFamily());
    state.counters["pages"] = pages;
    state.counters["pages_per_s"] =
        benchmark::Counter(double(pages) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// The whole report as a PDF document in memory, as the report's PDF export makes it.
void BM_ListReportToPdf(benchmark::State &state)
{
    ListReport list(int(state.range(0)));
    int pages = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        list.report.InvalidatePageCount();
        TPDFFile pdf;
        list.report.MakePDF(pdf);
        pages = pdf.PageCount();
        bytes = pdf.Document().size();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.SetLabel(ResolvedFontFamily());
    state.counters["pages"] = pages;
    state.counters["pdf_MB"] = double(bytes) / 1e6;
    state.counters["peak_rss_MB"] = double(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB
    state.counters["pages_per_s"] =
        benchmark::Counter(double(pages) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// The PDF first: its peak memory is the process's, which later benchmarks would raise.
BENCHMARK(BM_ListReportToPdf)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PageListReport)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PagingLinearity)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CountListReport)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    SetFormatSettings(TFormatSettings::German());
    RegisterReportClasses();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

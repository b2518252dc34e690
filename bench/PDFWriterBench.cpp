// The PDF writer against Qt's own QPdfWriter for the same pages: a list report's pages
// (a frame, a shaded head, 60 lines of text in four columns and a rule under each line).
// Ours paints on the recording device, replays the records and writes the document; Qt's
// paints on QPdfWriter. Both write to memory-backed files in a temporary folder. The
// figure to watch: our time per page at most 1.5 times Qt's.
#include "reportengine/PDFsupport.h"
#include "reportengine/uMetafile.h"
#include "reportengine/ucInvoiceUtils.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QFontInfo>
#include <QtGui/QGuiApplication>
#include <QtGui/QPageSize>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kLinesPerPage = 60;

QFont listFont()
{
    QFont f(u"DejaVu Sans"_s);
    f.setPointSize(9);
    return f;
}

// The family the list's font resolves to on this machine, beside every figure.
std::string fontLabel()
{
    return "font: " + QFontInfo(listFont()).family().toStdString();
}

// One page of the list in logical units of 1/100 mm (the report's mapping).
void paintListPage(QPainter &p, int page)
{
    p.setFont(listFont());
    SetZoomMapping(p, 0, 0, 1);
    p.setPen(QPen(Qt::black, 0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(1000, 1000, 19000, 27700));
    p.fillRect(QRect(1000, 1000, 19000, 800), QColor(220, 220, 220));
    p.drawText(QPoint(1500, 1600), u"Eingangsrechnungen – Seite %1"_s.arg(page));
    for (int i = 0; i < kLinesPerPage; ++i) {
        const int y = 2400 + i * 420;
        const int n = page * kLinesPerPage + i;
        p.drawText(QPoint(1500, y), QString::number(100000 + n));
        p.drawText(QPoint(3500, y), u"Lieferant %1 GmbH & Co. KG"_s.arg(70000 + n / 20));
        p.drawText(QPoint(11000, y), u"%1.%2.2026"_s.arg(1 + n % 28).arg(1 + n % 12));
        p.drawText(QPoint(15000, y), u"%L1"_s.arg(n * 1.37 + 0.5, 0, 'f', 2));
        p.drawLine(1500, y + 80, 19500, y + 80);
    }
}

void BM_OurWriter(benchmark::State &state)
{
    const int pages = int(state.range(0));
    QTemporaryDir dir;
    for (auto _ : state) {
        TPDFFile pdf;
        pdf.Filename = dir.filePath(u"ours.pdf"_s);
        for (int i = 0; i < pages; ++i) {
            TMetafile mf(21000, 29700);
            {
                QPainter p(&mf);
                paintListPage(p, i);
            }
            pdf.AddPage()->FillFromMetafile(mf);
        }
        pdf.Write();
    }
    state.SetItemsProcessed(state.iterations() * pages);
    state.SetLabel(fontLabel());
}

// The replay and the writing alone, from pages recorded beforehand.
void BM_OurWriterFromRecordings(benchmark::State &state)
{
    const int pages = int(state.range(0));
    std::vector<std::unique_ptr<TMetafile>> recorded;
    for (int i = 0; i < pages; ++i) {
        recorded.push_back(std::make_unique<TMetafile>(21000, 29700));
        QPainter p(recorded.back().get());
        paintListPage(p, i);
    }
    QTemporaryDir dir;
    for (auto _ : state) {
        TPDFFile pdf;
        pdf.Filename = dir.filePath(u"ours.pdf"_s);
        for (const auto &mf : recorded)
            pdf.AddPage()->FillFromMetafile(*mf);
        pdf.Write();
    }
    state.SetItemsProcessed(state.iterations() * pages);
    state.SetLabel(fontLabel());
}

void BM_QPdfWriter(benchmark::State &state)
{
    const int pages = int(state.range(0));
    QTemporaryDir dir;
    for (auto _ : state) {
        QPdfWriter writer(dir.filePath(u"qt.pdf"_s));
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(96);
        QPainter p(&writer);
        for (int i = 0; i < pages; ++i) {
            if (i > 0)
                writer.newPage();
            p.save();
            paintListPage(p, i);
            p.restore();
        }
        p.end();
    }
    state.SetItemsProcessed(state.iterations() * pages);
    state.SetLabel(fontLabel());
}

BENCHMARK(BM_OurWriter)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OurWriterFromRecordings)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QPdfWriter)->Arg(100)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Printing and exporting the balance worksheet: a three-range report of 20 pages written as a
// PDF file (goal: at most 2 s), a sheet of 5,000 rows by 20 columns put into a workbook and
// saved (goal: at most 2 s; counter peak_over_cells: the highest resident memory the transfer
// and the saving added, over the sheet's cell data, goal at most 2; where the system cannot
// reset the peak count, the memory still added after the saving), and the same sheet exported
// as text (goal: at most 0.3 s).
//
//   bench_balanceprint [--benchmark_filter=...]
#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelExport.h"
#include "balancepanel/uBalancePanelPrint.h"
#include "fixtures/BalanceSampleSheet.h"

#include "platform/FormatSettings.h"
#include "platform/Workbook.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPageLayout>
#include <QtGui/QPageSize>
#include <QtGui/QPdfWriter>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

double residentBytes()
{
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) : 0;
}

// Starts the count of the highest resident memory afresh; false where the system does not
// allow that.
bool resetPeakResident()
{
    QFile clear(u"/proc/self/clear_refs"_s);
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// The highest resident memory since the last reset (VmHWM), in bytes.
double peakResidentBytes()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() * 1024;
    }
    return 0;
}

QTemporaryDir &outDir()
{
    static QTemporaryDir dir;
    return dir;
}

// The texts and values the sheet holds: what a transfer has to carry at least.
double cellDataBytes(TBalanceGrid &grid)
{
    double bytes = 0;
    for (int r = 1; r < grid.RowCount(); ++r)
        for (int c = 1; c < grid.ColCount(); ++c)
            bytes += double(grid.Cells(c, r).size()) * 2 + sizeof(double);
    return bytes;
}

void BM_PdfTwentyPagesThreeRanges(benchmark::State &state)
{
    TBalanceGrid grid;
    TBalanceSampleShape shape;
    shape.Rows = 350; // about seven pages per range
    shape.Cols = 16;
    BuildBalanceSampleSheet(grid, shape);
    grid.ChangeSettings([](TBalanceReportSettings &s) { s.LeftMarginLines = 1; });
    // five value columns of 25 mm beside a caption column of 50 mm on a portrait page: three
    // ranges; rows of 5 mm: about 52 to a page
    grid.SetColWidthMM(1, 50);
    for (int c = 2; c < grid.ColCount(); ++c)
        grid.SetColWidthMM(c, 25);
    for (int r = 1; r < grid.RowCount(); ++r)
        grid.SetRowHeightMM(r, 5);
    const QString file = outDir().path() + u"/bericht.pdf"_s;
    int pages = 0;
    for (auto _ : state) {
        PrintBalanceToPdf(grid, file);
        benchmark::ClobberMemory();
    }
    // the totals of a run that selects no page: nothing is drawn, every page is counted
    int range = 999;
    int page = 999;
    QPdfWriter counter(outDir().path() + u"/leer.pdf"_s);
    counter.setResolution(300);
    counter.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    PrintBalanceOnDevice(grid, counter, range, page);
    pages = range * page;
    state.counters["ranges"] = range;
    state.counters["pages"] = pages;
}
BENCHMARK(BM_PdfTwentyPagesThreeRanges)->Unit(benchmark::kMillisecond);

void BM_Workbook5000x20(benchmark::State &state)
{
    TBalanceGrid grid;
    TBalanceSampleShape shape;
    shape.Rows = 5000;
    shape.Cols = 20;
    BuildBalanceSampleSheet(grid, shape);
    const QString file = outDir().path() + u"/report.xlsx"_s;
    const double cells = cellDataBytes(grid);
    double peak = 0;
    for (auto _ : state) {
        // freed memory the process still holds would take the transfer's allocations
        // unseen: it goes back to the system first
        malloc_trim(0);
        const double before = residentBytes();
        const bool counted = resetPeakResident();
        std::unique_ptr<TWorkbook> book = BalanceWorkbook(grid);
        book->SetWriteCellsThroughLibrary(state.range(0) == 1);
        book->SaveAs(file);
        peak = qMax(peak, (counted ? peakResidentBytes() : residentBytes()) - before);
    }
    state.counters["cells_MB"] = cells / (1024.0 * 1024.0);
    state.counters["peak_over_cells"] = peak / cells;
}
// 0: the rows streamed into the file; 1, for comparison: every cell handed to the writer too
BENCHMARK(BM_Workbook5000x20)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_TextExport5000x20(benchmark::State &state)
{
    TBalanceGrid grid;
    TBalanceSampleShape shape;
    shape.Rows = 5000;
    shape.Cols = 20;
    BuildBalanceSampleSheet(grid, shape);
    const QString file = outDir().path() + u"/report.txt"_s;
    for (auto _ : state)
        grid.ExportToFile(file);
}
BENCHMARK(BM_TextExport5000x20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetFormatSettings(TFormatSettings::German());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The balance worksheet view over a computed sheet of 10,000 rows by 20 columns: one
// 1600 x 1000 page painted at the top, in the middle and at the bottom (goal: at most 16 ms
// each; the view scrolls by whole rows, so a page must cost the same wherever it lies), a
// zoom step with the page repainted (goal: at most 50 ms), and the memory the view adds
// over the model (goal: at most 10 MB; counter view_MB). The sheet's percent columns show
// bars; a page of the same sheet at 100,000 rows against the page of 10,000, both painted in
// each iteration on the thread's CPU clock (goal: at most 1.2x, each at most 16 ms), and the
// same for the first page after a value of a percent column changed.
//
//   bench_balanceview [--benchmark_filter=...]
#include "ThreadClock.h"
#include "balancepanel/forms/uBalanceGridView.h"
#include "balancepanel/uBalancePanel.h"
#include "fixtures/BalanceSampleSheet.h"

#include "platform/FormatSettings.h"

#include <QtCore/QFile>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The resident memory of the process in bytes.
double residentBytes()
{
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) : 0;
}

struct Sheet
{
    explicit Sheet(int Rows = 10000)
    {
        TBalanceSampleShape shape;
        shape.Rows = Rows;
        shape.Cols = 20;
        BuildBalanceSampleSheet(grid, shape);
        // the benchmark's own page is no part of the view
        page = QImage(QSize(1600, 1000), QImage::Format_ARGB32_Premultiplied);
        page.fill(Qt::white);
        modelBytes = residentBytes();
        view = std::make_unique<TBalanceGridView>(&grid);
        view->resize(1600, 1000);
        view->show();
        page = QImage(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        // fonts and glyph caches are filled by a first page, outside the measurement
        paint();
        viewBytes = residentBytes() - modelBytes;
    }
    void paint() { view->viewport()->render(&page); }

    TBalanceGrid grid;
    std::unique_ptr<TBalanceGridView> view;
    QImage page;
    double modelBytes = 0;
    double viewBytes = 0;
};

// The sheets hold widgets: they must go before the application object does, so main frees
// them.
std::unique_ptr<Sheet> &sheetSlot(int Rows = 10000)
{
    static std::unique_ptr<Sheet> ten;
    static std::unique_ptr<Sheet> hundred;
    return Rows == 10000 ? ten : hundred;
}

Sheet &sheet(int Rows = 10000)
{
    std::unique_ptr<Sheet> &s = sheetSlot(Rows);
    if (!s)
        s = std::make_unique<Sheet>(Rows);
    return *s;
}

void scrollTo(Sheet &s, double where)
{
    const int row = int((s.grid.RowCount() - 1) * where);
    s.grid.SetTopRow(1);
    s.view->ScrollToCell(5, qMax(row, 1));
}

void paintAt(benchmark::State &state, double where)
{
    Sheet &s = sheet();
    scrollTo(s, where);
    for (auto _ : state) {
        s.paint();
        benchmark::DoNotOptimize(s.page.constBits());
    }
    state.counters["rows"] = s.grid.RowCount() - 1;
    state.counters["cols"] = s.grid.ColCount() - 1;
    state.counters["top_row"] = s.grid.TopRow();
    state.counters["view_MB"] = s.viewBytes / (1024.0 * 1024.0);
}

void BM_PaintTopOf10000(benchmark::State &state)
{
    paintAt(state, 0);
}
BENCHMARK(BM_PaintTopOf10000)->Unit(benchmark::kMillisecond);

void BM_PaintMiddleOf10000(benchmark::State &state)
{
    paintAt(state, 0.5);
}
BENCHMARK(BM_PaintMiddleOf10000)->Unit(benchmark::kMillisecond);

void BM_PaintBottomOf10000(benchmark::State &state)
{
    paintAt(state, 1);
}
BENCHMARK(BM_PaintBottomOf10000)->Unit(benchmark::kMillisecond);

// A page of the sheet with bars at 100,000 rows against the page at the same place of 10,000
// rows, both painted in each iteration (range: the place in percent of the sheet).
void BM_BarsPage100000Against10000(benchmark::State &state)
{
    const double where = double(state.range(0)) / 100;
    Sheet &small = sheet(10000);
    Sheet &large = sheet(100000);
    scrollTo(small, where);
    scrollTo(large, where);
    double smallMs = 0;
    double largeMs = 0;
    for (auto _ : state) {
        const double t0 = ThreadCpuMs();
        small.paint();
        const double t1 = ThreadCpuMs();
        large.paint();
        const double t2 = ThreadCpuMs();
        smallMs += t1 - t0;
        largeMs += t2 - t1;
        benchmark::DoNotOptimize(small.page.constBits());
        benchmark::DoNotOptimize(large.page.constBits());
    }
    const double n = double(qMax<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["ms_10000"] = smallMs / n;
    state.counters["ms_100000"] = largeMs / n;
    state.counters["ratio"] = smallMs > 0 ? largeMs / smallMs : 0;
    state.counters["bar_rows_walked"] =
        double(small.grid.BarRowsWalked() + large.grid.BarRowsWalked());
}
BENCHMARK(BM_BarsPage100000Against10000)->Arg(0)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

// The first page after a value of a percent column changed (the changed column is measured
// anew, one walk over its rows), at 100,000 rows against 10,000, both in each iteration: the
// value's sign turns over (not timed), then each page is painted (timed).
void BM_BarsPageAfterAChange100000Against10000(benchmark::State &state)
{
    constexpr int percentColumn = 6; // the sample sheet's first percent column
    Sheet &small = sheet(10000);
    Sheet &large = sheet(100000);
    // a row with a bar on the page in the middle of each sheet
    const auto barRow = [](Sheet &s) {
        scrollTo(s, 0.5);
        int r = s.grid.TopRow();
        while (r < s.grid.RowCount() - 1 && s.grid.Cells(percentColumn, r).isEmpty())
            ++r;
        return r;
    };
    const int smallRow = barRow(small);
    const int largeRow = barRow(large);
    double smallMs = 0;
    double largeMs = 0;
    for (auto _ : state) {
        for (Sheet *s : {&small, &large}) {
            const int r = s == &small ? smallRow : largeRow;
            s->grid.SetCellValue(percentColumn, r, -s->grid.GetCellValue(percentColumn, r));
            const double t0 = ThreadCpuMs();
            s->paint();
            (s == &small ? smallMs : largeMs) += ThreadCpuMs() - t0;
            benchmark::DoNotOptimize(s->page.constBits());
        }
    }
    const double n = double(qMax<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["ms_10000"] = smallMs / n;
    state.counters["ms_100000"] = largeMs / n;
    state.counters["ratio"] = smallMs > 0 ? largeMs / smallMs : 0;
}
BENCHMARK(BM_BarsPageAfterAChange100000Against10000)->Unit(benchmark::kMillisecond);

// One zoom step (in, then out on the next round) with every size from millimetres and the
// page repainted.
void BM_ZoomStepOf10000(benchmark::State &state)
{
    Sheet &s = sheet();
    s.view->ScrollToCell(5, s.grid.RowCount() / 2);
    bool in = true;
    for (auto _ : state) {
        s.view->SetZoom(in ? s.view->GetZoom() * 1.1 : s.view->GetZoom() / 1.1);
        s.paint();
        in = !in;
        benchmark::DoNotOptimize(s.page.constBits());
    }
    s.view->SetZoom(1.0);
    state.counters["rows"] = s.grid.RowCount() - 1;
}
BENCHMARK(BM_ZoomStepOf10000)->Unit(benchmark::kMillisecond);

// The resident memory the view added over the model of 10,000 x 20 (shown as counters).
void BM_ViewMemoryOver10000x20(benchmark::State &state)
{
    Sheet &s = sheet();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.viewBytes);
    state.counters["model_MB"] = s.modelBytes / (1024.0 * 1024.0);
    state.counters["view_MB"] = s.viewBytes / (1024.0 * 1024.0);
}
BENCHMARK(BM_ViewMemoryOver10000x20)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetFormatSettings(TFormatSettings::German());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    sheetSlot(10000).reset();
    sheetSlot(100000).reset();
    return 0;
}

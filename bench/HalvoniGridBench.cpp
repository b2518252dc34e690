// Painting one screen page of the personnel-cost worksheet view over a computed report of
// 100,000 lines by 30 columns (goal: at most 16 ms), at the top, in the middle and at the
// bottom of the report, and the same page of a report of 1,000 lines: the view scrolls by
// whole lines, so the cost of a page must not depend on where it lies or on the report's
// length. A scroll step (one page down and its painting) is measured too.
//
//   bench_halvonigrid [--benchmark_filter=...]
#include "personnelcost/forms/HalvoniSampleGrid.h"
#include "personnelcost/forms/uHalvoniGridView.h"

#include "platform/FormatSettings.h"

#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// 26 range columns after three group columns and the separator line: 30 report columns.
// 62 lines per company (6 cost centres of 8 wage types with head and foot sums).
struct Report
{
    explicit Report(int companies)
    {
        BuildHalvoniSampleGrid(grid, source, {companies, 6, 8, 26});
        view = std::make_unique<THalvoniGridView>(&grid);
        view->resize(1600, 1000);
        view->show();
        page = QImage(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        // fonts and glyph caches are filled by a first page, outside the measurement
        paint();
    }
    void paint() { view->viewport()->render(&page); }

    THalvoniGrid grid;
    THalvoniSampleSource source;
    std::unique_ptr<THalvoniGridView> view;
    QImage page;
};

Report &bigReport()
{
    static Report report(1613);
    return report;
}

Report &smallReport()
{
    static Report report(16);
    return report;
}

void paintAt(benchmark::State &state, Report &report, double where)
{
    const int row = int((report.grid.RowCount() - 1) * where);
    report.grid.SetTopRow(1);
    report.view->ScrollToCell(5, qMax(row, 1));
    for (auto _ : state) {
        report.paint();
        benchmark::DoNotOptimize(report.page.constBits());
    }
    state.counters["rows"] = report.grid.RowCount();
    state.counters["cols"] = report.grid.ColCount() - 1;
    state.counters["top_row"] = report.grid.TopRow();
}

void BM_PaintTopOf100000(benchmark::State &state)
{
    paintAt(state, bigReport(), 0);
}
BENCHMARK(BM_PaintTopOf100000)->Unit(benchmark::kMillisecond);

void BM_PaintMiddleOf100000(benchmark::State &state)
{
    paintAt(state, bigReport(), 0.5);
}
BENCHMARK(BM_PaintMiddleOf100000)->Unit(benchmark::kMillisecond);

void BM_PaintBottomOf100000(benchmark::State &state)
{
    paintAt(state, bigReport(), 1);
}
BENCHMARK(BM_PaintBottomOf100000)->Unit(benchmark::kMillisecond);

void BM_PaintTopOf1000(benchmark::State &state)
{
    paintAt(state, smallReport(), 0);
}
BENCHMARK(BM_PaintTopOf1000)->Unit(benchmark::kMillisecond);

void BM_PaintBottomOf1000(benchmark::State &state)
{
    paintAt(state, smallReport(), 1);
}
BENCHMARK(BM_PaintBottomOf1000)->Unit(benchmark::kMillisecond);

// One page down (wrapping to the top at the end) and the new page painted.
void BM_ScrollPageAndPaint(benchmark::State &state)
{
    Report &report = bigReport();
    QScrollBar *bar = report.view->verticalScrollBar();
    bar->setValue(bar->minimum());
    for (auto _ : state) {
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? bar->minimum() : next);
        report.paint();
        benchmark::DoNotOptimize(report.page.constBits());
    }
    state.counters["rows"] = report.grid.RowCount();
}
BENCHMARK(BM_ScrollPageAndPaint)->Unit(benchmark::kMillisecond);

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

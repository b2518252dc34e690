// The balance worksheet view over a computed sheet of 10,000 rows by 20 columns: one
// 1600 x 1000 page painted at the top, in the middle and at the bottom (goal: at most 16 ms
// each; the view scrolls by whole rows, so a page must cost the same wherever it lies), a
// zoom step with the page repainted (goal: at most 50 ms), and the memory the view adds
// over the model (goal: at most 10 MB; counter view_MB).
//
//   bench_balanceview [--benchmark_filter=...]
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
    Sheet()
    {
        TBalanceSampleShape shape;
        shape.Rows = 10000;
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

// The sheet holds a widget: it must go before the application object does, so main frees it.
std::unique_ptr<Sheet> &sheetSlot()
{
    static std::unique_ptr<Sheet> s;
    return s;
}

Sheet &sheet()
{
    std::unique_ptr<Sheet> &s = sheetSlot();
    if (!s)
        s = std::make_unique<Sheet>();
    return *s;
}

void paintAt(benchmark::State &state, double where)
{
    Sheet &s = sheet();
    const int row = int((s.grid.RowCount() - 1) * where);
    s.grid.SetTopRow(1);
    s.view->ScrollToCell(5, qMax(row, 1));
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
    sheetSlot().reset();
    return 0;
}

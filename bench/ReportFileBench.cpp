// Saving and loading a report file of 10,000 lines by 30 columns (goal: each at most
// 0.5 s), on disk through the save file and in memory; a second save of the unchanged
// report must give the same bytes (counter "identical": 1); undo snapshots of the report
// against the save to a file, both timed in each iteration (goal: "snapshot_over_file" at
// most 1).
//
//   bench_reportfile [--benchmark_filter=...]
#include "ThreadClock.h"
#include "personnelcost/report/uHalvoniPanel.h"
#include "personnelcost/report/uHalvoniPanelColObjects.h"
#include "personnelcost/report/uHalvoniPanelRowObjects.h"
#include "personnelcost/report/uHalvoniReportFile.h"

#include "platform/FormatSettings.h"

#include <QtCore/QBuffer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace HalvoniPanelDefs;

namespace {

constexpr int kRows = 10000;
constexpr int kCols = 30;

// No filter lists: the lists of a report are a few cells.
class NoFilterLists : public IHvdFilterLists
{
public:
    class List : public IHvdFilterList
    {
    public:
        int Count() const override { return 0; }
        THvdFilterItem Item(int) const override { return {}; }
        void Clear() override {}
        void Add(const THvdFilterItem &) override {}
    };
    IHvdFilterList *GeneralFilter() override { return &general; }
    IHvdFilterList *SubGroups(TPersColObjGroup &) override { return nullptr; }
    IHvdFilterList *ValueFilters(TPersColObjRange &) override { return nullptr; }
    std::vector<THvdFilterCondition> ParseFilterText(const QString &) override { return {}; }
    List general;
};

// Three group levels, then range, plan, calculation and percent columns in turn; value
// lines with numbers in every data cell.
void buildReport(THalvoniGrid &g, int rows = kRows)
{
    g.SetColCount(THalvoniGridChange(g, u"Rastergröße").Write(), 1);
    g.SetRowCount(THalvoniGridChange(g, u"Rastergröße").Write(), 1);
    g.SetColCount(THalvoniGridChange(g, u"Rastergröße").Write(), kCols + 1);
    g.SetRowCount(THalvoniGridChange(g, u"Rastergröße").Write(), rows + 1);
    const QStringList kinds = {u"TPersColObjRange"_s, u"TPersColObjPlan"_s, u"TPersColObjCalc"_s,
                               u"TPersColObjPercent"_s};
    for (int c = 1; c <= kCols; ++c) {
        const QString kind = c <= 3 ? u"TPersColObjGroup"_s : kinds.at((c - 4) % kinds.size());
        g.SetColObject(THalvoniGridChange(g, u"Spaltenobjekt").Write(), c,
                       FindPersColObjectClass(kind)(&g, c));
        TPersColObject *col = g.GetColObject(c);
        col->SetCaption(u"Spalte %1"_s.arg(c));
        col->TakeColumnName(u"Spalte%1"_s.arg(c));
    }
    for (int r = 1; r <= rows; ++r) {
        auto ownedRow = std::make_unique<TPersRowObject>(&g);
        auto *row = ownedRow.get();
        g.SetRowObject(THalvoniGridChange(g, u"Zeilenobjekt").Write(), r, std::move(ownedRow));
        row->SetPanelType(r % 10 == 0 ? ptSum : ptValue);
        row->SetPanelLevel(r % 3);
        row->SetAutoHeight(false);
        for (int c = 1; c <= kCols; ++c)
            g.SetCells(THalvoniGridChange(g, u"Zelltext").Write(), c, r,
                       c <= 3 ? u"Schlüssel %1"_s.arg(r) : u"%1,%2"_s.arg(r * c).arg(c % 100));
    }
}

void BM_SaveReportFile(benchmark::State &state)
{
    THalvoniGrid grid;
    buildReport(grid);
    NoFilterLists lists;
    QTemporaryDir dir;
    const QString fileName = dir.path() + u"/Bericht.HVD"_s;
    for (auto _ : state)
        SaveReportFile(grid, fileName, &lists);
    QFile file(fileName);
    state.counters["MB"] = double(file.size()) / 1e6;
}
BENCHMARK(BM_SaveReportFile)->Unit(benchmark::kMillisecond);

// The first save of a freshly built report, whose row objects have no number yet: each
// takes its component index, and for 1,000 and 10,000 lines the time must grow tenfold,
// not a hundredfold.
void BM_FirstSaveOfNewReport(benchmark::State &state)
{
    NoFilterLists lists;
    QByteArray bytes;
    for (auto _ : state) {
        state.PauseTiming();
        auto grid = std::make_unique<THalvoniGrid>();
        buildReport(*grid, int(state.range(0)));
        bytes.clear();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        state.ResumeTiming();
        SaveReportToStream(*grid, buffer, &lists);
        state.PauseTiming();
        grid.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(state.range(0));
}
BENCHMARK(BM_FirstSaveOfNewReport)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_LoadReportFile(benchmark::State &state)
{
    THalvoniGrid grid;
    buildReport(grid);
    NoFilterLists lists;
    QTemporaryDir dir;
    const QString fileName = dir.path() + u"/Bericht.HVD"_s;
    SaveReportFile(grid, fileName, &lists);
    THalvoniGrid loaded;
    for (auto _ : state)
        LoadReportFile(THalvoniGridChange(loaded, u"Öffnen").Write(), fileName, &lists);
    state.counters["rows"] = loaded.RowCount() - 1;
}
BENCHMARK(BM_LoadReportFile)->Unit(benchmark::kMillisecond);

void BM_SaveTwiceInMemory(benchmark::State &state)
{
    THalvoniGrid grid;
    buildReport(grid);
    NoFilterLists lists;
    QByteArray first;
    QByteArray second;
    for (auto _ : state) {
        first.clear();
        QBuffer a(&first);
        a.open(QIODevice::WriteOnly);
        SaveReportToStream(grid, a, &lists);
        second.clear();
        QBuffer b(&second);
        b.open(QIODevice::WriteOnly);
        SaveReportToStream(grid, b, &lists);
    }
    state.counters["identical"] = first == second ? 1 : 0;
}
BENCHMARK(BM_SaveTwiceInMemory)->Unit(benchmark::kMillisecond);

// Each iteration saves the report to a file and then takes an undo snapshot of another kind
// than the last (so that one is due); the counters take the least of each.
void BM_UndoSnapshotAgainstFileSave(benchmark::State &state)
{
    THalvoniGrid grid;
    buildReport(grid);
    NoFilterLists lists;
    QTemporaryDir dir;
    const QString fileName = dir.path() + u"/Bericht.HVD"_s;
    grid.SnapshotsSuspended = false;
    double fileNs = 0, snapshotNs = 0;
    quint8 kind = 2;
    for (auto _ : state) {
        qint64 start = ThreadCpuNs();
        SaveReportFile(grid, fileName, &lists);
        const double file = double(ThreadCpuNs() - start);
        fileNs = fileNs == 0 ? file : std::min(fileNs, file);
        kind = kind == 2 ? 3 : 2;
        start = ThreadCpuNs();
        SaveUndoSnapshot(grid, kind, &lists);
        const double snapshot = double(ThreadCpuNs() - start);
        snapshotNs = snapshotNs == 0 ? snapshot : std::min(snapshotNs, snapshot);
    }
    state.counters["file_ms"] = fileNs / 1e6;
    state.counters["snapshot_ms"] = snapshotNs / 1e6;
    state.counters["snapshot_over_file"] = snapshotNs / fileNs;
    state.counters["snapshot_mb"] = double(grid.SnapshotStream.size()) / 1e6;
}
BENCHMARK(BM_UndoSnapshotAgainstFileSave)->Unit(benchmark::kMillisecond)->Iterations(8);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    SetFormatSettings(TFormatSettings::German());
    RegisterReportStreamHints();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

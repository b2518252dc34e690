// The balance worksheet's recalculation (F9) step by step, and the commands around it, at three
// sizes of the formula sheet of the tests (BuildBalanceFormulaSheet: a manual column "Ist", a
// chain of six formula columns over it, a difference and a percent column; blocks of six
// accounts under a named sum, a formula row over each sum and a loss row), 500, 2,000 and 8,000
// blocks: 4,003, 16,003 and 64,003 rows; the percent column's bars in groups, each block's
// rows related to its sum row.
//
//   BM_StepCurve: in one iteration, for each size: the sheet built, F9 with every step timed
//   (each step from its first cell to the next step's first cell, as the run's progress display
//   names them; the same step of every level of columns added up), then Undo, Redo, the save to
//   a file and the open of that file. Goal: every step's time grows at most 1.1 times per
//   doubling of the rows beyond linear (growth_<step>: (t(64,003) / t(16,003) / 4)^(1/2), and
//   the same from 4,003 to 16,003 in growth_small_<step>). Beside them the undo snapshot
//   taken before the run against the run it precedes (goal: at most 0.1).
//   BM_TypedValue100000Against10000: a value typed into a manual cell (the command with its
//   undo snapshot) on the sheet of 100,000 rows against the same at 10,000 rows, both in each
//   iteration, each after a recalculation (goal: at most 1.5); beside it the same for three
//   values pasted below it (pasted_ratio) and for those cells cleared (cleared_ratio).
//
//   bench_balancesteps [--benchmark_filter=...]
//
// Times are milliseconds of the thread's processor time, the best of three iterations (each
// size measured once in each); a table of every step is written to the standard output.
#include "ThreadClock.h"
#include "balancepanel/uBalancePanel.h"
#include "balancepanel/uBalancePanelRegistry.h"
#include "balancepanel/uBalancePanelRowObjects.h"
#include "fixtures/BalanceSampleSheet.h"
#include "fixtures/BalanceTestHost.h"
#include "platform/FormatSettings.h"
#include "platform/ProgressSink.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace BalanceRowDefs;

namespace {

// The steps a run's display named, in their first order, with the time spent in each.
struct TStepTimes
{
    std::vector<QString> Order;
    std::map<QString, double> Ms;
    double Total = 0;
};

// Records when the display of a run names another step.
class TStepClock : public Platform::IProgressSink
{
public:
    explicit TStepClock(TStepTimes &Times) : fTimes(Times) {}
    void Start(int, QString) override { fStartedAt = ThreadCpuMs(); }
    void SetPosition(int, const QString &Text) override
    {
        const double now = ThreadCpuMs();
        close(now);
        fStep = Text;
        fSince = now;
        if (!fTimes.Ms.contains(Text)) {
            fTimes.Order.push_back(Text);
            fTimes.Ms[Text] = 0;
        }
    }
    void Finish() override
    {
        const double now = ThreadCpuMs();
        close(now);
        fTimes.Total = now - fStartedAt;
    }

private:
    void close(double now)
    {
        if (!fStep.isEmpty())
            fTimes.Ms[fStep] += now - fSince;
        fStep.clear();
    }
    TStepTimes &fTimes;
    QString fStep;
    double fSince = 0;
    double fStartedAt = 0;
};

struct TSizePoint
{
    int Rows = 0;
    TStepTimes Steps;
    double Undo = 0;
    double Redo = 0;
    double Save = 0;
    double Open = 0;
};

// Blocks of eight rows (six accounts, a sum, a formula row) and the heading, two rows and the
// loss row besides.
int blocksOf(int rows)
{
    return (rows - 3) / 8;
}

// The formula sheet, its percent column's bars in groups as a user sets them: each account row
// and its sum related to the block's sum row.
void buildSheet(TBalanceGrid &grid, int rows)
{
    BuildBalanceFormulaSheet(grid, {.Blocks = blocksOf(rows), .Chain = 6});
    const int percent = grid.ColCount() - 1;
    int first = 0;
    for (int r = 1; r < grid.RowCount(); ++r) {
        TRowObject *row = grid.GetRowObject(r);
        if (!row)
            continue;
        // a group starts at its first account row (or at a sum with none before it)
        if (row->PanelType() == ptAccount && first == 0)
            first = r;
        if (row->PanelType() != ptSum)
            continue;
        if (first == 0)
            first = r;
        for (int k = first; k <= r; ++k)
            grid.SetBarGroup(percent, k, row->GetObjectID());
        first = 0;
    }
    grid.EndLoading();
}

template <class F> double timed(F &&f)
{
    const double start = ThreadCpuMs();
    f();
    return ThreadCpuMs() - start;
}

TSizePoint measure(int rows, const QString &folder)
{
    TSizePoint point;
    TBalanceGrid grid;
    TBalanceTestHost &host = TestHost(grid);
    host.Progress =
        [&point](TBalanceProgressKind Kind) -> std::unique_ptr<Platform::IProgressSink> {
        if (Kind != TBalanceProgressKind::Calculation)
            return nullptr;
        return std::make_unique<TStepClock>(point.Steps);
    };
    // built while the new grid loads (no change of the sheet to mark), then a report shown
    buildSheet(grid, rows);
    point.Rows = grid.RowCount() - 1;
    grid.UpdateGridData();
    point.Undo = timed([&] { grid.Undo(); });
    point.Redo = timed([&] { grid.Redo(); });
    const QString name = folder + u"/steps%1.bpr"_s.arg(rows);
    point.Save = timed([&] { grid.SaveToFile(name); });
    TBalanceGrid opened;
    TestHost(opened).Progress = [](TBalanceProgressKind) { return nullptr; };
    point.Open = timed([&] { opened.LoadFromFile(name); });
    benchmark::DoNotOptimize(opened.RowCount());
    return point;
}

std::string key(const QString &step)
{
    std::string k;
    for (QChar ch : step) {
        if (ch.isLetterOrNumber() && ch.unicode() < 128)
            k += char(ch.toLower().unicode());
        if (k.size() >= 12)
            break;
    }
    return k;
}

// The growth per doubling beyond linear from a to b rows.
double growth(double ta, double tb, int ra, int rb)
{
    if (ta <= 0 || tb <= 0)
        return 0;
    const double doublings = std::log2(double(rb) / ra);
    return std::pow(tb / ta / (double(rb) / ra), 1 / doublings);
}

// The best of two measures, step by step.
void keepBest(TSizePoint &best, const TSizePoint &point)
{
    if (best.Rows == 0) {
        best = point;
        return;
    }
    for (const auto &[step, ms] : point.Steps.Ms) {
        if (!best.Steps.Ms.contains(step))
            best.Steps.Order.push_back(step);
        best.Steps.Ms[step] = best.Steps.Ms.contains(step) ? std::min(best.Steps.Ms[step], ms) : ms;
    }
    best.Steps.Total = std::min(best.Steps.Total, point.Steps.Total);
    best.Undo = std::min(best.Undo, point.Undo);
    best.Redo = std::min(best.Redo, point.Redo);
    best.Save = std::min(best.Save, point.Save);
    best.Open = std::min(best.Open, point.Open);
}

void BM_StepCurve(benchmark::State &state)
{
    QTemporaryDir folder;
    std::vector<TSizePoint> points(3);
    for (auto _ : state) {
        int i = 0;
        for (int rows : {4003, 16003, 64003})
            keepBest(points[size_t(i++)], measure(rows, folder.path()));
    }
    {
        const TSizePoint &s = points[0];
        const TSizePoint &m = points[1];
        const TSizePoint &l = points[2];
        std::printf("\n%-44s %10s %10s %10s %8s %8s\n", "step (ms)", "4,003", "16,003", "64,003",
                    "g small", "g large");
        const auto line = [&](const QString &label, double a, double b, double c) {
            const double gs = growth(a, b, s.Rows, m.Rows);
            const double gl = growth(b, c, m.Rows, l.Rows);
            std::printf("%-44s %10.1f %10.1f %10.1f %8.2f %8.2f\n", label.toLocal8Bit().constData(),
                        a, b, c, gs, gl);
            state.counters["growth_" + key(label)] = gl;
            state.counters["growth_small_" + key(label)] = gs;
        };
        for (const QString &step : l.Steps.Order)
            line(step, s.Steps.Ms.contains(step) ? s.Steps.Ms.at(step) : 0,
                 m.Steps.Ms.contains(step) ? m.Steps.Ms.at(step) : 0, l.Steps.Ms.at(step));
        line(u"F9 (the whole run)"_s, s.Steps.Total, m.Steps.Total, l.Steps.Total);
        line(u"Undo"_s, s.Undo, m.Undo, l.Undo);
        line(u"Redo"_s, s.Redo, m.Redo, l.Redo);
        line(u"Save"_s, s.Save, m.Save, l.Save);
        line(u"Open"_s, s.Open, m.Open, l.Open);
        const QString snapshot = u"Sichere den Stand für Rückgängig..."_s;
        const double snapshotMs = l.Steps.Ms.contains(snapshot) ? l.Steps.Ms.at(snapshot) : 0;
        const double ratio = snapshotMs / std::max(l.Steps.Total - snapshotMs, 1e-9);
        std::printf("snapshot / the run it precedes at %d rows: %.3f\n", l.Rows, ratio);
        std::fflush(stdout);
        state.counters["snapshot_to_run"] = ratio;
    }
}
BENCHMARK(BM_StepCurve)->Unit(benchmark::kMillisecond)->Iterations(3);

// The typed value's command on a computed sheet of about Rows rows.
struct TTypedSheet
{
    TBalanceGrid Grid;
    int Row = 0;
    int Typed = 0;
    explicit TTypedSheet(int Rows)
    {
        TBalanceTestHost &host = TestHost(Grid);
        host.Progress = [](TBalanceProgressKind) { return nullptr; };
        host.CellEditor = [this](const TBalanceGrid::TCellEditRequest &, QString &Text) {
            Text = QString::number(4711 + ++Typed) + u",25"_s; // a new value each time
            return true;
        };
        buildSheet(Grid, Rows);
        Grid.SetMayEdit(true);
        Grid.UpdateGridData();
        Row = 2; // the first account row
    }
    double Type()
    {
        Grid.ClearUndo(); // none held: the command takes its snapshot
        const double ms = timed([&] { Grid.EditCell(2, Row); });
        if (Grid.UndoCount() != 1 || Grid.GetCellValue(2, Row) != 4711 + Typed + 0.25)
            std::fprintf(stderr, "the typed value was not taken\n");
        return ms;
    }
    // Three values pasted into the manual column's account cells below the one typed.
    double Paste()
    {
        Grid.ClearUndo();
        Grid.SetCol(2);
        Grid.SetRow(Row + 1);
        const int first = 4711 + ++Typed;
        const QString text = u"%1\r\n%2\r\n%3"_s.arg(first).arg(first + 1).arg(first + 2);
        const double ms = timed([&] { Grid.PasteCellTexts(text); });
        if (Grid.UndoCount() != 1 || Grid.GetCellValue(2, Row + 3) != first + 2)
            std::fprintf(stderr, "the pasted values were not taken\n");
        return ms;
    }
    // The cells typed and pasted, cleared (the Delete key on a selection of cells).
    double Clear()
    {
        Grid.ClearUndo();
        Grid.SetSelection(TGridRect{2, Row, 2, Row + 3});
        const double ms = timed([&] { Grid.ClearSelectedCells(); });
        if (Grid.UndoCount() != 1 || Grid.GetCellObject(2, Row + 3)->HasValue)
            std::fprintf(stderr, "the cells were not cleared\n");
        return ms;
    }
};

void BM_TypedValue100000Against10000(benchmark::State &state)
{
    TTypedSheet small(10003);
    TTypedSheet large(100003);
    struct TBest
    {
        double Small = 1e9;
        double Large = 1e9;
    } typed, pasted, cleared;
    const auto keep = [](TBest &best, double small, double large) {
        best.Small = std::min(best.Small, small);
        best.Large = std::min(best.Large, large);
    };
    for (auto _ : state) {
        keep(typed, small.Type(), large.Type());
        keep(pasted, small.Paste(), large.Paste());
        keep(cleared, small.Clear(), large.Clear());
    }
    for (const auto &[name, best] :
         {std::pair{std::string("typed"), typed}, std::pair{std::string("pasted"), pasted},
          std::pair{std::string("cleared"), cleared}}) {
        state.counters[name + "_10000_ms"] = best.Small;
        state.counters[name + "_100000_ms"] = best.Large;
        state.counters[name == "typed" ? "ratio" : name + "_ratio"] =
            best.Large / std::max(best.Small, 1e-9);
    }
}
BENCHMARK(BM_TypedValue100000Against10000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    SetFormatSettings(TFormatSettings::German());
    RegisterBalancePanelClasses();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

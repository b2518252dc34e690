// The data list view over 1,000,000 rows (integer, amount, date, text) of an SQLite file:
//
//   bench_listview [--benchmark_filter=...]
//
// The file is made once in $MORVEK_BENCH_DIR (default /tmp/morvek-bench) and kept.
//   BM_BareFetch        the dataset layer alone: open the query, step to the end
//   BM_BareFetchValues  the same, reading every value of every row (no copy)
//   BM_PreloadCached    Preload of a Cached list (progress form shown), no sort; counters:
//                       ns per row above the bare fetch (timed in the same iterations),
//                       peak memory against the raw text (UTF-8, a separator per cell)
//   BM_PreloadSorted    the same with the default sort by the first column
//   BM_FirstPaint       Preload of the shown list: when rows are first painted, and one
//                       paint of the loaded list
//   BM_SortCached       the cached rows by amount, then text (German collation)
//   BM_SortProxy        QSortFilterProxyModel::sort over a QStandardItemModel with the same
//                       values, text then amount (a stable sort: amount, then text)
// The counters of the later benchmarks use the figures of the earlier ones of the same run.
#include "FirstRowsPaint.h"
#include "ListBenchMain.h"
#include "ThreadClock.h"
#include "foundation/uDataSetCache.h"
#include "platform/Database.h"
#include "ui/DBListViewPreload.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <QtCore/QSortFilterProxyModel>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kRows = 1000000;

QString benchDir()
{
    const QString dir = qEnvironmentVariableIsEmpty("MORVEK_BENCH_DIR")
                            ? u"/tmp/morvek-bench"_s
                            : qEnvironmentVariable("MORVEK_BENCH_DIR");
    QDir().mkpath(dir);
    return dir;
}

QString connection()
{
    return u"DRIVER=SQLite3;Database="_s + benchDir() + u"/listview.db;StepAPI=1"_s;
}

const QString kSql = u"SELECT id, betrag, datum, name FROM liste"_s;

// About 50 rows share an amount, so that the text decides often.
void createFile()
{
    if (QFile::exists(benchDir() + u"/listview.db"_s))
        return;
    std::fprintf(stderr, "creating %s/listview.db ...\n", qPrintable(benchDir()));
    const QStringList last = {u"Müller"_s,   u"Schmidt"_s,  u"Schneider"_s, u"Fischer"_s,
                              u"Weber"_s,    u"Meyer"_s,    u"Wagner"_s,    u"Becker"_s,
                              u"Schulz"_s,   u"Hoffmann"_s, u"Schäfer"_s,   u"Koch"_s,
                              u"Bauer"_s,    u"Richter"_s,  u"Klein"_s,     u"Wolf"_s,
                              u"Schröder"_s, u"Neumann"_s,  u"Özdemir"_s,   u"Zimmermann"_s};
    const QStringList first = {u"Anna"_s,  u"Bernd"_s,  u"Claudia"_s, u"Dieter"_s, u"Eva"_s,
                               u"Frank"_s, u"Gisela"_s, u"Hans"_s,    u"Ingrid"_s, u"Jürgen"_s};
    QRandomGenerator random(16);
    TDatabase db;
    db.SetLoginPrompt(false);
    db.SetConnectionString(connection());
    db.Execute(u"CREATE TABLE liste (id INTEGER, betrag DOUBLE, datum DATE, name VARCHAR(40))"_s);
    TTransaction tx(db);
    TQuery ins(&db);
    ins.SQL().Add(u"INSERT INTO liste VALUES (:ID, :BETRAG, :DATUM, :NAME)"_s);
    ins.Prepare();
    const TDateTime start = EncodeDate(2020, 1, 1);
    for (int i = 0; i < kRows; ++i) {
        ins.ParamByName(u"ID"_s).SetAsInteger(i + 1);
        ins.ParamByName(u"BETRAG"_s).SetAsFloat(random.bounded(20000) * 2.5 - 1000);
        ins.ParamByName(u"DATUM"_s).SetAsDate(start + random.bounded(1800));
        ins.ParamByName(u"NAME"_s).SetAsString(last[random.bounded(last.size())] + u", "_s +
                                               first[random.bounded(first.size())] + u' ' +
                                               QString::number(random.bounded(100000)));
        ins.ExecSQL();
    }
    tx.Commit();
}

// Figures of this run, for the counters of the later benchmarks.
struct Figures
{
    double fetchNsPerRow = 0;
    double sortCachedMs = 0;
};
Figures &figures()
{
    static Figures f;
    return f;
}

TDatabase &database()
{
    static TDatabase *db = [] {
        createFile();
        auto *d = new TDatabase;
        d->SetLoginPrompt(false);
        d->SetConnectionString(connection());
        d->Open();
        return d;
    }();
    return *db;
}

// CPU time of the whole process (all threads) in nanoseconds.
qint64 processNs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Resident memory now and at its peak since the last reset, in bytes.
qint64 statusValue(const char *key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stoll(line.substr(std::strlen(key))) * 1024;
    return 0;
}
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The rows' texts as a tab-separated file would hold them (UTF-8).
qint64 rawTextBytes(const TDBListViewPreload &list)
{
    qint64 bytes = 0;
    for (int r = 0; r < list.ItemsCount(); ++r)
        for (const QString &text : list.GetTexts(r))
            bytes += text.toUtf8().size() + 1;
    return bytes;
}

void BM_BareFetch(benchmark::State &state)
{
    TQuery q(&database());
    q.SQL().Add(kSql);
    qint64 rows = 0;
    for (auto _ : state) {
        const qint64 start = ThreadCpuNs();
        q.Open();
        rows = 0;
        while (!q.Eof()) {
            ++rows;
            q.Next();
        }
        q.Close();
        // the least of the runs: the others were disturbed by something else
        const double perRow = double(ThreadCpuNs() - start) / double(rows);
        if (figures().fetchNsPerRow == 0 || perRow < figures().fetchNsPerRow)
            figures().fetchNsPerRow = perRow;
    }
    state.counters["rows"] = double(rows);
    state.counters["cpu_ns_per_row"] = figures().fetchNsPerRow;
}
BENCHMARK(BM_BareFetch)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BareFetchValues(benchmark::State &state)
{
    TQuery q(&database());
    q.SQL().Add(kSql);
    qint64 rows = 0;
    for (auto _ : state) {
        q.Open();
        rows = 0;
        TFieldData v;
        qint64 sum = 0;
        while (!q.Eof()) {
            for (int i = 0; i < q.FieldCount(); ++i) {
                q.Fields(i).GetData(v);
                sum += v.kind;
            }
            ++rows;
            q.Next();
        }
        q.Close();
        benchmark::DoNotOptimize(sum);
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_BareFetchValues)->Unit(benchmark::kMillisecond)->Iterations(3);

// Times the bare fetch and the Preload one after the other in every iteration, so that both
// meet the same load of the machine; the figures are the least times of the iterations.
double fetchNs(TQuery &q)
{
    const qint64 start = ThreadCpuNs();
    q.Open();
    while (!q.Eof())
        q.Next();
    q.Close();
    return double(ThreadCpuNs() - start);
}

void preloadBench(benchmark::State &state, bool sorted)
{
    TQuery q(&database());
    q.SQL().Add(kSql);
    qint64 peak = 0;
    qint64 raw = 0;
    double leastFetch = 1e18;
    double leastPreload = 1e18;
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        leastFetch = std::min(leastFetch, fetchNs(q));
        auto list = std::make_unique<TDBListViewPreload>();
        list->SetCached(true);
        if (!sorted)
            list->SetSortColumn(-1);
        list->SetPreloadQuery(&q);
        QApplication::processEvents();
        const qint64 before = statusValue("VmRSS:");
        resetPeak();
        state.ResumeTiming();
        const qint64 start = ThreadCpuNs();
        list->Preload(true);
        const qint64 elapsed = ThreadCpuNs() - start;
        state.PauseTiming();
        leastPreload = std::min(leastPreload, double(elapsed));
        peak = std::max(peak, statusValue("VmHWM:") - before);
        rows = list->ItemsCount();
        if (raw == 0)
            raw = rawTextBytes(*list);
        list.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
    state.counters["fetch_cpu_ns_per_row"] = leastFetch / rows;
    state.counters["preload_cpu_ns_per_row"] = leastPreload / rows;
    state.counters["list_ns_per_row_above_fetch"] = (leastPreload - leastFetch) / rows;
    state.counters["peak_MB"] = double(peak) / 1e6;
    state.counters["raw_text_MB"] = double(raw) / 1e6;
    state.counters["peak_to_raw"] = double(peak) / double(raw);
}

void BM_PreloadCached(benchmark::State &state)
{
    preloadBench(state, false);
}
BENCHMARK(BM_PreloadCached)->Unit(benchmark::kMillisecond)->Iterations(7);

void BM_PreloadSorted(benchmark::State &state)
{
    preloadBench(state, true);
}
BENCHMARK(BM_PreloadSorted)->Unit(benchmark::kMillisecond)->Iterations(7);

// The time from the call of Preload to the first paint that shows rows, and one paint of
// the loaded list.
void BM_FirstPaint(benchmark::State &state)
{
    TQuery q(&database());
    q.SQL().Add(kSql);
    double paintMs = 0;
    double preloadMs = 0;
    double firstRowsMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TDBListViewPreload list;
        list.SetCached(true);
        list.SetPreloadQuery(&q);
        list.resize(900, 600);
        list.show();
        QApplication::processEvents();
        QElapsedTimer clock;
        FirstRowsPaint first(list, clock);
        state.ResumeTiming();
        clock.start();
        list.Preload(true);
        preloadMs = double(clock.nsecsElapsed()) / 1e6;
        QElapsedTimer t;
        t.start();
        list.viewport()->repaint();
        paintMs = double(t.nsecsElapsed()) / 1e6;
        firstRowsMs = double(first.ms);
    }
    state.counters["preload_ms"] = preloadMs;
    state.counters["first_rows_painted_after_ms"] = firstRowsMs;
    state.counters["paint_of_loaded_list_ms"] = paintMs;
    state.counters["fetch_ms"] = figures().fetchNsPerRow * kRows / 1e6;
}
BENCHMARK(BM_FirstPaint)->Unit(benchmark::kMillisecond)->Iterations(2);

// The cached list loaded once for both sort benchmarks.
TDBListViewPreload &loadedList()
{
    static TDBListViewPreload *list = [] {
        static TQuery q(&database());
        q.SQL().Add(kSql);
        auto *l = new TDBListViewPreload;
        l->SetCached(true);
        l->SetSortColumn(-1);
        l->SetPreloadQuery(&q);
        l->Preload(true);
        return l;
    }();
    return *list;
}

void BM_SortCached(benchmark::State &state)
{
    TDBListViewPreload &list = loadedList();
    TDataSetCache &cache = *list.Cache();
    cache.SetColumnType(1, sctNumeric);
    cache.SetColumnType(3, sctString);
    const TSortFields byId = {TSortField{0, true, 0, 0}};
    const TSortFields byAmountAndText = {TSortField{1, true, 0, 0}, TSortField{3, true, 0, 0}};
    double cpuMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        cache.SetSortOrder(byId);
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        const qint64 cpu = processNs();
        cache.SetSortOrder(byAmountAndText);
        list.RefreshDisplay();
        cpuMs = double(processNs() - cpu) / 1e6;
        figures().sortCachedMs = double(t.nsecsElapsed()) / 1e6;
    }
    state.counters["rows"] = cache.Count();
    state.counters["cpu_ms_all_threads"] = cpuMs;
}
BENCHMARK(BM_SortCached)->Unit(benchmark::kMillisecond)->Iterations(3);

// A click on the header of the text column: the first key is the text.
void BM_SortCachedText(benchmark::State &state)
{
    TDBListViewPreload &list = loadedList();
    TDataSetCache &cache = *list.Cache();
    cache.SetColumnType(3, sctString);
    double cpuMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        cache.SetSortOrder({TSortField{0, true, 0, 0}});
        state.ResumeTiming();
        const qint64 cpu = processNs();
        cache.SetSortOrder({TSortField{3, true, 0, 0}});
        list.RefreshDisplay();
        cpuMs = double(processNs() - cpu) / 1e6;
    }
    state.counters["rows"] = cache.Count();
    state.counters["cpu_ms_all_threads"] = cpuMs;
}
BENCHMARK(BM_SortCachedText)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_SortProxy(benchmark::State &state)
{
    TDBListViewPreload &list = loadedList();
    TDataSetCache &cache = *list.Cache();
    cache.SetSortOrder({TSortField{0, true, 0, 0}});
    QStandardItemModel model(cache.Count(), 2);
    for (int r = 0; r < cache.Count(); ++r) {
        auto *amount = new QStandardItem;
        amount->setData(cache.GetAsFloat(r, 1), Qt::DisplayRole);
        model.setItem(r, 0, amount);
        model.setItem(r, 1, new QStandardItem(cache.GetAsString(r, 3)));
    }
    QSortFilterProxyModel proxy;
    proxy.setSortLocaleAware(true);
    proxy.setSortCaseSensitivity(Qt::CaseInsensitive);
    proxy.setSourceModel(&model);
    double ms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        proxy.sort(-1);
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        proxy.sort(1);
        proxy.sort(0);
        ms = t.nsecsElapsed() / 1e6;
    }
    state.counters["rows"] = model.rowCount();
    state.counters["cached_ms"] = figures().sortCachedMs;
    state.counters["proxy_to_cached"] =
        figures().sortCachedMs > 0 ? ms / figures().sortCachedMs : 0;
    // the same order as the cache's: amount, then text
    int differences = 0;
    cache.SetSortOrder({TSortField{1, true, 0, 0}, TSortField{3, true, 0, 0}});
    for (int r = 0; r < 1000; ++r)
        differences += proxy.index(r, 1).data().toString() != cache.GetAsString(r, 3);
    state.counters["first_1000_differing"] = differences;
}
BENCHMARK(BM_SortProxy)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    return RunListBenchmarks(argc, argv);
}

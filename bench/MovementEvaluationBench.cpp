// The evaluation of payroll movements against the bare fetch of the same rows: 1,000,000
// movement records on SQLite (short payroll files), a report with three group levels
// (company, cost centre, wage type) and twelve month columns.
//
//   bench_movementevaluation [--benchmark_filter=...]
//
// Each iteration times the bare fetch and then the evaluation on this thread's CPU clock, so
// that both see the same load; the counters take the least of the iterations:
//   fetch_ms, evaluation_ms  the two times
//   above_fetch              (evaluation - fetch) / fetch (goal: at most 0.3)
//   field_data_mb            the rows' values as fetched: 8 bytes a number, a text's length
//   peak_rss_mb              the process's peak resident memory during the evaluation
//   peak_over_field_data     the two above (goal: at most 1.5)
// Argument 0: the report reads no records (no person counts, value filters or drill-down),
// so the evaluation keeps only the sums; 1: it keeps every record.
//
// The database is made once in the temporary folder (a recursive INSERT) and read through
// the program's SQLite engine (the native one unless MORVEK_SQLITE_ENGINE=odbc).
#include "MovementBenchData.h"
#include "ThreadClock.h"
#include "personnelcost/report/uHalvoniEvaluation.h"
#include "personnelcost/report/uHalvoniList.h"
#include "platform/Database.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace {

using MovementBenchData::kRows;

qint64 statusKb(const char *key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stoll(line.substr(std::strlen(key)));
    return 0;
}

// The peak resident memory starts again from the current one.
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Every value of every row read once through the dataset layer (numbers as numbers, texts
// in place); returns the bytes of the values (8 a number, a text's length).
double bareFetch(TDatabase &db, const QString &sql, const std::vector<bool> &textColumns,
                 qint64 &rows)
{
    const MovementBenchData::TSums sums = MovementBenchData::ReadDataset(db, sql);
    rows = sums.rows;
    const auto numberColumns = std::count(textColumns.begin(), textColumns.end(), false);
    return double(sums.textLength) + 8.0 * double(numberColumns) * double(rows);
}

void BM_EvaluationAgainstFetch(benchmark::State &state)
{
    MovementBenchData::Make();
    TDatabase db;
    MovementBenchData::Open(db);
    const QString sql = MovementBenchData::MovementSql();
    const std::vector<bool> textColumns = MovementBenchData::TextColumns(db, sql);
    TEvaluationSettings settings;
    for (const QString &f : {u"FIRMENNUMMER"_s, u"KOSTENSTELLE"_s, u"LOHNARTENNUMMER"_s}) {
        TEvaluationGroup g;
        g.DataFieldName = f;
        settings.Groups.push_back(g);
    }
    settings.CompanyRight = [](int) { return true; };
    settings.KeepRows = state.range(0) != 0;
    double fetchNs = 0, evaluationNs = 0, fieldBytes = 0, peakKb = 0;
    qint64 rows = 0;
    int entries = 0;
    for (auto _ : state) {
        qint64 start = ThreadCpuNs();
        fieldBytes = bareFetch(db, sql, textColumns, rows);
        const double fetch = double(ThreadCpuNs() - start);
        fetchNs = fetchNs == 0 ? fetch : std::min(fetchNs, fetch);

        ThvList list;
        resetPeak();
        start = ThreadCpuNs();
        TQuery q(&db);
        RunHalvoniEvaluation(settings, list, [&](TMovementPass pass) -> TDataSet * {
            if (pass != TMovementPass::History)
                return nullptr;
            q.SQL().SetText(sql);
            q.Open();
            return &q;
        });
        const double evaluation = double(ThreadCpuNs() - start);
        evaluationNs = evaluationNs == 0 ? evaluation : std::min(evaluationNs, evaluation);
        peakKb = std::max(peakKb, double(statusKb("VmHWM:")));
        entries = list.Count();
    }
    state.counters["rows"] = double(rows);
    state.counters["entries"] = entries;
    state.counters["fetch_ms"] = fetchNs / 1e6;
    state.counters["evaluation_ms"] = evaluationNs / 1e6;
    state.counters["above_fetch"] = (evaluationNs - fetchNs) / fetchNs;
    state.counters["field_data_mb"] = fieldBytes / 1e6;
    state.counters["peak_rss_mb"] = peakKb * 1024 / 1e6;
    state.counters["peak_over_field_data"] = peakKb * 1024 / fieldBytes;
}
BENCHMARK(BM_EvaluationAgainstFetch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The evaluation of payroll movements against the bare fetch of the same rows: 1,000,000
// movement records on SQLite (short payroll files), a report with three group levels
// (company, cost centre, wage type) and twelve month columns.
//
//   bench_movementevaluation [--benchmark_filter=...]
//
// The database is made once in the temporary folder (a recursive INSERT); "peak_rss_mb" is
// the process's peak resident memory after the run. The SQLite3 ODBC driver comes from the
// ODBC set-up (ODBCSYSINI, else /etc/odbcinst.ini).
#include "personnelcost/report/uHalvoniEvaluation.h"
#include "personnelcost/report/uHalvoniList.h"
#include "personnelcost/report/uHalvoniMovementQuery.h"
#include "platform/Database.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kRows = 1000000;

QString databaseFile()
{
    return QDir::tempPath() + u"/bench_movements_%1.db"_s.arg(kRows);
}

void openDb(TDatabase &db)
{
    db.SetLoginPrompt(false);
    db.SetConnectionString(u"DRIVER=SQLite3;Database=%1;StepAPI=1"_s.arg(databaseFile()));
}

void makeDatabase()
{
    if (QFile::exists(databaseFile()))
        return;
    TDatabase db;
    openDb(db);
    db.Execute(u"CREATE TABLE PWHIS (FIRMENNUMMER INTEGER, PERSONALNUMMER INTEGER, "
               u"ABRECHNUNGSMONAT INTEGER, LOHNARTENNUMMER INTEGER, WAEHRUNGS_SZ CHAR(1), "
               u"END_BETRAG DOUBLE, MENGE DOUBLE, BETRIEBSSTAETTENNR INTEGER, "
               u"ABRECHNUNGSKREISNR INTEGER, HERKUNFT_SZ CHAR(1), KOSTENSTELLE INTEGER)"_s);
    db.Execute(u"CREATE TABLE PWANST (FIRMENNUMMER INTEGER, PERSONALNUMMER INTEGER, "
               u"PRIMARY KEY (FIRMENNUMMER, PERSONALNUMMER))"_s);
    db.Execute(u"CREATE TABLE PWKONTO (FIRMENNUMMER INTEGER, PERSONALNUMMER INTEGER, "
               u"ABRECHNUNGSMONAT INTEGER, RUECKRECH_MONAT INTEGER, STAMMKOSTENSTELLE INTEGER, "
               u"KOSTENTRAEGER_OEV INTEGER, "
               u"PRIMARY KEY (FIRMENNUMMER, PERSONALNUMMER, ABRECHNUNGSMONAT, RUECKRECH_MONAT))"_s);
    db.Execute(u"CREATE TABLE PWAUS (FIRMENNUMMER INTEGER, PERSONALNUMMER INTEGER, "
               u"ABRECHUNGSMONAT INTEGER, LOHNARTENNUMMER INTEGER, WAEHRUNGS_SZ CHAR(1), "
               u"END_DIFF_BETRAG DOUBLE, MENGE DOUBLE, BETRIEBSSTAETTENNR INTEGER, "
               u"ABRECHNUNGSKREISNR INTEGER, HERKUNFT_SZ CHAR(1), KOSTENSTELLE INTEGER)"_s);
    TTransaction tx(db);
    // 2 companies x 2,000 employees x 12 months; about 21 records per employee and month
    db.Execute(u"WITH RECURSIVE e(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM e WHERE i < 3999) "
               u"INSERT INTO PWANST SELECT 1 + i % 2, 1 + i / 2 FROM e"_s);
    db.Execute(u"WITH RECURSIVE e(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM e WHERE i < 47999) "
               u"INSERT INTO PWKONTO SELECT 1 + (i / 12) % 2, 1 + (i / 12) / 2, 202401 + i % 12, "
               u"999999, 100 * (1 + (i / 12) % 40), 0 FROM e"_s);
    db.Execute(u"WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
               u"INSERT INTO PWHIS SELECT 1 + (i / 12) % 2, 1 + ((i / 12) / 2) % 2000, "
               u"202401 + i % 12, 100 + (i * 7) % 60, 'E', 10 + (i % 997) * 1.5, 1 + i % 3, 0, 0, "
               u"'1', 0 FROM n"_s.arg(kRows - 1));
    tx.Commit();
}

QString movementSql()
{
    static TMovementQueryReport report = [] {
        TMovementQueryReport r;
        r.Kind = dtTransoft;
        r.Groups = {{1, u"FIRMENNUMMER"_s}, {2, u"KOSTENSTELLE"_s}, {3, u"LOHNARTENNUMMER"_s}};
        for (int m = 0; m < 12; ++m)
            r.Periods.push_back({202401 + m, 202401 + m});
        return r;
    }();
    return THalvoniMovementQuery(report).BuildMovementSelect(TMovementPass::History);
}

void reportPeak(benchmark::State &state)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            state.counters["peak_rss_mb"] = std::stod(line.substr(6)) / 1024;
    }
}

// Every value of every row read once, as the evaluation reads them.
void BM_BareFetch(benchmark::State &state)
{
    makeDatabase();
    TDatabase db;
    openDb(db);
    const QString sql = movementSql();
    for (auto _ : state) {
        TQuery q(&db);
        q.SQL().SetText(sql);
        q.Open();
        double sum = 0;
        qint64 rows = 0;
        for (; !q.Eof(); q.Next()) {
            for (int f = 0; f < q.FieldCount(); ++f) {
                TField &field = q.Fields(f);
                sum += field.DataType() == ftString ? field.AsString().size() : field.AsFloat();
            }
            ++rows;
        }
        benchmark::DoNotOptimize(sum);
        state.counters["rows"] = double(rows);
    }
    reportPeak(state);
}
BENCHMARK(BM_BareFetch)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Evaluation(benchmark::State &state)
{
    makeDatabase();
    TDatabase db;
    openDb(db);
    const QString sql = movementSql();
    TEvaluationSettings settings;
    for (const QString &f : {u"FIRMENNUMMER"_s, u"KOSTENSTELLE"_s, u"LOHNARTENNUMMER"_s}) {
        TEvaluationGroup g;
        g.DataFieldName = f;
        settings.Groups.push_back(g);
    }
    settings.CompanyRight = [](int) { return true; };
    ThvList list;
    for (auto _ : state) {
        TQuery q(&db);
        RunHalvoniEvaluation(settings, list, [&](TMovementPass pass) -> TDataSet * {
            if (pass != TMovementPass::History)
                return nullptr;
            q.SQL().SetText(sql);
            q.Open();
            return &q;
        });
        state.counters["entries"] = double(list.Count());
    }
    reportPeak(state);
}
BENCHMARK(BM_Evaluation)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

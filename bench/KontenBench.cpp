// Reading 50,000 creditors with addresses from the suite files' stand-in (SQLite, kind 5)
// into a TKontenList, against the dataset layer's bare fetch of the same query:
//
//   bench_konten [--konten_file=<sqlite file>] [benchmark options]
//
// The file (default konten-bench.db in the working folder) is built with the fixture's
// generated accounts when it is missing; measure from the second run on. Each benchmark
// reports rows per second and, where the kernel lets a process count its own
// instructions, instructions per row ("instr/row"). Without hardware counters (virtual
// machines) count them with callgrind, one pass each:
//   valgrind --tool=callgrind --toggle-collect='*bareFetchOnce*' bench_konten
//       --benchmark_filter=BM_BareFetch --benchmark_min_time=0.000001
// (likewise fetchEveryColumnOnce, readPersonenkontenOnce) and divide Ir by the calls and
// the 50,000 rows. The SQLite3 driver comes from the ODBC set-up (ODBCSYSINI, else
// /etc/odbcinst.ini).
#include "fixtures/SuiteDatabase.h"
#include "masterdata/uMorvekKontenstamm32.h"
#include "platform/Database.h"
#include "platform/FormatSettings.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>

#include <benchmark/benchmark.h>

#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kAccounts = 50000;
constexpr int kFirma = 1;
QString g_file = QStringLiteral("konten-bench.db");

// Instructions of this thread in user space, where perf events are allowed.
class InstructionCounter
{
public:
    InstructionCounter()
    {
        perf_event_attr attr{};
        attr.type = PERF_TYPE_HARDWARE;
        attr.size = sizeof(attr);
        attr.config = PERF_COUNT_HW_INSTRUCTIONS;
        attr.disabled = 1;
        attr.exclude_kernel = 1;
        attr.exclude_hv = 1;
        m_fd = int(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    }
    ~InstructionCounter()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    bool Available() const { return m_fd >= 0; }
    void Start()
    {
        if (m_fd < 0)
            return;
        ioctl(m_fd, PERF_EVENT_IOC_RESET, 0);
        ioctl(m_fd, PERF_EVENT_IOC_ENABLE, 0);
    }
    qint64 Stop()
    {
        if (m_fd < 0)
            return 0;
        ioctl(m_fd, PERF_EVENT_IOC_DISABLE, 0);
        qint64 count = 0;
        if (read(m_fd, &count, sizeof(count)) != sizeof(count))
            return 0;
        return count;
    }

private:
    int m_fd = -1;
};

void openDatabase(TDatabase &db)
{
    db.SetDatabaseName(QStringLiteral("dbMORVEK"));
    SuiteDb::OpenSqlite(db, g_file);
}

void createDatabase()
{
    SuiteDb::TSuiteDatabase builder;
    for (SuiteDb::TTable &t : builder.Tables()) {
        if (t.LongName == QStringLiteral("Personenkonto") || t.ShortName == QStringLiteral("ANKOM"))
            t.Rows.clear();
    }
    SuiteDb::TGeneratedAccounts spec;
    spec.Firma = kFirma;
    spec.Satzart = 2;
    spec.Count = kAccounts;
    spec.FirstNumber = 100001;
    spec.SharedAddresses = true;
    spec.Seed = 50000;
    SuiteDb::AddGeneratedPersonalAccounts(builder, spec);
    TDatabase db;
    openDatabase(db);
    builder.Build(db, dtTransoft);
    // the suite's account file is keyed by company, kind and number
    db.Execute(
        QStringLiteral("CREATE INDEX ANPER_KEY ON ANPER (FIRMENNUMMER, PERSKTO_SA, PERSKTO_NR)"));
    db.Execute(QStringLiteral("CREATE INDEX ANPER_MATCHCODE ON ANPER (MATCHCODE)"));
    std::printf("created %s with %d creditors\n", qPrintable(g_file), kAccounts);
}

QStringList query()
{
    return PersonenkontenSql(dtTransoft, kFirma, 2, false, true);
}

// Runs body once per iteration; body gives the rows it handled.
template <typename Body> void measure(benchmark::State &state, Body body)
{
    InstructionCounter counter;
    qint64 rows = 0;
    qint64 instructions = 0;
    for (auto _ : state) {
        counter.Start();
        const qint64 n = body();
        instructions += counter.Stop();
        rows += n;
        if (n != kAccounts)
            state.SkipWithError("wrong number of rows");
    }
    state.SetItemsProcessed(rows);
    state.counters["rows"] = double(rows) / double(state.iterations());
    if (counter.Available() && rows > 0)
        state.counters["instr/row"] = double(instructions) / double(rows);
}

// The query's rows through the dataset layer, nothing taken from them.
__attribute__((noinline)) qint64 bareFetchOnce(TDatabase &db)
{
    TQuery q(&db);
    q.SQL().Assign(query());
    q.Open();
    qint64 n = 0;
    while (!q.Eof()) {
        ++n;
        q.Next();
    }
    return n;
}

// The same with every column taken once as text.
__attribute__((noinline)) qint64 fetchEveryColumnOnce(TDatabase &db)
{
    TQuery q(&db);
    q.SQL().Assign(query());
    q.Open();
    qint64 n = 0;
    qint64 length = 0;
    while (!q.Eof()) {
        for (int i = 0; i < q.FieldCount(); ++i)
            length += q.Fields(i).AsString().size();
        ++n;
        q.Next();
    }
    benchmark::DoNotOptimize(length);
    return n;
}

// The reader: accounts with addresses in a sorted TKontenList.
__attribute__((noinline)) qint64 readPersonenkontenOnce(TDatabase &db)
{
    TKontenFirma firma;
    firma.Firmennummer = kFirma;
    firma.UebergrAnschrift = true;
    TKontenReadOptions options;
    options.Kind = dtTransoft;
    options.Satzart = 2;
    TKontenList list;
    ReadPersonenkonten(db, {firma}, kFirma, kFirma, list, options);
    return list.Count();
}

template <qint64 (*Once)(TDatabase &)> void run(benchmark::State &state)
{
    TDatabase db;
    openDatabase(db);
    measure(state, [&db] { return Once(db); });
}

void BM_BareFetch(benchmark::State &state)
{
    run<bareFetchOnce>(state);
}

void BM_FetchEveryColumnAsText(benchmark::State &state)
{
    run<fetchEveryColumnOnce>(state);
}

void BM_ReadPersonenkonten(benchmark::State &state)
{
    run<readPersonenkontenOnce>(state);
}

BENCHMARK(BM_BareFetch)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_FetchEveryColumnAsText)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ReadPersonenkonten)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    SetFormatSettings(TFormatSettings::German());
    for (int i = 1; i < argc; ++i) {
        const char *prefix = "--konten_file=";
        if (std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0) {
            g_file = QString::fromLocal8Bit(argv[i] + std::strlen(prefix));
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            break;
        }
    }
    try {
        if (!QFile::exists(g_file))
            createDatabase();
    } catch (const Exception &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

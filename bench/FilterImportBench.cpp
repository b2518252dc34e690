// Importing 10,000 records with two tax lines each through our filter library against
// the bare cost of writing the same 30,000 rows: one prepared insert, the numbers known
// beforehand, one transaction per record as the import has it. Goal: at most twice the
// bare inserts.
//
//   bench_filterimport [--filterimport_dir=<folder>] [benchmark options]
//
// The SQLite database (kind 5) and the record file lie in the folder (default: a folder
// below /dev/shm, else the temporary folder). The filter library is the build's
// (plugins/lumerantfilter). The SQLite3 driver comes from the ODBC set-up.
#include "fixtures/SuiteDatabase.h"
#include "foundation/SharedTableNames.h"
#include "foundation/uFilterUtilities.h"
#include "invoicebook/InvoiceTable.h"
#include "invoicebook/uDataModule.h"
#include "invoicebook/uLumerantFilterImport.h"
#include "invoicebook/uSharedFunc.h"
#include "masterdata/uMorvekFirmen32.h"
#include "platform/Database.h"
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>

#include <benchmark/benchmark.h>

#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace {

// Times TFilterImport reading a record file into the database against inserting the rows of the
// same records directly. bench sets up the database, the record file and the filter library once,
// and both benchmarks share the result. Before each iteration removeImported deletes the rows of
// the one before, so that each run starts from the same table. The folder in g_importDir must
// exist before bench is first called.
constexpr int kRecords = 10000;
QString g_importDir;

struct TImportBench
{
    TDatabase db;
    QList<TImportFilterRec> records;
    // The next free running number once the test database is built; rows from here on come from
    // the benchmarks.
    int firstLfdNr = 0;
};

// The amounts agree with each other: two lines of 100 make 200 net, 19 percent of that is 38, and
// together they give the gross 238, which is entered as negative.
TImportFilterRec benchRecord(int i)
{
    TImportFilterRec rec;
    rec.Firmennummer = 2;
    rec.Belegnummer = 500000 + i;
    rec.KontoNr = 200070001 + i % 50;
    rec.Buchungsschluessel = 4;
    rec.Bruttobetrag = -238;
    rec.Steuerbetrag = 38;
    rec.FW_Betrag = -238;
    rec.BelegDat = EncodeDate(2024, 5, 10);
    rec.BuchDat = EncodeDate(2024, 5, 12);
    rec.FaelligDat = EncodeDate(2024, 6, 9);
    rec.Buchungsperiode = 202405;
    rec.Waehrung = u"EUR"_s;
    rec.ZahlkondSchluessel = 1;
    rec.USTSchluessel = 1;
    rec.UStProz = 19;
    rec.Zuordnungstext = u"Import"_s;
    rec.Fremdbelegnummer = u"RE-%1"_s.arg(i);
    rec.Buchungstext = u"Lieferung %1"_s.arg(i);
    rec.Zeilen = {{3400, 100, 1000}, {4930, 100, 1001}};
    return rec;
}

// The order of the steps matters: the table names are set before the tables are built, the first
// free number is read after that, and the record file is complete before the library is loaded.
TImportBench &bench()
{
    static std::unique_ptr<TImportBench> b;
    if (b)
        return *b;
    b = std::make_unique<TImportBench>();
    const QString file = g_importDir + u"/filterimport-bench.db"_s;
    // A file left by an earlier run would already hold tables and rows, so it goes first.
    QFile::remove(file);
    b->db.SetDatabaseName(u"dbMORVEK"_s);
    SuiteDb::OpenSqlite(b->db, file);
    ResetSharedTableNames();
    SetInvoiceBookTableNames(dtTransoft);
    FillEmptySharedTableNames(dtTransoft);
    SetCurrentDatasourceType(dtTransoft);
    SuiteDb::TSuiteDatabase builder;
    builder.Build(b->db, dtTransoft);
    // the records' company, whose rate the import asks for
    InitFirmen32(QString(), varFiBu, &b->db);
    b->firstLfdNr = GetNextLfdNr(b->db);
    QByteArray bytes;
    for (int i = 0; i < kRecords; ++i) {
        b->records << benchRecord(i);
        bytes += EncodeImportFilterRec(b->records.last());
    }
    QFile out(g_importDir + u"/"_s + ImportFilterFileName);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        qFatal("cannot write the record file");
    // Closing flushes what QFile still buffers, so the import finds the whole file.
    out.close();
    qputenv("LUMERANT_FILTER_DIR", QFile::encodeName(g_importDir));
    if (!LoadFilterLibrary())
        qFatal("the filter library is not there");
    return *b;
}

void removeImported(TImportBench &b)
{
    b.db.Execute(u"DELETE FROM "_s + SharedTableNames().Rechnungen + u" WHERE LfdNr >= "_s +
                 QString::number(b.firstLfdNr));
}

void BM_FilterImport(benchmark::State &state)
{
    TImportBench &b = bench();
    for (auto _ : state) {
        // Deleting the old rows is preparation and stays out of the measured time.
        state.PauseTiming();
        removeImported(b);
        state.ResumeTiming();
        TImportStammdaten stammdaten;
        TFilterImport import(b.db, stammdaten);
        import.Start();
        // Step does the work and returns false at the end, so the loop needs no body.
        while (import.Step()) {
        }
        // An import that dropped records would look faster than it is, so a wrong count voids the
        // result.
        if (import.Imported() != kRecords)
            state.SkipWithError("not every record was imported");
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_BareInserts(benchmark::State &state)
{
    TImportBench &b = bench();
    // the rows of every record, numbered beforehand
    QList<QList<TRechnungRow>> rows;
    int lfdNr = b.firstLfdNr;
    for (const TImportFilterRec &rec : std::as_const(b.records)) {
        QList<TRechnungRow> r = ImportFilterRows(rec, 1);
        // The first row of a record is its head and refers to 0, the others to the head's number.
        // Starting at 1, three rows get 1, 2, 3 with references 0, 1, 1, and the next head is 4.
        const int head = lfdNr;
        for (TRechnungRow &row : r) {
            row.LfdNr = lfdNr++;
            row.KopfsatzLfdNr = row.LfdNr == head ? 0 : head;
        }
        rows << r;
    }
    for (auto _ : state) {
        state.PauseTiming();
        // The numbers are fixed beforehand, so without this every iteration would insert the same
        // ones again.
        removeImported(b);
        state.ResumeTiming();
        TQuery q(&b.db);
        for (const QList<TRechnungRow> &record : std::as_const(rows)) {
            TTransaction tx(b.db);
            for (const TRechnungRow &row : record)
                InsertRechnungRow(q, row);
            tx.Commit();
        }
    }
    // Counts records, not rows, so the rate compares directly with that of BM_FilterImport.
    state.SetItemsProcessed(state.iterations() * kRecords);
}

BENCHMARK(BM_FilterImport)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BareInserts)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    SetFormatSettings(TFormatSettings::German());
    // /dev/shm lies in memory on Linux, which keeps disk speed out of the comparison.
    g_importDir = QDir(u"/dev/shm"_s).exists() ? u"/dev/shm/morvek-filterimport-bench"_s
                                               : QDir::tempPath() + u"/morvek-filterimport-bench"_s;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--filterimport_dir=", 19) == 0)
            g_importDir = QString::fromLocal8Bit(argv[i] + 19);
    }
    QDir().mkpath(g_importDir);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The library is released only after the last benchmark has finished with it.
    UnloadFilterLibrary();
    return 0;
}

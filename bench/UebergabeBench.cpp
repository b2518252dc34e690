// Transferring 10,000 checked invoices with 3 split lines each (two tax keys: a DIV head,
// three SAB lines and a tax split per invoice) against the bare cost of what the transfer
// must do anyway: the same 40,000 row updates on one prepared statement in one
// transaction, and appending the same bytes to the three files with one sync each.
//
//   bench_uebergabe [--uebergabe_dir=<folder>] [benchmark options]
//
// The SQLite database (kind 5) and the interface files lie in the folder (default: a
// folder below /dev/shm, else the temporary folder). With MORVEK_TEST_MARIADB_HOST and
// friends set (as run.sh's test server sets them) the same runs on MariaDB (kind 16),
// in the database "morvek_bench_uebergabe". The SQLite3 and MariaDB drivers come from the
// ODBC set-up (ODBCSYSINI, else /etc/odbcinst.ini). BM_SpeichernWaehrendUebergabe measures
// how long another workstation's save waits while a transfer runs (MariaDB; goal 100 ms).
#include "fixtures/SuiteDatabase.h"
#include "foundation/SharedTableNames.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uSQL.h"
#include "invoicebook/InvoiceTable.h"
#include "invoicebook/uDataModule.h"
#include "invoicebook/uFiBuKopplungKardo.h"
#include "invoicebook/uFiBuSchnittstelle.h"
#include "invoicebook/uFiBuUebergabe.h"
#include "invoicebook/uSharedFunc.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/MorvekKontenstamm32TypeDef.h"
#include "masterdata/uMorvekFirmen32.h"
#include "masterdata/uMorvekKontenstamm32.h"
#include "platform/Database.h"
#include "platform/Exception.h"
#include "platform/FormatSettings.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

// Together with kLines this fixes the row count that the runs check against: 10,000 * (3 + 1) =
// 40,000, one head and three lines for each invoice.
constexpr int kInvoices = 10000;
constexpr int kLines = 3;
// The company number of the invoices, the account items and the transfer. The concurrent save in
// BM_SpeichernWaehrendUebergabe writes to kFirma + 1, so its row stays outside this company.
constexpr int kFirma = 2;
// Set in main before the benchmarks run; engine() reads it when it first sets up an engine, so a
// later change would not move an engine that already exists.
QString g_dir;

// One engine with its invoices, and what a transfer of them writes.
struct TEngine
{
    // The default holds for SQLite; engine() replaces it for MariaDB alone.
    TDatasourceType kind = dtTransoft;
    TDatabase db;
    QString dir;
    TFirmenListItem firma;
    // the rows in the order the transfer updates them; true: Freigabe_ID
    QList<std::pair<int, bool>> updates;
    // Indexed by TSchnittstelle and filled from the set-up transfer in engine(); BM_Grundkosten
    // appends exactly these bytes.
    QByteArray files[SchnittstellenAnzahl];
    // another workstation's connection (BM_SpeichernWaehrendUebergabe)
    TDatabase other;
};

// The table names and the current datasource type belong to the process, not to a TEngine. Each
// benchmark therefore calls this before its own SQL: engine() returns an existing engine without
// doing so, and the names could still be those of the other engine.
void setTableNames(TDatasourceType kind)
{
    ResetSharedTableNames();
    SetInvoiceBookTableNames(kind);
    FillEmptySharedTableNames(kind);
    SetCurrentDatasourceType(kind);
}

// Puts the accounts the invoices use straight into the caches. The numbers must match
// insertInvoices: creditors 200070001 to 200070050 for i % 50, and 3400 and 4930 for the split
// lines (4200 is booked by none of them).
void fillAccountLists()
{
    const auto add = [](TKontenList &list, int konto, int satzart) {
        auto item = std::make_unique<TKontenListItem>();
        item->Firmennummer = kFirma;
        item->Kontonummer = konto;
        item->Satzart = quint16(satzart);
        list.Add(std::move(item));
        list.SetReadStatus(TKontenReadStatus::Complete);
    };
    for (int i = 0; i < 50; ++i)
        add(KreditorenCache(), 200070001 + i, 2);
    for (int konto : {3400, 4200, 4930})
        add(SachkontenCache(), konto, 0);
}

// Numbers the rows in one run, each head directly before its lines: invoice i has head 4 * i + 1
// and lines up to 4 * i + 4, so invoice 0 takes 1 to 4, invoice 1 takes 5 to 8, and the last line
// is 40,000.
void insertInvoices(TDatabase &db)
{
    // One transaction around all inserts; with a commit for each row the set-up would pay for
    // 40,000 of them.
    TTransaction tx(db);
    TQuery q(&db);
    int lfdNr = 1;
    for (int i = 0; i < kInvoices; ++i) {
        TRechnungRow k;
        k.LfdNr = lfdNr++;
        k.Firmennummer = kFirma;
        k.KontoNr = 200070001 + i % 50;
        k.BelegDat = 20240510;
        k.BuchDat = 20240513;
        k.Valutadatum = 20240510;
        k.Kursdatum = 20240510;
        k.Buchungsperiode = 202405;
        k.Buchungsschluessel = 4;
        k.Status = u"1"_s;
        k.Waehrung = u"EUR"_s;
        k.Kurs = 10000000;
        // The gross amount runs from -357.00 to -456.00 and starts again every 100 invoices; the
        // tax amount below stays the same for all of them.
        k.Bruttobetrag = -357.00 - i % 100;
        k.FW_Betrag = k.Bruttobetrag;
        k.BetragSkontofaehig = k.Bruttobetrag;
        k.Steuerbetrag = 50.00;
        k.UstSchluessel = 999;
        k.ZahlkondSchluessel = 1;
        k.Belegnummer = 300000 + i;
        // Padded to five digits: i = 42 gives "RE-2024-00042".
        k.Fremdbelegnummer = u"RE-2024-%1"_s.arg(i, 5, 10, QChar(u'0'));
        k.Zuordnungstext = u"Einkauf"_s;
        k.Buchungstext = u"Wareneingang Lieferung %1"_s.arg(i);
        k.KTR_Ulx = u" "_s;
        k.Aenderungs_ID = u"ANN"_s;
        k.Freigabe_ID = u"BRN"_s;
        InsertRechnungRow(q, k);
        for (int l = 0; l < kLines; ++l) {
            // Starts as a copy of the head, so that document number, dates, account and status
            // agree; the shared document number is what keeps an invoice together in the sort
            // order of the queries below.
            TRechnungRow z = k;
            z.LfdNr = lfdNr++;
            z.KopfsatzLfdNr = k.LfdNr;
            z.Gegenkonto = l == 2 ? 4930 : 3400;
            // The opposite sign of the head, in equal thirds, so that head and lines cancel out:
            // -357.00 gives three lines of 119.00. The third is not rounded to cents: -358.00
            // gives 119.333...
            z.Bruttobetrag = -k.Bruttobetrag / kLines;
            z.FW_Betrag = z.Bruttobetrag;
            z.Steuerbetrag = -50.00 / kLines;
            // The third line takes another key and rate (2 at 7 percent, against 1 at 19), which
            // gives every invoice its two tax keys.
            z.UstSchluessel = l == 2 ? 2 : 1;
            z.UStProz = l == 2 ? 7 : 19;
            z.KST = 1000 + l;
            InsertRechnungRow(q, z);
        }
    }
    tx.Commit();
}

// Makes the table and the folder ready for another run: status '1' lets the transfer and the bare
// update find the rows again, and the files must go because BM_Grundkosten appends to them. The
// update has no WHERE and so touches every row of the table. Aenderungs_ID keeps what the last run
// wrote.
void resetRun(TEngine &e)
{
    e.db.Execute(u"UPDATE "_s + SharedTableNames().Rechnungen +
                 u" SET Status = '1', UebergabeNr = 0, UebergabeDat = 0"_s);
    for (int i = 0; i < SchnittstellenAnzahl; ++i)
        QFile::remove(SchnittstellenDatei(e.dir, TSchnittstelle(i)));
}

// Sets up the engine once: tables, invoices, and one transfer to learn its updates and
// bytes.
TEngine *engine(const QString &name)
{
    // Keeps the engines until the process ends, so the returned pointer stays valid across
    // benchmarks. The callers fetch it before their timing loop, which leaves the set-up out of
    // the figures.
    static std::map<QString, std::unique_ptr<TEngine>> engines;
    auto &slot = engines[name];
    if (slot)
        return slot.get();
    auto e = std::make_unique<TEngine>();
    SuiteDb::TSuiteDatabase builder;
    e->db.SetDatabaseName(u"dbMORVEK"_s);
    if (name == u"mariadb"_s) {
        // The slot stays empty here, so a later call tests the variable again; the callers turn
        // the null pointer into a skipped benchmark.
        if (qEnvironmentVariableIsEmpty("MORVEK_TEST_MARIADB_HOST"))
            return nullptr;
        SuiteDb::TMariaDbServer server;
        server.host = qEnvironmentVariable("MORVEK_TEST_MARIADB_HOST");
        server.port = qEnvironmentVariableIntValue("MORVEK_TEST_MARIADB_PORT");
        server.user = qEnvironmentVariable("MORVEK_TEST_MARIADB_USER");
        server.password = qEnvironmentVariable("MORVEK_TEST_MARIADB_PASSWORD");
        SuiteDb::RecreateMariaDbDatabase(server, u"morvek_bench_uebergabe"_s);
        SuiteDb::OpenMariaDb(e->db, server, u"morvek_bench_uebergabe"_s);
        e->kind = dtMySQL;
    } else {
        const QString file = g_dir + u"/uebergabe-bench.db"_s;
        QFile::remove(file);
        SuiteDb::OpenSqlite(e->db, file);
    }
    e->dir = g_dir + u"/"_s + name;
    QDir().mkpath(e->dir);
    // Must come before the build and the statements below, which take the table name from
    // SharedTableNames().
    setTableNames(e->kind);
    builder.Build(e->db, e->kind);
    // The row checks expect exactly 40,000 rows and insertInvoices numbers from 1, so the table
    // has to start empty whatever the build puts into it.
    e->db.Execute(u"DELETE FROM "_s + SharedTableNames().Rechnungen);
    insertInvoices(e->db);
    e->firma.Firmennummer = kFirma;
    e->firma.Hauswaehrung = u"EUR"_s;
    e->firma.KOREStammFirma = kFirma;
    InitFirmen32(QString(), varFiBu, &e->db);
    InitKontenstamm32(QString(), varFiBu, &e->db);
    fillAccountLists();

    // the rows and bytes of one transfer
    TUebergabeStammdaten stammdaten(e->firma);
    TFiBuUebergabe uebergabe(e->db, e->firma, stammdaten);
    uebergabe.Kuerzel = u"BEN"_s;
    uebergabe.Ausfuehren(e->dir);
    TQuery q(&e->db);
    // The sort order is the one BM_Lesen uses. As the document number grows with the invoice and
    // the head has the lowest LfdNr, the list runs 1, 2, 3 and so on to 40,000.
    q.SQL().Add(u"SELECT LfdNr, KopfsatzLfdNr FROM "_s + SharedTableNames().Rechnungen +
                u" ORDER BY Belegnummer, BelegDat, LfdNr, KontoNr, KopfsatzLfdNr"_s);
    q.Open();
    for (; !q.Eof(); q.Next())
        e->updates.append({q.Fields(0).AsInteger(), false});
    // Has to happen before resetRun, which removes the files.
    for (int i = 0; i < SchnittstellenAnzahl; ++i) {
        QFile f(SchnittstellenDatei(e->dir, TSchnittstelle(i)));
        f.open(QIODevice::ReadOnly);
        e->files[i] = f.readAll();
    }
    resetRun(*e);
    // Stored only after the whole set-up went through; if a step throws, the slot stays null and
    // the next call starts afresh.
    slot = std::move(e);
    return slot.get();
}

void BM_Uebergabe(benchmark::State &state, const QString &name)
{
    TEngine *e = engine(name);
    if (!e) {
        state.SkipWithError("no MariaDB server (MORVEK_TEST_MARIADB_HOST)");
        return;
    }
    setTableNames(e->kind);
    for (auto _ : state) {
        // Undoing the previous run is not part of a transfer, so the clock stands still meanwhile.
        state.PauseTiming();
        resetRun(*e);
        ResetKardoLaufendeNr();
        state.ResumeTiming();
        // Built anew inside the timed part, so the cost of preparing the master data counts as
        // part of the transfer.
        TUebergabeStammdaten stammdaten(e->firma);
        TFiBuUebergabe uebergabe(e->db, e->firma, stammdaten);
        uebergabe.Kuerzel = u"BEN"_s;
        const TUebergabeErgebnis r = uebergabe.Ausfuehren(e->dir);
        if (r.Zeilen != kInvoices * (kLines + 1))
            state.SkipWithError("not every row was transferred");
    }
    state.counters["rows/s"] = benchmark::Counter(
        double(kInvoices * (kLines + 1)) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// The same updates, one after the other on one prepared statement in one transaction, and
// the same bytes appended in the same blocks with one sync per file.
void BM_Grundkosten(benchmark::State &state, const QString &name)
{
    TEngine *e = engine(name);
    if (!e) {
        state.SkipWithError("no MariaDB server (MORVEK_TEST_MARIADB_HOST)");
        return;
    }
    setTableNames(e->kind);
    for (auto _ : state) {
        state.PauseTiming();
        resetRun(*e);
        state.ResumeTiming();
        // Spans the updates and the file writes; the commit follows the last sync, and all of it
        // is timed.
        TTransaction tx(e->db);
        TQuery q(&e->db);
        // the transfer's own statement
        q.SQL().Add(u"UPDATE "_s + SharedTableNames().Rechnungen +
                    u" SET Status = :Status, UebergabeNr = :UebergabeNr, "
                    u"UebergabeDat = :UebergabeDat, Aenderungs_ID = :Kuerzel"_s);
        // resetRun has set every row to '1', so the condition holds for each LfdNr in the list and
        // every statement changes one row.
        q.SQL().Add(u"WHERE LfdNr = :LfdNr AND Status IN (:Geprueft, :Storniert)"_s);
        q.ParamByName(u"Status"_s).SetAsString(u"3"_s);
        q.ParamByName(u"UebergabeNr"_s).SetAsInteger(1);
        q.ParamByName(u"UebergabeDat"_s).SetAsInteger(20240515);
        q.ParamByName(u"Kuerzel"_s).SetAsString(u"BEN"_s);
        q.ParamByName(u"Geprueft"_s).SetAsString(u"1"_s);
        q.ParamByName(u"Storniert"_s).SetAsString(u"2"_s);
        // Prepared once; inside the loop only LfdNr is bound anew.
        q.Prepare();
        for (const auto &[lfdNr, freigabe] : e->updates) {
            Q_UNUSED(freigabe);
            q.ParamByName(u"LfdNr"_s).SetAsInteger(lfdNr);
            q.ExecSQL();
        }
        for (int i = 0; i < SchnittstellenAnzahl; ++i) {
            const QByteArray path =
                QFile::encodeName(SchnittstellenDatei(e->dir, TSchnittstelle(i)));
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            const QByteArray &bytes = e->files[i];
            // Blocks of 262,144 bytes, the last one shorter: 600,000 bytes go out as 262,144,
            // 262,144 and 75,712. An empty file is still created and synced, without a write.
            for (qsizetype pos = 0; pos < bytes.size(); pos += 256 * 1024) {
                const qsizetype n = std::min<qsizetype>(256 * 1024, bytes.size() - pos);
                // A short write counts as a failure too; it is not continued.
                if (::write(fd, bytes.constData() + pos, size_t(n)) != n)
                    state.SkipWithError("write failed");
            }
            ::fsync(fd);
            ::close(fd);
        }
        tx.Commit();
    }
    state.counters["rows/s"] = benchmark::Counter(
        double(kInvoices * (kLines + 1)) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Only reading the rows the transfer reads, with the columns it reads: a part of what the
// transfer costs beyond the bare updates and appends.
void BM_Lesen(benchmark::State &state, const QString &name)
{
    TEngine *e = engine(name);
    if (!e) {
        state.SkipWithError("no MariaDB server (MORVEK_TEST_MARIADB_HOST)");
        return;
    }
    setTableNames(e->kind);
    const QString columns =
        u"LfdNr, KopfsatzLfdNr, Firmennummer, KontoNr, Gegenkonto, KST, KTR, KTR_Ulx, BelegDat, "
        u"Valutadatum, Buchungsperiode, Kursdatum, Belegnummer, Buchungsschluessel, "
        u"UstSchluessel, UStProz, ZahlkondSchluessel, Bruttobetrag, Steuerbetrag, FW_Betrag, "
        u"BetragSkontofaehig, Waehrung, Filiale, Buchungstext, Zuordnungstext, "
        u"Fremdbelegnummer, Auftragsnummer, OhneWarenwert, Menge, Mengeneinheit"_s;
    // Once is enough, as reading leaves the status alone; without it, rows already transferred by
    // an earlier benchmark would fall outside the status range.
    resetRun(*e);
    for (auto _ : state) {
        TQuery q(&e->db);
        q.SQL().Add(u"SELECT "_s + columns + u" FROM "_s + SharedTableNames().Rechnungen +
                    u" WHERE Firmennummer = :Firma AND Status BETWEEN '1' AND '2'"_s +
                    u" ORDER BY Belegnummer, BelegDat, LfdNr, KontoNr, KopfsatzLfdNr"_s);
        q.ParamByName(u"Firma"_s).SetAsInteger(kFirma);
        q.Open();
        qint64 sum = 0;
        int rows = 0;
        for (; !q.Eof(); q.Next(), ++rows) {
            // Fetches every column as text; the sum of the lengths goes to DoNotOptimize, so that
            // the compiler cannot drop the reads.
            for (int i = 0; i < q.FieldCount(); ++i)
                sum += q.Fields(i).AsString().size();
        }
        benchmark::DoNotOptimize(sum);
        if (rows != kInvoices * (kLines + 1))
            state.SkipWithError("not every row was read");
    }
}

// Another workstation saves a new invoice while a transfer of the 10,000 invoices is half
// done: the time the save takes (its wait for the run's locks included). The run waits at
// its middle row until the save is done, at most 10 s; a save that needs longer waited
// for the run's commit. MariaDB only (SQLite allows one writer at a time).
void BM_SpeichernWaehrendUebergabe(benchmark::State &state)
{
    TEngine *e = engine(u"mariadb"_s);
    if (!e) {
        state.SkipWithError("no MariaDB server (MORVEK_TEST_MARIADB_HOST)");
        return;
    }
    setTableNames(e->kind);
    // A second connection is essential: row locks act between transactions, so a save on the run's
    // own connection would not wait for them. It stays open in the TEngine for later calls.
    TDatabase &other = e->other;
    if (!other.Connected()) {
        SuiteDb::TMariaDbServer server;
        server.host = qEnvironmentVariable("MORVEK_TEST_MARIADB_HOST");
        server.port = qEnvironmentVariableIntValue("MORVEK_TEST_MARIADB_PORT");
        server.user = qEnvironmentVariable("MORVEK_TEST_MARIADB_USER");
        server.password = qEnvironmentVariable("MORVEK_TEST_MARIADB_PASSWORD");
        SuiteDb::OpenMariaDb(other, server, u"morvek_bench_uebergabe"_s);
    }
    // 10,000 * 4 / 2 = 20,000, so half of the rows are updated but not yet committed when the save
    // begins.
    const int middle = kInvoices * (kLines + 1) / 2;
    double longest = 0;
    for (auto _ : state) {
        resetRun(*e);
        ResetKardoLaufendeNr();
        std::mutex mutex;
        std::condition_variable done;
        bool saved = false;
        double seconds = 0;
        QString error;
        std::thread workstation;
        TUebergabeStammdaten stammdaten(e->firma);
        TFiBuUebergabe uebergabe(e->db, e->firma, stammdaten);
        uebergabe.Kuerzel = u"BEN"_s;
        // Blocks the transfer from inside: at the middle row it starts the save on its own thread
        // and holds the run, with its transaction still open, until the save reports back or the
        // wait ends.
        uebergabe.Hook = [&](TUebergabeSchritt schritt, int zeile) {
            if (schritt != TUebergabeSchritt::NachZeile || zeile != middle)
                return;
            workstation = std::thread([&] {
                const auto start = std::chrono::steady_clock::now();
                // An exception leaving a thread's function would end the process, so the message
                // is kept and reported after the join.
                try {
                    SaveWithNewLfdNr(other, [&](int lfdNr) {
                        TQuery q(&other);
                        TRechnungRow row;
                        row.LfdNr = lfdNr;
                        row.Firmennummer = kFirma + 1;
                        row.KontoNr = 200070001;
                        row.BelegDat = 20240515;
                        row.Status = u"0"_s;
                        row.Waehrung = u"EUR"_s;
                        row.Bruttobetrag = -119.00;
                        // The mark by which the row is found and deleted after the run.
                        row.Fremdbelegnummer = u"NEBENAN"_s;
                        InsertRechnungRow(q, row);
                    });
                } catch (const Exception &x) {
                    error = x.Message();
                }
                const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
                std::lock_guard lock(mutex);
                seconds = took.count();
                saved = true;
                done.notify_all();
            });
            std::unique_lock lock(mutex);
            // The predicate covers a save that finished before the wait began, as well as spurious
            // wake-ups. On a timeout the hook returns and the run goes on to its commit; the save
            // can then finish, and its full time of more than 10 s is what gets reported.
            done.wait_for(lock, std::chrono::seconds(10), [&] { return saved; });
        };
        const TUebergabeErgebnis r = uebergabe.Ausfuehren(e->dir);
        // The join comes before seconds and error are read and before the locals the thread refers
        // to go away. The thread is not joinable if the run never reached the middle row; the time
        // then stays 0.
        if (workstation.joinable())
            workstation.join();
        // The benchmark uses manual time, so the save alone is reported and not the transfer
        // around it.
        state.SetIterationTime(seconds);
        longest = std::max(longest, seconds);
        // Otherwise the rows would pile up from one iteration to the next, and resetRun would set
        // them to status '1' as well.
        other.Execute(u"DELETE FROM "_s + SharedTableNames().Rechnungen +
                      u" WHERE Fremdbelegnummer = 'NEBENAN'"_s);
        if (r.Zeilen != kInvoices * (kLines + 1))
            state.SkipWithError("not every row was transferred");
        if (!error.isEmpty())
            state.SkipWithError(error.toUtf8().constData());
    }
    state.counters["longest_ms"] = longest * 1000;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    SetFormatSettings(TFormatSettings::German());
    // /dev/shm lies in memory on Linux, so the speed of a disk hardly enters the comparison.
    g_dir = QFileInfo(u"/dev/shm"_s).isWritable() ? u"/dev/shm/morvek-bench-uebergabe"_s
                                                  : QDir::tempPath() + u"/morvek-bench-uebergabe"_s;
    // 16 is the length of "--uebergabe_dir=", so the rest of the argument is the folder; if the
    // option is given twice, the last one counts.
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--uebergabe_dir=", 16) == 0)
            g_dir = QString::fromLocal8Bit(argv[i] + 16);
    }
    QDir().mkpath(g_dir);
    // Registered at run time because each benchmark takes the engine's name as an argument.
    // MariaDB is listed even without a server, and its runs then report that they were skipped.
    for (const QString &engine : {u"sqlite"_s, u"mariadb"_s}) {
        benchmark::RegisterBenchmark(("BM_Uebergabe/" + engine.toStdString()).c_str(), BM_Uebergabe,
                                     engine)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
        benchmark::RegisterBenchmark(("BM_Grundkosten/" + engine.toStdString()).c_str(),
                                     BM_Grundkosten, engine)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
        benchmark::RegisterBenchmark(("BM_Lesen/" + engine.toStdString()).c_str(), BM_Lesen, engine)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
    }
    benchmark::RegisterBenchmark("BM_SpeichernWaehrendUebergabe/mariadb",
                                 BM_SpeichernWaehrendUebergabe)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(5);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

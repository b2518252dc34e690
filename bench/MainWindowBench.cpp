// The invoice book's main window on a company with 100,000 invoices (SQLite, the suite
// files' names):
//
//   bench_mainwindow [--benchmark_filter=...]
//
// The file is made once in $MORVEK_BENCH_DIR (default /tmp/morvek-bench) and kept: the
// fixture's suite database, and for company 1 100,000 invoice heads with one split line
// each and 2,000 open items; companies 2 and 3 keep the fixture's few.
//   BM_OpenWindow      a new window shows company 1: the time until the invoice list first
//                      paints rows (while it still loads) and until it has them all
//   BM_CompanySwitch   from company 2 to company 1 (the whole switch: master data, both
//                      lists), against its parts timed alone in the same iterations: the
//                      master-data reads and the two list queries read to their end; each
//                      the fastest of its iterations; "overhead_ms" is the switch less its
//                      parts
#include "FirstRowsPaint.h"
#include "ListBenchMain.h"
#include "fixtures/SuiteDatabase.h"
#include "foundation/SharedTableNames.h"
#include "foundation/uDate.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uRegistry.h"
#include "foundation/uSQL.h"
#include "invoicebook/CompanyMasterData.h"
#include "invoicebook/InvoiceList.h"
#include "invoicebook/InvoiceTable.h"
#include "invoicebook/OpenItemList.h"
#include "invoicebook/Startup.h"
#include "invoicebook/forms/uMain.h"
#include "invoicebook/uDataModule.h"
#include "invoicebook/uSharedFunc.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/uMorvekFirmen32.h"
#include "platform/Database.h"
#include "ui/DBListViewPreload.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

// Builds a company file once, then times the program's real main window and the queries behind it
// on that file. Every benchmark starts with setUp, which gets the shared connection from
// database(); the first such call runs createFile if the file is missing. BM_CompanySwitch also
// times masterDataMs and listQueriesMs by themselves, to split the switch into its parts. The two
// row counts below take effect while the file is being built, so after changing them delete the
// old file.
constexpr int kInvoices = 100000;
constexpr int kOpenItems = 2000;

QString benchDir()
{
    // A variable that is set but empty counts as unset, so the path never becomes "/mainwindow.db"
    // in the root directory.
    const QString dir = qEnvironmentVariableIsEmpty("MORVEK_BENCH_DIR")
                            ? u"/tmp/morvek-bench"_s
                            : qEnvironmentVariable("MORVEK_BENCH_DIR");
    QDir().mkpath(dir);
    return dir;
}

QString fileName()
{
    return benchDir() + u"/mainwindow.db"_s;
}

void createFile()
{
    if (QFile::exists(fileName()))
        return;
    std::fprintf(stderr, "creating %s ...\n", qPrintable(fileName()));
    const QString temp = fileName() + u".new"_s;
    // A stopped build may have left this file behind; its rows would otherwise mix with the new
    // ones.
    QFile::remove(temp);
    // setUp calls database() before it sets the table names itself, so the build has to set them
    // here first.
    SetInvoiceBookTableNames(dtTransoft);
    FillEmptySharedTableNames(dtTransoft);
    SuiteDb::TSuiteDatabase builder;
    TDatabase db;
    db.SetDatabaseName(u"bench"_s);
    SuiteDb::OpenSqlite(db, temp);
    builder.Build(db, dtTransoft);

    // Accounts of company 1 with Perskto_SA "2" become creditors, all others debtors. The fixture
    // must supply at least one of each, because the loops below index the lists modulo their size.
    QList<int> creditors, debtors;
    for (const QVariantMap &r : builder.Table(u"Personenkonto"_s).Rows) {
        if (r.value(u"Firmennummer"_s).toInt() == 1)
            (r.value(u"Perskto_SA"_s).toString() == u"2"_s ? creditors : debtors)
                << r.value(u"PERSKTO_NR"_s).toInt();
    }
    const char16_t *const texts[] = {u"Eingangsrechnung Mat", u"Fremdleistungen Subu",
                                     u"Rechnung prüfen", u" "};
    // Ten keys used in rotation: seven of them (4, 6 and 96) count as incoming, which gives 70,000
    // incoming and 30,000 outgoing invoices.
    const int keys[] = {4, 4, 4, 6, 3, 3, 5, 4, 96, 4};
    // One transaction spans all 202,000 inserts; without it SQLite would commit each row by
    // itself, which is far slower.
    TTransaction tx(db);
    TQuery insert(&db);
    int lfdNr = 100000;
    // The offsets run from 0 to 799, so the latest document date is the day before the file was
    // made. As 7 and 800 share no factor, the heads reach every one of the 800 days; i = 115 gives
    // 805 % 800 = 5. The file is kept, so its dates do not move with later runs.
    const TDateTime start = Date() - 800;
    for (int i = 0; i < kInvoices; ++i) {
        const int key = keys[i % 10];
        const bool incoming = key == 4 || key == 6 || key == 96;
        TRechnungRow head;
        head.LfdNr = ++lfdNr;
        head.Firmennummer = 1;
        head.KontoNr = incoming ? creditors[i % creditors.size()] : debtors[i % debtors.size()];
        head.BelegDat = DateToIntDate(start + (i * 7) % 800);
        head.BuchDat = head.BelegDat;
        head.Valutadatum = head.BelegDat;
        head.Kursdatum = head.BelegDat;
        // Dropping the last two digits of the date number leaves year and month: 20240315 becomes
        // 202403.
        head.Buchungsperiode = head.BelegDat / 100;
        head.Buchungsschluessel = key;
        // Every fifth head gets status 3 (i = 4, 9, ...), the rest 0 to 2. BM_BareInvoiceQuery
        // asks for "0" to "2", so these 20,000 heads lie outside its range.
        head.Status = QString::number(i % 5 == 4 ? 3 : i % 3);
        head.Zuordnungstext = QString::fromUtf16(texts[i % 4]);
        head.Fremdbelegnummer = u"RE-%1"_s.arg(i);
        head.Buchungstext = u"Rechnung %1"_s.arg(i);
        head.Belegnummer = 1000000 + i;
        head.Waehrung = u"EUR"_s;
        head.Kurs = 10000000;
        // Incoming amounts are negative. For i = 0 the key is 4 and the amount -100.5; the tax
        // below is the 19 % contained in the gross amount, with the opposite sign: 100.5 * 19 /
        // 119, about 16.05.
        head.FW_Betrag = (incoming ? -1 : 1) * (100 + i % 9000 + 0.5);
        head.Bruttobetrag = head.FW_Betrag;
        head.BetragSkontofaehig = head.FW_Betrag;
        head.Steuerbetrag = -head.FW_Betrag * 19 / 119;
        head.UStProz = 19;
        head.UstSchluessel = 1;
        head.ZahlkondSchluessel = 1 + i % 3;
        head.HatBemerkung = u"0"_s;
        InsertRechnungRow(insert, head);
        // The split line starts as a copy of its head, then takes the next number, points back to
        // the head and reverses the amounts, so that the two add up to zero. Heads thus have the
        // odd numbers from 100001, lines the even ones from 100002.
        TRechnungRow line = head;
        line.LfdNr = ++lfdNr;
        line.KopfsatzLfdNr = head.LfdNr;
        line.Gegenkonto = incoming ? 3400 : 8400;
        line.FW_Betrag = -head.FW_Betrag;
        line.Bruttobetrag = -head.Bruttobetrag;
        line.Steuerbetrag = -head.Steuerbetrag;
        InsertRechnungRow(insert, line);
    }
    TQuery op(&db);
    // SATZART 10 must match the Satzart that listQueriesMs filters by, or its query would miss
    // these rows.
    op.SQL().Add(u"INSERT INTO FBOPS (FIRMENNUMMER, SATZART, KONTO_NR, BELEGNUMMER, EW_BETRAG, "
                 u"FW_BETRAG, ZUORDNUNG, BS_BEZEICHNUNG, BELEG_DATUM, SPERR_KZ, STATUS_KZ) "
                 u"VALUES (1, 10, :KONTO, :BELEG, :BETRAG, :BETRAG, :ZUORDNUNG, 'ER', "
                 u":DATUM, '0', '0')"_s);
    for (int i = 0; i < kOpenItems; ++i) {
        op.ParamByName(u"KONTO"_s).SetAsInteger(creditors[i % creditors.size()]);
        op.ParamByName(u"BELEG"_s).SetAsFloat(2000000 + i);
        op.ParamByName(u"BETRAG"_s).SetAsFloat(-(50 + i % 5000));
        op.ParamByName(u"ZUORDNUNG"_s).SetAsString(QString::fromUtf16(texts[i % 3]));
        op.ParamByName(u"DATUM"_s).SetAsInteger(DateToIntDate(start + i % 800));
        op.ExecSQL();
    }
    tx.Commit();
    db.Close();
    // the benchmark's own database: built under a temporary name, so that a run stopped
    // while building leaves none that looks whole
    QFile::rename(temp, fileName());
}

TDatabase &database()
{
    // Opened at the first call and never deleted, so it still exists when the static units in
    // setUp are destroyed at program end.
    static TDatabase *db = [] {
        createFile();
        auto *d = new TDatabase;
        d->SetDatabaseName(u"dbMORVEK"_s);
        SuiteDb::OpenSqlite(*d, fileName());
        d->SetKeepConnection(true);
        return d;
    }();
    return *db;
}

void setUp()
{
    // The settings live in a temporary directory, which keeps the user's own settings out of the
    // figures and unchanged.
    static QTemporaryDir settings;
    TRegistrySetup setup;
    setup.ProgramName = u"Lumerant"_s;
    setup.ProgramDir = settings.path();
    setup.ConfigDir = settings.path();
    setup.AppDataDir = settings.path();
    InitRegistry(setup);
    TDatabase &db = database();
    SetCurrentDatasourceType(dtTransoft);
    SetCurrentMandant(1);
    SetCurrentRights({berStart, berEdit, berChef});
    SetInvoiceBookTableNames(dtTransoft);
    FillEmptySharedTableNames(dtTransoft);
    // open for the rest of the program (each benchmark opens them again)
    static TMasterDataUnits units;
    // From the second benchmark on, units holds what the one before opened; that is closed before
    // the new set replaces it.
    units.Close();
    units = OpenMasterDataUnits(db);
    TProgramSettings s;
    s.Vorerfassung = true;
    s.OPVerfolgung = true;
    SetProgramSettings(s);
}

void BM_OpenWindow(benchmark::State &state)
{
    setUp();
    double firstMs = 0, totalMs = 0;
    int rows = 0;
    for (auto _ : state) {
        // Creating, showing and closing the window count in the benchmark's own time, but not in
        // the counters: their clock starts after the empty window has handled its first events.
        // The counters keep the values of the last iteration.
        TfMain window(database());
        window.resize(1280, 800);
        window.show();
        QApplication::processEvents();
        QElapsedTimer clock;
        FirstRowsPaint first(*window.dblVorerfasste(), clock);
        clock.start();
        window.SetCurrentFirma(GetCompanies()->ItemOf(1));
        window.AdjustToCompany();
        totalMs = double(clock.nsecsElapsed()) / 1e6;
        firstMs = double(first.ms);
        rows = window.dblVorerfasste()->ItemsCount();
        window.close();
    }
    state.counters["first_rows_painted_after_ms"] = firstMs;
    state.counters["all_rows_after_ms"] = totalMs;
    state.counters["rows"] = rows;
}
// With a fixed count the library does not call the function repeatedly to find one, which would
// run setUp each time.
BENCHMARK(BM_OpenWindow)->Unit(benchmark::kMillisecond)->Iterations(3);

// The two list queries as the switch runs them, each read to its end.
double listQueriesMs(int firma, const QStringList &texts)
{
    QElapsedTimer t;
    t.start();
    TInvoiceListQuery invoices(&database());
    // The date range 0 to 29991231 leaves no invoice of the file out.
    invoices.SetFilter({firma, false, 0, 29991231, {}, bfAlle});
    invoices.Open();
    for (; !invoices.Eof(); invoices.Next()) {
        for (int i = 0; i < invoices.FieldCount(); ++i) {
            TFieldData d;
            invoices.Fields(i).GetData(d);
        }
    }
    invoices.Close();
    TQuery ops(&database());
    TOpenItemsFilter f;
    f.Firma = firma;
    f.Satzart = 10;
    f.Kinds = bfAlle;
    f.Zuordnungen = texts;
    SetOpenItemsQuery(ops, dtTransoft, f);
    ops.Open();
    for (; !ops.Eof(); ops.Next()) {
    }
    ops.Close();
    return double(t.nsecsElapsed()) / 1e6;
}

double masterDataMs(TFirmenListItem &firma)
{
    QElapsedTimer t;
    t.start();
    TCompanyLoadSettings load;
    load.Vorerfassung = true;
    // The progress callback does nothing, so no display work enters the time.
    const auto step = [](const QString &, const QString &) {};
    LoadCompanyMasterData(firma, database(), load, step, {});
    LoadAssignmentTexts(firma.Firmennummer, database(), step);
    LoadOtherDesignations(firma.Firmennummer, database(), step);
    return double(t.nsecsElapsed()) / 1e6;
}

// The bare query of the invoice list: every column of every row, nothing computed.
void BM_BareInvoiceQuery(benchmark::State &state)
{
    setUp();
    int rows = 0;
    for (auto _ : state) {
        TQuery q(&database());
        QStringList lines = InvoiceListSQL();
        TInvoiceListFilter f{1, false, 0, 29991231, {}, bfAlle};
        // The last line of InvoiceListSQL is the place of the filter and is replaced whole; a line
        // added after it there would break this query.
        lines.last() = InvoiceListFilterLine(f);
        q.SQL().Assign(lines);
        MapDataSetTableNames(q);
        q.ParamByName(u"Firma"_s).SetAsInteger(1);
        q.ParamByName(u"MinStatus"_s).SetAsString(u"0"_s);
        q.ParamByName(u"MaxStatus"_s).SetAsString(u"2"_s);
        q.ParamByName(u"vonDat"_s).SetAsInteger(0);
        q.ParamByName(u"bisDat"_s).SetAsInteger(29991231);
        QElapsedTimer first;
        first.start();
        q.Open();
        // Measures Open alone, before the loop steps on; each iteration overwrites the value.
        state.counters["first_row_ms"] = double(first.nsecsElapsed()) / 1e6;
        rows = 0;
        for (; !q.Eof(); q.Next()) {
            ++rows;
            for (int i = 0; i < q.FieldCount(); ++i) {
                TFieldData d;
                q.Fields(i).GetData(d);
            }
        }
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_BareInvoiceQuery)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CompanySwitch(benchmark::State &state)
{
    setUp();
    TfMain window(database());
    window.resize(1280, 800);
    window.show();
    TFirmenListItem *one = GetCompanies()->ItemOf(1);
    TFirmenListItem *two = GetCompanies()->ItemOf(2);
    // the fastest of the iterations each: the others waited for the machine's other work
    double switchMs = 1e12, masterMs = 1e12, queriesMs = 1e12;
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // the master-data caches hold another company, as before a real switch
        masterDataMs(*two);
        window.SetCurrentFirma(two);
        window.AdjustToCompany();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        window.SetCurrentFirma(one);
        window.AdjustToCompany();
        switchMs = std::min(switchMs, double(t.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        rows = window.dblVorerfasste()->ItemsCount();
        QStringList texts;
        // The first entry of the box is left out of the texts passed to the open items filter.
        for (int i = 1; i < window.cbBezeichner()->count(); ++i)
            texts << window.cbBezeichner()->itemText(i);
        // Loads company 2 again, untimed, so that the timed load of company 1 meets the same
        // caches as the switch did.
        masterDataMs(*two);
        masterMs = std::min(masterMs, masterDataMs(*one));
        queriesMs = std::min(queriesMs, listQueriesMs(1, texts));
        state.ResumeTiming();
    }
    state.counters["switch_ms"] = switchMs;
    state.counters["master_data_ms"] = masterMs;
    state.counters["list_queries_ms"] = queriesMs;
    // The three minima may come from different iterations, so this is an estimate: 400 ms for the
    // switch, 100 for master data and 250 for the queries leave 50. Noise can push a small value
    // below zero.
    state.counters["overhead_ms"] = switchMs - masterMs - queriesMs;
    state.counters["rows"] = rows;
    window.close();
}
BENCHMARK(BM_CompanySwitch)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    return RunListBenchmarks(argc, argv);
}

// The account selection dialog over 50,000 creditors (read once from the suite files'
// stand-in, SQLite kind 5, built with the fixture's generated accounts):
//
//   bench_kontenselektion [--konten_file=<sqlite file>] [benchmark options]
//
// The file (default kontenselektion-bench.db in $MORVEK_BENCH_DIR, else /tmp/morvek-bench)
// is built when it is missing. All times are wall times of the main thread (manual time),
// offscreen:
//   BM_OpenDialog   Create on the creditor tab with an account preset in the middle, show,
//                   first paint of the rows; the dialog is freed outside the time
//   BM_TypeAhead    six digits of a random creditor typed into the list of a freshly
//                   opened dialog, each key with its repaint; the row found must be the
//                   account (whatever type-ahead the list view has, through its keys)
//   BM_ScanColumn   the text of the sort column of every row (what a linear type-ahead
//                   reads at most for one key)
//   BM_SortByName   a click on the "Bezeichnung" header: the 50,000 entries sorted by name
#include "fixtures/SuiteDatabase.h"
#include "foundation/UtStrin.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uRegistry.h"
#include "masterdata/forms/ufKontenselektion.h"
#include "masterdata/uMorvekFirmen32.h"
#include "masterdata/uMorvekKontenstamm32.h"
#include "platform/Codepages.h"
#include "platform/Database.h"
#include "platform/Exception.h"
#include "platform/FormatSettings.h"
#include "platform/SysUtils.h"
#include "ui/DBListViewPreload.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kAccounts = 50000;
constexpr int kFirma = 1;
constexpr int kFirst = 100001;
QString g_file;

void createDatabase()
{
    SuiteDb::TSuiteDatabase builder;
    for (SuiteDb::TTable &t : builder.Tables()) {
        if (t.LongName == u"Personenkonto"_s || t.ShortName == u"ANKOM"_s)
            t.Rows.clear();
    }
    SuiteDb::TGeneratedAccounts spec;
    spec.Firma = kFirma;
    spec.Satzart = 2;
    spec.Count = kAccounts;
    spec.FirstNumber = kFirst;
    spec.SharedAddresses = true;
    spec.Seed = 50000;
    SuiteDb::AddGeneratedPersonalAccounts(builder, spec);
    TDatabase db;
    SuiteDb::OpenSqlite(db, g_file);
    builder.Build(db, dtTransoft);
    db.Execute(u"CREATE INDEX ANPER_KEY ON ANPER (FIRMENNUMMER, PERSKTO_SA, PERSKTO_NR)"_s);
    db.Execute(u"CREATE INDEX ANPER_MATCHCODE ON ANPER (MATCHCODE)"_s);
    std::printf("created %s with %d creditors\n", qPrintable(g_file), kAccounts);
}

// The master data of company 1, read once for all benchmarks.
struct TSetup
{
    TSetup()
    {
        if (!QFile::exists(g_file))
            createDatabase();
        db.SetDatabaseName(u"dbMORVEK"_s);
        SuiteDb::OpenSqlite(db, g_file);
        SetCurrentDatasourceType(dtTransoft);
        InitFirmen32(QString(), varFiBu, &db);
        InitKontenstamm32(QString(), varFiBu, &db);
        firma = GetCompanies() ? GetCompanies()->ItemOf(kFirma) : nullptr;
        GetSachkonten(kFirma, kFirma, AuswahlSachkonten());
        GetDebitoren(kFirma, kFirma, AuswahlDebitoren(), false);
        GetKreditoren(kFirma, kFirma, AuswahlKreditoren(), false);
        TRegistrySetup setup;
        setup.ProgramName = u"Lumerant"_s;
        setup.ProgramDir = settings.path();
        setup.ConfigDir = settings.path();
        setup.AppDataDir = settings.path();
        setup.UserName = u"bench"_s;
        InitRegistry(setup);
        // the account number first: the column that both the sort and type-ahead use
        SetHKLocal(SelektionSection(), u"_KontenAuswahl1"_s,
                   EscapeCtrlCharsAnsi("3\t90\t1\tKonto\t8\t120\t0\tMatchcode\t10\t280\t0\t"
                                       "Bezeichnung\t0S0S",
                                       '|'));
        SetHKLocalInteger(SelektionSection(), u"_MCDlg_SortCol"_s, 0);
    }
    bool ready() const { return firma && AuswahlKreditoren()->Count() == kAccounts; }

    std::unique_ptr<TfKontenselektion> open(int preset = 0)
    {
        auto dlg = TfKontenselektion::Create(nullptr, firma, TValidLists::All(), 1);
        if (preset)
            dlg->SetKontoNr(preset);
        dlg->show();
        QApplication::processEvents();
        return dlg;
    }

    QTemporaryDir settings;
    TDatabase db;
    TFirmenListItem *firma = nullptr;
};

TSetup &setup()
{
    static TSetup s;
    return s;
}

TDBListViewPreload *listOf(TfKontenselektion &dlg)
{
    return dlg.findChild<TDBListViewPreload *>(u"dblData"_s);
}

bool checkReady(benchmark::State &state)
{
    if (setup().ready())
        return true;
    state.SkipWithError("the 50,000 creditors could not be read");
    return false;
}

void BM_OpenDialog(benchmark::State &state)
{
    if (!checkReady(state))
        return;
    const int preset = 200000000 + kFirst + kAccounts / 2;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto dlg = TfKontenselektion::Create(nullptr, setup().firma, TValidLists::All(), 1);
        dlg->SetKontoNr(preset);
        dlg->show();
        // the first paint of the rows
        listOf(*dlg)->viewport()->repaint();
        QApplication::processEvents();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (listOf(*dlg)->ItemsCount() != kAccounts || listOf(*dlg)->SelCount() != 1)
            state.SkipWithError("the dialog does not show the creditors");
    }
}

void BM_TypeAhead(benchmark::State &state)
{
    if (!checkReady(state))
        return;
    QRandomGenerator random(19);
    for (auto _ : state) {
        auto dlg = setup().open();
        TDBListViewPreload *list = listOf(*dlg);
        list->setFocus();
        const int number = kFirst + int(random.bounded(kAccounts));
        const QString typed = QString::number(number).left(6);
        QElapsedTimer timer;
        timer.start();
        for (const QChar c : typed) {
            QTest::keyClick(list, c.toLatin1());
            list->viewport()->repaint();
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        const int row = list->FocusedRow();
        if (row < 0 || !list->GetCellText(0, row).startsWith(typed))
            state.SkipWithError("type-ahead did not find the account");
    }
}

void BM_ScanColumn(benchmark::State &state)
{
    if (!checkReady(state))
        return;
    auto dlg = setup().open();
    TDBListViewPreload *list = listOf(*dlg);
    qint64 length = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        for (int r = 0; r < list->ItemsCount(); ++r)
            length += UpperCase(list->GetCellText(0, r)).size();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    benchmark::DoNotOptimize(length);
    state.counters["rows"] = list->ItemsCount();
}

void BM_SortByName(benchmark::State &state)
{
    if (!checkReady(state))
        return;
    auto dlg = setup().open();
    TDBListViewPreload *list = listOf(*dlg);
    QHeaderView *header = list->horizontalHeader();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // each click turns the order round: every click sorts
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(header->sectionViewportPosition(2) + 4, header->height() / 2));
        list->viewport()->repaint();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (list->SortColumn() != 2)
            state.SkipWithError("not sorted by the name");
    }
}

BENCHMARK(BM_OpenDialog)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_TypeAhead)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ScanColumn)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_SortByName)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetFormatSettings(TFormatSettings::German());
    const QString dir = qEnvironmentVariableIsEmpty("MORVEK_BENCH_DIR")
                            ? u"/tmp/morvek-bench"_s
                            : qEnvironmentVariable("MORVEK_BENCH_DIR");
    QDir().mkpath(dir);
    g_file = dir + u"/kontenselektion-bench.db"_s;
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
        setup();
    } catch (const Exception &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

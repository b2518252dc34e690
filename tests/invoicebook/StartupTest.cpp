// The start of the invoice book on the demo client: hand-over, login, set-up dialog and
// the data source of the chosen client, through the program's own start steps.
#include "invoicebook/Startup.h"

#include "common/DemoClientCopy.h"
#include "common/DialogDriver.h"
#include "common/ProgramServicesProbe.h"
#include "common/TestSupport.h"
#include "makedemo/DemoClient.h"

#include "common/TraceCapture.h"
#include "fixtures/SuiteDatabase.h"
#include "foundation/OdbcDataSources.h"
#include "foundation/SharedTableNames.h"
#include "foundation/forms/uFilterUtilitiesDSNDlg.h"
#include "foundation/forms/uSplash.h"
#include "foundation/forms/ufMORVEKlogin.h"
#include "foundation/uDate.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uKardoCFG.h"
#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uRegistry.h"
#include "foundation/uSQL.h"
#include "foundation/uVisionObj.h"
#include "invoicebook/CompanyMasterData.h"
#include "invoicebook/InvoiceRows.h"
#include "invoicebook/RechnungKopf.h"
#include "invoicebook/forms/StartupWindows.h"
#include "invoicebook/forms/uMain.h"
#include "invoicebook/forms/ufEditRechnung.h"
#include "invoicebook/uDataModule.h"
#include "invoicebook/uLumerantFilterImport.h"
#include "invoicebook/uSharedFunc.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/MorvekKontenstamm32TypeDef.h"
#include "masterdata/MorvekMWST32TypeDef.h"
#include "masterdata/MorvekZahlkond32TypeDef.h"
#include "masterdata/uMorvekFirmen32.h"
#include "platform/Database.h"
#include "platform/DateTime.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/FormatSettings.h"
#include "platform/IniFile.h"
#include "platform/PlatformHooks.h"
#include "platform/ProgressSink.h"
#include "platform/RunState.h"
#include "ui/DBListViewPreload.h"
#include "ui/ufUpdateProgress.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <QtCore/QScopeGuard>
#include <QtWidgets/QTreeWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

using TestSupport::child;
using TestSupport::DialogScript;

// Types user name and password and leaves the password field as the user would.
void typeLogin(QDialog *dlg, const QString &user, const QString &password)
{
    ASSERT_NE(qobject_cast<TfMORVEKlogin *>(dlg), nullptr);
    TestSupport::typeInto(dlg, u"edUser"_s, user);
    TestSupport::typeInto(dlg, u"edPassword"_s, password);
    TestSupport::leave(dlg, u"edPassword"_s);
}

class StartupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_root = TestSupport::FreshDir(u"startup"_s);
        m_progress = Platform::SetProgressSinkFactory({});
        InstallLumerantForms();
    }

    void TearDown() override
    {
        ClientForms() = TClientForms();
        SetupFormHooks() = TSetupFormHooks();
        Platform::SetProgressSinkFactory(m_progress);
    }

    Platform::ProgressSinkFactory m_progress; // the tests' own, back after each test

    // The demo client in the test's folder; the data source goes to the tests' ODBC files.
    // Making it costs seconds under the sanitizers, so a test that needs it again gets a
    // copy of the one it made first, with the data source made anew.
    // The start needs a few invoices in each company, not the demo's few hundred; a test of
    // the demo's data takes the whole demo (full).
    void makeDemo(bool withSettings = true, bool full = false)
    {
        if (full) {
            // the whole demo's databases are the same with or without its settings and
            // reports: the kind the demo checks take, made once in the run
            DemoClient::TOptions options;
            options.PrivateOdbc = false;
            options.WriteSettings = false;
            options.Reports = false;
            QString error;
            ASSERT_TRUE(TestSupport::MakeDemoClient(m_root, options, &error))
                << error.toStdString();
            return;
        }
        const QString snapshot = m_root + (withSettings ? u".demo"_s : u".demo-bare"_s);
        if (QFileInfo::exists(snapshot)) {
            TestSupport::CopyTree(snapshot, m_root);
            DemoClient::RegisterDatasource(clientFolder(1));
            return;
        }
        DemoClient::TOptions options;
        options.PrivateOdbc = false;
        options.WriteSettings = withSettings;
        options.Invoices = {{1, 24}, {2, 12}, {3, 8}};
        QString error;
        ASSERT_TRUE(DemoClient::Make(m_root, options, &error)) << error.toStdString();
        QDir().mkpath(DemoClient::ConfigDir(m_root));
        TestSupport::CopyTree(m_root, snapshot);
    }

    // The units' start as the program runs it, with an optional hand-over file; the
    // settings are the demo's.
    void startUnits(const QStringList &parameters, std::optional<QString> handOver = {})
    {
        QStringList args = parameters;
        if (handOver) {
            const QString cfg = m_root + u"/Lumerant.CFG"_s;
            QFile f(cfg);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(handOver->toLatin1());
            f.close();
            QFile::setPermissions(cfg, QFile::ReadOwner | QFile::WriteOwner);
            args.prepend(cfg);
        }
        StartUnits({m_root + u"/bin/Lumerant"_s, args, DemoClient::ConfigDir(m_root)});
    }

    QString dsnValue(const QString &key) const
    {
        return ReadOdbcIniValue(DemoClient::DatasourceName(), key, QString(), OdbcIniFileName());
    }

    QString clientFolder(int mandant) const
    {
        return DemoClient::ServerDir(m_root) + QString::asprintf("/Mandant%03d", mandant);
    }

    // Runs the client adjustment; the exit code when it ended the program.
    std::optional<int> adjust(bool *result = nullptr)
    {
        try {
            const bool ok = AdjustLumerantClient();
            if (result)
                *result = ok;
        } catch (const EProgramExit &e) {
            return e.Code();
        }
        return std::nullopt;
    }

    QString m_root;
};

// Loads a company's master data as the invoice editor needs them (capture, every booking
// kind); nullptr for a company the client does not have.
TFirmenListItem *LoadCompanyForCapture(TDatabase &db, int firma)
{
    TFirmenListItem *company = GetCompanies()->ItemOf(firma);
    if (!company)
        return nullptr;
    TCompanyLoadSettings load;
    load.Vorerfassung = true;
    load.AlleBuchungsarten = true;
    LoadCompanyMasterData(*company, db, load, [](const QString &, const QString &) {}, {});
    return company;
}

TEST_F(StartupTest, FirstStartWithoutSettingsOffersTheSetUpDialog)
{
    makeDemo(false);
    startUnits({});
    // Giving the set-up up ("Abbrechen", answered Yes) ends the program.
    DialogScript script({[](QDialog *dlg) { dlg->reject(); }});
    const std::optional<int> exit = adjust();

    EXPECT_EQ(script.Seen(), QStringList{u"TfDSNDlg"_s});
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(*exit, 0);
    EXPECT_TRUE(TestSupport::Responder().Texts().join(u'\n').contains(
        u"Es sind zu wenig Informationen für einen erfolgreichen Programmstart vorhanden!"_s));
    TIniFile ini(DemoClient::SettingsFile(m_root));
    EXPECT_EQ(ini.ReadString(LumerantSection(), u"DatasourceType"_s), "17");
    EXPECT_EQ(ini.ReadString(u"Allgemein"_s, u"Server-Pfad"_s), "[default]");
}

TEST_F(StartupTest, HandedOverUserStartsWithoutLogin)
{
    makeDemo();
    startUnits({}, u"p010=ADMIN\r\np001=2\r\np011=1\r\n"_s);
    DialogScript script({});
    bool ok = false;
    EXPECT_FALSE(adjust(&ok).has_value());

    EXPECT_TRUE(ok);
    EXPECT_TRUE(script.Seen().isEmpty()) << script.Seen().join(u", "_s).toStdString();
    ASSERT_NE(CurrentUser(), nullptr);
    EXPECT_EQ(CurrentUser()->Username, u"ADMIN"_s);
    EXPECT_EQ(CurrentMandant(), 2);
    EXPECT_TRUE(CurrentRights().Contains(berChef));
    EXPECT_EQ(CurrentDatasourceType(), dtTransoft);
    EXPECT_EQ(CurrentDatasourceName(), DemoClient::DatasourceName());
    // The client's folder is stored relative to the server directory.
    EXPECT_EQ(dsnValue(u"SearchList"_s), clientFolder(2));
    EXPECT_EQ(dsnValue(u"Database"_s), clientFolder(2) + u"/Kardo.db"_s);
    EXPECT_FALSE(QFile::exists(m_root + u"/Lumerant.CFG"_s));
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());
}

TEST_F(StartupTest, DoNotChangeDSNLeavesTheDataSourceAlone)
{
    struct Case
    {
        QStringList parameters;
        int expectedClient; // whose folder the data source names afterwards
    };
    const Case cases[] = {
        {{}, 2},
        {{u"-DoNotChangeDSN"_s}, 1},
        {{u"7"_s, u"/x-DoNotChangeDSN"_s}, 1},
        {{u"-donotchangedsn"_s}, 2}, // the switch is case-sensitive
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parameters.join(u' ').toStdString());
        ResetRunState(); // each case is a start of its own
        makeDemo();
        SetTransoftReadOnly(DemoClient::DatasourceName(), false);
        startUnits(c.parameters, u"p010=ADMIN\r\np001=2\r\n"_s);
        bool ok = false;
        EXPECT_FALSE(adjust(&ok).has_value());
        EXPECT_TRUE(ok);
        EXPECT_EQ(dsnValue(u"SearchList"_s), clientFolder(c.expectedClient));
    }
}

TEST_F(StartupTest, UnknownClientEndsTheProgramWithItsMessage)
{
    makeDemo();
    startUnits({}, u"p010=ADMIN\r\np001=7\r\n"_s);
    DialogScript script({});
    const std::optional<int> exit = adjust();

    ASSERT_TRUE(exit.has_value());
    EXPECT_TRUE(script.Seen().isEmpty());
    EXPECT_EQ(TestSupport::Responder().Texts(),
              QStringList{u"Der Mandant Nummer 7 ist unbekannt! Das Programm wird beendet."_s});
    EXPECT_EQ(dsnValue(u"SearchList"_s), clientFolder(1)); // untouched
}

TEST_F(StartupTest, LoginWithPasswordChoosesTheClient)
{
    makeDemo();
    startUnits({});
    bool okEnabled = false;
    DialogScript script({[&](QDialog *dlg) {
        typeLogin(dlg, u"admin"_s, u"ADMIN"_s); // names in any case, password without
        auto *clients = child<QComboBox>(dlg, u"cbMandant"_s);
        clients->setCurrentIndex(clients->findText(u"0002"_s, Qt::MatchStartsWith));
        okEnabled = child<QPushButton>(dlg, u"btOK"_s)->isEnabled();
        qobject_cast<TfMORVEKlogin *>(dlg)->btOKClick();
    }});
    bool ok = false;
    EXPECT_FALSE(adjust(&ok).has_value());

    EXPECT_TRUE(ok);
    EXPECT_EQ(script.Seen(), QStringList{u"TfMORVEKlogin"_s});
    EXPECT_TRUE(okEnabled);
    EXPECT_EQ(CurrentMandant(), 2);
    EXPECT_TRUE(CurrentRights().Contains(berStart));
    ASSERT_NE(CurrentUser(), nullptr);
    EXPECT_EQ(CurrentUser()->Username, u"ADMIN"_s);
    EXPECT_EQ(dsnValue(u"SearchList"_s), clientFolder(2));
}

TEST_F(StartupTest, WrongPasswordKeepsTheLoginOpen)
{
    makeDemo();
    startUnits({});
    bool errorShown = false;
    bool okEnabled = true;
    bool clientsEnabled = true;
    DialogScript script({[&](QDialog *dlg) {
        typeLogin(dlg, u"MEIER"_s, u"falsch"_s);
        errorShown = child<QLabel>(dlg, u"lbError1"_s)->isVisibleTo(dlg) &&
                     child<QLabel>(dlg, u"lbError2"_s)->isVisibleTo(dlg);
        okEnabled = child<QPushButton>(dlg, u"btOK"_s)->isEnabled();
        clientsEnabled = child<QComboBox>(dlg, u"cbMandant"_s)->isEnabled();
        dlg->reject();
    }});
    const std::optional<int> exit = adjust();

    EXPECT_TRUE(errorShown);
    EXPECT_FALSE(okEnabled);
    EXPECT_FALSE(clientsEnabled);
    // Cancelling then ends the program, without a message.
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(*exit, 0);
    EXPECT_EQ(CurrentUser(), nullptr);
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());
}

TEST_F(StartupTest, UserWithoutStartRightCannotLogIn)
{
    // The demo's guest of client 1, whose group has no rights at all.
    makeDemo();
    startUnits({});

    bool stayedOpen = false;
    DialogScript script({[&](QDialog *dlg) {
        typeLogin(dlg, u"GAST"_s, u"gast"_s);
        qobject_cast<TfMORVEKlogin *>(dlg)->btOKClick();
        stayedOpen = dlg->isVisible() && dlg->result() != QDialog::Accepted;
        dlg->reject();
    }});
    const std::optional<int> exit = adjust();

    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(TestSupport::Responder().Texts(),
              QStringList{u"Der User [GAST] darf das Modul FB/18nicht starten!"_s});
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(CurrentUser(), nullptr);
}

TEST_F(StartupTest, FirstStartWritesItsDefaults)
{
    const struct
    {
        const char *what;
        bool withSettings;      // the demo's settings hold the program section
        QStringList parameters; // of the program
        QByteArray before;      // "Standard Gegenkonto" before the start; empty: none
        QByteArray after;
    } cases[] = {
        {"no program section", false, {}, {}, "1400"},
        {"program section without the key", true, {}, {}, {}},
        {"\"register\" on an installation that lacks the key", true, {u"register"_s}, {}, "1400"},
        {"\"register\" keeps a value", true, {u"register"_s}, "7", "7"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ResetRunState();
        makeDemo(c.withSettings);
        if (!c.before.isEmpty()) {
            ASSERT_TRUE(TIniFile(DemoClient::SettingsFile(m_root))
                            .WriteString(LumerantSection(), u"Standard Gegenkonto"_s, c.before));
        }
        startUnits(c.parameters);
        ReadStartSettings(c.parameters);
        TIniFile ini(DemoClient::SettingsFile(m_root));
        EXPECT_EQ(ini.ReadString(LumerantSection(), u"Standard Gegenkonto"_s), c.after);
        // the per-user switch is read (and written) all the same
        EXPECT_EQ(ini.ReadString(LumerantSection(), u"Benutzer INI-Datei im Temp-Pfad ablegen?"_s),
                  "0");
    }
}

TEST_F(StartupTest, RestoredCompanyPassesTheRightsCheck)
{
    const struct
    {
        QString user;
        int client;
        QByteArray stored; // "_Firma"
        int company;       // 0: none
    } cases[] = {
        {u"ADMIN"_s, 1, "3", 3},   {u"SCHULZ"_s, 2, "1", 1},
        {u"SCHULZ"_s, 2, "2", 0}, // the rights refuse what the last run left
        {u"HUBER"_s, 1, "3", 0},   {u"HUBER"_s, 1, "2", 2},
        {u"ADMIN"_s, 1, "9", 0}, // not a company of the client
        {u"ADMIN"_s, 1, "abc", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(
            (c.user + u' ' + QString::number(c.client) + u' ' + QString::fromLatin1(c.stored))
                .toStdString());
        ResetRunState();
        makeDemo();
        ASSERT_TRUE(TIniFile(DemoClient::SettingsFile(m_root))
                        .WriteString(LumerantSection(), u"_Firma"_s, c.stored));
        startUnits({}, u"p010="_s + c.user + u"\r\np001="_s + QString::number(c.client) +
                           u"\r\np011=1\r\n"_s);
        bool ok = false;
        ASSERT_FALSE(adjust(&ok).has_value());
        ASSERT_TRUE(ok);
        TDatabase db;
        QString error;
        AllInitDLL(db, u"dbMORVEK"_s, LumerantSection(), LumerantClientsSection(), CurrentMandant(),
                   error);
        ASSERT_TRUE(db.Connected()) << error.toStdString();
        InitFirmen32(LumerantSection(), varFiBu, &db);
        const auto done = qScopeGuard([] { DoneFirmen32(); });
        TFirmenListItem *company = nullptr;
        const QStringList trace = TestSupport::TracedLines([&] { company = RestoreCompany(); });
        EXPECT_EQ(company ? company->Firmennummer : 0, c.company);
        EXPECT_EQ(TestSupport::AnyLineContains(trace, u"main.Aktuelle Firma setzen: "_s),
                  c.company == 0);
    }
}

// The whole start on the demo, up to the main window on the company of the last run that
// the user may use (or none), and the end of the program when the window closes.
TEST_F(StartupTest, StartOpensTheMainWindowOnTheCompanyTheUserMayUseOrNone)
{
    const struct
    {
        const char *what;
        QString user;
        int client;
        QByteArray stored; // "_Firma"
        QString caption;
    } cases[] = {
        {"refused company of the last run", u"SCHULZ"_s, 2, "2",
         u"Lumerantis - Mandant 002 - Firma: keine"_s},
        {"company of the last run", u"ADMIN"_s, 1, "2", u"Lumerantis - Mandant 001 - Firma 002"_s},
        {"company 3 for whoever may use it", u"SCHULZ"_s, 1, "3",
         u"Lumerantis - Mandant 001 - Firma 003"_s},
        {"not a company of the client", u"ADMIN"_s, 1, "9",
         u"Lumerantis - Mandant 001 - Firma: keine"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ResetRunState();
        makeDemo();
        ASSERT_TRUE(TIniFile(DemoClient::SettingsFile(m_root))
                        .WriteString(LumerantSection(), u"_Firma"_s, c.stored));
        const QString cfg = m_root + u"/Lumerant.CFG"_s;
        TestSupport::WriteFile(cfg, (u"p010="_s + c.user + u"\r\np001="_s +
                                     QString::number(c.client) + u"\r\np011=1\r\n"_s)
                                        .toLatin1());
        QFile::setPermissions(cfg, QFile::ReadOwner | QFile::WriteOwner);

        // Once the program waits for the user (its own loop runs, no dialog is open), the
        // test reads the main window and closes it as the user would.
        QString caption;
        int invoices = -1;
        bool closed = false;
        QTimer closer;
        closer.setInterval(20);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            TfMain *main = nullptr;
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (auto *m = qobject_cast<TfMain *>(w); m && m->isVisible())
                    main = m;
            }
            if (!main || QApplication::activeModalWidget() ||
                QThread::currentThread()->loopLevel() != 1)
                return;
            caption = main->windowTitle();
            invoices = main->dblVorerfasste()->ItemsCount();
            closer.stop();
            closed = main->close();
        });
        closer.start();
        DialogScript script({});
        const int code =
            RunLumerant({m_root + u"/bin/Lumerant"_s, {cfg}, DemoClient::ConfigDir(m_root)});

        EXPECT_EQ(code, 0);
        EXPECT_TRUE(closed);
        EXPECT_TRUE(script.Seen().isEmpty()) << script.Seen().join(u' ').toStdString();
        EXPECT_EQ(caption, c.caption);
        // the demo has invoices in every company; without a company the list is empty
        if (c.caption.endsWith(u"keine"_s))
            EXPECT_EQ(invoices, 0);
        else
            EXPECT_GT(invoices, 0);
        EXPECT_EQ(
            TIniFile(DemoClient::SettingsFile(m_root)).ReadString(LumerantSection(), u"_Firma"_s),
            c.stored);
        // a system without locale of its own ("C") reads and writes numbers as German ones
        EXPECT_EQ(FormatSettings().DecimalSeparator, u',');
    }
}

// The start's first step installs the services every program installs, through the one start
// the programs share (a service added there reaches this program too): the dialogs answered by
// Qt's message boxes, the set-up forms, and the shared progress window as the display of every
// long run (the sort, the print, the transfer, the exports), which otherwise shows nothing.
TEST_F(StartupTest, TheStartInstallsEveryProgramService)
{
    const TestSupport::ProgramServicesSeen seen =
        TestSupport::ProgramServicesAfter(InstallLumerantForms);
    EXPECT_EQ(seen.missing, QStringList());
    EXPECT_NE(dynamic_cast<TfUpdateProgress *>(seen.progress.get()), nullptr);
}

// Notes whether the start's splash stood on top of the windows while a message showed.
class SplashWatchingResponder : public TRecordingResponder
{
public:
    int Message(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons,
                const QString &caption) override
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<TfSplash *>(w) && w->isVisible() &&
                w->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
                ++splashOnTop;
        }
        return TRecordingResponder::Message(text, type, buttons, caption);
    }
    int splashOnTop = 0;
};

TEST_F(StartupTest, MissingClientDatabaseIsOneMessageBeforeTheSplashAndNoEmptyFile)
{
    makeDemo();
    const QString file = SqliteDatabasePath(clientFolder(1));
    const QByteArray saved = TestSupport::ReadFile(file);
    ASSERT_TRUE(QFile::remove(file));
    const QString cfg = m_root + u"/Lumerant.CFG"_s;
    const auto handOver = [&] {
        TestSupport::WriteFile(cfg, "p010=ADMIN\r\np001=1\r\np011=1\r\n");
        QFile::setPermissions(cfg, QFile::ReadOwner | QFile::WriteOwner);
    };
    handOver();
    SplashWatchingResponder watch;
    SetDialogResponder(&watch);
    const auto restore = qScopeGuard([] { SetDialogResponder(&TestSupport::Responder()); });
    DialogScript script({});
    EXPECT_EQ(RunLumerant({m_root + u"/bin/Lumerant"_s, {cfg}, DemoClient::ConfigDir(m_root)}), 1);
    const QStringList texts = watch.Texts();
    ASSERT_EQ(texts.size(), 1) << texts.join(u"\n---\n"_s).toStdString();
    EXPECT_TRUE(texts[0].contains(u"["_s + DemoClient::DatasourceName() + u"]"_s))
        << texts[0].toStdString();
    EXPECT_EQ(watch.splashOnTop, 0);
    EXPECT_FALSE(QFile::exists(file)) << "no empty database in its place";

    // the file back: the next start opens the client
    ResetRunState();
    TestSupport::WriteFile(file, saved);
    handOver();
    watch.Reset();
    QTimer closer;
    closer.setInterval(20);
    bool closed = false;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *m = qobject_cast<TfMain *>(w); m && m->isVisible() &&
                                                     !QApplication::activeModalWidget() &&
                                                     QThread::currentThread()->loopLevel() == 1) {
                closer.stop();
                closed = m->close();
                return;
            }
        }
    });
    closer.start();
    EXPECT_EQ(RunLumerant({m_root + u"/bin/Lumerant"_s, {cfg}, DemoClient::ConfigDir(m_root)}), 0);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(watch.Texts().isEmpty()) << watch.Texts().join(u"\n"_s).toStdString();
    // the program's title, without a display name the desktop would add to every title
    EXPECT_EQ(Platform::ApplicationTitle(), u"Lumerantio"_s);
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
}

TEST_F(StartupTest, DemoClientHoldsBelievableInvoicesUpToToday)
{
    makeDemo(true, true);
    TDatabase db;
    db.SetDatabaseName(u"dbMORVEK"_s);
    SuiteDb::OpenSqlite(db, SqliteDatabasePath(clientFolder(1)));
    SetCurrentDatasourceType(dtTransoft);
    SetInvoiceBookTableNames(dtTransoft);
    FillEmptySharedTableNames(dtTransoft);
    const TMasterDataUnits units = OpenMasterDataUnits(db);
    const int today = DateToIntDate(Date());
    const int monthAgo = DateToIntDate(Date() - 31);
    const int yearsAgo = DateToIntDate(Date() - 500);
    for (int firma : {1, 2, 3}) {
        SCOPED_TRACE(firma);
        TFirmenListItem *company = LoadCompanyForCapture(db, firma);
        ASSERT_NE(company, nullptr);
        const TCompanyLists &lists = CompanyLists();
        ASSERT_NE(lists.MWST, nullptr);
        ASSERT_NE(lists.Zahlkond, nullptr);
        // only real rates among the company's tax keys
        for (int i = 0; i < lists.MWST->Count(); ++i) {
            const TMWSTListItem *key = lists.MWST->Items(i);
            if (key->Schluessel == MWSTSchluesselAufteilung)
                continue;
            EXPECT_TRUE(key->Prozentsatz >= 0 && key->Prozentsatz <= 19)
                << key->Bezeichnung.toStdString();
            EXPECT_EQ(key->BasisEntgelt, 1.0) << key->Bezeichnung.toStdString();
        }

        TQuery q(&db);
        q.SQL().Add(u"SELECT KontoNr, ZahlkondSchluessel, BelegDat, UstSchluessel, "
                    u"KopfsatzLfdNr FROM LMRechnungen WHERE Firmennummer = :Firma"_s);
        MapDataSetTableNames(q);
        q.ParamByName(u"Firma"_s).SetAsInteger(firma);
        q.Open();
        int heads = 0, latest = 0, earliest = 99999999;
        for (; !q.Eof(); q.Next()) {
            const int belegDat = q.Fields(2).AsInteger();
            if (q.Fields(4).AsInteger() == 0) {
                ++heads;
                const int konto = q.Fields(0).AsInteger();
                EXPECT_FALSE(GetKontoText(firma, konto, 0).isEmpty()) << konto;
                EXPECT_GE(lists.Zahlkond->IndexOf(firma, q.Fields(1).AsInteger()), 0)
                    << "terms " << q.Fields(1).AsInteger();
                latest = std::max(latest, belegDat);
                earliest = std::min(earliest, belegDat);
            } else if (const int ust = q.Fields(3).AsInteger(); ust != 0) {
                // a line on an account booked without tax carries no key
                EXPECT_GE(lists.MWST->IndexOf(*company, ust, IntDateToDate(belegDat)), 0)
                    << "tax key " << ust << " on " << belegDat;
            }
        }
        EXPECT_GT(heads, 50);
        EXPECT_LE(latest, today);
        EXPECT_GE(latest, monthAgo) << "the invoices reach the current month";
        EXPECT_GE(earliest, yearsAgo);

        // the open items are the demo invoices' own
        TQuery ops(&db);
        ops.SQL().Add(u"SELECT count(*), min(BELEG_DATUM), max(BELEG_DATUM) FROM FBOPS "
                      u"WHERE FIRMENNUMMER = :Firma"_s);
        ops.ParamByName(u"Firma"_s).SetAsInteger(firma);
        ops.Open();
        EXPECT_GT(ops.Fields(0).AsInteger(), 0);
        EXPECT_GE(ops.Fields(1).AsInteger(), earliest);
        EXPECT_LE(ops.Fields(2).AsInteger(), latest);
    }
}

// Every account of the demo that proposes a tax key proposes one of the demo's tax table:
// a key the table lacks gives a line no tax at all.
TEST_F(StartupTest, DemoAccountsProposeKeysOfTheDemosTaxTable)
{
    makeDemo();
    TDatabase db;
    db.SetDatabaseName(u"dbMORVEK"_s);
    SuiteDb::OpenSqlite(db, SqliteDatabasePath(clientFolder(1)));
    SetCurrentDatasourceType(dtTransoft);
    SetInvoiceBookTableNames(dtTransoft);
    FillEmptySharedTableNames(dtTransoft);
    const TMasterDataUnits units = OpenMasterDataUnits(db);
    for (int firma : {1, 2, 3}) {
        SCOPED_TRACE(firma);
        TFirmenListItem *company = LoadCompanyForCapture(db, firma);
        ASSERT_NE(company, nullptr);
        const TCompanyLists &lists = CompanyLists();
        ASSERT_NE(lists.MWST, nullptr);
        int accounts = 0;
        for (const TKontenList *list : {lists.Sachkonten, lists.Kreditoren, lists.Debitoren}) {
            ASSERT_NE(list, nullptr);
            for (int i = 0; i < list->Count(); ++i) {
                const TKontenListItem *k = list->Items(i);
                if (k->UStSchl == 0)
                    continue;
                ++accounts;
                EXPECT_GE(lists.MWST->IndexOf(*company, k->UStSchl, Date()), 0)
                    << "account " << k->Kontonummer << " " << k->Bezeichnung.toStdString()
                    << ": tax key " << k->UStSchl;
            }
        }
        EXPECT_GT(accounts, 0);
    }
}

// "Import" in the demo: the records the demo maker wrote go through our own filter library
// into client 1, every one taken, each a believable incoming invoice of this month whose
// lines add up to its head.
TEST_F(StartupTest, DemoImportFileImportsThroughTheFilterLibrary)
{
    makeDemo();
    ASSERT_TRUE(QFileInfo::exists(DemoClient::ImportFile(m_root)));
    EXPECT_EQ(QFileInfo(DemoClient::ImportFile(m_root)).dir(), QDir(DemoClient::ImportDir(m_root)));
    TDatabase db;
    db.SetDatabaseName(u"dbMORVEK"_s);
    SuiteDb::OpenSqlite(db, SqliteDatabasePath(clientFolder(1)));
    SetCurrentDatasourceType(dtTransoft);
    SetInvoiceBookTableNames(dtTransoft);
    FillEmptySharedTableNames(dtTransoft);
    const TMasterDataUnits units = OpenMasterDataUnits(db);
    TFirmenListItem *company = LoadCompanyForCapture(db, 1);
    ASSERT_NE(company, nullptr);
    const TCompanyLists &lists = CompanyLists();
    ASSERT_NE(lists.MWST, nullptr);
    ASSERT_NE(lists.Zahlkond, nullptr);

    qputenv("LUMERANT_FILTER_DIR", QFile::encodeName(DemoClient::ImportDir(m_root)));
    qunsetenv("LUMERANT_FILTER_COUNT");
    const auto unload = qScopeGuard([] {
        UnloadFilterLibrary();
        qunsetenv("LUMERANT_FILTER_DIR");
    });
    ASSERT_TRUE(LoadFilterLibrary(
        QDir(QStringLiteral(MORVEK_LUMERANTFILTER_TEST_DIR)).filePath(u"libLumerantFilter.so"_s)));
    TImportStammdaten stammdaten;
    TFilterImport import(db, stammdaten);
    const int count = import.Start();
    while (import.Step()) {
    }
    EXPECT_GE(count, 3);
    EXPECT_EQ(import.Imported(), count);
    EXPECT_EQ(import.Refused(), QStringList());
    // nothing to say of their amounts either
    EXPECT_EQ(import.ToCheck(), QStringList());
    EXPECT_EQ(import.Converted(), QStringList());

    const QDate today = QDate::currentDate();
    const int monthStart = today.year() * 10000 + today.month() * 100 + 1;
    const QList<TRechnungRow> heads =
        InvoiceRows::Read(db, u"Herkunft = '1' AND KopfsatzLfdNr = :V"_s, 0);
    ASSERT_EQ(heads.size(), count);
    bool split = false;
    for (const TRechnungRow &head : heads) {
        SCOPED_TRACE(head.Fremdbelegnummer.toStdString());
        EXPECT_EQ(head.Firmennummer, 1);
        EXPECT_EQ(head.Status, u"0"_s);
        EXPECT_EQ(head.Buchungsschluessel, bsEingangsrechnung);
        EXPECT_FALSE(GetKontoText(1, head.KontoNr, 0).isEmpty()) << head.KontoNr;
        EXPECT_GE(lists.Zahlkond->IndexOf(1, head.ZahlkondSchluessel), 0);
        EXPECT_GE(head.BelegDat, monthStart);
        EXPECT_LE(head.BelegDat, DateToIntDate(Date()));
        EXPECT_EQ(head.Buchungsperiode, head.BelegDat / 100);
        EXPECT_FALSE(head.Buchungstext.trimmed().isEmpty());
        EXPECT_LT(head.Bruttobetrag, 0);
        const QList<TRechnungRow> lines = InvoiceRows::Lines(db, head.LfdNr);
        ASSERT_FALSE(lines.isEmpty());
        split = split || lines.size() > 1;
        double gross = 0, tax = 0;
        for (const TRechnungRow &line : lines) {
            EXPECT_GE(
                lists.MWST->IndexOf(*company, line.UstSchluessel, IntDateToDate(line.BelegDat)), 0)
                << "tax key " << line.UstSchluessel;
            EXPECT_FALSE(GetKontoText(1, line.Gegenkonto, 0).isEmpty()) << line.Gegenkonto;
            gross += line.Bruttobetrag;
            tax += line.Steuerbetrag;
        }
        EXPECT_NEAR(gross, -head.Bruttobetrag, 0.005);
        EXPECT_NEAR(tax, -head.Steuerbetrag, 0.005);
    }
    EXPECT_TRUE(split) << "some invoice has split lines";
}

// Every company of the demo can book: a new invoice opens without the missing-branches
// error, where the company captures branches one is chosen, and the period proposed is the
// current one.
TEST_F(StartupTest, DemoCompaniesOpenANewInvoiceReadyToBook)
{
    makeDemo();
    // the demo's settings, as the program reads them
    startUnits({});
    TDatabase db;
    db.SetDatabaseName(u"dbMORVEK"_s);
    SuiteDb::OpenSqlite(db, SqliteDatabasePath(clientFolder(1)));
    SetCurrentDatasourceType(dtTransoft);
    SetInvoiceBookTableNames(dtTransoft);
    FillEmptySharedTableNames(dtTransoft);
    const TMasterDataUnits units = OpenMasterDataUnits(db);
    const QDate today = QDate::currentDate();
    bool branches = false;
    for (int firma : {1, 2, 3}) {
        SCOPED_TRACE(firma);
        TFirmenListItem *company = LoadCompanyForCapture(db, firma);
        ASSERT_NE(company, nullptr);
        TestSupport::Responder().Reset();
        TfEditRechnung dlg(db);
        dlg.StartAppend(firma, 0, 0, 0, QString(), -1);
        EXPECT_EQ(TestSupport::Responder().Texts(), QStringList());
        // the proposed period is the demo's current one, which fits its dates
        EXPECT_EQ(dlg.Kopf().Row.Buchungsperiode, today.year() * 100 + today.month());
        auto *cbFiliale = TestSupport::child<QComboBox>(&dlg, u"cbFiliale"_s);
        if (company->Filiallogik) {
            branches = true;
            EXPECT_GE(cbFiliale->count(), 1);
            EXPECT_GE(cbFiliale->currentIndex(), 0);
            EXPECT_NE(dlg.Kopf().Row.Filiale, 0);
        }
    }
    EXPECT_TRUE(branches) << "a demo company captures branches";
}

TEST_F(StartupTest, DemoClientFileMatchesTheDemoDatabases)
{
    const SystemFiles::Installation inst = DemoClient::Installation();
    ASSERT_EQ(inst.Clients.size(), 2);
    for (const SystemFiles::Client &client : inst.Clients) {
        SCOPED_TRACE(client.Number);
        QStringList companies;
        for (const SystemFiles::Company &company : client.Firmen)
            companies << QString::number(company.Number) + u' ' + company.Name;
        EXPECT_EQ(companies,
                  (QStringList{u"1 Brenner Metallbau GmbH"_s, u"2 Hofmann Elektrotechnik KG"_s,
                               u"3 Schäfer Holzhandel e.K."_s}));
        EXPECT_TRUE(client.Name.startsWith(u"Brenner-Gruppe"_s));
    }
    // every company can be used by someone, and one user cannot start the invoice book
    makeDemo();
    startUnits({});
    UserList().GetData(ServerDirectory());
    for (int client : {1, 2}) {
        for (int firma : {1, 2, 3}) {
            TUserListItem *admin = UserList().ItemOf(u"ADMIN"_s);
            ASSERT_NE(admin, nullptr);
            EXPECT_TRUE(admin->CheckRight(client, u"FB"_s, firma, 18).Contains(berStart))
                << client << '/' << firma;
        }
    }
    TUserListItem *guest = UserList().ItemOf(u"GAST"_s);
    ASSERT_NE(guest, nullptr);
    EXPECT_FALSE(guest->CheckRight(1, u"FB"_s, 0, 18).Contains(berStart));
}

TEST_F(StartupTest, CancelledLoginEndsTheProgram)
{
    makeDemo();
    // A handed-over name that the suite does not know still needs the login.
    startUnits({}, u"p010=NIEMAND\r\np001=1\r\n"_s);
    DialogScript script({[](QDialog *dlg) { child<QPushButton>(dlg, u"btCancel"_s)->click(); }});
    const std::optional<int> exit = adjust();

    EXPECT_EQ(script.Seen(), QStringList{u"TfMORVEKlogin"_s});
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(*exit, 0);
    EXPECT_EQ(dsnValue(u"SearchList"_s), clientFolder(1)); // nothing was changed
}

} // namespace

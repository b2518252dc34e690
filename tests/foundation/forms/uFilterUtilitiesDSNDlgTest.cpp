// The data-source set-up wizard, driven by their controls'
// names offscreen, on the run's private ODBC folder with SQLite standing in for the
// suite's indexed-file driver.
#include "foundation/forms/uFilterUtilitiesDSNDlg.h"

#include "common/DialogDriver.h"
#include "common/ReturnWalkCheck.h"
#include "common/TestSettings.h"
#include "common/TestSupport.h"
#include "fixtures/SuiteDatabase.h"
#include "fixtures/SystemFiles.h"
#include "foundation/OdbcDataSources.h"
#include "foundation/SharedTableNames.h"
#include "foundation/forms/OdbcKeysDialog.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uRegistry.h"
#include "foundation/uSQL.h"
#include "foundation/uVisionObj.h"
#include "platform/Database.h"
#include "platform/Exception.h"
#include "platform/Paths.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTableWidget>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// Holds the chosen data source, its type and the login; the section below holds one path for each
// client number.
const QString kSection = u"MORVEK software AG\\Lumerantis"_s;
const QString kClients = u"MORVEK software AG\\Mandanten"_s;
const QString kNewDsn = u"Mandant Mueller"_s; // a blank in the name
// The driver manager cannot connect to a data source with an umlaut in its name.
const QString kUmlautDsn = u"Mandant Müller"_s;
const QString kUmlautUser = u"Jürgen"_s;
// The euro sign is not in Latin-1, so the password survives only if it is stored in a wider
// encoding. Its ending 42 is plain ASCII, which the login test relies on when it searches the
// settings file.
const QString kUmlautPassword = u"Käse€42"_s;
// A table name that only works when the catalog name is quoted with doubled quotes.
const QString kAwkwardTable = u"Belege \"2024\"; x"_s;

using TestSupport::child;
using TestSupport::choose;
using TestSupport::click;
using TestSupport::typeInto;

// Finds the entry by the type kept in its item data, so the visible driver names may change. The
// ASSERT leaves this helper only; the calling test goes on with the driver unchanged.
void chooseDriver(QWidget *form, TDatasourceType type)
{
    auto *cbDriver = child<QComboBox>(form, u"cbDriver"_s);
    const int index = cbDriver->findData(int(type));
    ASSERT_GE(index, 0) << int(type);
    choose(cbDriver, index);
}

QString memo(QWidget *form)
{
    return child<QPlainTextEdit>(form, u"Memo1"_s)->toPlainText();
}

// Each test gets its own settings, an emptied list of data sources and a server directory with the
// demo installation. The wizard starts from the current client, data source name and type, which
// are program-wide values; the tests set those first and then build the dialog.
class DSNDlgTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_root = TestSupport::FreshDir(u"dsndlg"_s);
        TestSupport::InitSettingsIn(m_root);
        TestSupport::ClearOdbcDataSources();

        // The trailing slash belongs to the value: the tests compare it unchanged with what the
        // wizard shows and stores.
        m_server = m_root + u"/server/"_s;
        QString error;
        ASSERT_TRUE(SystemFiles::WriteDemoInstallation(m_server, &error)) << error.toStdString();
        SetServerDirectory(m_server);
        SetCurrentMandant(1);
        // Type and name are program-wide and a wizard run changes them, so they are cleared here;
        // otherwise a test would start with the data source of the one before.
        SetCurrentDatasourceType(dtUnknown);
        SetCurrentDatasourceName(QString());
    }

    // A hook set by a test may hold references to that test's local variables. Resetting it here
    // keeps later tests from calling into variables that no longer exist.
    void TearDown() override { SetupFormHooks() = TSetupFormHooks(); }

    QString clientFolder(int mandant) const
    {
        // Pads the number with zeros to three places: client 1 gives Mandant001.
        return m_server + u"Mandant%1"_s.arg(mandant, 3, 10, QChar(u'0'));
    }

    // A client database with exactly the statements given (the file is made anew).
    void makeClientDatabase(const QStringList &statements)
    {
        const QString file = SqliteDatabasePath(clientFolder(1));
        // Without removing the old file, tables of an earlier case would stay and change the
        // number of tables found.
        QFile::remove(file);
        TDatabase db;
        SuiteDb::OpenSqlite(db, file);
        for (const QString &sql : statements)
            db.Execute(sql);
        // Closed here, so the wizard's own connection later finds the finished file.
        db.Close();
    }

    // An existing kind-5 data source that the wizard starts with.
    void useExistingSource(const QString &dsn)
    {
        QString dictionary;
        // If this fails, the helper returns before the data source becomes the current one, and
        // the wizard starts with no driver chosen.
        ASSERT_TRUE(CreateTransoftDSN(dsn, u"Test"_s, dictionary, u".\\Daten"_s, false));
        SetCurrentDatasourceName(dsn);
        SetCurrentDatasourceType(dtTransoft);
    }

    // From page 0 to the test page with what the wizard was started with.
    void nextToTestPage(TfDSNDlg &dlg)
    {
        // One click leaves one page. If a page refuses, the loop still ends, and the check after
        // it prints the messages shown, which usually name the reason.
        for (int page = 0; page < TfDSNDlg::pgTest; ++page)
            click(&dlg, u"btNext"_s);
        ASSERT_EQ(dlg.ActivePageIndex(), TfDSNDlg::pgTest)
            << TestSupport::Responder().Texts().join(u'\n').toStdString();
    }

    QString m_root;
    QString m_server;
};

TEST_F(DSNDlgTest, CreatesIndexedFileSourceForClientFolderAndTestsIt)
{
    // One table with one row: it is what the report below counts as 1 and opens by name.
    makeClientDatabase(
        {u"CREATE TABLE FBFIR (FIRMENNUMMER INTEGER)"_s, u"INSERT INTO FBFIR VALUES (1)"_s});
    TfDSNDlg dlg(nullptr, kSection, kClients);
    EXPECT_EQ(dlg.windowTitle(), u"Datenquelleneinstellung"_s);
    EXPECT_EQ(dlg.ActivePageIndex(), TfDSNDlg::pgDatasource);
    // OK stays locked until the connection test or the measurement has run.
    EXPECT_FALSE(child<QPushButton>(&dlg, u"btOK"_s)->isEnabled());
    EXPECT_FALSE(child<QPushButton>(&dlg, u"btPrev"_s)->isEnabled());
    EXPECT_EQ(child<QLineEdit>(&dlg, u"edMORVEKPfad"_s)->text(), m_server);
    EXPECT_EQ(child<QLabel>(&dlg, u"lbMandant"_s)->text(),
              u"Wo stehen die Daten zum Mandanten mit der Nummer -1- ?"_s);
    EXPECT_EQ(child<QComboBox>(&dlg, u"cbFileSzize"_s)->currentText(), u"10 MB"_s);

    auto *cbDSN = child<QComboBox>(&dlg, u"cbDSN"_s);
    // The name comes before the driver, because typing a name that no data source has resets the
    // driver to unknown. In the other order the choice would be lost and Next would refuse.
    typeInto(cbDSN->lineEdit(), kNewDsn);
    EXPECT_FALSE(child<QLabel>(&dlg, u"lbNewDSN"_s)->isHidden());
    EXPECT_EQ(dlg.SelectedDriverType(), dtUnknown);
    chooseDriver(&dlg, dtTransoft);
    EXPECT_FALSE(child<QLineEdit>(&dlg, u"edUser"_s)->isEnabled());
    EXPECT_TRUE(child<QPushButton>(&dlg, u"btODBCSettiongs"_s)->isEnabled());

    // Leaving the first page creates the data source, makes it the current one and reports its
    // parameters in one message.
    click(&dlg, u"btNext"_s);
    ASSERT_EQ(dlg.ActivePageIndex(), TfDSNDlg::pgLogin);
    EXPECT_TRUE(DataSourceExists(kNewDsn));
    EXPECT_EQ(GetDSNDriver(kNewDsn), SQLiteDriverName());
    EXPECT_EQ(CurrentDatasourceName(), kNewDsn);
    EXPECT_EQ(CurrentDatasourceType(), dtTransoft);
    ASSERT_EQ(TestSupport::Responder().messages.size(), 1);
    const QString created = TestSupport::Responder().messages[0].text;
    EXPECT_TRUE(created.startsWith(u"Das Programm hat die Datenquelle "_s + kNewDsn +
                                   u" mit folgenden Parametern angelegt: \r\n\r\n"_s))
        << created.toStdString();
    // The client's path is not settled at this point, so the message gives its origin instead; the
    // test page fills it in later.
    EXPECT_TRUE(created.contains(u"  MORVEK Mandant:\t[aus Mandantenverwaltung]\r\n\r\n"_s));
    EXPECT_TRUE(created.endsWith(
        u"Sie können die Datenquelle in der Systemsteuerung mit dem ODBC-Administrator bearbeiten."_s));
    EXPECT_TRUE(ReadOdbcIniValue(kNewDsn, u"Description"_s, QString(), OdbcIniFileName())
                    .startsWith(u"Automatisch angelegt von "_s));
    // paths in this system's own form
    EXPECT_EQ(ReadOdbcIniValue(kNewDsn, u"SearchList"_s, QString(), OdbcIniFileName()),
              u"./Daten"_s);

    click(&dlg, u"btNext"_s);
    ASSERT_EQ(dlg.ActivePageIndex(), TfDSNDlg::pgMandant);
    EXPECT_FALSE(child<QWidget>(&dlg, u"pnlTransoft"_s)->isHidden());
    click(&dlg, u"btNext"_s);
    ASSERT_EQ(dlg.ActivePageIndex(), TfDSNDlg::pgTest)
        << TestSupport::Responder().Texts().join(u'\n').toStdString();
    // the client's data path from the client file of the server directory, as a local path
    EXPECT_EQ(dlg.MandantenPath(), clientFolder(1));
    EXPECT_EQ(child<QLineEdit>(&dlg, u"edPath"_s)->text(), clientFolder(1));

    // Starts the connection test. It opens the client's database through the data source, writes
    // its report to the memo, stores the settings and opens OK.
    click(&dlg, u"Button1"_s);
    const QString result = memo(&dlg);
    EXPECT_TRUE(result.startsWith(u"Eine Verbindung zu Datenquelle wurde hergestellt.\n"
                                  u"  Gefundene Tabellen: 1\n\nSQL-Test:\n  FBFIR ...geöffnet\n"_s))
        << result.toStdString();
    EXPECT_TRUE(result.endsWith(u"Test erfolgreich!"_s)) << result.toStdString();
    EXPECT_TRUE(child<QPushButton>(&dlg, u"btOK"_s)->isEnabled());

    // what the test saved
    EXPECT_EQ(GetHKLocalText(kSection, u"DatasourceName"_s, QString(), true), kNewDsn);
    EXPECT_EQ(GetHKLocalInteger(kSection, u"DatasourceType"_s, -1, true), int(dtTransoft));
    EXPECT_EQ(GetHKLocalText(kClients, u"Pfad: Mandant 001"_s, QString(), true), clientFolder(1));
    // The search list was ./Daten after the creation; the connection test has replaced it with the
    // client's folder.
    EXPECT_EQ(ReadOdbcIniValue(kNewDsn, u"SearchList"_s, QString(), OdbcIniFileName()),
              clientFolder(1));
    EXPECT_EQ(GetHKLocalText(u"Allgemein"_s, u"Server-Pfad"_s, QString(), true), m_server);
    EXPECT_EQ(ReadOdbcIniValue(kNewDsn, u"Database"_s, QString(), OdbcIniFileName()),
              SqliteDatabasePath(clientFolder(1)));
    // The demo installation describes two clients; both were read although the wizard works with
    // client 1 alone.
    EXPECT_EQ(MandantenList().Count(), 2);

    // The measurement page follows the test page and is the last one, so Next is locked there
    // while Prev still works.
    click(&dlg, u"btNext"_s);
    EXPECT_EQ(dlg.ActivePageIndex(), TfDSNDlg::pgBenchmark);
    EXPECT_EQ(child<QLineEdit>(&dlg, u"edSelectBenchPath"_s)->text(), m_server);
    EXPECT_FALSE(child<QPushButton>(&dlg, u"btNext"_s)->isEnabled());
    click(&dlg, u"btPrev"_s);
    EXPECT_EQ(dlg.ActivePageIndex(), TfDSNDlg::pgTest);

    click(&dlg, u"btOK"_s);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.ServerDirectoryText(), m_server);
}

TEST_F(DSNDlgTest, ConnectionTestReportsPerDatabase)
{
    struct Case
    {
        const char *name;
        QStringList statements;
        QString opened; // a line the memo must hold
        QString lastLine;
        int failures; // "...fehlgeschlagen" lines
    };
    // In the first entry the quotes inside the name are doubled, as SQL demands, giving the table
    // Belege "2024"; x. In the third, dropping T1 leaves two views that are still listed but
    // cannot be opened. Five failure lines from two views mean that a view is tried more than
    // once.
    const QList<Case> cases = {
        {"awkward name opens only when quoted",
         {u"CREATE TABLE \"Belege \"\"2024\"\"; x\" (a INTEGER)"_s},
         u"  "_s + kAwkwardTable + u" ...geöffnet"_s,
         u"Test erfolgreich!"_s,
         0},
        {"empty database",
         {},
         u"Die Datenbank enthält keine Tabellen."_s,
         u"Test zweifelhaft!"_s,
         0},
        {"nothing opens in five tries",
         {u"CREATE TABLE T1 (a INTEGER)"_s, u"CREATE VIEW V1 AS SELECT a FROM T1"_s,
          u"CREATE VIEW V2 AS SELECT a FROM T1"_s, u"DROP TABLE T1"_s},
         u"Es konnte keine Tabellen geöffnet werden!"_s,
         u"Test fehlgeschlagen!"_s,
         5},
    };
    useExistingSource(u"Reporting"_s);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The data source stays the same through all cases; only the database file behind it is
        // made anew, before the dialog is built.
        makeClientDatabase(c.statements);
        TfDSNDlg dlg(nullptr, kSection, kClients);
        nextToTestPage(dlg);
        click(&dlg, u"Button1"_s);
        const QString text = memo(&dlg);
        EXPECT_TRUE(text.contains(c.opened)) << text.toStdString();
        EXPECT_TRUE(text.endsWith(c.lastLine)) << text.toStdString();
        EXPECT_EQ(text.count(u" ...fehlgeschlagen"_s), c.failures);
        // OK opens after a doubtful or failed test as well: the user may keep settings that cannot
        // be checked yet.
        EXPECT_TRUE(child<QPushButton>(&dlg, u"btOK"_s)->isEnabled());
    }
    // The outcome goes to the memo alone; even a failed test shows no message box.
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty())
        << TestSupport::Responder().Texts().join(u'\n').toStdString();
}

TEST_F(DSNDlgTest, LoginAndServerDatabaseAreStored)
{
    TfDSNDlg dlg(nullptr, kSection, kClients);
    // No data source has this name, so the driver has to be chosen after typing it, and Next tries
    // to create it.
    typeInto(child<QComboBox>(&dlg, u"cbDSN"_s)->lineEdit(), u"Kardo"_s);
    chooseDriver(&dlg, dtMSSQL);
    click(&dlg, u"btNext"_s);
    // no SQL Server driver here: the error is shown and the wizard goes on
    ASSERT_EQ(dlg.ActivePageIndex(), TfDSNDlg::pgLogin);
    ASSERT_EQ(TestSupport::Responder().messages.size(), 1);
    EXPECT_EQ(TestSupport::Responder().messages[0].type, mtError);
    EXPECT_TRUE(TestSupport::Responder().messages[0].text.contains(
        u"Der Treiber 'SQL Server' ist nicht vorhanden."_s));

    auto *edUser = child<QLineEdit>(&dlg, u"edUser"_s);
    ASSERT_TRUE(edUser->isEnabled());
    auto *edPassword = child<QLineEdit>(&dlg, u"edPassword"_s);
    EXPECT_EQ(edPassword->echoMode(), QLineEdit::Password);
    // "*" as in the login, whatever the style's own sign
    EXPECT_EQ(
        edPassword->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edPassword),
        int(u'*'));
    typeInto(edUser, kUmlautUser);
    typeInto(child<QLineEdit>(&dlg, u"edPassword"_s), kUmlautPassword);
    click(&dlg, u"btNext"_s);
    // User and password are available from the dialog once Next has left the login page.
    EXPECT_EQ(dlg.User(), kUmlautUser);
    EXPECT_EQ(dlg.Password(), kUmlautPassword);
    // the data source's own values, or the defaults where it has none
    EXPECT_EQ(child<QLineEdit>(&dlg, u"edServer"_s)->text(), u"(local)"_s);
    EXPECT_EQ(child<QLineEdit>(&dlg, u"edDatabaseName"_s)->text(), u"Kardo"_s);

    // without a database name the wizard stays on the client page
    child<QLineEdit>(&dlg, u"edDatabaseName"_s)->clear();
    // The refusal shows no message here, only a beep, so the count is taken before the click and
    // compared afterwards.
    const int beeps = TestSupport::Responder().beeps;
    click(&dlg, u"btNext"_s);
    EXPECT_EQ(dlg.ActivePageIndex(), TfDSNDlg::pgMandant);
    EXPECT_EQ(TestSupport::Responder().beeps, beeps + 1);
    typeInto(child<QLineEdit>(&dlg, u"edServer"_s), u"srv1"_s);
    typeInto(child<QLineEdit>(&dlg, u"edDatabaseName"_s), u"Kardo"_s);
    click(&dlg, u"btNext"_s);
    ASSERT_EQ(dlg.ActivePageIndex(), TfDSNDlg::pgTest);
    // For this driver the client's place is not a folder but server and database name joined by a
    // dot; the same text is stored later as the client's path.
    EXPECT_EQ(dlg.MandantenPath(), u"srv1.Kardo"_s);

    // the test cannot connect (no data source), but OK is open afterwards
    click(&dlg, u"Button1"_s);
    // Creating the data source failed on the first page, so the test finds none of that name. It
    // counts as run all the same, which is why OK can be clicked next.
    EXPECT_TRUE(memo(&dlg).contains(u"Die benötigte ODBC-Datenquelle [Kardo] existiert nicht."_s))
        << memo(&dlg).toStdString();
    click(&dlg, u"btOK"_s);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);

    // User and password are stored together as one scrambled block. The test reads the bytes,
    // makes sure the user name is not in them as plain text, and unscrambles them to get both
    // values back, umlauts and euro sign included.
    const QByteArray stored = GetHKLocal(kSection, DBLoginKey(), QByteArray(), true);
    EXPECT_EQ(stored.size(), 84);
    EXPECT_FALSE(stored.contains("Jürgen"));
    const TDBLogin login = UnscrambleDBLogin(stored);
    EXPECT_EQ(login.User(), kUmlautUser);
    EXPECT_EQ(login.Password(), kUmlautPassword);
    EXPECT_EQ(GetHKLocalText(kClients, u"Pfad: Mandant 001"_s, QString(), true), u"srv1.Kardo"_s);
    EXPECT_EQ(GetHKLocalInteger(kSection, u"DatasourceType"_s, -1, true), int(dtMSSQL));
    // no password in the settings file in clear
    QFile ini(IniFileName());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    // Searches the whole file for the password's ASCII ending, which looks the same in any
    // encoding likely here. Nothing else written to these settings may therefore contain 42, the
    // names of the test folders included.
    EXPECT_FALSE(ini.readAll().contains("42"));
}

// Goes through the drivers and checks which panel the client page shows and which fields of the
// first page are locked.
TEST_F(DSNDlgTest, ClientPagePanelAndLocksFollowTheDriver)
{
    struct Case
    {
        TDatasourceType type;
        // Object name of the one panel that must be visible; the others must be hidden. Several
        // drivers share a panel.
        const char *panel;
        // False for drivers that work without a data source name; choosing one also empties the
        // name field.
        bool dsnEnabled;
        bool loginEnabled;
        bool odbcSettings;
    };
    const Case cases[] = {
        {dtTransoft, "pnlTransoft", true, false, true},
        {dtTransoftServer, "pnlTransoftSrv", false, false, true},
        {dtMSSQL, "pnlMSSQL", true, true, true},
        {dtORACLE, "pnlOracle", true, true, true},
        {dtOracleNative, "pnlOracle", false, true, false},
        {dtDB2, "pnlTransoftSrv", false, true, true},
        {dtMySQL, "pnlGeneral", true, true, true},
        {dtInformix, "pnlGeneral", true, true, true},
    };
    const QStringList panels{u"pnlTransoft"_s, u"pnlTransoftSrv"_s, u"pnlMSSQL"_s, u"pnlOracle"_s,
                             u"pnlGeneral"_s};
    // Declared before the dialog and so destroyed after it, because the hook writes into this list
    // for as long as the dialog can call it.
    QList<std::pair<QString, int>> locks;
    // Notes each lock and sets the control's enabled state to match, so both the calls and their
    // effect can be checked.
    SetupFormHooks().LockField = [&locks](QWidget *control, int lock) {
        locks.append({control->objectName(), lock});
        control->setEnabled(lock == lockStateNone);
    };
    TfDSNDlg dlg(nullptr, kSection, kClients);
    auto *cbDSN = child<QComboBox>(&dlg, u"cbDSN"_s);
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.type));
        // Set again in each round, since a driver without a data source name has emptied the
        // field. It comes before the driver is chosen, as a new name resets the driver.
        cbDSN->setEditText(u"Kardo"_s);
        // Drops the locks caused by the new name, so that only those of the driver choice are
        // checked.
        locks.clear();
        chooseDriver(&dlg, c.type);
        for (const QString &panel : panels)
            EXPECT_EQ(child<QWidget>(&dlg, panel)->isHidden(), panel != QLatin1String(c.panel))
                << panel.toStdString();
        EXPECT_EQ(cbDSN->isEnabled(), c.dsnEnabled);
        if (!c.dsnEnabled) {
            EXPECT_TRUE(cbDSN->currentText().isEmpty());
        }
        EXPECT_EQ(child<QLineEdit>(&dlg, u"edUser"_s)->isEnabled(), c.loginEnabled);
        EXPECT_EQ(child<QLineEdit>(&dlg, u"edPassword"_s)->isEnabled(), c.loginEnabled);
        EXPECT_EQ(child<QPushButton>(&dlg, u"btODBCSettiongs"_s)->isEnabled(), c.odbcSettings);
        const int loginLock = c.loginEnabled ? lockStateNone : lockStateDisabled;
        EXPECT_TRUE(locks.contains(std::pair(u"edUser"_s, loginLock)));
        EXPECT_TRUE(locks.contains(
            std::pair(u"cbDSN"_s, c.dsnEnabled ? lockStateNone : lockStateDisabled)));
    }

    // A name no data source has: no driver, the login is locked, the panel stays.
    chooseDriver(&dlg, dtMSSQL);
    // After the SQL Server choice, an unknown name takes the driver away again. The panel of that
    // driver stays visible, as no other driver has been chosen to replace it.
    typeInto(cbDSN->lineEdit(), u"Unbekannt"_s);
    EXPECT_EQ(dlg.SelectedDriverType(), dtUnknown);
    EXPECT_FALSE(child<QLineEdit>(&dlg, u"edUser"_s)->isEnabled());
    EXPECT_FALSE(child<QWidget>(&dlg, u"pnlMSSQL"_s)->isHidden());
    EXPECT_FALSE(child<QPushButton>(&dlg, u"btODBCSettiongs"_s)->isEnabled());
}

TEST_F(DSNDlgTest, DatasourcePageChecks)
{
    useExistingSource(u"Reporting"_s);
    // Compared at the end with a second list: none of the three dialogs may add or remove a data
    // source.
    QStringList before;
    ListAllDataSources(before);
    {
        // An existing data source is taken as it is and never created again.
        TfDSNDlg dlg(nullptr, kSection, kClients);
        EXPECT_EQ(child<QComboBox>(&dlg, u"cbDSN"_s)->currentText(), u"Reporting"_s);
        EXPECT_EQ(dlg.SelectedDriverType(), dtTransoft);
        EXPECT_TRUE(child<QLabel>(&dlg, u"lbNewDSN"_s)->isHidden());
        click(&dlg, u"btNext"_s);
        EXPECT_EQ(dlg.ActivePageIndex(), TfDSNDlg::pgLogin);
        EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());
    }
    {
        // An empty name or no driver keep the wizard on the first page.
        TfDSNDlg dlg(nullptr, kSection, kClients);
        auto *cbDSN = child<QComboBox>(&dlg, u"cbDSN"_s);
        // A name of blanks counts as empty, so this Next beeps although a driver is chosen.
        typeInto(cbDSN->lineEdit(), u"  "_s);
        chooseDriver(&dlg, dtTransoft);
        click(&dlg, u"btNext"_s);
        EXPECT_EQ(dlg.ActivePageIndex(), TfDSNDlg::pgDatasource);
        // Typing the new name resets the driver chosen above. This time the name is fine and the
        // missing driver holds the wizard back, which makes the second beep.
        typeInto(cbDSN->lineEdit(), u"Neu"_s);
        click(&dlg, u"btNext"_s);
        EXPECT_EQ(dlg.ActivePageIndex(), TfDSNDlg::pgDatasource);
        EXPECT_EQ(TestSupport::Responder().beeps, 2);
        EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());

        // A new name the driver manager could not reach is refused with a message.
        typeInto(cbDSN->lineEdit(), kUmlautDsn);
        chooseDriver(&dlg, dtTransoft);
        click(&dlg, u"btNext"_s);
        EXPECT_EQ(dlg.ActivePageIndex(), TfDSNDlg::pgDatasource);
        ASSERT_EQ(TestSupport::Responder().messages.size(), 1);
        EXPECT_TRUE(TestSupport::Responder().messages[0].text.startsWith(
            u"Der Name \""_s + kUmlautDsn + u"\" kann für eine neue ODBC-Datenquelle nicht"_s));
        EXPECT_FALSE(DataSourceExists(kUmlautDsn));
        // Cleared so that the check at the end of the test finds only messages of the last dialog.
        TestSupport::Responder().messages.clear();
    }
    {
        // The server kind passes with an empty name and creates nothing.
        TfDSNDlg dlg(nullptr, kSection, kClients);
        chooseDriver(&dlg, dtTransoftServer);
        click(&dlg, u"btNext"_s);
        EXPECT_EQ(dlg.ActivePageIndex(), TfDSNDlg::pgLogin);
        // The current name was Reporting when this dialog opened; passing the page replaces it
        // with the empty one.
        EXPECT_TRUE(CurrentDatasourceName().isEmpty());
        EXPECT_EQ(CurrentDatasourceType(), dtTransoftServer);
    }
    QStringList after;
    ListAllDataSources(after);
    EXPECT_EQ(after, before);
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());
}

TEST_F(DSNDlgTest, ServerDirectoryCheckAndDetectedPaths)
{
    useExistingSource(u"Reporting"_s);
    TfDSNDlg dlg(nullptr, kSection, kClients);
    click(&dlg, u"btNext"_s);
    click(&dlg, u"btNext"_s);
    ASSERT_EQ(dlg.ActivePageIndex(), TfDSNDlg::pgMandant);

    // a folder without the system files
    const QString empty = TestSupport::FreshDir(u"dsndlg-empty"_s);
    auto *edServer = child<QLineEdit>(&dlg, u"edMORVEKPfad"_s);
    // The text is set without moving the focus, so it is Next that has to find the folder wrong
    // and keep the page.
    edServer->setText(empty);
    click(&dlg, u"btNext"_s);
    EXPECT_EQ(dlg.ActivePageIndex(), TfDSNDlg::pgMandant);
    ASSERT_EQ(TestSupport::Responder().messages.size(), 1);
    EXPECT_EQ(TestSupport::Responder().messages[0].text,
              u"Der eingegebene Pfad zeigt nicht auf ein gültiges Serververzeichnis!"_s);

    // chosen with the folder button: the client list comes from there
    TestSupport::Responder().fileAnswers << m_server.chopped(1);
    click(&dlg, u"sbSelectServerPath"_s);
    EXPECT_EQ(edServer->text(), m_server);
    EXPECT_EQ(child<QLineEdit>(&dlg, u"edPath"_s)->text(), clientFolder(1));

    TestSupport::Responder().messages.clear();
    click(&dlg, u"btMandantenPfade"_s);
    ASSERT_EQ(TestSupport::Responder().messages.size(), 1);
    const QString shown = TestSupport::Responder().messages[0].text;
    EXPECT_EQ(TestSupport::Responder().messages[0].type, mtInformation);
    // The message numbers the clients with four digits, while their folders have three: client 1
    // is 0001 in folder Mandant001.
    EXPECT_EQ(shown, u"Erkannte Mandantenpfade: \r\n\r\n   0001\t"_s + clientFolder(1) +
                         u"\r\n   0002\t"_s + clientFolder(2));

    // With the list emptied behind the dialog's back, the button has nothing to show and reports
    // an error instead of an empty list.
    MandantenList().Clear();
    TestSupport::Responder().messages.clear();
    click(&dlg, u"btMandantenPfade"_s);
    ASSERT_EQ(TestSupport::Responder().messages.size(), 1);
    EXPECT_EQ(TestSupport::Responder().messages[0].type, mtError);
    EXPECT_TRUE(TestSupport::Responder().messages[0].text.startsWith(
        u"Es wurden keine Mandanteninformationen gefunden."_s));
}

TEST_F(DSNDlgTest, ServerFolderLeftByTabIsChecked)
{
    useExistingSource(u"Reporting"_s);
    TfDSNDlg dlg(nullptr, kSection, kClients);
    click(&dlg, u"btNext"_s);
    click(&dlg, u"btNext"_s);
    ASSERT_EQ(dlg.ActivePageIndex(), TfDSNDlg::pgMandant);
    dlg.show();
    dlg.activateWindow();
    // Focus moves only in an active window, and activation arrives as an event. The loop waits for
    // it but gives up after 100 rounds, so a failure ends the test instead of hanging it.
    for (int i = 0; i < 100 && !dlg.isActiveWindow(); ++i)
        QApplication::processEvents();
    ASSERT_TRUE(dlg.isActiveWindow());

    // A correct folder typed by hand; the client list is not known yet.
    MandantenList().Clear();
    auto *edServer = child<QLineEdit>(&dlg, u"edMORVEKPfad"_s);
    edServer->setText(m_server);
    edServer->setFocus(Qt::TabFocusReason);
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    // The key goes straight to the field, so the form handles Tab as it would from the keyboard.
    // Setting the focus elsewhere in code would not test the key handling.
    QApplication::sendEvent(edServer, &tab);
    // the folder button is passed over like a speed button; the folder is checked
    EXPECT_NE(QApplication::focusWidget(), child<QWidget>(&dlg, u"sbSelectServerPath"_s));
    EXPECT_NE(QApplication::focusWidget(), edServer);
    EXPECT_EQ(MandantenList().Count(), 2);
    EXPECT_EQ(child<QLineEdit>(&dlg, u"edPath"_s)->text(), clientFolder(1));

    click(&dlg, u"btMandantenPfade"_s);
    ASSERT_EQ(TestSupport::Responder().messages.size(), 1);
    EXPECT_EQ(TestSupport::Responder().messages[0].type, mtInformation);
    EXPECT_TRUE(
        TestSupport::Responder().messages[0].text.startsWith(u"Erkannte Mandantenpfade: "_s));
    dlg.hide();
}

TEST_F(DSNDlgTest, CancelAsksUnlessTheSettingsWereSaved)
{
    const QString folder = TestSupport::FreshDir(u"dsndlg-cancel-bench"_s) + u'/';
    makeClientDatabase({u"CREATE TABLE FBFIR (FIRMENNUMMER INTEGER)"_s});
    useExistingSource(u"Reporting"_s);
    // Each entry names what is done in the wizard before Cancel and whether Cancel must then ask.
    // What counts is whether settings were stored, not whether OK is open.
    const struct
    {
        const char *what;
        std::function<void(TfDSNDlg &)> done;
        bool asked;
    } cases[] = {
        {"nothing done", [](TfDSNDlg &) {}, true},
        // a measurement opens OK but stores nothing: no server directory, no users
        {"measurement only",
         [&folder](TfDSNDlg &dlg) {
             dlg.SetBenchPause(0, 0);
             child<QLineEdit>(&dlg, u"edSelectBenchPath"_s)->setText(folder);
             child<QComboBox>(&dlg, u"cbFileSzize"_s)->setCurrentIndex(0);
             click(&dlg, u"sbStartBench"_s);
             EXPECT_TRUE(child<QPushButton>(&dlg, u"btOK"_s)->isEnabled());
         },
         true},
        {"connection test",
         [this](TfDSNDlg &dlg) {
             nextToTestPage(dlg);
             click(&dlg, u"Button1"_s);
         },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Reset comes before the answer is set, so nothing from the round before can reply to the
        // question of this one.
        TestSupport::Responder().Reset();
        TestSupport::Responder().answers = {mrNo};
        TfDSNDlg dlg(nullptr, kSection, kClients);
        c.done(dlg);
        // Removes messages caused by the preparation, so that the count below covers the Cancel
        // click alone.
        TestSupport::Responder().messages.clear();
        // The steps before work on a hidden dialog. It must be visible now, or the check whether
        // it stayed open would mean nothing.
        dlg.show();
        click(&dlg, u"btCancel"_s);
        EXPECT_EQ(TestSupport::Responder().messages.size(), qsizetype(c.asked ? 1 : 0));
        // "No" keeps the wizard open
        EXPECT_EQ(dlg.isVisible(), c.asked);
        EXPECT_FALSE(dlg.GaveUp());
        dlg.hide();
    }
}

TEST_F(DSNDlgTest, GivingUpEndsTheProgramOnlyAfterYes)
{
    TfDSNDlg dlg(nullptr, kSection, kClients);
    // The answers are used in turn: No for the Cancel button, Yes for closing the window. Both
    // ways out must therefore ask the same question.
    TestSupport::Responder().answers = {mrNo, mrYes};
    // exec() does not return until the dialog ends, so the clicks are queued first and run as soon
    // as its event loop starts.
    QTimer::singleShot(0, &dlg, [&dlg] {
        child<QPushButton>(&dlg, u"btCancel"_s)->click();
        EXPECT_TRUE(dlg.isVisible()); // "No" keeps the wizard open
        dlg.close();
    });
    // Starts at a value the program exit does not use here: if exec() returned without the
    // exception, -1 would remain and the check for 0 would fail.
    int code = -1;
    try {
        dlg.exec();
    } catch (const EProgramExit &e) {
        code = e.Code();
    }
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(dlg.GaveUp());
    ASSERT_EQ(TestSupport::Responder().messages.size(), 2);
    EXPECT_EQ(TestSupport::Responder().messages[0].text,
              u"Es sind zu wenig Informationen für einen erfolgreichen Programmstart vorhanden! "
              u"Wollen Sie die Eingabe dennoch beenden?"_s);
    EXPECT_EQ(TestSupport::Responder().messages[0].buttons, mbYesNo);
}

TEST_F(DSNDlgTest, ThroughputMeasurement)
{
    TfDSNDlg dlg(nullptr, kSection, kClients);
    dlg.SetBenchPause(2, 0);
    // the run folder lies on a memory file system, which refuses direct writes
    const QString folder = TestSupport::FreshDir(u"dsndlg-bench"_s) + u'/';
    child<QLineEdit>(&dlg, u"edSelectBenchPath"_s)->setText(folder);
    child<QComboBox>(&dlg, u"cbFileSzize"_s)->setCurrentIndex(0); // "1 MB": 19 blocks
    click(&dlg, u"sbStartBench"_s);
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty())
        << TestSupport::Responder().Texts().join(u'\n').toStdString();
    // The amounts are shown with a decimal comma, and as much must be read as was written. The
    // rate depends on the machine, so it is only checked for being there.
    EXPECT_EQ(child<QLabel>(&dlg, u"lbWriteMB"_s)->text(), u"0,97"_s);
    EXPECT_EQ(child<QLabel>(&dlg, u"lbReadMB"_s)->text(), u"0,97"_s);
    EXPECT_FALSE(child<QLabel>(&dlg, u"lbWriteRate"_s)->text().isEmpty());
    EXPECT_FALSE(dlg.sm_BenchRunning());
    EXPECT_EQ(child<QPushButton>(&dlg, u"sbStartBench"_s)->text(), u"&Messung durchführen"_s);
    EXPECT_TRUE(child<QPushButton>(&dlg, u"btOK"_s)->isEnabled());
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty()); // deleted when closed

    // A file of that name is never touched.
    TfDSNDlg second(nullptr, kSection, kClients);
    QFile existing(folder + u"Bench.DAT"_s);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep");
    // Closed so that the content is on disk before the measurement meets the file, and so that the
    // same object can open it for reading later.
    existing.close();
    child<QLineEdit>(&second, u"edSelectBenchPath"_s)->setText(folder);
    click(&second, u"sbStartBench"_s);
    ASSERT_EQ(TestSupport::Responder().messages.size(), 1);
    // The path appears in capitals in the message, so the expected text has to convert it as well.
    EXPECT_EQ(TestSupport::Responder().messages[0].text,
              u"DATEIFEHLER 17: "_s + (folder + u"Bench.DAT"_s).toUpper() +
                  u" konnte nicht erzeugt werden.\r\n\r\nBitte vergewissern Sie sich, daß Sie "
                  u"Schreibrechte auf dem Verzeichnis\r\nhaben und daß der Datenträger nicht "
                  u"schreibgeschützt ist"_s);
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("keep"));
    // A measurement that could not start leaves OK locked, but gives back its own button and
    // Cancel, so the user can choose another folder.
    EXPECT_FALSE(child<QPushButton>(&second, u"btOK"_s)->isEnabled());
    EXPECT_TRUE(child<QPushButton>(&second, u"sbStartBench"_s)->isEnabled());
    EXPECT_TRUE(child<QPushButton>(&second, u"btCancel"_s)->isEnabled());
}

// A settings or data-source file that cannot be read whole takes no change of the wizard or
// of the data source's key editor: OK says so, naming the file, the window stays open with
// what was typed, and the file stays as it is.
TEST_F(DSNDlgTest, AFileThatCannotBeReadWholeRefusesTheChangeAsTheUserSeesIt)
{
    makeClientDatabase(
        {u"CREATE TABLE FBFIR (FIRMENNUMMER INTEGER)"_s, u"INSERT INTO FBFIR VALUES (1)"_s});
    useExistingSource(u"Reporting"_s);
    TfDSNDlg dlg(nullptr, kSection, kClients);
    nextToTestPage(dlg);
    // The connection test writes settings and data source, so the copies of the files for
    // comparison are taken after it. Taken earlier, they would differ for a reason that has
    // nothing to do with the refusal.
    click(&dlg, u"Button1"_s);
    ASSERT_TRUE(memo(&dlg).endsWith(u"Test erfolgreich!"_s)) << memo(&dlg).toStdString();
    const QString settings = IniFileName();
    const QByteArray settingsBefore = TestSupport::ReadFile(settings);
    const QString odbcUser = QString::fromLocal8Bit(qgetenv("ODBCINI"));
    const QString odbcSystem = QString::fromLocal8Bit(qgetenv("ODBCSYSINI")) + u"/odbc.ini"_s;
    const QByteArray userBefore = TestSupport::ReadFile(odbcUser);
    const QByteArray systemBefore = TestSupport::ReadFile(odbcSystem);
    {
        // a read broken off after 100 bytes
        const TestSupport::FailingRead failing(settings, {false, 100});
        TestSupport::Responder().Reset();
        click(&dlg, u"btOK"_s);
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        ASSERT_EQ(TestSupport::Responder().messages.size(), 1);
        const QString shown = TestSupport::Responder().messages[0].text;
        EXPECT_TRUE(shown.contains(u"konnte nicht gespeichert werden"_s) &&
                    shown.contains(settings) && shown.contains(u"nicht ganz lesen"_s))
            << shown.toStdString();
        EXPECT_EQ(TestSupport::ReadFile(settings), settingsBefore);
    }

    QString shown;
    // Opening the key editor blocks the click below until the editor is closed, so the work on it
    // is queued beforehand.
    QTimer::singleShot(0, &dlg, [&] {
        auto *editor = qobject_cast<TfOdbcKeysDlg *>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr);
        auto *table = child<QTableWidget>(editor, u"tblKeys"_s);
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->item(r, 0)->text() == u"StepAPI"_s)
                table->item(r, 1)->setText(u"0"_s);
        {
            // opening the file refused, as for a file its user may write but not read
            const TestSupport::FailingRead failingUser(odbcUser, {true, -1});
            // Both data-source files refuse to open, because the test does not depend on which of
            // them the editor turns to first; the message may name either.
            const TestSupport::FailingRead failingSystem(odbcSystem, {true, -1});
            TestSupport::Responder().Reset();
            child<QPushButton>(editor, u"btOK"_s)->click();
            // Kept in a variable outside the lambda, as the text is checked after the editor has
            // gone.
            shown = TestSupport::Responder().Texts().join(u'\n');
            EXPECT_TRUE(editor->isVisible());
        }
        // OK has left the editor open, so it must be closed here, or the click that opened it
        // would not return.
        editor->reject();
    });
    click(&dlg, u"btODBCSettiongs"_s);
    EXPECT_TRUE(shown.startsWith(
        u"Die Einstellungen der Datenquelle \"Reporting\" konnten nicht gespeichert werden"_s))
        << shown.toStdString();
    EXPECT_TRUE((shown.contains(odbcUser) || shown.contains(odbcSystem)) &&
                shown.contains(u"nicht ganz lesen"_s))
        << shown.toStdString();
    EXPECT_EQ(TestSupport::ReadFile(odbcUser), userBefore);
    EXPECT_EQ(TestSupport::ReadFile(odbcSystem), systemBefore);
    EXPECT_EQ(ReadOdbcIniValue(u"Reporting"_s, u"StepAPI"_s, QString(), OdbcIniFileName()), u"1"_s);
}

// Return on the key table while no cell is edited edits the current cell, as a list of any
// dialog takes Return for its row; it never confirms the dialog (which would write the keys).
TEST_F(DSNDlgTest, ReturnOnTheKeyTableEditsItsCellAndNeverConfirms)
{
    useExistingSource(u"Reporting"_s);
    TfOdbcKeysDlg editor(nullptr, u"Reporting"_s);
    auto *table = child<QTableWidget>(&editor, u"tblKeys"_s);
    ASSERT_NE(table, nullptr);
    int stepApi = -1;
    // The row is looked up by its key, so the test does not depend on the order of the keys in the
    // table.
    for (int r = 0; r < table->rowCount(); ++r)
        if (table->item(r, 0)->text() == u"StepAPI"_s)
            stepApi = r;
    ASSERT_GE(stepApi, 0);
    // Column 1 holds the value. The row must be one that can be edited, which the Driver row, for
    // instance, is not.
    table->setCurrentCell(stepApi, 1);
    TestSupport::ExpectReturnWalksTheFields(editor, "ODBC-Treibereinstellungen");
}

TEST_F(DSNDlgTest, DriverWithoutSetupLibraryGetsOurKeyEditor)
{
    useExistingSource(u"Reporting"_s);
    // The key editor appears only for a driver that brings no set-up dialog; if this driver had
    // one, the steps below would wait for the wrong window.
    ASSERT_FALSE(DriverHasSetupDialog(u"Reporting"_s)); // the SQLite driver has no ConfigDSN
    // Written before the editor opens, so that the table has a password to mask.
    WriteOdbcIniValue(u"Reporting"_s, u"PWD"_s, u"geheim"_s, OdbcIniFileName());
    TfDSNDlg dlg(nullptr, kSection, kClients);
    nextToTestPage(dlg);

    // Shows that the queued steps met the editor. If another window or none was open, they would
    // stop at the first check.
    bool seen = false;
    QTimer::singleShot(0, &dlg, [&seen] {
        auto *editor = qobject_cast<TfOdbcKeysDlg *>(QApplication::activeModalWidget());
        ASSERT_NE(editor, nullptr);
        seen = true;
        auto *table = child<QTableWidget>(editor, u"tblKeys"_s);
        // Looks the row up anew at each use, since deleting a key moves the rows below it. A
        // missing key gives -1.
        auto rowOf = [table](const QString &key) {
            for (int r = 0; r < table->rowCount(); ++r)
                if (table->item(r, 0)->text() == key)
                    return r;
            return -1;
        };
        ASSERT_GE(rowOf(u"Driver"_s), 0);
        // The driver can be seen but not changed here; changing it would turn the entry into a
        // data source of another kind.
        EXPECT_FALSE(table->item(rowOf(u"Driver"_s), 1)->flags() & Qt::ItemIsEditable);
        EXPECT_EQ(table->item(rowOf(u"PWD"_s), 1)->text(), u"*****"_s); // never shown
        table->item(rowOf(u"StepAPI"_s), 1)->setText(u"0"_s);
        // The delete button works on the current cell's row, so the cell has to be set first; the
        // column does not matter.
        table->setCurrentCell(rowOf(u"Description"_s), 0);
        child<QPushButton>(editor, u"btDeleteKey"_s)->click();
        child<QPushButton>(editor, u"btAddKey"_s)->click();
        // A new key is added as the last row, which is also why it is taken after the deletion.
        const int added = table->rowCount() - 1;
        table->item(added, 0)->setText(u"NoWCHAR"_s);
        table->item(added, 1)->setText(u"1"_s);
        child<QPushButton>(editor, u"btOK"_s)->click();
    });
    click(&dlg, u"btODBCSettiongs"_s);
    EXPECT_TRUE(seen);
    const QStringList keys = OdbcDataSourceKeys(u"Reporting"_s);
    EXPECT_FALSE(keys.contains(u"Description"_s)) << keys.join(u',').toStdString();
    EXPECT_EQ(ReadOdbcIniValue(u"Reporting"_s, u"StepAPI"_s, QString(), OdbcIniFileName()), u"0"_s);
    EXPECT_EQ(ReadOdbcIniValue(u"Reporting"_s, u"NoWCHAR"_s, QString(), OdbcIniFileName()), u"1"_s);
    // The cell held only asterisks when OK wrote the keys. The stored password must be the old
    // one, so an untouched mask is not written back as the value.
    EXPECT_EQ(ReadOdbcIniValue(u"Reporting"_s, u"PWD"_s, QString(), OdbcIniFileName()),
              u"geheim"_s);
    EXPECT_EQ(GetDSNDriver(u"Reporting"_s), SQLiteDriverName());
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty())
        << TestSupport::Responder().Texts().join(u'\n').toStdString();
}

} // namespace

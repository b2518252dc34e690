// ODBC data sources through unixODBC's installer, in the run's private ODBC folder.
#include "foundation/OdbcDataSources.h"
#include "foundation/uSQL.h"

#include "common/ForkedChild.h"
#include "common/TestSupport.h"
#include "fixtures/SystemFiles.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uProgramStart.h"
#include "foundation/uRegistry.h"
#include "foundation/uWindows.h"
#include "platform/Database.h"
#include "platform/Exception.h"
#include "platform/ExceptionText.h"
#include "platform/IniFile.h"
#include "platform/OdbcEnvironment.h"
#include "platform/RunState.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QScopeGuard>
#include <QtCore/QSet>

#include <gtest/gtest.h>

#define SQL_NOUNICODEMAP
#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// The spelling has to match the names the Create functions look for; three of them appear in the
// messages about a missing driver below.
const QString kFakeDrivers[] = {u"SQL Server"_s, u"Microsoft ODBC for ORACLE"_s,
                                u"Pervasive Software ODBC-32"_s, u"Transoft Windows ODBC Driver"_s};

// A plain ODBC connection, to see that a data source really reaches its database.
class OdbcSession
{
public:
    // A failed connection does not throw; its reason is kept for Error(), so callers check
    // Connected() before they run statements. The text is a local QByteArray because the ODBC call
    // takes a pointer to non-const characters, and SQL_DRIVER_NOPROMPT keeps the driver from
    // opening a dialog.
    explicit OdbcSession(const QString &connect)
    {
        SQLAllocHandle(SQL_HANDLE_DBC, Odbc::Environment(), &m_dbc);
        QByteArray text = connect.toUtf8();
        const SQLRETURN rc =
            SQLDriverConnect(m_dbc, nullptr, reinterpret_cast<SQLCHAR *>(text.data()), SQL_NTS,
                             nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
        m_connected = SQL_SUCCEEDED(rc);
        // The diagnostics belong to the handle and are replaced by the next ODBC call on it, so
        // they are fetched at once.
        if (!m_connected)
            m_error = diagnostics(SQL_HANDLE_DBC, m_dbc);
    }
    // The order matters: ODBC refuses to free a connection handle that is still connected. The
    // environment is shared and is not released here.
    ~OdbcSession()
    {
        if (m_connected)
            SQLDisconnect(m_dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
    }
    bool Connected() const { return m_connected; }
    const QString &Error() const { return m_error; }

    bool Exec(const QString &sql) { return Run(sql, nullptr); }
    // The first column of the first row as text; empty with Error() set on failure.
    QString Scalar(const QString &sql)
    {
        // The value also stays empty when there is no row or the column is NULL, and then no error
        // is set. SQLGetData ends the text with a zero byte, so at most 511 bytes of it fit the
        // buffer; a longer text counts as success and is cut.
        QString value;
        Run(sql, [&value](SQLHSTMT stmt) {
            if (SQL_SUCCEEDED(SQLFetch(stmt))) {
                char buffer[512] = {};
                SQLLEN len = 0;
                if (SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_CHAR, buffer, sizeof buffer, &len)) &&
                    len != SQL_NULL_DATA)
                    value = QString::fromUtf8(buffer);
            }
        });
        return value;
    }

private:
    // Runs one statement and hands its handle to the reader only on success, while the result is
    // still open. The handle is freed on both ways out, so a reader must not keep it. A success
    // does not clear an older error text, so the return value decides, not Error().
    bool Run(const QString &sql, const std::function<void(SQLHSTMT)> &read)
    {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &stmt);
        QByteArray text = sql.toUtf8();
        const bool ok =
            SQL_SUCCEEDED(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR *>(text.data()), SQL_NTS));
        // The diagnostics have to be read here, before the statement handle is freed below.
        if (!ok)
            m_error = diagnostics(SQL_HANDLE_STMT, stmt) + u" in "_s + sql;
        else if (read)
            read(stmt);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return ok;
    }
    static QString diagnostics(SQLSMALLINT type, SQLHANDLE handle)
    {
        const Odbc::TDiagnostics diag = Odbc::Diagnostics(type, handle);
        return diag.state + u' ' + diag.message;
    }

    SQLHDBC m_dbc = SQL_NULL_HDBC;
    bool m_connected = false;
    QString m_error;
};

// Gives each test empty data-source files and the installed drivers. The driver file's bytes and
// the value of ODBCINI are saved before a test and put back after it, since tests add drivers and
// point ODBCINI elsewhere; without that, one test's changes would reach the next.
class OdbcDsnTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_odbcDir = QString::fromLocal8Bit(qgetenv("ODBCSYSINI"));
        // An empty folder name would turn the paths below into files in the root directory, so the
        // test stops here.
        ASSERT_FALSE(m_odbcDir.isEmpty());
        m_userIni = qgetenv("ODBCINI");
        QFile inst(m_odbcDir + u"/odbcinst.ini"_s);
        ASSERT_TRUE(inst.open(QIODevice::ReadOnly));
        m_odbcinst = inst.readAll();
        QFile::remove(m_odbcDir + u"/odbc.ini"_s);
        QFile::remove(QString::fromLocal8Bit(m_userIni));
    }
    void TearDown() override
    {
        // Set back first, because some tests redirect the user's file. The saved name, not the
        // redirected one, is then used for the removal below.
        qputenv("ODBCINI", m_userIni);
        QFile inst(m_odbcDir + u"/odbcinst.ini"_s);
        if (inst.open(QIODevice::WriteOnly | QIODevice::Truncate))
            inst.write(m_odbcinst);
        QFile::remove(m_odbcDir + u"/odbc.ini"_s);
        QFile::remove(QString::fromLocal8Bit(m_userIni));
    }

    // Drivers of the other systems, registered by name only: enough to create data sources.
    void RegisterFakeDrivers()
    {
        QFile inst(m_odbcDir + u"/odbcinst.ini"_s);
        // Appending keeps the real drivers listed before the fake ones. Each section starts with a
        // line break, so it begins on its own line even if the file does not end with one.
        ASSERT_TRUE(inst.open(QIODevice::Append));
        for (const QString &name : kFakeDrivers)
            inst.write(u"\n[%1]\nDriver=/nonexistent/libfake.so\n"_s.arg(name).toUtf8());
    }

    QString Key(const QString &dsn, const QString &key)
    {
        return ReadOdbcIniValue(dsn, key, u"<none>"_s, OdbcIniFileName());
    }

    // The keys of one section in file order.
    static QStringList SectionKeys(const QString &fileName, const QString &section)
    {
        // Reads the file itself and not through the installer, so a test sees in which file a key
        // lies and in which order. A file that cannot be opened gives an empty list, the same as a
        // missing section.
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList keys;
        bool inside = false;
        for (const QByteArray &raw : file.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            // Every header line decides anew whether the following keys belong to the section, and
            // the comparison respects upper and lower case.
            if (line.startsWith(u'['))
                inside = line == u'[' + section + u']';
            else if (inside && line.contains(u'='))
                keys << line.section(u'=', 0, 0).trimmed();
        }
        return keys;
    }

    QString SystemIni() const { return m_odbcDir + u"/odbc.ini"_s; }

    QString m_odbcDir;
    QByteArray m_userIni;
    QByteArray m_odbcinst;
};

TEST_F(OdbcDsnTest, ListsInstalledDriversInFileOrder)
{
    QStringList drivers;
    // The list is handed over with an old entry to show that it is replaced and not added to.
    drivers << u"stale"_s;
    ListODBCDrivers(drivers);
    EXPECT_EQ(drivers, (QStringList{SQLiteDriverName(), MariaDBDriverName()}));
    EXPECT_TRUE(DriverInstalled(u"sqlite3"_s));
    EXPECT_TRUE(DriverInstalled(u"MARIADB UNICODE"_s));
    EXPECT_FALSE(DriverInstalled(u"SQL Server"_s));
    EXPECT_FALSE(DriverInstalled(QString()));
}

// Kind 5 on Linux: an SQLite file in the client's data folder.
TEST_F(OdbcDsnTest, CreatesIndexedFileSourceOnSqliteInTheClientFolder)
{
    const QString folderA = TestSupport::FreshDir(u"M001"_s);
    const QString folderB = TestSupport::FreshDir(u"M002"_s);
    QString dictionary;
    EXPECT_TRUE(CreateTransoftDSN(u"Reporting"_s, u"Automatisch angelegt von lumerant"_s,
                                  dictionary, folderA, false));
    EXPECT_TRUE(dictionary.isEmpty());
    EXPECT_TRUE(TestSupport::Responder().fileRequests.isEmpty()); // SQLite has no dictionary

    EXPECT_EQ(GetDSNDriver(u"Reporting"_s), SQLiteDriverName());
    EXPECT_EQ(DriverToDatasourceType(GetDSNDriver(u"Reporting"_s)), dtTransoft);
    EXPECT_EQ(Key(u"Reporting"_s, u"Description"_s), u"Automatisch angelegt von lumerant"_s);
    EXPECT_EQ(Key(u"Reporting"_s, u"ReadOnly"_s), u"No"_s);
    // The folder is kept twice: SearchList holds it as it was given, Database holds the path of
    // the file in it that the SQLite driver opens.
    EXPECT_EQ(Key(u"Reporting"_s, u"SearchList"_s), folderA);
    EXPECT_EQ(Key(u"Reporting"_s, u"Database"_s), folderA + u"/Kardo.db"_s);
    EXPECT_EQ(Key(u"Reporting"_s, u"StepAPI"_s), u"1"_s);
    EXPECT_FALSE(GetTransoftReadOnly(u"Reporting"_s));

    // Two clients with their own data; the data source follows the client's path.
    for (const QString &folder : {folderA, folderB}) {
        // The path is set before connecting, because the driver looks up the data source when the
        // connection is made. Creating the same table twice succeeds only because each folder gets
        // a database file of its own.
        SetTransoftPath(u"Reporting"_s, folder);
        OdbcSession db(u"DSN=Reporting"_s);
        ASSERT_TRUE(db.Connected()) << db.Error().toStdString();
        ASSERT_TRUE(db.Exec(u"CREATE TABLE FBFIR (FIRMENNUMMER integer, NAME varchar(30))"_s))
            << db.Error().toStdString();
        // The last four characters of the folder are its name, M001 or M002, so a later query can
        // tell which file it reached.
        ASSERT_TRUE(db.Exec(u"INSERT INTO FBFIR VALUES (1, '%1')"_s.arg(folder.right(4))));
    }
    EXPECT_TRUE(QFile::exists(folderA + u"/Kardo.db"_s));
    EXPECT_TRUE(QFile::exists(folderB + u"/Kardo.db"_s));

    // A stored path with backslashes and a data file in other letter case.
    QFile::rename(folderA + u"/Kardo.db"_s, folderA + u"/KARDO.DB"_s);
    // File names on Linux respect letter case, so the existing KARDO.DB has to be found for
    // Kardo.db; otherwise the driver would start a new, empty database beside it. SearchList keeps
    // the backslashes, while Database gets the real path.
    QString windowsForm = folderA;
    windowsForm.replace(u'/', u'\\');
    SetTransoftPath(u"Reporting"_s, windowsForm + u'\\');
    EXPECT_EQ(Key(u"Reporting"_s, u"SearchList"_s), windowsForm + u'\\');
    EXPECT_EQ(Key(u"Reporting"_s, u"Database"_s), folderA + u"/KARDO.DB"_s);
    OdbcSession db(u"DSN=Reporting"_s);
    ASSERT_TRUE(db.Connected()) << db.Error().toStdString();
    EXPECT_EQ(db.Scalar(u"SELECT NAME FROM FBFIR WHERE FIRMENNUMMER = 1"_s), u"M001"_s)
        << db.Error().toStdString();

    // The dialect of kind 5 runs on SQLite as it is.
    ASSERT_TRUE(
        db.Exec(u"CREATE TABLE FBKTO (KONTO integer, BEZ1 varchar(20), BEZ2 varchar(20))"_s));
    ASSERT_TRUE(db.Exec(u"INSERT INTO FBKTO VALUES (200012345, 'Kosten', 'Verwaltung')"_s));
    SetCurrentDatasourceType(dtTransoft);
    // Traced for the one row: "Kosten", the first four letters "Verw", 41 + 1 = 42, and the
    // account number 200012345, joined by hyphens. The account part is adapted on its own and then
    // once more as part of the whole statement.
    const QString sql = u"SELECT BEZ1 || '-' || substring(BEZ2, 1, 4) || '-' || "
                        u"(convert(int, '41')+1) || '-' || "_s +
                        AdaptSQLToDialect(u"makekonto(KONTO)"_s, dtTransoft) + u" FROM FBKTO"_s;
    EXPECT_EQ(db.Scalar(AdaptSQLToDialect(sql, dtTransoft)), u"Kosten-Verw-42-200012345"_s)
        << db.Error().toStdString();
}

TEST_F(OdbcDsnTest, ExistingNameInOtherCaseIsNotCreatedAgain)
{
    QString dictionary;
    ASSERT_TRUE(CreateTransoftDSN(u"Reporting"_s, u"first"_s, dictionary, u"/data"_s, false));
    try {
        // Another driver is asked for on purpose: if the name were taken as new, the entry would
        // hold MariaDB's keys.
        CreateMySQLDSN(u"REPORTING"_s, u"second"_s, u"127.0.0.1"_s, u"REPORTING"_s);
        ADD_FAILURE() << "created twice";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(),
                  u"Die Datenquelle REPORTING ist bereits angelegt! Benutzen Sie den "
                  u"ODBC-Administrator in der Systemsteuerung um die Eigenschaften der "
                  u"Datenquelle zu verändern."_s);
    }
    EXPECT_TRUE(DataSourceExists(u"reporting"_s));
    // The lookup of the driver respects letter case although the check for existence does not, so
    // a name spelled differently exists but yields no driver.
    EXPECT_EQ(GetDSNDriver(u"REPORTING"_s), QString());
    EXPECT_EQ(GetDSNDriver(u"Reporting"_s), SQLiteDriverName());
    EXPECT_EQ(Key(u"Reporting"_s, u"Description"_s), u"first"_s);
}

TEST_F(OdbcDsnTest, MissingDriverIsReportedAndNothingIsCreated)
{
    // The fake drivers are not registered in this test, so each call meets a driver that is not
    // installed. The message has to name that driver, and no entry may be left behind, or a later
    // attempt would find the name taken.
    const struct
    {
        std::function<bool()> create;
        const char16_t *driver;
    } cases[] = {
        {[] { return CreateMSSQLDSN(u"Kardo"_s, u"d"_s, u"(local)"_s, u"Kardo"_s); },
         u"SQL Server"},
        {[] { return CreateOracleDSN(u"Kardo"_s, u"d"_s, u"kardo"_s, u"Kardo"_s); },
         u"Microsoft ODBC for ORACLE"},
        {[] { return CreatePervasiveDSN(u"Kardo"_s, u"d"_s, u"/a"_s, u"/b"_s); },
         u"Pervasive Software ODBC-32"},
    };
    for (const auto &c : cases) {
        try {
            c.create();
            ADD_FAILURE() << "created without driver";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(),
                      u"Fehler beim Anlegen der ODBC Datenquelle Kardo! Der Treiber "
                      u"'%1' ist nicht vorhanden."_s.arg(QString::fromUtf16(c.driver)));
        }
        EXPECT_FALSE(DataSourceExists(u"Kardo"_s));
    }
}

TEST_F(OdbcDsnTest, InvalidNameFailsRegistration)
{
    QString dictionary;
    try {
        // Square brackets delimit section names in the ini file and cannot be part of one. The
        // driver is installed here, so the failure comes from the registration and carries another
        // message than a missing driver.
        CreateTransoftDSN(u"Bad[Name]"_s, u"d"_s, dictionary, u"/data"_s, false);
        ADD_FAILURE() << "registered an invalid name";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), u"Fehler beim Anlegen der ODBC Datenquelle Bad[Name]! Benutzen Sie "
                               u"den ODBC-Administrator in der Systemsteuerung um die Datenquelle "
                               u"manuell anzulegen."_s);
    }
}

TEST_F(OdbcDsnTest, EachDriverGetsItsKeysInOrder)
{
    // Once its own driver is registered, the indexed-file kind uses that driver instead of SQLite.
    // This brings the question for a dictionary and the other set of keys checked below.
    RegisterFakeDrivers();
    TestSupport::Responder().fileAnswers.clear(); // the dictionary dialog is cancelled

    QString dictionary;
    // Cancelling the dialog does not stop the creation: the source is made with an empty
    // Dictionary key, which the checks below tell from a missing one.
    ASSERT_TRUE(CreateTransoftDSN(u"Transoft"_s, u"d"_s, dictionary, u".\\Daten"_s, true));
    ASSERT_EQ(TestSupport::Responder().fileRequests.size(), 1);
    EXPECT_EQ(TestSupport::Responder().fileRequests[0].title, u"Wählen Sie einen Datadictionary"_s);
    EXPECT_EQ(TestSupport::Responder().fileRequests[0].defaultExt, u"UDD"_s);
    EXPECT_TRUE(dictionary.isEmpty());
    ASSERT_TRUE(CreatePervasiveDSN(u"Pervasive"_s, u"d"_s, u"/ddf"_s, u"/data"_s));
    ASSERT_TRUE(CreateMSSQLDSN(u"MSSQL"_s, u"d"_s, u"(local)"_s, u"Kardo"_s));
    ASSERT_TRUE(CreateOracleDSN(u"Oracle"_s, u"d"_s, u"kardo"_s, u"Kardo"_s));

    const struct
    {
        const char16_t *dsn;
        QStringList keys;
    } cases[] = {
        {u"Transoft",
         {u"Driver"_s, u"Description"_s, u"DSDrivers"_s, u"Dictionary"_s, u"OpenExclusive"_s,
          u"ReadOnly"_s, u"SearchList"_s}},
        {u"Pervasive", {u"Driver"_s, u"Description"_s, u"DDFPATH"_s, u"DATAPATH"_s}},
        {u"MSSQL", {u"Driver"_s, u"Description"_s, u"Server"_s, u"Database"_s}},
        {u"Oracle", {u"Driver"_s, u"Description"_s, u"SERVER"_s}}, // the database is not written
    };
    for (const auto &c : cases)
        EXPECT_EQ(SectionKeys(SystemIni(), QString::fromUtf16(c.dsn)), c.keys);

    EXPECT_EQ(Key(u"Transoft"_s, u"DSDrivers"_s), u"TSACU32"_s);
    EXPECT_EQ(Key(u"Transoft"_s, u"Dictionary"_s), QString());
    EXPECT_EQ(Key(u"Transoft"_s, u"OpenExclusive"_s), u"No"_s);
    EXPECT_EQ(Key(u"Transoft"_s, u"ReadOnly"_s), u"Yes"_s);
    EXPECT_EQ(Key(u"Transoft"_s, u"SearchList"_s), u".\\Daten"_s);
    EXPECT_EQ(Key(u"Pervasive"_s, u"DDFPATH"_s), u"/ddf"_s);
    EXPECT_EQ(Key(u"MSSQL"_s, u"Server"_s), u"(local)"_s);
    EXPECT_EQ(Key(u"Oracle"_s, u"SERVER"_s), u"kardo"_s);

    QStringList all;
    ListAllDataSources(all);
    // The sources are listed in the order they were created. The second listing asks for three
    // types, of which only one has a source here.
    EXPECT_EQ(all, (QStringList{u"Transoft"_s, u"Pervasive"_s, u"MSSQL"_s, u"Oracle"_s}));
    QStringList isam;
    ListDataSources(isam, DatasourceTypeSet({dtTransoft, dtTransoftServer, dtDB2}));
    EXPECT_EQ(isam, QStringList{u"Transoft"_s});
}

TEST_F(OdbcDsnTest, DictionaryChosenInTheDialogIsWritten)
{
    RegisterFakeDrivers();
    const QString dir = TestSupport::FreshDir(u"udd"_s);
    const QString udd = dir + u"/Vesmardict.UDD"_s;
    QFile(udd).open(QIODevice::WriteOnly);
    // This answer is given to the dialog in place of a user. The chosen file must arrive both in
    // the caller's variable and in the data source.
    TestSupport::Responder().fileAnswers = {udd};
    QString dictionary;
    ASSERT_TRUE(CreateTransoftDSN(u"Transoft"_s, u"d"_s, dictionary, u"/data"_s, false));
    EXPECT_EQ(dictionary, udd);
    EXPECT_EQ(Key(u"Transoft"_s, u"Dictionary"_s), udd);
}

TEST_F(OdbcDsnTest, ServerAndDatabaseSetters)
{
    RegisterFakeDrivers();
    ASSERT_TRUE(CreateMSSQLDSN(u"MSSQL"_s, u"d"_s, u"(local)"_s, u"Kardo"_s));

    // A text without a point cannot be divided into server and database, so neither key changes.
    SetMSSQLServerDatabase(u"MSSQL"_s, u"NoPointHere"_s);
    EXPECT_EQ(Key(u"MSSQL"_s, u"Server"_s), u"(local)"_s);
    EXPECT_EQ(Key(u"MSSQL"_s, u"Database"_s), u"Kardo"_s);

    // The first point divides here, so the database name may hold further points: "MainServer" and
    // "Kardo.2010". The MySQL setter divides at the last point instead.
    SetMSSQLServerDatabase(u"MSSQL"_s, u"MainServer.Kardo.2010"_s);
    EXPECT_EQ(Key(u"MSSQL"_s, u"Server"_s), u"MainServer"_s);
    EXPECT_EQ(Key(u"MSSQL"_s, u"Database"_s), u"Kardo.2010"_s);

    SetMSSQLDatabase(u"MSSQL"_s, QString(), u"Neu"_s); // an empty server stays as it is
    EXPECT_EQ(Key(u"MSSQL"_s, u"Server"_s), u"MainServer"_s);
    EXPECT_EQ(Key(u"MSSQL"_s, u"Database"_s), u"Neu"_s);

    // An Oracle source has no key for the database; the name given to the setter ends up under
    // SERVER.
    ASSERT_TRUE(CreateOracleDSN(u"Oracle"_s, u"d"_s, u"kardo"_s, QString()));
    SetORACLEDatabase(u"Oracle"_s, u"KARDO9"_s);
    EXPECT_EQ(Key(u"Oracle"_s, u"SERVER"_s), u"KARDO9"_s);
}

TEST_F(OdbcDsnTest, ReadOnlyMarkReadsLikeTheIndexedFileDriver)
{
    // The source is created read-only and then released, so both the created value and the changed
    // one are read back.
    QString dictionary;
    ASSERT_TRUE(CreateTransoftDSN(u"Reporting"_s, u"d"_s, dictionary, u"/data"_s, true));
    EXPECT_TRUE(GetTransoftReadOnly(u"Reporting"_s));
    SetTransoftReadOnly(u"Reporting"_s, false);
    EXPECT_EQ(Key(u"Reporting"_s, u"ReadOnly"_s), u"No"_s);
    EXPECT_FALSE(GetTransoftReadOnly(u"Reporting"_s));

    // Of these values, "0" and the words beginning with "n" in either letter case mean writable,
    // and the others read-only. A source that does not exist counts as writable.
    const struct
    {
        const char16_t *value;
        bool readOnly;
    } cases[] = {{u"0", false},  {u"No", false}, {u"nein", false}, {u"N", false},
                 {u"Yes", true}, {u"yes", true}, {u"1", true},     {u"ja", true}};
    for (const auto &c : cases) {
        WriteOdbcIniValue(u"Reporting"_s, u"ReadOnly"_s, QString::fromUtf16(c.value),
                          OdbcIniFileName());
        EXPECT_EQ(GetTransoftReadOnly(u"Reporting"_s), c.readOnly)
            << QString::fromUtf16(c.value).toStdString();
    }
    EXPECT_FALSE(GetTransoftReadOnly(u"NoSuchSource"_s));
}

TEST_F(OdbcDsnTest, MySqlSourceUsesMariaDbDriverWithServerPortAndDatabase)
{
    // The port after the colon gets a key of its own. A server given without a port produces no
    // Port key, as the start test further down expects for its source.
    ASSERT_TRUE(CreateMySQLDSN(u"KardoMySQL"_s, u"d"_s, u"127.0.0.1:33706"_s, u"kardo"_s));
    EXPECT_EQ(GetDSNDriver(u"KardoMySQL"_s), MariaDBDriverName());
    EXPECT_EQ(DriverToDatasourceType(GetDSNDriver(u"KardoMySQL"_s)), dtMySQL);
    EXPECT_EQ(SectionKeys(SystemIni(), u"KardoMySQL"_s),
              (QStringList{u"Driver"_s, u"Description"_s, u"Server"_s, u"Port"_s, u"Database"_s}));
    EXPECT_EQ(Key(u"KardoMySQL"_s, u"Server"_s), u"127.0.0.1"_s);
    EXPECT_EQ(Key(u"KardoMySQL"_s, u"Port"_s), u"33706"_s);
    EXPECT_EQ(Key(u"KardoMySQL"_s, u"Database"_s), u"kardo"_s);

    // Server names hold points: the database follows the last one.
    SetMySQLDatabase(u"KardoMySQL"_s, u"db.example.com.Kardo2010"_s);
    EXPECT_EQ(Key(u"KardoMySQL"_s, u"Server"_s), u"db.example.com"_s);
    EXPECT_EQ(Key(u"KardoMySQL"_s, u"Database"_s), u"Kardo2010"_s);
    // The text is divided at the last point first and at the colon afterwards: "localhost:3307"
    // and "Kardo", then "localhost" and "3307".
    SetMySQLDatabase(u"KardoMySQL"_s, u"localhost:3307.Kardo"_s);
    EXPECT_EQ(Key(u"KardoMySQL"_s, u"Server"_s), u"localhost"_s);
    EXPECT_EQ(Key(u"KardoMySQL"_s, u"Port"_s), u"3307"_s);
    SetMySQLDatabase(u"KardoMySQL"_s, u"NoPoint"_s);
    EXPECT_EQ(Key(u"KardoMySQL"_s, u"Server"_s), u"localhost"_s);
    EXPECT_EQ(Key(u"KardoMySQL"_s, u"Database"_s), u"Kardo"_s);

    QStringList mysql;
    ListDataSources(mysql, DatasourceTypeBit(dtMySQL));
    EXPECT_EQ(mysql, QStringList{u"KardoMySQL"_s});
}

// Where data sources go follows the installer's mode; the listing shows both files.
TEST_F(OdbcDsnTest, ConfigModeChoosesUserOrSystemFile)
{
    // The user's file has to differ from the system file here, or the mode would make no visible
    // difference. It lies in a folder of its own and is named through ODBCINI.
    const QString userIni = TestSupport::FreshDir(u"userodbc"_s) + u"/odbc.ini"_s;
    qputenv("ODBCINI", QFile::encodeName(userIni));
    QFile system(SystemIni());
    ASSERT_TRUE(system.open(QIODevice::WriteOnly)); // the installer writes only an existing one
    system.close();

    QString dictionary;
    // The mode belongs to the process and not to a single call, so it must be set before each
    // creation. It returns to Both at the end, because the listing and the lookups of the two
    // sources need both files.
    ASSERT_TRUE(SetOdbcConfigMode(TOdbcConfigMode::User));
    EXPECT_EQ(OdbcConfigMode(), TOdbcConfigMode::User);
    ASSERT_TRUE(CreateTransoftDSN(u"UserSource"_s, u"d"_s, dictionary, u"/u"_s, false));
    ASSERT_TRUE(SetOdbcConfigMode(TOdbcConfigMode::System));
    ASSERT_TRUE(CreateMySQLDSN(u"SystemSource"_s, u"d"_s, u"db"_s, u"kardo"_s));
    EXPECT_EQ(OdbcConfigMode(), TOdbcConfigMode::System);
    ASSERT_TRUE(SetOdbcConfigMode(TOdbcConfigMode::Both));

    EXPECT_EQ(SectionKeys(userIni, u"UserSource"_s).value(0), u"Driver"_s);
    EXPECT_TRUE(SectionKeys(userIni, u"SystemSource"_s).isEmpty());
    EXPECT_EQ(SectionKeys(SystemIni(), u"SystemSource"_s).value(0), u"Driver"_s);
    EXPECT_TRUE(SectionKeys(SystemIni(), u"UserSource"_s).isEmpty());

    QStringList all;
    ListAllDataSources(all);
    // Sources of the user's file come before those of the system file.
    EXPECT_EQ(all, (QStringList{u"UserSource"_s, u"SystemSource"_s}));
    EXPECT_EQ(Key(u"SystemSource"_s, u"Database"_s), u"kardo"_s);
    EXPECT_EQ(Key(u"UserSource"_s, u"SearchList"_s), u"/u"_s);
}

// Kind 16 against the CI MariaDB: "||" joins texts and the dialect runs unchanged.
TEST_F(OdbcDsnTest, MariaDbSourceConnectsAndSpeaksTheMySqlDialect)
{
    const TestSupport::MariaDbConnection server = TestSupport::RequireMariaDb();
    // An empty host means that there is no server to test against, and the test ends here.
    if (server.host.isEmpty())
        return;
    ASSERT_TRUE(CreateMySQLDSN(u"KardoMySQL"_s, u"d"_s,
                               server.host + u':' + QString::number(server.port), server.database));
    // The braces keep characters such as a semicolon in the password from being read as the end of
    // the value.
    OdbcSession db(u"DSN=KardoMySQL;UID=%1;PWD={%2}"_s.arg(server.user, server.password));
    ASSERT_TRUE(db.Connected()) << db.Error().toStdString();
    // These statements must run before any query of the dialect: without PIPES_AS_CONCAT, MySQL
    // and MariaDB take "||" as a logical OR, and the joined texts below would come out as numbers.
    for (const QString &statement : SessionSetupStatements(dtMySQL))
        ASSERT_TRUE(db.Exec(statement)) << db.Error().toStdString();
    EXPECT_TRUE(db.Scalar(u"SELECT @@SESSION.sql_mode"_s).contains(u"PIPES_AS_CONCAT"_s));

    // A temporary table is visible to this session only and goes away with it, so runs sharing the
    // server do not meet each other's rows.
    ASSERT_TRUE(db.Exec(u"CREATE TEMPORARY TABLE KST_Test (Konto_SA smallint, Konto_NR int, "
                        u"Bez1 varchar(20), Bez2 varchar(20), Nummer varchar(10))"_s))
        << db.Error().toStdString();
    ASSERT_TRUE(
        db.Exec(u"INSERT INTO KST_Test VALUES (2, 12345, 'Kosten', 'Verwaltung', '0041')"_s));
    SetCurrentDatasourceType(dtMySQL);
    // The account is stored in two columns here and put together as 2 * 100000000 + 12345 =
    // 200012345. The text '0041' becomes 41 before 1 is added, which gives 42.
    const QString sql = u"SELECT Bez1 || '-' || substring(Bez2, 1, 4) || '-' || "
                        u"(convert(int, Nummer)+1) || '-' || ("_s +
                        AdaptSQLToDialect(u"makekonto(Konto)"_s, dtMySQL) + u") FROM kst_test"_s;
    EXPECT_EQ(db.Scalar(AdaptSQLToDialect(sql, dtMySQL)), u"Kosten-Verw-42-200012345"_s)
        << db.Error().toStdString();
    // The expression built for a column must give the same account number as the makekonto form
    // above.
    EXPECT_EQ(db.Scalar(u"SELECT "_s + KontoColumnExpr(u"Konto"_s, u"KontoNr"_s, dtMySQL) +
                        u" FROM KST_Test"_s),
              u"200012345"_s)
        << db.Error().toStdString();
}

// Both Linux kinds through the dataset layer, set up as the program's connection is.
TEST_F(OdbcDsnTest, DatabaseLayerOpensSqliteAndMariaDbSources)
{
    const TestSupport::MariaDbConnection server = TestSupport::RequireMariaDb();
    if (server.host.isEmpty())
        return;
    const QString folder = TestSupport::FreshDir(u"M003"_s);
    QString dictionary;
    ASSERT_TRUE(CreateTransoftDSN(u"Reporting"_s, u"d"_s, dictionary, folder, false));
    ASSERT_TRUE(CreateMySQLDSN(u"KardoMySQL"_s, u"d"_s,
                               server.host + u':' + QString::number(server.port), server.database));

    // The SQLite source needs no login; the MariaDB source uses the one of the test server.
    const struct
    {
        TDatasourceType type;
        const char16_t *dsn;
        TDBLoginPair login;
    } kinds[] = {{dtTransoft, u"Reporting", {}},
                 {dtMySQL, u"KardoMySQL", {server.user, server.password}}};
    for (const auto &k : kinds) {
        SCOPED_TRACE(DatasourceTypeName(k.type).toStdString());
        TConnectInput in;
        in.DatabaseName = u"dbMORVEK"_s;
        in.DatasourceName = QString::fromUtf16(k.dsn);
        in.Login = k.login;
        const TConnectParams params = BuildConnectParams(k.type, in);
        // The recipe must ask for a check of the data source, as both kinds are reached through
        // one.
        ASSERT_TRUE(ConnectRecipe(k.type).DsnCheck);
        ASSERT_TRUE(DataSourceExists(params.AliasName));

        TDatabase db;
        db.SetDatabaseName(in.DatabaseName);
        db.SetAliasName(params.AliasName);
        db.Params() = params.Params;
        db.SetLoginPrompt(false);
        const TDatasourceType type = k.type;
        // The handler has to be in place before Open, so that the session is set up before the
        // first query. It takes the type by value and does not depend on the loop variable.
        db.SetAfterConnect([type](TDatabase &connected) {
            for (const QString &statement : SessionSetupStatements(type))
                connected.Execute(statement);
        });
        try {
            db.Open();
        } catch (const Exception &e) {
            FAIL() << e.Message().toStdString();
        }
        TQuery query(&db);
        // Checks two things in one row: "||" joining texts in the adapted dialect, and a named
        // parameter used in a calculation, 41 + 1 = 42.
        query.SQL().Add(AdaptSQLToDialect(u"SELECT 'Kon' || 'to' AS T, :Nr + 1 AS N"_s, k.type));
        query.ParamByName(u"Nr"_s).SetAsInteger(41);
        query.Open();
        ASSERT_FALSE(query.Eof());
        EXPECT_EQ(query.FieldByName(u"T"_s).AsString(), u"Konto"_s);
        EXPECT_EQ(query.FieldByName(u"N"_s).AsInteger(), 42);
        // The query is closed before the database whose connection it uses.
        query.Close();
        db.Close();
    }
}

// A start sets the client's folder into the data source: a file that holds it already is
// left alone, and a change is one replacement of the file that the installer reads at once.
TEST_F(OdbcDsnTest, StartWritesNothingWhenTheEntryHoldsTheValues)
{
    const QString folderA = TestSupport::FreshDir(u"M001"_s);
    const QString folderB = TestSupport::FreshDir(u"M002"_s);
    QString dictionary;
    ASSERT_TRUE(CreateTransoftDSN(u"Reporting"_s, u"d"_s, dictionary, folderA, false));
    ASSERT_TRUE(CreateMySQLDSN(u"KardoMySQL"_s, u"d"_s, u"db"_s, u"kardo"_s));
    const QByteArray before = TestSupport::ReadFile(SystemIni());
    const QDateTime modified = QFileInfo(SystemIni()).lastModified();

    int replacements = 0;
    // Counts the step at which a temporary file has been created, which happens once for each
    // replacement; the other steps add 0. Answering Go lets every replacement take its normal
    // course.
    const Platform::TReplaceHook previous =
        Platform::SetReplaceFileHook([&](Platform::TReplaceStep step) {
            replacements += step == Platform::TReplaceStep::TemporaryCreated;
            return Platform::TReplaceHookAnswer::Go;
        });
    // The hook refers to a local variable, so it must be taken out however the test ends, also
    // when an ASSERT leaves early.
    const auto restore = qScopeGuard([&] { Platform::SetReplaceFileHook(previous); });

    // Both calls set what the creation already stored. Three things show that nothing was written:
    // no replacement, the same bytes, and the same time of change.
    SetTransoftPath(u"Reporting"_s, folderA);
    SetTransoftReadOnly(u"Reporting"_s, false);
    EXPECT_EQ(replacements, 0);
    EXPECT_EQ(TestSupport::ReadFile(SystemIni()), before);
    EXPECT_EQ(QFileInfo(SystemIni()).lastModified(), modified);

    // the installer had read the old folder: it reads the new one at once
    EXPECT_EQ(Key(u"Reporting"_s, u"Database"_s), folderA + u"/Kardo.db"_s);
    SetTransoftPath(u"Reporting"_s, folderB);
    // SearchList and Database both change, yet the file is replaced only once; no reader can meet
    // the new folder together with the old database path.
    EXPECT_EQ(replacements, 1);
    EXPECT_EQ(Key(u"Reporting"_s, u"SearchList"_s), folderB);
    EXPECT_EQ(Key(u"Reporting"_s, u"Database"_s), folderB + u"/Kardo.db"_s);
    // Changed keys keep their places, and the neighbouring source keeps its own keys.
    EXPECT_EQ(SectionKeys(SystemIni(), u"Reporting"_s),
              (QStringList{u"Driver"_s, u"Description"_s, u"ReadOnly"_s, u"SearchList"_s,
                           u"Database"_s, u"StepAPI"_s}));
    EXPECT_EQ(SectionKeys(SystemIni(), u"KardoMySQL"_s),
              (QStringList{u"Driver"_s, u"Description"_s, u"Server"_s, u"Database"_s}));
    // the installer's own files end their lines with LF only
    EXPECT_FALSE(TestSupport::ReadFile(SystemIni()).contains('\r'));
}

// With both files in use, a data source of the system file is changed there: keys written
// into the user's file would hide the system entry with its driver.
TEST_F(OdbcDsnTest, ASystemDataSourceIsChangedInTheSystemFile)
{
    const QString userIni = TestSupport::FreshDir(u"userodbc"_s) + u"/odbc.ini"_s;
    qputenv("ODBCINI", QFile::encodeName(userIni));
    // The user's file holds a source of its own, so it really is in use and its bytes can be
    // compared after the change.
    TestSupport::WriteFile(userIni, "[Eigene]\nDriver=SQLite3\nDatabase=/tmp/x.db\n");
    const QString folderA = TestSupport::FreshDir(u"M001"_s);
    const QString folderB = TestSupport::FreshDir(u"M002"_s);
    QString dictionary;
    ASSERT_TRUE(SetOdbcConfigMode(TOdbcConfigMode::System));
    ASSERT_TRUE(CreateTransoftDSN(u"Reporting"_s, u"d"_s, dictionary, folderA, false));
    // From here on both files count, and the change has to find the one that holds the entry.
    ASSERT_TRUE(SetOdbcConfigMode(TOdbcConfigMode::Both));

    SetTransoftPath(u"Reporting"_s, folderB);
    EXPECT_EQ(TestSupport::ReadFile(userIni), "[Eigene]\nDriver=SQLite3\nDatabase=/tmp/x.db\n");
    EXPECT_EQ(GetDSNDriver(u"Reporting"_s), SQLiteDriverName());
    EXPECT_EQ(Key(u"Reporting"_s, u"Database"_s), folderB + u"/Kardo.db"_s);
    // Connecting needs the driver and the new path from the same entry, so it fails if the keys
    // were split over the two files.
    OdbcSession db(u"DSN=Reporting"_s);
    EXPECT_TRUE(db.Connected()) << db.Error().toStdString();
}

// A data-source file that cannot be read whole (its open refused, its read broken off after
// 100 bytes, in the middle of the MariaDB entry) is never written anew from the part that was
// read: a start's keys are traced and leave it; a change in a dialog and a new data source are
// refused, naming the file. Once it reads again, the start's keys go in.
TEST_F(OdbcDsnTest, ADataSourceFileThatCannotBeReadWholeTakesNoChange)
{
    const QString folderA = TestSupport::FreshDir(u"M001"_s);
    const QString folderB = TestSupport::FreshDir(u"M002"_s);
    QString dictionary;
    ASSERT_TRUE(CreateMySQLDSN(u"KardoMySQL"_s, u"d"_s, u"db.example.local:3306"_s, u"kardo"_s));
    ASSERT_TRUE(CreateTransoftDSN(u"Reporting"_s, u"d"_s, dictionary, folderA, false));
    const QByteArray before = TestSupport::ReadFile(SystemIni());
    // The first fault refuses to open the file at all; the second lets 100 bytes through and then
    // breaks off.
    for (const Platform::TReadFault fault : {Platform::TReadFault{true, -1}, {false, 100}}) {
        SCOPED_TRACE(fault.OpenRefused ? "open refused" : "read broken off");
        // The fault lasts for one pass of the loop and is lifted when this object goes. The test's
        // own ReadFile still has to deliver the whole file meanwhile, or the comparisons with the
        // earlier bytes would mean nothing.
        const TestSupport::FailingRead failing(SystemIni(), fault);
        // These three calls must return without an exception although they cannot store anything:
        // a start has to go on with the entry as it is.
        SetTransoftPath(u"Reporting"_s, folderB);
        SetTransoftReadOnly(u"Reporting"_s, true);
        SetMySQLDatabase(u"KardoMySQL"_s, u"db2.example.local.kardo2"_s);
        EXPECT_EQ(TestSupport::ReadFile(SystemIni()), before);

        // Unlike the setters above, this direct write reports its failure. The message must name
        // both the data source and the file.
        const QString changed = TestSupport::MessageOf([] {
            WriteOdbcIniValues(u"KardoMySQL"_s, {{u"Port"_s, u"3307"_s}}, {u"Database"_s});
        });
        EXPECT_TRUE(changed.contains(u"Die Einstellungen der Datenquelle \"KardoMySQL\""_s))
            << changed.toStdString();
        EXPECT_TRUE(changed.contains(SystemIni()) && changed.contains(u"nicht ganz lesen"_s))
            << changed.toStdString();
        const QString created = TestSupport::MessageOf([&] {
            QString none;
            CreateTransoftDSN(u"Neu"_s, u"d"_s, none, folderB, false);
        });
        EXPECT_TRUE(created.contains(SystemIni()) && created.contains(u"nicht ganz lesen"_s))
            << created.toStdString();
        EXPECT_EQ(TestSupport::ReadFile(SystemIni()), before);
    }
    // The fault is gone now, so the same call succeeds, and the entry of the other source is still
    // complete.
    SetTransoftPath(u"Reporting"_s, folderB);
    EXPECT_EQ(Key(u"Reporting"_s, u"SearchList"_s), folderB);
    EXPECT_EQ(Key(u"KardoMySQL"_s, u"Server"_s), u"db.example.local"_s);
}

// ---- Programs starting at once --------------------------------------------------------------

// The sections of an ini text with their keys; a line cut off reads as a key without value.
std::map<QString, QStringList> IniSections(const QByteArray &text)
{
    // A section enters the map with its first key, so one cut off right after its header is
    // missing altogether. Keys before any header are filed under an empty name.
    std::map<QString, QStringList> sections;
    QString current;
    for (const QByteArray &raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']'))
            current = line.mid(1, line.size() - 2);
        else if (line.contains(u'='))
            sections[current] << line.section(u'=', 0, 0).trimmed();
    }
    return sections;
}

// A program's start as every program of the suite starts on a client of the indexed-file
// kind: the units' start with the settings in <root>/config and the hand-over file
// <root>/kind<n>.CFG, the client adjustment (which moves the data source to the client), the
// client's connection and a read on it; then a settings key of its own and a file of its own
// in the recent-file list. Says "verbunden <name of company 1>", else why not.
void StartProgram(const QString &root, int n, const QString &round,
                  const TestSupport::ForkedChild::Channel &channel)
{
    const QString section = u"MORVEK software AG\\Lumerantis"_s;
    const QString clients = u"MORVEK software AG\\Mandanten"_s;
    // a program that starts has read nothing yet, the installer's files neither
    ResetRunState();
    // Nothing is stored, as the target is /dev/null. The call is made for what the installer has
    // cached, so that this round reads the data-source files again.
    SQLWritePrivateProfileString("ODBC", "Cache", "0", "/dev/null");
    TestSupport::Responder().Reset();
    // Adds the messages the program would have shown to the reason, because the parent process
    // sees only this one line.
    const auto failed = [&](const QString &text) {
        QString shown;
        for (const auto &message : TestSupport::Responder().messages)
            shown += u" | "_s + message.text;
        channel.Say(text + shown);
    };
    try {
        StartProgramUnits(u"Lumerant"_s, {QCoreApplication::applicationFilePath(),
                                          {root + u"/kind%1.CFG"_s.arg(n)},
                                          root + u"/config"_s});
        SetHistoryCount(9);
        // Has to come before the connection: it moves the shared data source to this program's
        // client. Another program may move it again at any moment, so the connection below must
        // not depend on the entry still naming this client.
        if (!AdjustToMandant(section, clients, 5))
            return failed(u"keine Mandantendaten"_s);
        TDatabase db;
        QString error;
        if (!OpenClientDatabase(db, u"dbMORVEK"_s, section, clients, error))
            return failed(u"nicht verbunden: "_s + error);
        TQuery query(&db);
        query.SQL().Add(u"SELECT NAME FROM FBFIR WHERE FIRMENNUMMER = 1"_s);
        query.Open();
        if (query.Eof())
            return failed(u"Firma 1 fehlt"_s);
        const QString name = query.FieldByName(u"NAME"_s).AsString();
        query.Close();
        db.Close();

        // The key belongs to this program and its value is the round, so the test can tell a lost
        // write from one left by an earlier round.
        SetHKLocalText(section, u"Start%1"_s.arg(n), round);
        AddHistoryFile(root + u"/Bericht%1-%2.HVD"_s.arg(n).arg(round));
        // Said last, after the settings key and the recent file are written, because the parent
        // checks both files once every program has answered.
        channel.Say(u"verbunden "_s + name);
    } catch (const EProgramExit &e) {
        failed(u"Programmende "_s + QString::number(e.Code()));
    } catch (const std::exception &e) {
        failed(ExceptionText(e));
    }
}

// Adds to the data-source fixture a demo installation with two clients, each with its own
// database, and child processes that start as programs. Both databases hold a company 1 under
// different names, so the name a program reads tells whose books it opened.
class ProgramStartsTest : public OdbcDsnTest
{
protected:
    void SetUp() override
    {
        // Runs first because it removes the old data-source files; the sources made below would be
        // lost otherwise.
        OdbcDsnTest::SetUp();
        m_root = TestSupport::FreshDir(u"starts"_s);
        m_server = m_root + u"/server"_s;
        QString error;
        ASSERT_TRUE(SystemFiles::WriteDemoInstallation(m_server, &error)) << error.toStdString();
        m_client = m_server + u"/Mandant001"_s;
        m_other = m_server + u"/Mandant002"_s;

        // client 1's database, reached through the data source made for it
        QString dictionary;
        ASSERT_TRUE(CreateTransoftDSN(u"Reporting"_s, u"Automatisch angelegt"_s, dictionary,
                                      m_client, false));
        {
            // The inner block closes this connection before the data source is moved to the other
            // client.
            OdbcSession db(u"DSN=Reporting"_s);
            ASSERT_TRUE(db.Connected()) << db.Error().toStdString();
            ASSERT_TRUE(db.Exec(u"CREATE TABLE FBFIR (FIRMENNUMMER integer, NAME varchar(30))"_s));
            ASSERT_TRUE(db.Exec(u"INSERT INTO FBFIR VALUES (1, 'Muster GmbH')"_s));
        }
        // No program opens this source. It stands in the same file, so damage done while its
        // neighbour is rewritten shows up in it.
        ASSERT_TRUE(CreateMySQLDSN(u"KardoMySQL"_s, u"Kardo"_s, u"db:3306"_s, u"kardo"_s));
        // the last start was on client 2, whose books hold another company 1
        SetTransoftPath(u"Reporting"_s, m_other);
        {
            // A new connection is needed, as an open one stays with the database file it was
            // opened on.
            OdbcSession db(u"DSN=Reporting"_s);
            ASSERT_TRUE(db.Connected()) << db.Error().toStdString();
            ASSERT_TRUE(db.Exec(u"CREATE TABLE FBFIR (FIRMENNUMMER integer, NAME varchar(30))"_s));
            ASSERT_TRUE(db.Exec(u"INSERT INTO FBFIR VALUES (1, 'Beispiel KG')"_s));
        }

        QDir().mkpath(m_root + u"/config"_s);
        // The settings must be written before the programs are started, because each of them finds
        // the server path and the data source's name here.
        TIniFile settings(SettingsFile());
        ASSERT_TRUE(
            settings.WriteString(u"Allgemein"_s, u"Server-Pfad"_s, QFile::encodeName(m_server)));
        ASSERT_TRUE(settings.WriteInteger(kSection, u"DatasourceType"_s, dtTransoft));
        ASSERT_TRUE(settings.WriteString(kSection, u"DatasourceName"_s, "Reporting"));
    }

    QString SettingsFile() const { return m_root + u"/config/Lumerant.INI"_s; }

    // Eight processes, each a program that starts whenever it is told a round.
    void StartPrograms(int count)
    {
        // Each child is a copy of this process at the time of the fork, so the fixture's paths
        // have to be set by then. The number is captured by value, since the loop changes it.
        for (int n = 0; n < count; ++n)
            m_programs.push_back(std::make_unique<TestSupport::ForkedChild>(
                [this, n](const TestSupport::ForkedChild::Channel &channel) {
                    // Each text received is one round and leads to one start. An empty text ends
                    // the loop, and the child then leaves with code 0.
                    for (QString round = channel.Hear(120000); !round.isEmpty();
                         round = channel.Hear(120000))
                        StartProgram(m_root, n, round, channel);
                    return 0;
                }));
    }

    // The client program n is started for: the even ones on client 1, the odd ones on 2.
    static int ClientOf(int n) { return n % 2 + 1; }
    static QString CompanyOf(int n) { return n % 2 ? u"Beispiel KG"_s : u"Muster GmbH"_s; }

    // All programs start at once; each must connect to its own client's books. While they
    // start, every read of the data-source and settings files finds them whole.
    void StartAtOnce(int round)
    {
        const int count = int(m_programs.size());
        for (int n = 0; n < count; ++n) {
            // The hand-over file names the client for this start and is written anew for every
            // round.
            const QString cfg = m_root + u"/kind%1.CFG"_s.arg(n);
            TestSupport::WriteFile(
                cfg, u"p010=ADMIN\r\np001=%1\r\np011=1\r\n"_s.arg(ClientOf(n)).toLatin1());
            QFile::setPermissions(cfg, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        // Told only after all hand-over files are written, so the starts fall as close together as
        // possible.
        for (const auto &program : m_programs)
            program->Tell(QString::number(round));
        QStringList said(count);
        QElapsedTimer timer;
        timer.start();
        // An empty entry marks a program that has not answered yet. Reading with a wait of 0 does
        // not hold up the loop, so the files are sampled about every 5 milliseconds until all have
        // answered or a minute has passed.
        while (said.contains(QString()) && timer.elapsed() < 60000) {
            for (int n = 0; n < count; ++n)
                if (said[n].isEmpty())
                    said[n] = m_programs[n]->ReadLine(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // what a program starting now reads
            const auto odbc = IniSections(TestSupport::ReadFile(SystemIni()));
            const auto reporting = odbc.find(u"Reporting"_s);
            // Both sources must be there, and the moved one needs its first key as well as the
            // later Database key; a file caught half written would lack one of them.
            const bool whole = reporting != odbc.end() && reporting->second.contains(u"Driver"_s) &&
                               reporting->second.contains(u"Database"_s) &&
                               odbc.count(u"KardoMySQL"_s) == 1;
            EXPECT_TRUE(whole) << "round " << round << ": a half data-source file was read";
            const auto settings = IniSections(TestSupport::ReadFile(SettingsFile()));
            const auto section = settings.find(kSection);
            const bool settingsWhole =
                section != settings.end() && section->second.contains(u"DatasourceName"_s);
            EXPECT_TRUE(settingsWhole) << "round " << round << ": a half settings file was read";
            // Leaves at the first half file, since further samples would only repeat the same
            // failure.
            if (!whole || !settingsWhole)
                return;
        }
        // A program that did not answer in time still has an empty text and fails here as well.
        for (int n = 0; n < count; ++n)
            EXPECT_EQ(said[n].toStdString(), (u"verbunden "_s + CompanyOf(n)).toStdString())
                << "round " << round << ", program " << n << " on client " << ClientOf(n);
    }

    void TearDown() override
    {
        // The children use the same files, so they must end before the base class puts those files
        // back. The empty text ends each one's loop, and its exit code shows whether it left in
        // the normal way.
        for (const auto &program : m_programs) {
            program->Tell(QString());
            EXPECT_TRUE(program->Wait(10000));
            EXPECT_EQ(program->ExitCode(), 0) << program->Output().toStdString();
        }
        m_programs.clear();
        OdbcDsnTest::TearDown();
    }

    std::vector<std::unique_ptr<TestSupport::ForkedChild>> m_programs;
    const QString kSection = u"MORVEK software AG\\Lumerantis"_s;
    QString m_root, m_server, m_client, m_other;
};

// Eight programs start at once, twenty times, four on client 1 and four on client 2, whose
// company 1 has another name; the data source names client 2 or client 1 before a round: the
// entry stays whole, each program is connected to its own client's books, and no program's
// settings key or recent file is lost. Each program is a process of its own that starts
// anew in every round (its run state reset, the installer's files read afresh).
TEST_F(ProgramStartsTest, EightStartsAtOnceOnTwoClientsEachOpenTheirOwnBooks)
{
    constexpr int kPrograms = 8;
    constexpr int kRounds = 20;
    const QStringList keys{u"Driver"_s,     u"Description"_s, u"ReadOnly"_s,
                           u"SearchList"_s, u"Database"_s,    u"StepAPI"_s};
    StartPrograms(kPrograms);
    for (int round = 0; round < kRounds; ++round) {
        // Even rounds begin on client 1 and odd ones on client 2. In each round half of the
        // programs thus find the entry already right, while the other half have to change it.
        SetTransoftPath(u"Reporting"_s, round % 2 ? m_other : m_client);
        StartAtOnce(round);
        // Stops after a failed round, as the files would no longer be a sound beginning for the
        // next.
        if (HasFailure())
            return;

        EXPECT_EQ(SectionKeys(SystemIni(), u"Reporting"_s), keys) << "round " << round;
        EXPECT_EQ(
            SectionKeys(SystemIni(), u"KardoMySQL"_s),
            (QStringList{u"Driver"_s, u"Description"_s, u"Server"_s, u"Port"_s, u"Database"_s}))
            << "round " << round;
        // Whichever program wrote last decides the folder, so either client is right, but nothing
        // else. The canonical form makes different spellings of the same folder equal.
        const QString searchList =
            QFileInfo(Key(u"Reporting"_s, u"SearchList"_s)).canonicalFilePath();
        EXPECT_TRUE(searchList == QFileInfo(m_client).canonicalFilePath() ||
                    searchList == QFileInfo(m_other).canonicalFilePath())
            << "round " << round << ": " << searchList.toStdString();

        // Opened after all programs have answered, so it shows what their writes left behind
        // together.
        TIniFile settings(SettingsFile());
        QSet<QString> recent;
        // The programs keep nine recent files, which leaves room for all eight added in one round;
        // one that is missing was therefore lost and not pushed out.
        for (const auto &[key, value] : settings.ReadSectionValues(u"HistoryList"_s))
            recent << QString::fromUtf8(value);
        for (int n = 0; n < kPrograms; ++n) {
            // The value must be this round's number, so a key left from the round before does not
            // pass.
            EXPECT_EQ(settings.ReadString(kSection, u"Start%1"_s.arg(n)), QByteArray::number(round))
                << "round " << round << ", program " << n;
            EXPECT_TRUE(recent.contains(m_root + u"/Bericht%1-%2.HVD"_s.arg(n).arg(round)))
                << "round " << round << ", program " << n;
        }
        if (HasFailure())
            return;
    }
}

} // namespace

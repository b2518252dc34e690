#include "foundation/OdbcDataSources.h"

#include "foundation/UtStrin.h"
#include "foundation/uRegistry.h"

#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/OdbcEnvironment.h"
#include "platform/Paths.h"
#include "platform/PlatformHooks.h"
#include "platform/RunState.h"

#include <QtCore/QByteArray>
#include <QtCore/QFileInfo>
#include <QtCore/QLibrary>

#define SQL_NOUNICODEMAP
#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>

#include <array>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kindSettings = 14;

// The installer and the drivers read the files as bytes; file names in them must be those
// of the file system, which is UTF-8 here.
QByteArray odbcText(const QString &text)
{
    return text.toUtf8();
}

QString fromOdbc(const char *text, qsizetype maxLen = -1)
{
    if (maxLen < 0)
        return QString::fromUtf8(text);
    return QString::fromUtf8(text, qstrnlen(text, size_t(maxLen)));
}

constexpr int kNameBuffer = 256;   // data-source names (the installer allows 32 characters)
constexpr int kDescBuffer = 1024;  // driver descriptions
constexpr int kValueBuffer = 4096; // key values: long data-folder paths must fit
constexpr int kDriverListBuffer = 65535;

// All data sources with their driver descriptions, in the driver manager's order. A name
// listed twice (user and system file being the same) is given once.
std::vector<std::pair<QString, QString>> dataSourcesWithDrivers()
{
    std::vector<std::pair<QString, QString>> result;
    const SQLHENV env = Odbc::Environment();
    if (env == SQL_NULL_HENV)
        return result;

    SQLCHAR name[kNameBuffer];
    SQLCHAR desc[kDescBuffer];
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        SQLSMALLINT nameLen = 0;
        SQLSMALLINT descLen = 0;
        const SQLRETURN rc = SQLDataSources(env, direction, name, sizeof name, &nameLen, desc,
                                            sizeof desc, &descLen);
        if (!SQL_SUCCEEDED(rc))
            break;
        direction = SQL_FETCH_NEXT;
        const QString dsn = fromOdbc(reinterpret_cast<const char *>(name), sizeof name);
        bool seen = false;
        for (const auto &entry : result)
            seen = seen || entry.first == dsn;
        if (!seen)
            result.emplace_back(dsn, fromOdbc(reinterpret_cast<const char *>(desc), sizeof desc));
    }
    return result;
}

void traceSettings(const QString &text)
{
    Platform::Trace(kindSettings, text);
}

bool isSqliteDataSource(const QString &dsn)
{
    return GetDSNDriver(dsn).contains(u"SQLITE", Qt::CaseInsensitive);
}

QString missingDriverMessage(const QString &dsn, const QString &driver)
{
    return u"Fehler beim Anlegen der ODBC Datenquelle %1! Der Treiber '%2' ist nicht vorhanden."_s
        .arg(dsn, driver);
}

void checkNewDataSource(const QString &dsn, const QString &driver)
{
    if (DataSourceExists(dsn)) {
        throw Exception(
            u"Die Datenquelle %1 ist bereits angelegt! Benutzen Sie den ODBC-Administrator in "
            u"der Systemsteuerung um die Eigenschaften der Datenquelle zu verändern."_s.arg(dsn));
    }
    if (!DriverInstalled(driver))
        throw Exception(missingDriverMessage(dsn, driver));
}

// The driver's own set-up is tried first; most Linux drivers have none, then the
// installer writes the data source itself.
void addDataSource(const QString &dsn, const QString &driver)
{
    UWORD mode = ODBC_BOTH_DSN;
    SQLGetConfigMode(&mode);
    const QByteArray attributes = odbcText(u"DSN="_s + dsn) + QByteArray(2, '\0');
    const bool configured =
        SQLConfigDataSource(nullptr, mode == ODBC_SYSTEM_DSN ? ODBC_ADD_SYS_DSN : ODBC_ADD_DSN,
                            odbcText(driver).constData(), attributes.constData());
    // The installer falls back to "both" after a configuration request.
    SQLSetConfigMode(mode);
    if (configured && DataSourceExists(dsn))
        return;
    if (!RegisterDataSource(dsn, driver)) {
        throw Exception(u"Fehler beim Anlegen der ODBC Datenquelle %1! Benutzen Sie den "
                        u"ODBC-Administrator in der Systemsteuerung um die Datenquelle manuell "
                        u"anzulegen."_s.arg(dsn));
    }
}

void writeKeys(const QString &dsn, const std::vector<std::pair<QString, QString>> &keys)
{
    for (const auto &[key, value] : keys)
        WriteOdbcIniValue(dsn, key, value, OdbcIniFileName());
}

QString yesNo(bool value)
{
    return value ? u"Yes"_s : u"No"_s;
}

// "server.database" at the first point; false when there is none.
bool splitAtFirstPoint(const QString &value, QString &server, QString &database)
{
    const int dot = value.indexOf(u'.');
    if (dot < 0)
        return false;
    server = value.left(dot);
    database = value.mid(dot + 1);
    return true;
}

// MySQL servers are mostly named by address or domain name: the database follows the
// last point ("127.0.0.1.Kardo"). A port may follow the host ("host:3306").
void writeMySQLServer(const QString &dsn, const QString &server, const QString &database)
{
    if (!server.isEmpty()) {
        QString host = server;
        QString port;
        const int colon = server.lastIndexOf(u':');
        if (colon > 0) {
            bool numeric = false;
            server.mid(colon + 1).toInt(&numeric);
            if (numeric) {
                host = server.left(colon);
                port = server.mid(colon + 1);
            }
        }
        WriteOdbcIniValue(dsn, u"Server"_s, host, OdbcIniFileName());
        if (!port.isEmpty())
            WriteOdbcIniValue(dsn, u"Port"_s, port, OdbcIniFileName());
    }
    if (!database.isEmpty())
        WriteOdbcIniValue(dsn, u"Database"_s, database, OdbcIniFileName());
}

} // namespace

TOdbcConfigMode OdbcConfigMode()
{
    UWORD mode = ODBC_BOTH_DSN;
    if (!SQLGetConfigMode(&mode))
        return TOdbcConfigMode::Both;
    switch (mode) {
    case ODBC_USER_DSN:
        return TOdbcConfigMode::User;
    case ODBC_SYSTEM_DSN:
        return TOdbcConfigMode::System;
    default:
        return TOdbcConfigMode::Both;
    }
}

namespace {
// The installer's mode is the driver manager's; a new run starts with both.
struct TOdbcModeState
{
    void Reset() { SQLSetConfigMode(ODBC_BOTH_DSN); }
};
} // namespace

bool SetOdbcConfigMode(TOdbcConfigMode mode)
{
    RunState<TOdbcModeState>();
    UWORD value = ODBC_BOTH_DSN;
    if (mode == TOdbcConfigMode::User)
        value = ODBC_USER_DSN;
    else if (mode == TOdbcConfigMode::System)
        value = ODBC_SYSTEM_DSN;
    return SQLSetConfigMode(value);
}

QString TransoftDriverName()
{
    return u"Transoft Windows ODBC Driver"_s;
}
QString PervasiveDriverName()
{
    return u"Pervasive Software ODBC-32"_s;
}
QString MSSQLDriverName()
{
    return u"SQL Server"_s;
}
QString MySQLDriverName()
{
    return u"MySQL ODBC 5.1 Driver"_s;
}
QString OracleDriverName()
{
    return u"Microsoft ODBC for ORACLE"_s;
}
QString SQLiteDriverName()
{
    return u"SQLite3"_s;
}
QString MariaDBDriverName()
{
    return u"MariaDB Unicode"_s;
}

QString SqliteDatabaseFileName()
{
    return u"Kardo.db"_s;
}

QString SqliteDatabasePath(const QString &dataFolder)
{
    QString folder = LocalPath(dataFolder);
    if (folder.isEmpty())
        folder = u"."_s;
    // Data folders are shared with Windows installations: find the file in any letter case.
    const QString found = FindFileCaseInsensitive(folder, SqliteDatabaseFileName());
    if (!found.isEmpty())
        return found;
    if (folder.endsWith(u'/'))
        return folder + SqliteDatabaseFileName();
    return folder + u'/' + SqliteDatabaseFileName();
}

QString OdbcIniFileName()
{
    return u"ODBC.INI"_s;
}

void WriteOdbcIniValue(const QString &section, const QString &key, const QString &value,
                       const QString &fileName)
{
    SQLWritePrivateProfileString(odbcText(section).constData(), odbcText(key).constData(),
                                 odbcText(value).constData(), odbcText(fileName).constData());
}

QString ReadOdbcIniValue(const QString &section, const QString &key, const QString &defaultValue,
                         const QString &fileName)
{
    std::vector<char> buffer(kValueBuffer, '\0');
    const int len =
        SQLGetPrivateProfileString(odbcText(section).constData(), odbcText(key).constData(),
                                   odbcText(defaultValue).constData(), buffer.data(),
                                   int(buffer.size()), odbcText(fileName).constData());
    if (len < 0)
        return defaultValue;
    return fromOdbc(buffer.data(), qsizetype(buffer.size()));
}

bool RegisterDataSource(const QString &dsn, const QString &driver)
{
    return SQLWriteDSNToIni(odbcText(dsn).constData(), odbcText(driver).constData());
}

void ListDataSources(QStringList &strings, TDatasourceTypes kinds)
{
    const auto sources = dataSourcesWithDrivers();
    strings.clear();
    for (const auto &[name, driver] : sources) {
        if (kinds & DatasourceTypeBit(DriverToDatasourceType(driver)))
            strings << name;
    }
}

void ListAllDataSources(QStringList &strings)
{
    ListDataSources(strings, AllDatasourceTypes);
}

void ListODBCDrivers(QStringList &list)
{
    list.clear();
    std::vector<char> buffer(kDriverListBuffer, '\0');
    WORD used = 0;
    if (!SQLGetInstalledDrivers(buffer.data(), WORD(buffer.size() - 1), &used))
        return;
    const qsizetype end = qMin<qsizetype>(used, qsizetype(buffer.size()) - 1);
    qsizetype pos = 0;
    while (pos < end) {
        const qsizetype len = qstrnlen(buffer.data() + pos, size_t(end - pos));
        const QString entry = fromOdbc(buffer.data() + pos, len);
        if (entry.trimmed().isEmpty())
            break;
        list << entry;
        pos += len + 1;
    }
}

bool DataSourceExists(const QString &dsn)
{
    for (const auto &entry : dataSourcesWithDrivers()) {
        if (entry.first.compare(dsn, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool DriverInstalled(const QString &driver)
{
    QStringList drivers;
    ListODBCDrivers(drivers);
    return drivers.contains(driver, Qt::CaseInsensitive);
}

QString GetDSNDriver(const QString &dsn)
{
    for (const auto &entry : dataSourcesWithDrivers()) {
        if (entry.first == dsn)
            return entry.second;
    }
    return QString();
}

void ConfigureDataSource(const QString &dsn)
{
    const QString driver = GetDSNDriver(dsn);
    const QByteArray attributes = odbcText(u"DSN="_s + dsn) + QByteArray(2, '\0');
    UWORD mode = ODBC_BOTH_DSN;
    SQLGetConfigMode(&mode);
    SQLConfigDataSource(nullptr, ODBC_CONFIG_DSN, odbcText(driver).constData(),
                        attributes.constData());
    SQLSetConfigMode(mode);
}

bool CreateTransoftDSN(const QString &dsn, const QString &description, QString &dictionary,
                       const QString &searchList, bool readOnly)
{
    // Where the indexed-file driver is missing, SQLite holds the client's data.
    if (!DriverInstalled(TransoftDriverName())) {
        checkNewDataSource(dsn, SQLiteDriverName());
        addDataSource(dsn, SQLiteDriverName());
        writeKeys(dsn, {{u"Description"_s, description},
                        {u"ReadOnly"_s, yesNo(readOnly)},
                        {u"SearchList"_s, searchList},
                        {u"Database"_s, SqliteDatabasePath(searchList)},
                        {u"StepAPI"_s, u"1"_s}});
        return true;
    }

    checkNewDataSource(dsn, TransoftDriverName());
    if (dictionary.isEmpty()) {
        TFileDialogRequest request;
        request.title = u"Wählen Sie einen Datadictionary"_s;
        request.defaultExt = u"UDD"_s;
        request.filter = u"Datadictionary (*.UDD)|*.UDD|Alle Dateien (*.*)|*.*"_s;
        const QString chosen = PromptOpenFileName(request);
        if (!chosen.isEmpty() && QFileInfo::exists(chosen))
            dictionary = chosen;
    }
    addDataSource(dsn, TransoftDriverName());
    writeKeys(dsn, {{u"Description"_s, description},
                    {u"DSDrivers"_s, u"TSACU32"_s},
                    {u"Dictionary"_s, dictionary},
                    {u"OpenExclusive"_s, u"No"_s},
                    {u"ReadOnly"_s, yesNo(readOnly)},
                    {u"SearchList"_s, searchList}});
    return true;
}

bool CreatePervasiveDSN(const QString &dsn, const QString &description, const QString &ddfPath,
                        const QString &dataPath)
{
    checkNewDataSource(dsn, PervasiveDriverName());
    addDataSource(dsn, PervasiveDriverName());
    writeKeys(
        dsn, {{u"Description"_s, description}, {u"DDFPATH"_s, ddfPath}, {u"DATAPATH"_s, dataPath}});
    return true;
}

bool CreateMSSQLDSN(const QString &dsn, const QString &description, const QString &server,
                    const QString &database)
{
    checkNewDataSource(dsn, MSSQLDriverName());
    addDataSource(dsn, MSSQLDriverName());
    writeKeys(dsn,
              {{u"Description"_s, description}, {u"Server"_s, server}, {u"Database"_s, database}});
    return true;
}

bool CreateMySQLDSN(const QString &dsn, const QString &description, const QString &server,
                    const QString &database)
{
    // MariaDB's driver serves MySQL data sources where MySQL's own is not installed.
    const QString driver =
        DriverInstalled(MySQLDriverName()) ? MySQLDriverName() : MariaDBDriverName();
    checkNewDataSource(dsn, driver);
    addDataSource(dsn, driver);
    WriteOdbcIniValue(dsn, u"Description"_s, description, OdbcIniFileName());
    if (server.isEmpty())
        WriteOdbcIniValue(dsn, u"Server"_s, server, OdbcIniFileName());
    writeMySQLServer(dsn, server, QString());
    WriteOdbcIniValue(dsn, u"Database"_s, database, OdbcIniFileName());
    return true;
}

bool CreateOracleDSN(const QString &dsn, const QString &description, const QString &server,
                     const QString &database)
{
    Q_UNUSED(database); // the Oracle driver takes the instance from the server name
    checkNewDataSource(dsn, OracleDriverName());
    addDataSource(dsn, OracleDriverName());
    writeKeys(dsn, {{u"Description"_s, description}, {u"SERVER"_s, server}});
    return true;
}

void SetTransoftPath(const QString &dsn, const QString &path)
{
    traceSettings(u"uSQL.SetTransoftPath: DSN ["_s + dsn + u"], Path ["_s + path + u']');
    WriteOdbcIniValue(dsn, u"SearchList"_s, path, OdbcIniFileName());
    if (isSqliteDataSource(dsn))
        WriteOdbcIniValue(dsn, u"Database"_s, SqliteDatabasePath(path), OdbcIniFileName());
}

void SetTransoftReadOnly(const QString &dsn, bool readOnly)
{
    traceSettings(u"uSQL.SetTransoftReadOnly: DSN ["_s + dsn + u"], Value ["_s + yesNo(readOnly) +
                  u']');
    WriteOdbcIniValue(dsn, u"ReadOnly"_s, yesNo(readOnly), OdbcIniFileName());
}

bool GetTransoftReadOnly(const QString &dsn)
{
    const QString value = ReadOdbcIniValue(dsn, u"ReadOnly"_s, QString(), OdbcIniFileName());
    traceSettings(u"uSQL.GetTransoftReadOnly: DSN ["_s + dsn + u']');
    if (value.isEmpty())
        return false;
    const QChar first = value.at(0);
    return first != u'0' && first != u'N' && first != u'n';
}

void SetMSSQLDatabase(const QString &dsn, const QString &server, const QString &database)
{
    traceSettings(u"uSQL.SetMSSQLDatabase: DSN ["_s + dsn + u"], Server ["_s + server +
                  u"], Database ["_s + database + u']');
    if (!server.isEmpty())
        WriteOdbcIniValue(dsn, u"Server"_s, server, OdbcIniFileName());
    if (!database.isEmpty())
        WriteOdbcIniValue(dsn, u"Database"_s, database, OdbcIniFileName());
}

void SetMSSQLServerDatabase(const QString &dsn, const QString &serverAndDatabase)
{
    QString server;
    QString database;
    if (splitAtFirstPoint(serverAndDatabase, server, database))
        SetMSSQLDatabase(dsn, server, database);
}

void SetMySQLDatabase(const QString &dsn, const QString &serverAndDatabase)
{
    const int dot = serverAndDatabase.lastIndexOf(u'.');
    if (dot < 0)
        return;
    const QString server = serverAndDatabase.left(dot);
    const QString database = serverAndDatabase.mid(dot + 1);
    traceSettings(u"uSQL.SetMySQLDatabase: DSN ["_s + dsn + u"], Server ["_s + server +
                  u"], Database ["_s + database + u']');
    writeMySQLServer(dsn, server, database);
}

void SetORACLEDatabase(const QString &dsn, const QString &server)
{
    traceSettings(u"uSQL.SetORACLEDatabase: DSN ["_s + dsn + u"], Server ["_s + server + u']');
    WriteOdbcIniValue(dsn, u"SERVER"_s, server, OdbcIniFileName());
}

QStringList OdbcDataSourceKeys(const QString &dsn)
{
    QStringList keys;
    if (dsn.isEmpty())
        return keys;
    std::vector<char> buffer(65536, '\0');
    const QByteArray section = odbcText(dsn);
    const QByteArray file = odbcText(OdbcIniFileName());
    const int length = SQLGetPrivateProfileString(section.constData(), nullptr, "", buffer.data(),
                                                  int(buffer.size() - 2), file.constData());
    if (length <= 0)
        return keys;
    const qsizetype end = qMin<qsizetype>(length, qsizetype(buffer.size()) - 2);
    qsizetype pos = 0;
    while (pos < end) {
        const qsizetype len = qstrnlen(buffer.data() + pos, size_t(end - pos));
        if (len == 0)
            break;
        keys << QString::fromUtf8(buffer.data() + pos, len);
        pos += len + 1;
    }
    return keys;
}

void DeleteOdbcIniValue(const QString &dsn, const QString &key)
{
    SQLWritePrivateProfileString(odbcText(dsn).constData(), odbcText(key).constData(), nullptr,
                                 odbcText(OdbcIniFileName()).constData());
}

bool DriverHasSetupDialog(const QString &dsn)
{
    const QString driver = GetDSNDriver(dsn);
    if (driver.isEmpty())
        return false;
    char setup[4096] = {};
    SQLGetPrivateProfileString(odbcText(driver).constData(), "Setup", "", setup, sizeof setup - 1,
                               "ODBCINST.INI");
    const QString library = QString::fromUtf8(setup).trimmed();
    if (library.isEmpty())
        return false;
    QLibrary lib(library);
    if (!lib.load())
        return false;
    return lib.resolve("ConfigDSN") != nullptr || lib.resolve("ConfigDSNW") != nullptr;
}

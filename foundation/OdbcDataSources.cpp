#include "foundation/OdbcDataSources.h"

#include "foundation/UtStrin.h"
#include "foundation/uRegistry.h"

#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/FileLock.h"
#include "platform/IniFile.h"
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
#include <memory>
#include <optional>
#include <vector>

// Where unixODBC's installer keeps its user and system data-source files: its own answer
// (the installer library exports it; odbcinstext.h lists it among its private calls). Without
// checking, nothing is created.
extern "C" {
BOOL _odbcinst_UserINI(char *pszFileName, BOOL bVerify);
BOOL _odbcinst_SystemINI(char *pszFileName, BOOL bVerify);
}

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

// ---- Writing the data-source files --------------------------------------------------------
//
// The installer API rewrites a file in place for each key (it truncates the file and writes
// it anew), so a program starting at the same moment reads a half file or writes back one
// that lost lines. The files are therefore read through the installer (its answers are what
// the driver manager and the drivers see) and written by our settings engine: a change is
// made only when the entry does not hold it yet, whole, under the file's lock, through a
// file that replaces the old one.

using TOdbcKeys = QList<QPair<QString, std::optional<QString>>>;

QString installerFile(BOOL (*where)(char *, BOOL))
{
    std::vector<char> buffer(8192, '\0');
    if (!where(buffer.data(), 0)) // without checking: nothing is made
        return QString();
    return QFile::decodeName(buffer.data());
}

std::unique_ptr<TIniFile> odbcIni(const QString &fileName)
{
    auto ini = std::make_unique<TIniFile>(fileName);
    // as the installer writes them: UTF-8 names, LF line ends
    ini->SetUtf8Names(true);
    ini->SetNewFileLineBreak("\n");
    return ini;
}

bool holdsSection(const QString &fileName, const QString &dsn)
{
    return !fileName.isEmpty() && QFileInfo::exists(fileName) &&
           odbcIni(fileName)->SectionExists(dsn);
}

// The file a change of the data source goes to: the installer's mode names it; with both
// files in use, the one that holds the data source (the user's file first, as the driver
// manager reads them: a section there hides the system file's one whole, so keys written
// there for a system data source would take its driver away), else the user's file where
// it can be made.
QString dataSourceFile(const QString &dsn, const QString &fileName = OdbcIniFileName())
{
    // an installer call with a full file name writes that file
    if (fileName.startsWith(u'/'))
        return fileName;
    const QString user = installerFile(_odbcinst_UserINI);
    const QString system = installerFile(_odbcinst_SystemINI);
    switch (OdbcConfigMode()) {
    case TOdbcConfigMode::User:
        return user;
    case TOdbcConfigMode::System:
        return system;
    case TOdbcConfigMode::Both:
        break;
    }
    if (holdsSection(user, dsn))
        return user;
    if (holdsSection(system, dsn))
        return system;
    if (!QFileInfo::exists(user) && !QFileInfo(QFileInfo(user).absolutePath()).isWritable() &&
        !system.isEmpty())
        return system;
    return user;
}

// The installer keeps what it read for 20 seconds and forgets it only on a write of its own:
// a write to /dev/null changes no file and makes this program read our change.
void forgetInstallerCache()
{
    SQLWritePrivateProfileString("ODBC", "Cache", "0", "/dev/null");
}

QByteArray iniValue(const QString &value)
{
    return odbcText(value);
}

bool holdsKeys(TIniFile &ini, const QString &dsn, const TOdbcKeys &keys)
{
    for (const auto &[key, value] : keys) {
        if (ini.ValueExists(dsn, key) != bool(value))
            return false;
        if (value && ini.ReadString(dsn, key) != iniValue(*value))
            return false;
    }
    return true;
}

// Sets (a value) or removes (none) keys of an existing data source as one change; nothing
// is written when the entry holds them already (every start sets the keys it needs). A
// failed write (a file that cannot be read whole among the reasons) leaves the file as it
// was and raises Exception with the German reason, which names the file.
void writeDataSource(const QString &dsn, const TOdbcKeys &keys,
                     const QString &fileName = OdbcIniFileName())
{
    const std::unique_ptr<TIniFile> ini = odbcIni(dataSourceFile(dsn, fileName));
    if (holdsKeys(*ini, dsn, keys))
        return;
    QList<QPair<QString, std::optional<QByteArray>>> values;
    for (const auto &[key, value] : keys)
        values.append({key, value ? std::optional(iniValue(*value)) : std::nullopt});
    const bool written = ini->WriteValues(dsn, values);
    forgetInstallerCache();
    if (!written)
        throw Exception(u"Die Einstellungen der Datenquelle \"%1\" konnten nicht gespeichert "
                        u"werden; sie sind unverändert."_s.arg(dsn) +
                        u"\n\n"_s + ini->ErrorString());
}

// The same for a start's keys: a failed write is traced.
bool changeDataSource(const QString &dsn, const TOdbcKeys &keys,
                      const QString &fileName = OdbcIniFileName())
{
    try {
        writeDataSource(dsn, keys, fileName);
        return true;
    } catch (const Exception &e) {
        Platform::Trace(1, u"ODBC-Datenquelle [%1] nicht geändert"_s.arg(dsn), e.Message());
        return false;
    }
}

// A new data source, driver and keys written whole in one change (in place of an entry of
// that name); false for a name the installer refuses, and for a write that failed (why in
// reason).
bool registerDataSource(const QString &dsn, const QString &driver, const TOdbcKeys &keys,
                        QString *reason = nullptr)
{
    if (dsn.isEmpty() || driver.isEmpty() || !SQLValidDSN(odbcText(dsn).constData()))
        return false;
    QList<QPair<QString, QByteArray>> values{{u"Driver"_s, iniValue(driver)}};
    for (const auto &[key, value] : keys) {
        if (!value)
            continue;
        const auto same = [&key = key](const QPair<QString, QByteArray> &v) {
            return v.first.compare(key, Qt::CaseInsensitive) == 0;
        };
        const auto at = std::find_if(values.begin(), values.end(), same);
        if (at != values.end())
            at->second = iniValue(*value);
        else
            values.append({key, iniValue(*value)});
    }
    const std::unique_ptr<TIniFile> ini = odbcIni(dataSourceFile(dsn));
    const bool written = ini->WriteSection(dsn, values);
    if (!written) {
        Platform::Trace(1, u"ODBC-Datenquelle [%1] nicht angelegt"_s.arg(dsn), ini->ErrorString());
        if (reason)
            *reason = ini->ErrorString();
    }
    forgetInstallerCache();
    return written;
}

// The driver's own set-up is tried first (under the file's lock, as it writes through the
// installer); most Linux drivers have none, then the data source is written here.
void addDataSource(const QString &dsn, const QString &driver, const TOdbcKeys &keys)
{
    UWORD mode = ODBC_BOTH_DSN;
    SQLGetConfigMode(&mode);
    const QByteArray attributes = odbcText(u"DSN="_s + dsn) + QByteArray(2, '\0');
    bool configured = false;
    {
        const Platform::TFileLock lock(dataSourceFile(dsn));
        configured =
            SQLConfigDataSource(nullptr, mode == ODBC_SYSTEM_DSN ? ODBC_ADD_SYS_DSN : ODBC_ADD_DSN,
                                odbcText(driver).constData(), attributes.constData());
    }
    // The installer falls back to "both" after a configuration request.
    SQLSetConfigMode(mode);
    if (configured && DataSourceExists(dsn)) {
        changeDataSource(dsn, keys);
        return;
    }
    QString reason;
    if (!registerDataSource(dsn, driver, keys, &reason)) {
        throw Exception(u"Fehler beim Anlegen der ODBC Datenquelle %1! Benutzen Sie den "
                        u"ODBC-Administrator in der Systemsteuerung um die Datenquelle manuell "
                        u"anzulegen."_s.arg(dsn) +
                        (reason.isEmpty() ? QString() : u"\n\n"_s + reason));
    }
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
TOdbcKeys mySQLServerKeys(const QString &server, const QString &database)
{
    TOdbcKeys keys;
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
        keys.append({u"Server"_s, host});
        if (!port.isEmpty())
            keys.append({u"Port"_s, port});
    }
    if (!database.isEmpty())
        keys.append({u"Database"_s, database});
    return keys;
}

TOdbcKeys transoftPathKeys(const QString &dsn, const QString &path)
{
    TOdbcKeys keys{{u"SearchList"_s, path}};
    if (isSqliteDataSource(dsn))
        keys.append({u"Database"_s, SqliteDatabasePath(path)});
    return keys;
}

TOdbcKeys mssqlKeys(const QString &server, const QString &database)
{
    TOdbcKeys keys;
    if (!server.isEmpty())
        keys.append({u"Server"_s, server});
    if (!database.isEmpty())
        keys.append({u"Database"_s, database});
    return keys;
}

// "server.database" at the last point (MySQL servers are mostly named by address).
TOdbcKeys mySQLKeys(const QString &serverAndDatabase)
{
    const int dot = serverAndDatabase.lastIndexOf(u'.');
    if (dot < 0)
        return {};
    return mySQLServerKeys(serverAndDatabase.left(dot), serverAndDatabase.mid(dot + 1));
}

TOdbcKeys clientKeys(TDatasourceType type, const QString &dsn, const QString &clientText)
{
    switch (type) {
    case dtTransoft:
        return transoftPathKeys(dsn, clientText);
    case dtMSSQL: {
        QString server;
        QString database;
        if (!splitAtFirstPoint(clientText, server, database))
            return {};
        return mssqlKeys(server, database);
    }
    case dtORACLE:
        return {{u"SERVER"_s, clientText}};
    case dtMySQL:
        return mySQLKeys(clientText);
    default:
        return {};
    }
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
    changeDataSource(section, {{key, value}}, fileName);
}

void WriteOdbcIniValues(const QString &dsn, const QList<QPair<QString, QString>> &values,
                        const QStringList &removed)
{
    TOdbcKeys keys;
    for (const QString &key : removed)
        keys.append({key, std::nullopt});
    for (const auto &[key, value] : values)
        keys.append({key, value});
    writeDataSource(dsn, keys);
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
    return registerDataSource(dsn, driver, {});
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
        addDataSource(dsn, SQLiteDriverName(),
                      {{u"Description"_s, description},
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
    addDataSource(dsn, TransoftDriverName(),
                  {{u"Description"_s, description},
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
    addDataSource(
        dsn, PervasiveDriverName(),
        {{u"Description"_s, description}, {u"DDFPATH"_s, ddfPath}, {u"DATAPATH"_s, dataPath}});
    return true;
}

bool CreateMSSQLDSN(const QString &dsn, const QString &description, const QString &server,
                    const QString &database)
{
    checkNewDataSource(dsn, MSSQLDriverName());
    addDataSource(
        dsn, MSSQLDriverName(),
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
    TOdbcKeys keys{{u"Description"_s, description}};
    if (server.isEmpty())
        keys.append({u"Server"_s, server});
    keys += mySQLServerKeys(server, QString());
    keys.append({u"Database"_s, database});
    addDataSource(dsn, driver, keys);
    return true;
}

bool CreateOracleDSN(const QString &dsn, const QString &description, const QString &server,
                     const QString &database)
{
    Q_UNUSED(database); // the Oracle driver takes the instance from the server name
    checkNewDataSource(dsn, OracleDriverName());
    addDataSource(dsn, OracleDriverName(),
                  {{u"Description"_s, description}, {u"SERVER"_s, server}});
    return true;
}

QList<QPair<QString, QString>> ClientDataSourceKeys(TDatasourceType type, const QString &dsn,
                                                    const QString &clientText)
{
    QList<QPair<QString, QString>> result;
    if (clientText.isEmpty())
        return result;
    for (const auto &[key, value] : clientKeys(type, dsn, clientText))
        if (value)
            result.append({key, *value});
    return result;
}

void SetTransoftPath(const QString &dsn, const QString &path)
{
    traceSettings(u"uSQL.SetTransoftPath: DSN ["_s + dsn + u"], Path ["_s + path + u']');
    changeDataSource(dsn, transoftPathKeys(dsn, path));
}

void SetTransoftReadOnly(const QString &dsn, bool readOnly)
{
    traceSettings(u"uSQL.SetTransoftReadOnly: DSN ["_s + dsn + u"], Value ["_s + yesNo(readOnly) +
                  u']');
    changeDataSource(dsn, {{u"ReadOnly"_s, yesNo(readOnly)}});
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
    const TOdbcKeys keys = mssqlKeys(server, database);
    if (!keys.isEmpty())
        changeDataSource(dsn, keys);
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
    traceSettings(u"uSQL.SetMySQLDatabase: DSN ["_s + dsn + u"], Server ["_s +
                  serverAndDatabase.left(dot) + u"], Database ["_s +
                  serverAndDatabase.mid(dot + 1) + u']');
    const TOdbcKeys keys = mySQLKeys(serverAndDatabase);
    if (!keys.isEmpty())
        changeDataSource(dsn, keys);
}

void SetORACLEDatabase(const QString &dsn, const QString &server)
{
    traceSettings(u"uSQL.SetORACLEDatabase: DSN ["_s + dsn + u"], Server ["_s + server + u']');
    changeDataSource(dsn, {{u"SERVER"_s, server}});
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
    changeDataSource(dsn, {{key, std::nullopt}});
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

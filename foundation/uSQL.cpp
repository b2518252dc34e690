#include "foundation/uSQL.h"

#include "foundation/UtStrin.h"
#include "foundation/uRegistry.h"

#include "platform/DataSet.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/Paths.h"
#include "platform/PlatformHooks.h"

#include <QtCore/QByteArray>
#include <QtCore/QFileInfo>

#define SQL_NOUNICODEMAP
#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>

#include <array>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kindSettings = 14;
constexpr int kindWarning = 17;

TDatasourceType g_currentDatasourceType = dtMSSQL;

bool isOneOf(TDatasourceType type, std::initializer_list<TDatasourceType> types)
{
    return (DatasourceTypeSet(types) & DatasourceTypeBit(type)) != 0;
}

} // namespace

// ---- Kinds -------------------------------------------------------------------------------

TDatasourceType DatasourceTypeFromInt(int value)
{
    if (value < 0 || value >= DatasourceTypeCount)
        return dtUnknown;
    return static_cast<TDatasourceType>(value);
}

QString DatasourceTypeName(TDatasourceType type)
{
    static const std::array<const char16_t *, DatasourceTypeCount> names = {
        u"dtISAM",          u"dtISAMp",        u"dtMSSQL",          u"dtORACLE",
        u"dtPervasiveSQL",  u"dtTransoft",     u"dtInformix",       u"dtParadox",
        u"dtPervasive2000", u"dtOracleNative", u"dtTransoftServer", u"dtPlaceholder3",
        u"dtMSSQLNative",   u"dtDB2",          u"dtDB2native",      u"dtInformixNative",
        u"dtMySQL",         u"dtUnknown"};
    return QString::fromUtf16(names[DatasourceTypeFromInt(type)]);
}

QString DatasourceTypeCaption(TDatasourceType type)
{
    static const std::array<const char16_t *, DatasourceTypeCount> captions = {
        u"ISAM (EASI/ACU ODBC)",
        u"ISAM (zweite Art)",
        u"Microsoft SQL-Server",
        u"ORACLE SQL-Server",
        u"Pervasive SQL",
        u"Transoft U/SQL ODBC",
        u"Informix-OnLine",
        u"Paradox",
        u"Pervasive 2000",
        u"ORACLE (SQL Link Driver)",
        u"Transoft U/SQL ODBC Server",
        u"Platzhalter",
        u"Microsoft SQL-Server (nativ)",
        u"DB2",
        u"DB2 (nativ)",
        u"Informix (nativ)",
        u"MySQL",
        u"unbekannt"};
    return QString::fromUtf16(captions[DatasourceTypeFromInt(type)]);
}

TDatasourceType CurrentDatasourceType()
{
    return g_currentDatasourceType;
}

void SetCurrentDatasourceType(TDatasourceType type)
{
    g_currentDatasourceType = DatasourceTypeFromInt(type);
}

void ResetCurrentDatasourceType()
{
    g_currentDatasourceType = dtMSSQL;
}

// ---- SQL dialect -------------------------------------------------------------------------

TDatasourceType DriverToDatasourceType(const QString &driverName)
{
    // Only a to z are upper-cased, as the driver names are plain ASCII.
    QString name = driverName;
    for (QChar &c : name) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    }
    const auto has = [&name](QStringView text) { return name.contains(text); };

    if (has(u"TRANSOFT"))
        return dtTransoft;
    if (has(u"ORACLE"))
        return dtORACLE;
    if (has(u"INFORMIX"))
        return dtInformix;
    if (has(u"PARADOX"))
        return dtParadox;
    if (has(u"EASI ODBC") || has(u"ACU ODBC"))
        return dtISAM;
    if (has(u"MYSQL"))
        return dtMySQL;
    if (has(u"PERVASIVE ODBC") && has(u"INTERFACE"))
        return dtPervasive2000;
    if (has(u"PERVASIVE"))
        return dtPervasiveSQL;
    if (has(u"SQL SERVER"))
        return dtMSSQL;
    if (has(u"CLIENT ACCESS ODBC DRIVER") || has(u"ISERIES ACCESS ODBC DRIVER"))
        return dtDB2;
    // The Linux drivers come last so that no name above changes its kind.
    if (has(u"SQLITE"))
        return dtTransoft;
    if (has(u"MARIADB"))
        return dtMySQL;
    return dtUnknown;
}

QString KontoColumnExpr(const QString &prefix, const QString &alias, TDatasourceType type)
{
    QString expr;
    if (isOneOf(type, {dtMSSQL, dtMSSQLNative}))
        expr = u"convert(int, "_s + prefix + u"_SA)*100000000+"_s + prefix + u"_NR "_s;
    else if (isOneOf(type, {dtORACLE, dtOracleNative, dtInformix, dtInformixNative, dtMySQL}))
        expr = prefix + u"_SA*100000000+"_s + prefix + u"_NR"_s;
    else if (isOneOf(type, {dtDB2, dtDB2native}))
        expr = u"int("_s + prefix + u"_SA)*100000000+"_s + prefix + u"_NR"_s;
    else
        expr = prefix;

    if (!alias.isEmpty()) {
        if (isOneOf(type, {dtInformix, dtInformixNative}))
            expr += u" as "_s + alias;
        else
            expr += u" \""_s + alias + u'"';
    }
    return expr;
}

QString DialectToken(const QString &token, TDatasourceType type)
{
    if (token == u"||")
        return isOneOf(type, {dtMSSQL, dtMSSQLNative}) ? u"+"_s : u"||"_s;
    if (token == u"substring(") {
        return isOneOf(type, {dtORACLE, dtInformix, dtOracleNative, dtInformixNative})
                   ? u"Substr("_s
                   : u"substring("_s;
    }
    if (token == u"convert(int,") {
        if (isOneOf(type, {dtORACLE, dtOracleNative}))
            return u"To_Number("_s;
        if (isOneOf(type, {dtInformix, dtInformixNative}))
            return u"("_s;
        if (isOneOf(type, {dtDB2, dtDB2native}))
            return u"int("_s;
        // MariaDB and SQLite know no convert(int, …); "(0+x)" keeps the caller's bracket.
        if (isOneOf(type, {dtMySQL, dtTransoft}))
            return u"(0+"_s;
        return u"convert(int,"_s;
    }
    return QString();
}

QString AdaptSQLToDialect(const QString &sql, TDatasourceType type)
{
    static const QString makeKonto = u"makekonto("_s;
    if (sql.startsWith(makeKonto)) {
        const int close = sql.indexOf(u')', makeKonto.size());
        const QString prefix = close < 0 ? sql.mid(makeKonto.size())
                                         : sql.mid(makeKonto.size(), close - makeKonto.size());
        return KontoColumnExpr(prefix, QString(), type);
    }
    QString result = sql;
    for (const QString &token : {u"||"_s, u"substring("_s, u"convert(int,"_s})
        result.replace(token, DialectToken(token, type));
    return result;
}

QStringList SessionSetupStatements(TDatasourceType type)
{
    if (type == dtMySQL) {
        // The SQL texts join with "||"; MariaDB reads it as OR unless told otherwise.
        return {u"SET SESSION sql_mode = CONCAT_WS(',', NULLIF(@@SESSION.sql_mode, ''), "
                u"'PIPES_AS_CONCAT')"_s};
    }
    return {};
}

// ---- Connecting --------------------------------------------------------------------------

bool IsOdbcDatasourceType(TDatasourceType type)
{
    return isOneOf(type, {dtISAM, dtISAMp, dtMSSQL, dtORACLE, dtPervasiveSQL, dtTransoft,
                          dtInformix, dtPervasive2000, dtTransoftServer, dtDB2, dtMySQL});
}

bool HasLinuxDriver(TDatasourceType type)
{
    return !isOneOf(type,
                    {dtParadox, dtOracleNative, dtMSSQLNative, dtDB2native, dtInformixNative});
}

QString NoLinuxDriverMessage(TDatasourceType type)
{
    return u"Für die Datenquellenart %1 gibt es unter Linux keinen Treiber."_s.arg(
        DatasourceTypeCaption(type));
}

namespace {

// The shipped values of the built-in logins; the settings may replace them. Kept here
// only, so that no other place holds a password.
struct TBuiltInLogin
{
    TDefaultLogin which;
    const char16_t *key;
    const char16_t *word;
};
constexpr TBuiltInLogin kBuiltInLogins[] = {
    {TDefaultLogin::OracleDB2, u"Standardkennwort ORACLE/DB2", u"KARDO"},
    {TDefaultLogin::Pervasive, u"Standardkennwort Pervasive", u"Vesmar"},
    {TDefaultLogin::Informix, u"Standardkennwort Informix", u"INFORMIX"},
    {TDefaultLogin::MySQL, u"Standardkennwort MySQL", u"kard"},
};
constexpr const char16_t *kGatewayKey = u"Gateway-Kennwort Transoft";
constexpr const char16_t *kGatewayWord = u"kqwpe";
constexpr const char16_t *kLoginSection = u"MORVEK software AG\\Datenbankanmeldung";

// Read without write-back, so that no password lands in the settings file unasked; the
// key names mark them as secret, so the settings trace shows them masked.
QString installationSetting(const QString &key, const QString &shipped)
{
    return GetHKLocalText(QString::fromUtf16(kLoginSection), key, shipped, true);
}

} // namespace

TDBLoginPair DefaultLogin(TDefaultLogin which)
{
    if (which == TDefaultLogin::SA)
        return {u"SA"_s, QString()};
    for (const TBuiltInLogin &login : kBuiltInLogins) {
        if (login.which == which) {
            // One word serves as user name and password.
            const QString word =
                installationSetting(QString::fromUtf16(login.key), QString::fromUtf16(login.word));
            return {word, word};
        }
    }
    return {};
}

QString GatewayPassword()
{
    return installationSetting(QString::fromUtf16(kGatewayKey), QString::fromUtf16(kGatewayWord));
}

TConnectRecipe ConnectRecipe(TDatasourceType type)
{
    TConnectRecipe r;
    switch (type) {
    case dtISAM:
    case dtISAMp:
    case dtTransoft:
    case dtTransoftServer:
        r.DsnCheck = true;
        break;
    case dtMSSQL:
        r = {QString(), true, TDefaultLogin::SA, true};
        break;
    case dtORACLE:
    case dtDB2:
        r = {QString(), true, TDefaultLogin::OracleDB2, true};
        break;
    case dtPervasiveSQL:
    case dtPervasive2000:
        r = {QString(), true, TDefaultLogin::Pervasive, false};
        break;
    case dtInformix:
        r = {QString(), true, TDefaultLogin::Informix, false};
        break;
    case dtMySQL:
        r = {QString(), true, TDefaultLogin::MySQL, false};
        break;
    case dtParadox:
        r.DriverName = u"STANDARD"_s;
        break;
    case dtOracleNative:
        r = {u"ORACLE"_s, false, TDefaultLogin::OracleDB2, true};
        break;
    case dtMSSQLNative:
        r = {u"MSSQL"_s, false, TDefaultLogin::SA, true};
        break;
    case dtDB2native:
        r = {u"DB2"_s, false, TDefaultLogin::OracleDB2, true};
        break;
    case dtPlaceholder3:
    case dtInformixNative:
    case dtUnknown:
        break;
    }
    return r;
}

TConnectParams BuildConnectParams(TDatasourceType type, const TConnectInput &in)
{
    TConnectParams out;
    out.DriverName = ConnectRecipe(type).DriverName;
    if (out.DriverName.isEmpty())
        out.AliasName = in.DatasourceName;

    QStringList &p = out.Params;
    const auto addLogin = [&p, &in] {
        p << u"USER NAME="_s + in.Login.User.left(30)
          << u"PASSWORD="_s + in.Login.Password.left(29);
    };

    switch (type) {
    case dtISAM:
    case dtISAMp:
        p << u"DATABASE NAME="_s + in.DatabaseName;
        break;
    case dtMSSQL:
    case dtORACLE:
    case dtInformix:
    case dtDB2:
    case dtMySQL:
        addLogin();
        break;
    case dtPervasiveSQL:
    case dtPervasive2000:
        p << u"DATABASE NAME="_s + in.DatabaseName;
        addLogin();
        break;
    case dtTransoft:
    case dtTransoftServer:
        p << u"USER NAME="_s << u"PASSWORD=;GR_UID=dba;GR_PWD="_s + GatewayPassword();
        break;
    case dtParadox:
        p << u"PATH="_s + in.DatasourceName << u"DEFAULT DRIVER=PARADOX"_s << u"ENABLE BCD=FALSE"_s;
        break;
    case dtOracleNative: {
        QString text = in.ClientText;
        QString protocol;
        if (text.contains(u':')) {
            const int sep = text.indexOf(u": ");
            if (sep < 0) {
                protocol = text;
                text.clear();
            } else {
                protocol = text.left(sep);
                text = text.mid(sep + 2);
            }
        }
        if (protocol.isEmpty())
            protocol = u"TNS"_s;
        p << u"SERVER NAME="_s + text << u"NET PROTOCOL="_s + protocol;
        addLogin();
        p << u"ENABLE INTEGERS=TRUE"_s;
        out.FailureName = u"Oracle über BDE: Protocol: "_s + protocol + u" Instanz: "_s + text;
        break;
    }
    case dtMSSQLNative: {
        QString text = in.ClientText;
        QString server;
        const int dot = text.indexOf(u'.');
        if (dot < 0) {
            server = text;
            text.clear();
        } else {
            server = text.left(dot);
            text = text.mid(dot + 1);
        }
        if (server.isEmpty())
            server = u"."_s;
        p << u"SERVER NAME="_s + server << u"DATABASE NAME="_s + text;
        addLogin();
        out.FailureName = u"MSSQL über BDE: Servername: "_s + server + u" Datenbank: "_s + text;
        break;
    }
    case dtDB2native:
        addLogin();
        p << u"DB2 DSN="_s + in.ClientText;
        out.FailureName = u"DB2 über BDE: DB2 DSN: "_s + in.ClientText;
        break;
    case dtPlaceholder3:
    case dtInformixNative:
    case dtUnknown:
        break;
    }
    return out;
}

void CheckLinuxDriver(TDatasourceType type)
{
    if (!HasLinuxDriver(type))
        throw Exception(NoLinuxDriverMessage(type));
}

int save_AsInteger(const TField &field)
{
    try {
        return int(ParseIntOrZero(field.AsString()));
    } catch (const std::exception &e) {
        const Exception *own = dynamic_cast<const Exception *>(&e);
        const QString message = own ? own->Message() : QString::fromUtf8(e.what());
        Platform::Trace(kindWarning,
                        u"save_AsInteger("_s + field.FieldName() + u") failed: "_s + message);
        return 0;
    }
}

// ---- ODBC data sources -------------------------------------------------------------------

namespace {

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
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return result;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);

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
    SQLFreeHandle(SQL_HANDLE_ENV, env);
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

bool SetOdbcConfigMode(TOdbcConfigMode mode)
{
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

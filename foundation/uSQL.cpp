/*
 * Maps each kind of data source to what the rest of the program needs: its group, its names, its
 * SQL dialect and its connection parameters. The kind number drives everything through switches,
 * name tables and bit-mask tests, so a new kind must be added in several places here. For a
 * connection, ConnectRecipe tells which checks and which login a kind takes, DefaultLogin supplies
 * the built-in login from the settings store, and BuildConnectParams turns the login that was
 * worked out into the parameter list. Only the current client's kind is kept as state;
 * AdaptSQLToDialect reads it for account expressions whatever kind it is given.
 */
#include "foundation/uSQL.h"

#include "foundation/UtStrin.h"
#include "foundation/uRegistry.h"

#include "platform/DataSet.h"
#include "platform/Exception.h"
#include "platform/ExceptionText.h"
#include "platform/PlatformHooks.h"
#include "platform/RunState.h"

#include <QtCore/QByteArray>

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace {

// The position of "Warning" in the kind names of uTrace.cpp; both must keep the same number, or
// the record gets another label.
constexpr int kindWarning = 17;

struct TDatasourceState
{
    TDatasourceType current = dtMSSQL; // the kind at program start
};

// Returns a reference into the run state, so the getter, the setter and the reset below all work
// on the same field.
TDatasourceType &currentType()
{
    return RunState<TDatasourceState>().current;
}

// Tests by bit mask. A number of 32 or more has no bit and therefore matches no list, so callers
// fall into their last branch.
bool isOneOf(TDatasourceType type, std::initializer_list<TDatasourceType> types)
{
    return (DatasourceTypeSet(types) & DatasourceTypeBit(type)) != 0;
}

} // namespace

// ---- Kinds -------------------------------------------------------------------------------

TDatasourceGroup DatasourceGroupOf(TDatasourceType kind)
{
    switch (kind) {
    case dtISAM:
    case dtISAMp:
    case dtTransoft:
    case dtTransoftServer:
        return TDatasourceGroup::Isam;
    case dtMSSQL:
    case dtMSSQLNative:
        return TDatasourceGroup::MsSql;
    case dtORACLE:
    case dtOracleNative:
        return TDatasourceGroup::Oracle;
    case dtInformix:
        return TDatasourceGroup::Informix;
    case dtDB2:
    case dtDB2native:
        return TDatasourceGroup::Db2;
    case dtMySQL:
        return TDatasourceGroup::MySql;
    // The Pervasive kinds, Paradox, the placeholder and dtInformixNative end here as well as
    // dtUnknown, so None does not mean that the kind itself is unknown.
    default:
        return TDatasourceGroup::None;
    }
}

// Stored numbers must pass here before they index a table or become the current kind: 16 gives
// dtMySQL, while -1 and 18 both give dtUnknown.
TDatasourceType DatasourceTypeFromInt(int value)
{
    if (value < 0 || value >= DatasourceTypeCount)
        return dtUnknown;
    return static_cast<TDatasourceType>(value);
}

QString DatasourceTypeName(TDatasourceType type)
{
    // Indexed by the kind's number, so the order must follow the enumeration exactly.
    // DatasourceTypeFromInt guards the index: a damaged kind such as 40 reads the last entry.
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
    // The same order rule as for the names above. These texts reach the user through
    // NoLinuxDriverMessage.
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
    return currentType();
}

void SetCurrentDatasourceType(TDatasourceType type)
{
    // The kind is brought into range before it is stored, so readers of the current kind get a
    // valid table index.
    currentType() = DatasourceTypeFromInt(type);
}

void ResetCurrentDatasourceType()
{
    currentType() = dtMSSQL;
}

// ---- SQL dialect -------------------------------------------------------------------------

TDatasourceType DriverToDatasourceType(const QString &driverName)
{
    // Only a to z are upper-cased, as the driver names are plain ASCII.
    QString name = driverName;
    // Upper-casing lets the tests below search for one spelling; 32 is the ASCII distance, 'a'
    // (97) to 'A' (65).
    for (QChar &c : name) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    }
    const auto has = [&name](QStringView text) { return name.contains(text); };

    // The first match wins, so the order decides for names that contain several of the words: a
    // driver name with both "Oracle" and "SQL Server" in it counts as dtORACLE.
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
    // Must stand before the plain PERVASIVE test, which would otherwise take these names too and
    // give dtPervasiveSQL.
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

// Builds SQL text for one account number from two columns. With kind digit 1 and number 10000 the
// database computes 1*100000000+10000 = 100010000. Prefix and alias go into the text as they are,
// so callers must pass plain column names.
QString KontoColumnExpr(const QString &prefix, const QString &alias, TDatasourceType type)
{
    QString expr;
    // For prefix K this gives "convert(int, K_SA)*100000000+K_NR " with a blank at the end. Kinds
    // in none of the lists have a single account column, and the prefix alone is its name.
    if (isOneOf(type, {dtMSSQL, dtMSSQLNative}))
        expr = u"convert(int, "_s + prefix + u"_SA)*100000000+"_s + prefix + u"_NR "_s;
    else if (isOneOf(type, {dtORACLE, dtOracleNative, dtInformix, dtInformixNative, dtMySQL}))
        expr = prefix + u"_SA*100000000+"_s + prefix + u"_NR"_s;
    else if (isOneOf(type, {dtDB2, dtDB2native}))
        expr = u"int("_s + prefix + u"_SA)*100000000+"_s + prefix + u"_NR"_s;
    else
        expr = prefix;

    // Informix takes the alias after "as" and without quotes; for the other kinds it is quoted,
    // which keeps its upper and lower case.
    if (!alias.isEmpty()) {
        if (isOneOf(type, {dtInformix, dtInformixNative}))
            expr += u" as "_s + alias;
        else
            expr += u" \""_s + alias + u'"';
    }
    return expr;
}

// Compares the token exactly, including case and the open bracket. AdaptSQLToDialect passes only
// the three known tokens, so the empty result for others never deletes text there.
QString DialectToken(const QString &token, TDatasourceType type)
{
    if (token == u"||")
        return isOneOf(type, {dtMSSQL, dtMSSQLNative}) ? u"+"_s : u"||"_s;
    if (token == u"substring(") {
        return isOneOf(type, {dtORACLE, dtInformix, dtOracleNative, dtInformixNative})
                   ? u"Substr("_s
                   : u"substring("_s;
    }
    // Each form opens exactly one bracket, because the caller's text still holds the closing one:
    // "convert(int,X)" becomes "To_Number(X)", "(X)", "int(X)" or "(0+X)". A form with more or
    // fewer brackets would break the statement.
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
    // "makekonto(K)" gives prefix K: the search starts behind the ten characters of the opening,
    // finds the bracket at 11 and takes one character. Without a closing bracket the whole rest is
    // the prefix.
    if (sql.startsWith(makeKonto)) {
        const int close = sql.indexOf(u')', makeKonto.size());
        const QString prefix = close < 0 ? sql.mid(makeKonto.size())
                                         : sql.mid(makeKonto.size(), close - makeKonto.size());
        // The account expression always follows the current client's kind (all callers
        // pass that kind; the tokens below follow the argument).
        return KontoColumnExpr(prefix, QString(), CurrentDatasourceType());
    }
    QString result = sql;
    // Plain, case-sensitive replacement, one token after the other. No replacement contains a
    // later token, so the order does not matter. For dtMSSQL "a||b" becomes "a+b".
    for (const QString &token : {u"||"_s, u"substring("_s, u"convert(int,"_s})
        result.replace(token, DialectToken(token, type));
    return result;
}

QStringList SessionSetupStatements(TDatasourceType type)
{
    // Adds to the session's mode instead of replacing it. NULLIF turns an empty mode into NULL,
    // which CONCAT_WS skips, so no stray comma arises: an empty mode gives just PIPES_AS_CONCAT.
    if (type == dtMySQL) {
        // The SQL texts join with "||"; MariaDB reads it as OR unless told otherwise.
        return {u"SET SESSION sql_mode = CONCAT_WS(',', NULLIF(@@SESSION.sql_mode, ''), "
                u"'PIPES_AS_CONCAT')"_s};
    }
    return {};
}

QString QuoteTableName(const QString &name, TDatasourceType type)
{
    // A working copy, since replace changes the string in place. Only the closing sign needs
    // doubling: for dtMSSQL the name a]b becomes [a]]b], and an opening bracket stays single.
    QString quoted = name;
    switch (type) {
    case dtMSSQL:
    case dtMSSQLNative:
        return u'[' + quoted.replace(u"]"_s, u"]]"_s) + u']';
    case dtMySQL:
        return u'`' + quoted.replace(u"`"_s, u"``"_s) + u'`';
    default:
        return u'"' + quoted.replace(u"\""_s, u"\"\""_s) + u'"';
    }
}

// ---- Connecting --------------------------------------------------------------------------

bool IsOdbcDatasourceType(TDatasourceType type)
{
    // The same kinds for which ConnectRecipe sets DsnCheck; a new ODBC kind belongs in both.
    return isOneOf(type, {dtISAM, dtISAMp, dtMSSQL, dtORACLE, dtPervasiveSQL, dtTransoft,
                          dtInformix, dtPervasive2000, dtTransoftServer, dtDB2, dtMySQL});
}

// Works by exclusion: a kind not listed counts as having a driver, so dtUnknown and dtPlaceholder3
// also pass CheckLinuxDriver.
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
    // The key under which an installation stores its own value. Changing the text here would make
    // stored values unfound and bring back the default.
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

// Reads the settings store at each call, so a changed setting takes effect at the next connection.
// It shares the store's main-thread rule.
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
    // Reached for TDefaultLogin::None, which has no entry in the table: an empty pair.
    return {};
}

QString GatewayPassword()
{
    return installationSetting(QString::fromUtf16(kGatewayKey), QString::fromUtf16(kGatewayWord));
}

// Lists every kind without a default branch, so that a compiler can warn when a new one is left
// out. The braces fill driver name, DSN check, login and client-login flag in that order; kinds
// that only break keep an empty driver name, no check and no login.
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
    // The recipe's driver name decides between the two ways: an empty one means an ODBC data
    // source, so the alias is set; a named driver leaves the alias empty.
    out.DriverName = ConnectRecipe(type).DriverName;
    if (out.DriverName.isEmpty())
        out.AliasName = in.DatasourceName;

    QStringList &p = out.Params;
    // Cuts the user name to 30 and the password to 29 characters; longer values are shortened
    // without a message.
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
        // These kinds do not use the caller's login. The gateway's user and password travel inside
        // the PASSWORD entry, separated by semicolons, so this must stay a single list entry.
        p << u"USER NAME="_s << u"PASSWORD=;GR_UID=dba;GR_PWD="_s + GatewayPassword();
        break;
    case dtParadox:
        p << u"PATH="_s + in.DatasourceName << u"DEFAULT DRIVER=PARADOX"_s << u"ENABLE BCD=FALSE"_s;
        break;
    case dtOracleNative: {
        QString text = in.ClientText;
        QString protocol;
        // Splits "protocol: instance" at the first colon with a blank after it: "TCP: inst1" gives
        // TCP and inst1. Without a colon the whole text is the instance and the protocol becomes
        // TNS; a colon with no blank after it makes the whole text the protocol.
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
        // Only the first dot separates: "srv1.buch" gives server srv1 and database buch, "srv1" a
        // server with no database name. ".buch" leaves the server empty, which then becomes ".",
        // SQL Server's name for the local machine.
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
        // Names the field, since the caller sees only 0 and cannot tell it from a real zero.
        Platform::Trace(kindWarning, u"save_AsInteger("_s + field.FieldName() + u") failed: "_s +
                                         ExceptionText(e));
        return 0;
    }
}

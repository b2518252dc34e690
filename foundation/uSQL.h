#pragma once

// Kinds of data source, their SQL dialects, the connection parameters per kind and the
// ODBC data sources (driver manager and installer) through which the program reaches
// the accounting data.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <initializer_list>

// The numbers are stored in the settings ("DatasourceType"): never renumber.
enum TDatasourceType : quint8 {
    dtISAM = 0,
    dtISAMp = 1,
    dtMSSQL = 2,
    dtORACLE = 3,
    dtPervasiveSQL = 4,
    dtTransoft = 5,
    dtInformix = 6,
    dtParadox = 7,
    dtPervasive2000 = 8,
    dtOracleNative = 9,
    dtTransoftServer = 10,
    dtPlaceholder3 = 11,
    dtMSSQLNative = 12,
    dtDB2 = 13,
    dtDB2native = 14,
    dtInformixNative = 15,
    dtMySQL = 16,
    dtUnknown = 17,
};
inline constexpr int DatasourceTypeCount = 18;

// A set of kinds as a 32-bit mask, bit n for kind n.
using TDatasourceTypes = quint32;
inline constexpr TDatasourceTypes AllDatasourceTypes = 0x3FFFF;
// The bit of a kind; 0 for a number beyond the mask (a damaged stored kind).
constexpr TDatasourceTypes DatasourceTypeBit(TDatasourceType type)
{
    return type < 32 ? TDatasourceTypes(1) << type : 0;
}
constexpr TDatasourceTypes DatasourceTypeSet(std::initializer_list<TDatasourceType> types)
{
    TDatasourceTypes set = 0;
    for (TDatasourceType t : types)
        set |= DatasourceTypeBit(t);
    return set;
}
// Whether kind is one of kinds.
constexpr bool KindIn(TDatasourceType kind, TDatasourceTypes kinds)
{
    return (kinds & DatasourceTypeBit(kind)) != 0;
}

// The kind groups, named once here. The suite's indexed files (0, 1, 5, 10): the short
// upper-case table names with one account column.
inline constexpr TDatasourceTypes IsamKinds =
    DatasourceTypeSet({dtISAM, dtISAMp, dtTransoft, dtTransoftServer});
// Those of them served by the suite's own ODBC driver (5, 10).
inline constexpr TDatasourceTypes SuiteFileKinds =
    DatasourceTypeSet({dtTransoft, dtTransoftServer});
// The SQL servers with the long table names (2, 3, 6, 9, 12, 13, 14, 16).
inline constexpr TDatasourceTypes RelationalKinds = DatasourceTypeSet(
    {dtMSSQL, dtORACLE, dtInformix, dtOracleNative, dtMSSQLNative, dtDB2, dtDB2native, dtMySQL});
// All SQL server kinds (2, 3, 4, 6, 9, 12, 13, 14, 15, 16): the relational ones with the
// Pervasive SQL and native Informix servers. The payroll tables of these kinds split the
// account into a kind digit and a number; a report's "dtDB" stands for this set.
inline constexpr TDatasourceTypes SqlServerKinds =
    RelationalKinds | DatasourceTypeSet({dtPervasiveSQL, dtInformixNative});

// The dialect a kind's SQL is written in; None for the kinds without SQL here.
enum class TDatasourceGroup { None, Isam, MsSql, Oracle, Informix, Db2, MySql };
TDatasourceGroup DatasourceGroupOf(TDatasourceType kind);

// A stored number as kind; numbers outside 0..17 count as dtUnknown.
TDatasourceType DatasourceTypeFromInt(int value);
// The enumeration name for traces ("dtTransoft").
QString DatasourceTypeName(TDatasourceType type);
// A German name of the kind for messages ("ORACLE (SQL Link Driver)").
QString DatasourceTypeCaption(TDatasourceType type);

// The kind of the current client's data; dtMSSQL at program start. GUI thread only.
TDatasourceType CurrentDatasourceType();
void SetCurrentDatasourceType(TDatasourceType type);
void ResetCurrentDatasourceType();

// ---- SQL dialect ----------------------------------------------------------------------

TDatasourceType DriverToDatasourceType(const QString &driverName);
// The account number (kind digit * 100000000 + number) of the columns named by Prefix.
QString KontoColumnExpr(const QString &prefix, const QString &alias, TDatasourceType type);
// The dialect form of "||", "substring(" or "convert(int,"; empty for any other token.
QString DialectToken(const QString &token, TDatasourceType type);
// The three tokens in the kind's form; a text that begins with "makekonto(" gives only the
// account expression of that prefix, in the current client's kind.
QString AdaptSQLToDialect(const QString &sql, TDatasourceType type);

// Quotes a table name for the dialect of the kind: "x" (standard, SQLite), `x` (MySQL),
// [x] (SQL Server); a closing quote inside the name is doubled.
QString QuoteTableName(const QString &name, TDatasourceType type);

// Statements to run on every new connection of the kind (MariaDB: "||" as concatenation).
QStringList SessionSetupStatements(TDatasourceType type);

// ---- Connecting -------------------------------------------------------------------------

// The kinds that work through an ODBC data source (0, 1, 2, 3, 4, 5, 6, 8, 10, 13, 16).
bool IsOdbcDatasourceType(TDatasourceType type);
// Kinds reached through a native database driver or Paradox: no driver on Linux.
bool HasLinuxDriver(TDatasourceType type);
// "Für die Datenquellenart … gibt es unter Linux keinen Treiber."
QString NoLinuxDriverMessage(TDatasourceType type);

// Which built-in login a kind falls back to.
enum class TDefaultLogin { None, SA, OracleDB2, Pervasive, Informix, MySQL };

struct TDBLoginPair
{
    QString User;
    QString Password;
};

// The built-in logins and the gateway password of the indexed-file server kinds; they are
// installation settings read from the settings store, with the shipped values as defaults.
TDBLoginPair DefaultLogin(TDefaultLogin which);
QString GatewayPassword();

// How the database component of one kind is set up before it connects.
struct TConnectRecipe
{
    QString DriverName;    // empty: an ODBC data source (alias); else the engine's driver
    bool DsnCheck = false; // the ODBC data source must exist
    TDefaultLogin Login = TDefaultLogin::None;
    bool ClientLoginFirst = false; // the client's own database login is tried first
};
TConnectRecipe ConnectRecipe(TDatasourceType type);

struct TConnectInput
{
    QString DatabaseName;   // the component's database name
    QString DatasourceName; // the data source (for Paradox the data folder)
    QString ClientText;     // the client's "Pfad: Mandant nnn" text (kinds 9, 12, 14)
    TDBLoginPair Login;     // the login worked out for kinds with a login step
};

struct TConnectParams
{
    QString DriverName;
    QString AliasName;   // the ODBC data source; empty for the native drivers and Paradox
    QStringList Params;  // "NAME=VALUE"
    QString FailureName; // the data-source name to show when connecting fails (9, 12, 14)
};
TConnectParams BuildConnectParams(TDatasourceType type, const TConnectInput &input);

// Raises Exception with NoLinuxDriverMessage for a kind that cannot connect here.
void CheckLinuxDriver(TDatasourceType type);

// ---- Dataset helper --------------------------------------------------------------------

class TField;
// The field's text as an integer (0 for text that is no number); a field that cannot be
// read gives 0 and a warning trace. Never raises.
int save_AsInteger(const TField &field);

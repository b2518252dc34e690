// Kinds of data source, their SQL dialects and the connection parameters per kind.
#include "foundation/uSQL.h"
#include "foundation/SharedTableNames.h"
#include "foundation/uRegistry.h"

#include "common/TestSettings.h"
#include "common/TestSupport.h"
#include "common/TraceCollector.h"
#include "platform/DataSet.h"
#include "platform/Exception.h"
#include "platform/PlatformHooks.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A select in the SQL Server form, as the master-data readers write their texts.
const QString kGenericSelect =
    u"SELECT Firmennummer, convert(int, KST_KTR_Satzart)*100000000+KST_KTR_Nummer, "
    u"Bezeichnung_1 || ' ' || Bezeichnung_2, substring(Matchcode, 1, 4) FROM KST_KTR_GER_AUFTR"_s;

// The stored number of a kind is its position in the name list, so a kind inserted or moved
// anywhere but at the end shifts the numbers behind it, and the comparison of names fails from
// that position on.
TEST(DatasourceTypeTest, StoredNumbersAndNamesNeverMove)
{
    // Order matters here: index 0 is dtISAM, index 5 dtTransoft, index 17 dtUnknown. The loop
    // below reads the list by the stored number.
    const QStringList names = {
        u"dtISAM"_s,          u"dtISAMp"_s,        u"dtMSSQL"_s,          u"dtORACLE"_s,
        u"dtPervasiveSQL"_s,  u"dtTransoft"_s,     u"dtInformix"_s,       u"dtParadox"_s,
        u"dtPervasive2000"_s, u"dtOracleNative"_s, u"dtTransoftServer"_s, u"dtPlaceholder3"_s,
        u"dtMSSQLNative"_s,   u"dtDB2"_s,          u"dtDB2native"_s,      u"dtInformixNative"_s,
        u"dtMySQL"_s,         u"dtUnknown"_s};
    // An ASSERT and not an EXPECT, because the loop indexes the list up to DatasourceTypeCount - 1
    // and a shorter list would be read beyond its end.
    ASSERT_EQ(names.size(), DatasourceTypeCount);
    for (int i = 0; i < DatasourceTypeCount; ++i) {
        const TDatasourceType type = DatasourceTypeFromInt(i);
        EXPECT_EQ(int(type), i);
        EXPECT_EQ(DatasourceTypeName(type), names[i]) << i;
        EXPECT_TRUE(AllDatasourceTypes & DatasourceTypeBit(type));
    }
    EXPECT_EQ(int(dtTransoft), 5);
    EXPECT_EQ(int(dtMySQL), 16);
    // 18 kinds take the bits 0 to 17, and 2^18 - 1 = 262143 has exactly these set. A new kind
    // changes this number.
    EXPECT_EQ(AllDatasourceTypes, 262143u);
    // 18 is the first number behind the last kind. Numbers on both sides of the valid range end up
    // as dtUnknown, which is itself the stored number 17.
    EXPECT_EQ(DatasourceTypeFromInt(18), dtUnknown);
    EXPECT_EQ(DatasourceTypeFromInt(-1), dtUnknown);
    // Bits 5, 10 and 13: 0x20 + 0x400 + 0x2000 = 0x2420.
    EXPECT_EQ(DatasourceTypeSet({dtTransoft, dtTransoftServer, dtDB2}), 0x2420u);
}

// The kind groups every reader builds its SQL on, for all 18 stored kinds.
TEST(DatasourceTypeTest, KindGroupsAreNamedOnce)
{
    using G = TDatasourceGroup;
    // The flags do not simply follow from the group. Relational holds for the rows of the groups
    // MsSql, Oracle, Informix, Db2 and MySql, while SqlServerKinds also takes in dtPervasiveSQL
    // and dtInformixNative, which belong to no group. SuiteFileKinds is the part of the Isam group
    // made up of the two Transoft kinds.
    const struct
    {
        TDatasourceType kind;
        G group;
        bool isam, suiteFile, relational, sqlServer;
    } cases[] = {
        {dtISAM, G::Isam, true, false, false, false},
        {dtISAMp, G::Isam, true, false, false, false},
        {dtMSSQL, G::MsSql, false, false, true, true},
        {dtORACLE, G::Oracle, false, false, true, true},
        {dtPervasiveSQL, G::None, false, false, false, true},
        {dtTransoft, G::Isam, true, true, false, false},
        {dtInformix, G::Informix, false, false, true, true},
        {dtParadox, G::None, false, false, false, false},
        {dtPervasive2000, G::None, false, false, false, false},
        {dtOracleNative, G::Oracle, false, false, true, true},
        {dtTransoftServer, G::Isam, true, true, false, false},
        {dtPlaceholder3, G::None, false, false, false, false},
        {dtMSSQLNative, G::MsSql, false, false, true, true},
        {dtDB2, G::Db2, false, false, true, true},
        {dtDB2native, G::Db2, false, false, true, true},
        {dtInformixNative, G::None, false, false, false, true},
        {dtMySQL, G::MySql, false, false, true, true},
        {dtUnknown, G::None, false, false, false, false},
    };
    // Checked at compile time, so a new kind without a row stops the build. It counts rows only;
    // that no kind appears twice is up to whoever edits the table.
    static_assert(std::size(cases) == DatasourceTypeCount);
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.kind));
        EXPECT_EQ(DatasourceGroupOf(c.kind), c.group);
        EXPECT_EQ(KindIn(c.kind, IsamKinds), c.isam);
        EXPECT_EQ(KindIn(c.kind, SuiteFileKinds), c.suiteFile);
        EXPECT_EQ(KindIn(c.kind, RelationalKinds), c.relational);
        EXPECT_EQ(KindIn(c.kind, SqlServerKinds), c.sqlServer);
    }
    // The mask has 32 bits, so 40 has no place in it. A shift that wraps would give 40 - 32 = 8,
    // the bit of dtPervasive2000, and the damaged number would pass as a member.
    EXPECT_FALSE(KindIn(TDatasourceType(40), AllDatasourceTypes)); // a damaged stored kind
}

// The current kind is state shared by the whole process. Code that depends on it has to set it
// first, as the makekonto tests further down do.
TEST(DatasourceTypeTest, CurrentKindStartsAsSqlServerAndResets)
{
    // Other tests in the same process set the kind and leave it set, so the default can only be
    // checked after a reset, whatever the order of the tests.
    ResetCurrentDatasourceType();
    EXPECT_EQ(CurrentDatasourceType(), dtMSSQL);
    SetCurrentDatasourceType(dtMySQL);
    EXPECT_EQ(CurrentDatasourceType(), dtMySQL);
    // Proves that a reset undoes a set, and also leaves the default behind for the tests that
    // follow.
    ResetCurrentDatasourceType();
    EXPECT_EQ(CurrentDatasourceType(), dtMSSQL);
}

// A driver name may contain the words of several rules, and the earliest matching rule wins.
// Moving a rule therefore changes the result for such mixed names even if the rule itself stays
// the same.
TEST(DriverToDatasourceTypeTest, MapsDriverNamesInRuleOrder)
{
    // Rows with mixed words fix the order: Transoft comes before Oracle, while SQLite and MariaDB
    // come last, so "MariaDB SQL Server proxy" is dtMSSQL and not dtMySQL. Rows that differ in
    // upper and lower case show that case is ignored. The longer Pervasive interface names give
    // dtPervasive2000, and the other Pervasive name gives dtPervasiveSQL.
    const struct
    {
        const char16_t *driver;
        TDatasourceType expected;
    } cases[] = {
        {u"Transoft Windows ODBC Driver", dtTransoft},
        {u"Transoft gateway for Oracle", dtTransoft}, // the first rule decides
        {u"Microsoft ODBC for ORACLE", dtORACLE},
        {u"Oracle in OraHome92", dtORACLE},
        {u"IBM INFORMIX ODBC DRIVER", dtInformix},
        {u"informix 3.82", dtInformix},
        {u"Microsoft Paradox Driver (*.db )", dtParadox},
        {u"EASI ODBC Driver", dtISAM},
        {u"acu odbc driver", dtISAM},
        {u"MySQL ODBC 5.1 Driver", dtMySQL},
        {u"Pervasive ODBC Client Interface", dtPervasive2000},
        {u"pervasive odbc engine interface", dtPervasive2000},
        {u"Pervasive Software ODBC-32", dtPervasiveSQL},
        {u"SQL Server", dtMSSQL},
        {u"SQL Server Native Client 10.0", dtMSSQL},
        {u"Client Access ODBC Driver (32-bit)", dtDB2},
        {u"iSeries Access ODBC Driver", dtDB2},
        {u"", dtUnknown},
        {u"PostgreSQL Unicode", dtUnknown},
        // The Linux drivers, tested after every rule above.
        {u"SQLite3", dtTransoft},
        {u"SQLite3 ODBC Driver", dtTransoft},
        {u"MariaDB Unicode", dtMySQL},
        {u"MariaDB Connector/ODBC", dtMySQL},
        {u"SQLite bridge for ORACLE", dtORACLE},
        {u"MariaDB SQL Server proxy", dtMSSQL},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(DriverToDatasourceType(QString::fromUtf16(c.driver)), c.expected)
            << QString::fromUtf16(c.driver).toStdString();
    }
}

// The dialect of every kind: the three tokens and the account expression.
TEST(SqlDialectTest, TokensAndAccountExpressionOverAllKinds)
{
    // The two columns _SA and _NR are joined into one number: SA 2 and NR 12345 give 2 * 100000000
    // + 12345 = 200012345. The blank at the end belongs to the SQL Server form and is compared
    // too; the Oracle and DB2 forms have none.
    const QString sqlServer = u"convert(int, Konto_SA)*100000000+Konto_NR "_s;
    const QString oracle = u"Konto_SA*100000000+Konto_NR"_s;
    const QString db2 = u"int(Konto_SA)*100000000+Konto_NR"_s;
    // The plus sign for concatenation occurs in the two MSSQL rows only, and Substr in the Oracle
    // and Informix rows only. Each cast token ends in an open bracket or goes on behind one,
    // because the closing bracket stays in the text being adapted. Rows with plain Konto use the
    // column as it is, without _SA and _NR.
    const struct
    {
        TDatasourceType type;
        const char16_t *concat;
        const char16_t *substring;
        const char16_t *intCast;
        QString konto;
    } cases[] = {
        {dtISAM, u"||", u"substring(", u"convert(int,", u"Konto"_s},
        {dtISAMp, u"||", u"substring(", u"convert(int,", u"Konto"_s},
        {dtMSSQL, u"+", u"substring(", u"convert(int,", sqlServer},
        {dtORACLE, u"||", u"Substr(", u"To_Number(", oracle},
        {dtPervasiveSQL, u"||", u"substring(", u"convert(int,", u"Konto"_s},
        {dtTransoft, u"||", u"substring(", u"(0+", u"Konto"_s}, // SQLite
        {dtInformix, u"||", u"Substr(", u"(", oracle},
        {dtParadox, u"||", u"substring(", u"convert(int,", u"Konto"_s},
        {dtPervasive2000, u"||", u"substring(", u"convert(int,", u"Konto"_s},
        {dtOracleNative, u"||", u"Substr(", u"To_Number(", oracle},
        {dtTransoftServer, u"||", u"substring(", u"convert(int,", u"Konto"_s},
        {dtPlaceholder3, u"||", u"substring(", u"convert(int,", u"Konto"_s},
        {dtMSSQLNative, u"+", u"substring(", u"convert(int,", sqlServer},
        {dtDB2, u"||", u"substring(", u"int(", db2},
        {dtDB2native, u"||", u"substring(", u"int(", db2},
        {dtInformixNative, u"||", u"Substr(", u"(", oracle},
        {dtMySQL, u"||", u"substring(", u"(0+", oracle}, // MariaDB
        {dtUnknown, u"||", u"substring(", u"convert(int,", u"Konto"_s},
    };
    ASSERT_EQ(std::size(cases), size_t(DatasourceTypeCount));
    for (const auto &c : cases) {
        SCOPED_TRACE(DatasourceTypeName(c.type).toStdString());
        EXPECT_EQ(DialectToken(u"||"_s, c.type), QString::fromUtf16(c.concat));
        EXPECT_EQ(DialectToken(u"substring("_s, c.type), QString::fromUtf16(c.substring));
        EXPECT_EQ(DialectToken(u"convert(int,"_s, c.type), QString::fromUtf16(c.intCast));
        EXPECT_EQ(KontoColumnExpr(u"Konto"_s, QString(), c.type), c.konto);
        // Has to come before the makekonto call below, which takes its form from the current kind
        // and not from its argument. The last row leaves dtUnknown set when the test ends.
        SetCurrentDatasourceType(c.type);
        EXPECT_EQ(AdaptSQLToDialect(u"makekonto(Konto)"_s, c.type), c.konto);
        // Both Informix kinds write the alias bare behind "as"; the others put it in double quotes
        // behind a blank.
        const bool informix = c.type == dtInformix || c.type == dtInformixNative;
        EXPECT_EQ(KontoColumnExpr(u"Konto"_s, u"KontoNr"_s, c.type),
                  c.konto + (informix ? u" as KontoNr"_s : u" \"KontoNr\""_s));
        // Only the three exact tokens are known.
        EXPECT_EQ(DialectToken(u"SUBSTRING("_s, c.type), QString());
        // The plus sign is a result for MSSQL but not a token of the generic form, so looking it
        // up finds nothing, even for MSSQL.
        EXPECT_EQ(DialectToken(u"+"_s, c.type), QString());
        // Qt compares a null and an empty QString as equal, so these checks accept either as the
        // answer for an unknown token.
        EXPECT_EQ(DialectToken(QString(), c.type), QString());
    }
}

TEST(SqlDialectTest, AccountExpressionWithAliasKeepsEachFormExactly)
{
    EXPECT_EQ(KontoColumnExpr(u"Wertzeilen"_s, u"WertzeilenNr"_s, dtInformix),
              u"Wertzeilen_SA*100000000+Wertzeilen_NR as WertzeilenNr"_s);
    // Two blanks stand before the alias: one ends the SQL Server expression and one begins the
    // alias part. Trimming either changes the generated text.
    EXPECT_EQ(KontoColumnExpr(u"Wertzeilen"_s, u"WertzeilenNr"_s, dtMSSQL),
              u"convert(int, Wertzeilen_SA)*100000000+Wertzeilen_NR  \"WertzeilenNr\""_s);
    EXPECT_EQ(KontoColumnExpr(u"Wertzeilen"_s, u"WertzeilenNr"_s, dtTransoft),
              u"Wertzeilen \"WertzeilenNr\""_s);
}

// The server dialects no engine here speaks are kept as exact texts.
TEST(SqlDialectTest, AdaptsAWholeSelectPerKindExactly)
{
    // Only the tokens are exchanged and the text around them stays. The blank behind
    // "convert(int," is therefore still there after the exchange, as in "To_Number(
    // KST_KTR_Satzart)", and the old closing bracket closes the new cast. For Informix the cast
    // shrinks to a plain pair of brackets.
    const struct
    {
        TDatasourceType type;
        const char16_t *expected;
    } cases[] = {
        {dtMSSQL,
         u"SELECT Firmennummer, convert(int, KST_KTR_Satzart)*100000000+KST_KTR_Nummer, "
         u"Bezeichnung_1 + ' ' + Bezeichnung_2, substring(Matchcode, 1, 4) FROM KST_KTR_GER_AUFTR"},
        {dtMSSQLNative,
         u"SELECT Firmennummer, convert(int, KST_KTR_Satzart)*100000000+KST_KTR_Nummer, "
         u"Bezeichnung_1 + ' ' + Bezeichnung_2, substring(Matchcode, 1, 4) FROM KST_KTR_GER_AUFTR"},
        {dtORACLE,
         u"SELECT Firmennummer, To_Number( KST_KTR_Satzart)*100000000+KST_KTR_Nummer, "
         u"Bezeichnung_1 || ' ' || Bezeichnung_2, Substr(Matchcode, 1, 4) FROM KST_KTR_GER_AUFTR"},
        {dtOracleNative,
         u"SELECT Firmennummer, To_Number( KST_KTR_Satzart)*100000000+KST_KTR_Nummer, "
         u"Bezeichnung_1 || ' ' || Bezeichnung_2, Substr(Matchcode, 1, 4) FROM KST_KTR_GER_AUFTR"},
        {dtInformix,
         u"SELECT Firmennummer, ( KST_KTR_Satzart)*100000000+KST_KTR_Nummer, "
         u"Bezeichnung_1 || ' ' || Bezeichnung_2, Substr(Matchcode, 1, 4) FROM KST_KTR_GER_AUFTR"},
        {dtDB2, u"SELECT Firmennummer, int( KST_KTR_Satzart)*100000000+KST_KTR_Nummer, "
                u"Bezeichnung_1 || ' ' || Bezeichnung_2, substring(Matchcode, 1, 4) FROM "
                u"KST_KTR_GER_AUFTR"},
        {dtDB2native, u"SELECT Firmennummer, int( KST_KTR_Satzart)*100000000+KST_KTR_Nummer, "
                      u"Bezeichnung_1 || ' ' || Bezeichnung_2, substring(Matchcode, 1, 4) FROM "
                      u"KST_KTR_GER_AUFTR"},
        {dtMySQL, u"SELECT Firmennummer, (0+ KST_KTR_Satzart)*100000000+KST_KTR_Nummer, "
                  u"Bezeichnung_1 || ' ' || Bezeichnung_2, substring(Matchcode, 1, 4) FROM "
                  u"KST_KTR_GER_AUFTR"},
        {dtISAM, u"SELECT Firmennummer, convert(int, KST_KTR_Satzart)*100000000+KST_KTR_Nummer, "
                 u"Bezeichnung_1 || ' ' || Bezeichnung_2, substring(Matchcode, 1, 4) FROM "
                 u"KST_KTR_GER_AUFTR"},
    };
    // The current kind is not set here: the select does not begin with makekonto, so the tokens
    // follow the kind passed in.
    for (const auto &c : cases) {
        EXPECT_EQ(AdaptSQLToDialect(kGenericSelect, c.type), QString::fromUtf16(c.expected))
            << DatasourceTypeName(c.type).toStdString();
    }
}

// A text that begins with makekonto( is not adapted but replaced as a whole by the account
// expression of the name in the brackets. Callers must not put more SQL behind it, since it does
// not appear in the result.
TEST(SqlDialectTest, MakeKontoGivesTheAccountExpressionOnly)
{
    SetCurrentDatasourceType(dtORACLE);
    // The part behind the closing bracket, here the concatenation and the FROM clause, is dropped.
    EXPECT_EQ(AdaptSQLToDialect(u"makekonto(Fix_Sachkonto) || 'x' FROM FBKTO"_s, dtORACLE),
              u"Fix_Sachkonto_SA*100000000+Fix_Sachkonto_NR"_s);
    SetCurrentDatasourceType(dtDB2);
    // Without a closing bracket the rest of the text is taken as the column name.
    EXPECT_EQ(AdaptSQLToDialect(u"makekonto(Gegenkonto"_s, dtDB2),
              u"int(Gegenkonto_SA)*100000000+Gegenkonto_NR"_s);
    SetCurrentDatasourceType(dtTransoft);
    // The Transoft form is the column name itself, so an empty name gives an empty text.
    EXPECT_EQ(AdaptSQLToDialect(u"makekonto()"_s, dtTransoft), QString());
    // The account expression is the current client's, whatever kind the caller names.
    const struct
    {
        // The two kinds differ in each row, which shows which one decides. In the second row the
        // convert form with its final blank comes from the current dtMSSQL although dtORACLE is
        // passed in.
        TDatasourceType current, given;
        const char16_t *expected;
    } kinds[] = {
        {dtORACLE, dtMSSQL, u"Konto_SA*100000000+Konto_NR"},
        {dtMSSQL, dtORACLE, u"convert(int, Konto_SA)*100000000+Konto_NR "},
        {dtTransoft, dtDB2, u"Konto"},
    };
    for (const auto &k : kinds) {
        SetCurrentDatasourceType(k.current);
        EXPECT_EQ(AdaptSQLToDialect(u"makekonto(Konto)"_s, k.given), QString::fromUtf16(k.expected))
            << DatasourceTypeName(k.current).toStdString();
    }
    // Only at the very start and in lower case.
    EXPECT_EQ(AdaptSQLToDialect(u" makekonto(Konto)"_s, dtMSSQL), u" makekonto(Konto)"_s);
    // In upper case the word has no special meaning, so the text goes through the normal token
    // exchange and the concatenation becomes a plus sign.
    EXPECT_EQ(AdaptSQLToDialect(u"MAKEKONTO(Konto) || x"_s, dtMSSQL), u"MAKEKONTO(Konto) + x"_s);
}

// The values cover real kinds (0, 5, 17), the last bit of the mask (31), the first number beyond
// it (32) and larger ones up to the highest value of a byte.
TEST(SqlDialectTest, KindBitsStayWithinTheMask)
{
    // A stored kind is one byte; numbers beyond the mask's 32 bits have no bit.
    for (int value : {0, 5, 17, 31, 32, 34, 40, 255}) {
        // The cast makes kinds the enumeration does not name, as a damaged stored byte would.
        const auto type = static_cast<TDatasourceType>(value);
        // The shift stands behind the range check because shifting a 32-bit value by 32 or more is
        // undefined in C++. For 17 the expected bit is 131072, for 34 it is 0.
        EXPECT_EQ(DatasourceTypeBit(type), value < 32 ? (TDatasourceTypes(1) << value) : 0u)
            << value;
        // A number without a bit must not disturb the other members of a set: dtMSSQL is still
        // found next to 255.
        EXPECT_EQ(DatasourceTypeSet({type, dtMSSQL}) & DatasourceTypeBit(dtMSSQL),
                  DatasourceTypeBit(dtMSSQL));
        // such a kind falls into the last dialect group, never into another by a wrapped shift
        if (value >= DatasourceTypeCount) {
            // 34 is the telling value: wrapped by 32 it would be 2, the number of dtMSSQL, and
            // would give the convert form and the plus sign. The plain column name shows that this
            // does not happen.
            EXPECT_EQ(KontoColumnExpr(u"Konto"_s, QString(), type), u"Konto"_s) << value;
            EXPECT_EQ(DialectToken(u"||"_s, type), u"||"_s) << value;
            EXPECT_EQ(DialectToken(u"convert(int,"_s, type), u"convert(int,"_s) << value;
        }
    }
}

TEST(SqlDialectTest, MySqlKeepsConcatenationAndSubstring)
{
    // Holds each of the three tokens once. For dtMySQL the first two map to themselves, so only
    // the cast may change.
    const QString text = u"SELECT a || b, substring(c, 1, 2), convert(int, d) FROM T"_s;
    EXPECT_EQ(AdaptSQLToDialect(text, dtMySQL),
              u"SELECT a || b, substring(c, 1, 2), (0+ d) FROM T"_s);
    // Tokens are replaced as written, case-sensitive and without rescanning.
    EXPECT_EQ(AdaptSQLToDialect(u"a||||b Substring(x) CONVERT(INT, y)"_s, dtMSSQL),
              u"a++b Substring(x) CONVERT(INT, y)"_s);
}

// ---- Connection parameters -------------------------------------------------------------

TEST(ConnectParamsTest, RecipeAndParameterListOverAllKinds)
{
    // One input serves all kinds, so the table shows what each takes from it. The client text
    // "SPX: ORCL" is split into protocol and server for dtOracleNative, but goes whole into the
    // server name for dtMSSQLNative, as it has no dot, and whole into the DSN for dtDB2native.
    TConnectInput in;
    in.DatabaseName = u"dbMORVEK"_s;
    in.DatasourceName = u"Kardo"_s;
    in.ClientText = u"SPX: ORCL"_s;
    in.Login = {u"hans"_s, u"geheim"_s};
    // One list entry that carries three settings divided by semicolons. The user and password of
    // the login do not appear in it. The password is asked for here, so the expectation follows
    // the settings in force.
    const QString gateway = u"PASSWORD=;GR_UID=dba;GR_PWD="_s + GatewayPassword();
    // Lists are compared entry by entry, so the user name has to come before the password.
    const QStringList login = {u"USER NAME=hans"_s, u"PASSWORD=geheim"_s};

    using L = TDefaultLogin;
    // Alias and driver name exclude each other: rows with a driver name have an empty alias, and
    // rows without one carry the data source name as alias. dtPlaceholder3, dtInformixNative and
    // dtUnknown get the alias but no parameters at all.
    const struct
    {
        TDatasourceType type;
        const char16_t *driver;
        bool dsnCheck;
        TDefaultLogin login;
        bool clientFirst;
        QString alias;
        QStringList params;
    } cases[] = {
        {dtISAM, u"", true, L::None, false, u"Kardo"_s, {u"DATABASE NAME=dbMORVEK"_s}},
        {dtISAMp, u"", true, L::None, false, u"Kardo"_s, {u"DATABASE NAME=dbMORVEK"_s}},
        {dtMSSQL, u"", true, L::SA, true, u"Kardo"_s, login},
        {dtORACLE, u"", true, L::OracleDB2, true, u"Kardo"_s, login},
        {dtPervasiveSQL, u"", true, L::Pervasive, false, u"Kardo"_s,
         QStringList{u"DATABASE NAME=dbMORVEK"_s} + login},
        {dtTransoft, u"", true, L::None, false, u"Kardo"_s, {u"USER NAME="_s, gateway}},
        {dtInformix, u"", true, L::Informix, false, u"Kardo"_s, login},
        {dtParadox,
         u"STANDARD",
         false,
         L::None,
         false,
         QString(),
         {u"PATH=Kardo"_s, u"DEFAULT DRIVER=PARADOX"_s, u"ENABLE BCD=FALSE"_s}},
        {dtPervasive2000, u"", true, L::Pervasive, false, u"Kardo"_s,
         QStringList{u"DATABASE NAME=dbMORVEK"_s} + login},
        {dtOracleNative, u"ORACLE", false, L::OracleDB2, true, QString(),
         QStringList{u"SERVER NAME=ORCL"_s, u"NET PROTOCOL=SPX"_s} + login +
             QStringList{u"ENABLE INTEGERS=TRUE"_s}},
        {dtTransoftServer, u"", true, L::None, false, u"Kardo"_s, {u"USER NAME="_s, gateway}},
        {dtPlaceholder3, u"", false, L::None, false, u"Kardo"_s, {}},
        {dtMSSQLNative, u"MSSQL", false, L::SA, true, QString(),
         QStringList{u"SERVER NAME=SPX: ORCL"_s, u"DATABASE NAME="_s} + login},
        {dtDB2, u"", true, L::OracleDB2, true, u"Kardo"_s, login},
        {dtDB2native, u"DB2", false, L::OracleDB2, true, QString(),
         login + QStringList{u"DB2 DSN=SPX: ORCL"_s}},
        {dtInformixNative, u"", false, L::None, false, u"Kardo"_s, {}},
        {dtMySQL, u"", true, L::MySQL, false, u"Kardo"_s, login},
        {dtUnknown, u"", false, L::None, false, u"Kardo"_s, {}},
    };
    // Guards against a kind without a row; as the loop runs over the table, such a kind would
    // otherwise go unchecked unnoticed.
    ASSERT_EQ(std::size(cases), size_t(DatasourceTypeCount));
    for (const auto &c : cases) {
        SCOPED_TRACE(DatasourceTypeName(c.type).toStdString());
        // The recipe depends on the kind alone, the parameters on kind and input. The driver name
        // is checked in both, so the two cannot drift apart.
        const TConnectRecipe recipe = ConnectRecipe(c.type);
        EXPECT_EQ(recipe.DriverName, QString::fromUtf16(c.driver));
        EXPECT_EQ(recipe.DsnCheck, c.dsnCheck);
        EXPECT_EQ(recipe.Login, c.login);
        EXPECT_EQ(recipe.ClientLoginFirst, c.clientFirst);
        const TConnectParams params = BuildConnectParams(c.type, in);
        EXPECT_EQ(params.DriverName, QString::fromUtf16(c.driver));
        EXPECT_EQ(params.AliasName, c.alias);
        EXPECT_EQ(params.Params, c.params);
        // Exactly the kinds of the ODBC table need a data source.
        EXPECT_EQ(IsOdbcDatasourceType(c.type), c.dsnCheck);
    }
}

TEST(ConnectParamsTest, NativeKindsReadTheClientText)
{
    // For Oracle the text is split at a colon followed by a blank: protocol before it, instance
    // behind it. With no colon, or nothing before it, the protocol is TNS. For MSSQL the dot
    // divides server and database; without a dot the database stays empty but its parameter is
    // still written, and a text that begins with the dot gives "." as server.
    const struct
    {
        TDatasourceType type;
        const char16_t *clientText;
        QStringList head;
        const char16_t *failureName;
    } cases[] = {
        {dtOracleNative,
         u"SPX: KARDO8",
         {u"SERVER NAME=KARDO8"_s, u"NET PROTOCOL=SPX"_s},
         u"Oracle über BDE: Protocol: SPX Instanz: KARDO8"},
        {dtOracleNative,
         u"KARDO8",
         {u"SERVER NAME=KARDO8"_s, u"NET PROTOCOL=TNS"_s},
         u"Oracle über BDE: Protocol: TNS Instanz: KARDO8"},
        // A colon without the blank: the whole text is the protocol.
        {dtOracleNative,
         u"TNS:KARDO8",
         {u"SERVER NAME="_s, u"NET PROTOCOL=TNS:KARDO8"_s},
         u"Oracle über BDE: Protocol: TNS:KARDO8 Instanz: "},
        {dtOracleNative,
         u": KARDO8",
         {u"SERVER NAME=KARDO8"_s, u"NET PROTOCOL=TNS"_s},
         u"Oracle über BDE: Protocol: TNS Instanz: KARDO8"},
        {dtMSSQLNative,
         u"MainServer.Kardo",
         {u"SERVER NAME=MainServer"_s, u"DATABASE NAME=Kardo"_s},
         u"MSSQL über BDE: Servername: MainServer Datenbank: Kardo"},
        {dtMSSQLNative,
         u"MainServer",
         {u"SERVER NAME=MainServer"_s, u"DATABASE NAME="_s},
         u"MSSQL über BDE: Servername: MainServer Datenbank: "},
        {dtMSSQLNative,
         u".Kardo",
         {u"SERVER NAME=."_s, u"DATABASE NAME=Kardo"_s},
         u"MSSQL über BDE: Servername: . Datenbank: Kardo"},
        {dtDB2native, u"KARDODB2", {}, u"DB2 über BDE: DB2 DSN: KARDODB2"},
    };
    for (const auto &c : cases) {
        TConnectInput in;
        in.ClientText = QString::fromUtf16(c.clientText);
        const TConnectParams params = BuildConnectParams(c.type, in);
        // Only the front of the list is compared, because login entries may follow. The DB2 row
        // has an empty head, as its DSN comes behind the login, so there the failure name below is
        // what checks the client text.
        EXPECT_EQ(params.Params.mid(0, c.head.size()), c.head) << in.ClientText.toStdString();
        EXPECT_EQ(params.FailureName, QString::fromUtf16(c.failureName));
    }
}

TEST(ConnectParamsTest, LoginIsCutToItsFieldLengths)
{
    TConnectInput in;
    // Both texts are longer than their limits, and the limits differ: the user keeps 30
    // characters, the password 29. Different letters show that neither text ends up in the other's
    // entry.
    in.Login = {QString(40, u'u'), QString(40, u'p')};
    const QStringList params = BuildConnectParams(dtMySQL, in).Params;
    EXPECT_EQ(params, (QStringList{u"USER NAME="_s + QString(30, u'u'),
                                   u"PASSWORD="_s + QString(29, u'p')}));
}

// The message text, the exception and HasLinuxDriver have to agree, and they are checked against
// one table.
TEST(ConnectParamsTest, KindsWithoutLinuxDriverAreRefusedInGerman)
{
    const struct
    {
        TDatasourceType type;
        const char16_t *message;
    } refused[] = {
        {dtParadox, u"Für die Datenquellenart Paradox gibt es unter Linux keinen Treiber."},
        {dtOracleNative,
         u"Für die Datenquellenart ORACLE (SQL Link Driver) gibt es unter Linux keinen Treiber."},
        {dtMSSQLNative, u"Für die Datenquellenart Microsoft SQL-Server (nativ) gibt es unter "
                        u"Linux keinen Treiber."},
        {dtDB2native, u"Für die Datenquellenart DB2 (nativ) gibt es unter Linux keinen Treiber."},
        {dtInformixNative,
         u"Für die Datenquellenart Informix (nativ) gibt es unter Linux keinen Treiber."},
    };
    // Collects the refused kinds while the table is walked, so that the second loop can tell them
    // from the rest without a second list.
    TDatasourceTypes refusedSet = 0;
    for (const auto &r : refused) {
        refusedSet |= DatasourceTypeBit(r.type);
        EXPECT_EQ(NoLinuxDriverMessage(r.type), QString::fromUtf16(r.message));
        try {
            // Has to throw. ADD_FAILURE behind it is reached only if it returns normally, and it
            // records the failure without throwing, so the catch block is not entered by it.
            CheckLinuxDriver(r.type);
            ADD_FAILURE() << "no error for " << DatasourceTypeName(r.type).toStdString();
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), QString::fromUtf16(r.message));
        }
    }
    for (int i = 0; i < DatasourceTypeCount; ++i) {
        const TDatasourceType type = DatasourceTypeFromInt(i);
        // The complement counts as well: 5 of the 18 kinds are refused, and the other 13 must
        // report a driver. Among them are dtUnknown and dtPlaceholder3, so a true result does not
        // mean that the kind can be connected.
        EXPECT_EQ(HasLinuxDriver(type), !(refusedSet & DatasourceTypeBit(type))) << i;
        if (HasLinuxDriver(type)) {
            EXPECT_NO_THROW(CheckLinuxDriver(type));
        }
    }
}

TEST(SaveAsIntegerTest, ReadsTheFieldTextAsNumberOrZero)
{
    TMemDataSet data({{u"Nummer"_s, ftString, 10}});
    // Text and expected value belong together by position. Text that is no number and empty text
    // both give 0, so a caller cannot tell them from a stored "0".
    const char16_t *texts[] = {u"42", u"-7", u"abc", u""};
    const int expected[] = {42, -7, 0, 0};
    for (const char16_t *text : texts)
        data.AppendRecord({QString::fromUtf16(text)});
    data.Open();
    // Reads the records in the order they were appended, moving on only after the comparison.
    for (int value : expected) {
        EXPECT_EQ(save_AsInteger(data.FieldByName(u"Nummer"_s)), value);
        data.Next();
    }
}

// Gives each test its own settings folder, so a value written by one test is not found by the
// next.
class DefaultLoginTest : public testing::Test
{
protected:
    // The order counts: the settings are pointed at the new folder before the name of the settings
    // file is asked for, and the file exists before it is checked.
    void SetUp() override
    {
        m_dir = TestSupport::FreshDir(u"defaultlogin"_s);
        TestSupport::InitSettingsIn(m_dir);
        // An installed program has its settings file.
        QFile(IniFileName()).open(QIODevice::WriteOnly);
        // The QFile above is a temporary object, destroyed at the end of its statement, so the
        // empty file is already closed here.
        CheckIniFile();
    }
    QString m_dir;
    // Built together with the fixture object and so before SetUp runs, and it lives until the test
    // is over.
    TestSupport::TraceCollector m_traces;
};

// Runs in three steps that build on each other: the built-in values, then a look at the settings
// file, then values from the settings. The shipped values have to be checked first, because the
// later writes replace them.
TEST_F(DefaultLoginTest, ShippedValuesUnlessTheSettingsSayOtherwise)
{
    EXPECT_EQ(DefaultLogin(TDefaultLogin::SA).User, u"SA"_s);
    EXPECT_EQ(DefaultLogin(TDefaultLogin::SA).Password, QString());
    EXPECT_TRUE(DefaultLogin(TDefaultLogin::None).User.isEmpty());

    // Only the length is compared, together with the rule that user and password are the same text
    // for these four. SA above differs: its password is empty.
    const struct
    {
        TDefaultLogin which;
        int length;
    } shipped[] = {{TDefaultLogin::OracleDB2, 5},
                   {TDefaultLogin::Pervasive, 6},
                   {TDefaultLogin::Informix, 8},
                   {TDefaultLogin::MySQL, 4}};
    for (const auto &s : shipped) {
        const TDBLoginPair login = DefaultLogin(s.which);
        EXPECT_EQ(login.User.size(), s.length);
        EXPECT_EQ(login.User, login.Password);
    }
    EXPECT_EQ(GatewayPassword(), u"kqwpe"_s);

    // Reading them writes no password into the settings file.
    QFile ini(IniFileName());
    // Opened for reading only, so the check itself cannot create or change the file.
    if (ini.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(ini.readAll().contains("kqwpe"));
    }

    // One setting supplies both halves of the MySQL login: the text written here comes back as
    // user and as password.
    SetHKLocalText(u"MORVEK software AG\\Datenbankanmeldung"_s, u"Standardkennwort MySQL"_s,
                   u"mysecret"_s);
    SetHKLocalText(u"MORVEK software AG\\Datenbankanmeldung"_s, u"Gateway-Kennwort Transoft"_s,
                   u"gwsecret"_s);
    // The same calls gave the shipped values a moment ago, so a changed setting takes effect
    // without a restart.
    EXPECT_EQ(DefaultLogin(TDefaultLogin::MySQL).User, u"mysecret"_s);
    EXPECT_EQ(DefaultLogin(TDefaultLogin::MySQL).Password, u"mysecret"_s);
    EXPECT_EQ(GatewayPassword(), u"gwsecret"_s);
    // An empty input is enough, since the Transoft parameters take nothing from the login.
    // value(1) is the entry behind the empty user name; for a list that is too short it returns an
    // empty text, so the test fails and does not crash.
    const QStringList params = BuildConnectParams(dtTransoft, {}).Params;
    EXPECT_EQ(params.value(1), u"PASSWORD=;GR_UID=dba;GR_PWD=gwsecret"_s);

    // Without this check the loop below would pass on an empty list and prove nothing.
    EXPECT_FALSE(m_traces.IsEmpty());
    for (const TestSupport::TraceLine &line : m_traces.Lines()) {
        const QString shown = line.text + u' ' + line.detail;
        // Both passwords set above end in "secret", so one search finds either of them.
        EXPECT_FALSE(shown.contains(u"secret"_s)) << shown.toStdString();
        EXPECT_FALSE(shown.contains(u"kqwpe"_s)) << shown.toStdString();
    }
}

// A closing quote character inside a name is doubled so that it does not end the name early: a]b
// becomes [a]]b] for MSSQL. dtTransoft and dtORACLE use double quotes, dtMySQL uses backticks.
TEST(SqlDialectTest, QuotesTableNamesPerDialect)
{
    EXPECT_EQ(QuoteTableName(u"a\"b"_s, dtTransoft), u"\"a\"\"b\""_s);
    EXPECT_EQ(QuoteTableName(u"a`b"_s, dtMySQL), u"`a``b`"_s);
    EXPECT_EQ(QuoteTableName(u"a]b"_s, dtMSSQL), u"[a]]b]"_s);
    EXPECT_EQ(QuoteTableName(u"a]b"_s, dtMSSQLNative), u"[a]]b]"_s);
    EXPECT_EQ(QuoteTableName(u"FBFIR"_s, dtORACLE), u"\"FBFIR\""_s);
}

} // namespace

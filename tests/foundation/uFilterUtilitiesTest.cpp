// The client state, the stored database login, the server directory and the program's
// database connection on the real engines: SQLite for the indexed-file kind, MariaDB for
// kind 16.
#include "foundation/uFilterUtilities.h"

#include "common/TestSettings.h"
#include "common/TestSupport.h"
#include "common/TraceCapture.h"
#include "fixtures/SuiteDatabase.h"
#include "fixtures/SystemFiles.h"
#include "foundation/OdbcDataSources.h"
#include "foundation/SharedTableNames.h"
#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uRegistry.h"
#include "foundation/uSQL.h"
#include "foundation/uTrace.h"
#include "foundation/uVisionObj.h"
#include "platform/Codepages.h"
#include "platform/Database.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Paths.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <QtCore/QCoreApplication>
#include <QtCore/QScopeGuard>

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Section of the settings under which these tests keep the kind, the name and the login of the
// data source. kClients is the other section; it holds one text per client under keys such as
// "Pfad: Mandant 003".
const QString kSection = u"MORVEK software AG\\Lumerantis"_s;
const QString kClients = u"MORVEK software AG\\Mandanten"_s;
// The euro sign is the telling character here: it exists in Cp1252 but not in Latin-1, so a
// conversion through the wrong one of the two loses it while the umlauts and ß still come through.
const QString kUmlautText = u"Größe äöü ß € Straße"_s;
const QString kUmlautUser = u"Jürgen"_s;
const QString kUmlautPassword = u"Käse€42"_s;
// The database on the MariaDB server that these tests own.
// One database per process: tests of several processes share the server.
const QString kMariaDbName =
    u"morvek_filterutil_"_s + QString::number(QCoreApplication::applicationPid());

// Makes an empty file together with its missing parent folders; a file already there is cut to
// zero length. The ASSERT leaves only this function, so after a failure the calling test still
// runs on.
void touch(const QString &fileName)
{
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile f(fileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << fileName.toStdString();
}

// Gives each test its own root folder, settings kept in that folder and an empty list of ODBC data
// sources. A test therefore has to create the data source it connects through, with one of the two
// Make methods.
class FilterUtilitiesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The root has to exist first, because the settings are placed in it and the client's data
        // folder is later built below it.
        m_root = TestSupport::FreshDir(u"filterutil"_s);
        TestSupport::InitSettingsIn(m_root);
        TestSupport::ClearOdbcDataSources();
    }

    // A kind-5 data source on an SQLite file in a fresh data folder of the client.
    QString MakeSqliteSource(const QString &dsn)
    {
        const QString data = m_root + u"/daten/M001"_s;
        QDir().mkpath(data);
        // the client's database (an empty file is an empty SQLite database); a missing one
        // is an error at connect
        TestSupport::WriteFile(SqliteDatabasePath(data), QByteArray());
        QString dictionary;
        // EXPECT instead of ASSERT, since the ASSERT macros return without a value and so cannot
        // stand in a method that returns the folder.
        EXPECT_TRUE(CreateTransoftDSN(dsn, u"Testmandant"_s, dictionary, data, false));
        return data;
    }

    // A data source (MariaDB driver) on our own database of the CI server.
    bool MakeMariaDbSource(const QString &dsn, TestSupport::MariaDbConnection &server)
    {
        // Filled for the caller as well, who needs user and password from it for the stored login.
        // An empty host means there is no server to use; the method then returns false and the
        // calling tests stop on that.
        server = TestSupport::RequireMariaDb();
        if (server.host.isEmpty())
            return false;
        TDatabase admin;
        // Connects without naming a database, because the one these tests own may not exist before
        // the next statement has run.
        admin.SetConnectionString(TestSupport::MariaDbConnectionString(server, QString()));
        admin.Open();
        admin.Execute(u"CREATE DATABASE IF NOT EXISTS "_s + kMariaDbName +
                      u" CHARACTER SET utf8mb4"_s);
        admin.Close();
        // Server and port travel as one text, "dbhost" and 3306 as "dbhost:3306", while the
        // database name is an argument of its own.
        return CreateMySQLDSN(dsn, u"Testmandant"_s, u"%1:%2"_s.arg(server.host).arg(server.port),
                              kMariaDbName);
    }

    QString m_root;
};

// ---- The stored login -------------------------------------------------------------------

TEST_F(FilterUtilitiesTest, LoginRecordScramblesToEightyFourLettersAndBack)
{
    // The login has umlauts and a euro sign in it, so the round trip also covers the conversion of
    // the texts into the record's bytes and back.
    const TDBLogin login = MakeDBLogin(kUmlautUser, kUmlautPassword);
    const QByteArray letters = ScrambleDBLogin(login);
    ASSERT_EQ(letters.size(), 84);
    // Sixteen different letters carry four bits each, so the 84 letters have room for 42 bytes.
    // Being plain capitals, they can stand in a settings file without any quoting.
    for (char c : letters)
        ASSERT_TRUE(c >= 'A' && c <= 'P') << letters.constData();

    const TDBLogin back = UnscrambleDBLogin(letters);
    EXPECT_EQ(back.User(), kUmlautUser);
    EXPECT_EQ(back.Password(), kUmlautPassword);
    // Compares the whole record, so bytes behind the end of a short text count too; User() and
    // Password() alone would not show a difference there.
    EXPECT_EQ(std::memcmp(&back, &login, sizeof login), 0);

    // The record is fixed at 20 characters per text.
    const TDBLogin longOne =
        UnscrambleDBLogin(ScrambleDBLogin(MakeDBLogin(u"A123456789B123456789C"_s, u"x"_s)));
    // The name put in has 21 characters. The final "C" is cut off without an error and the first
    // 20 come back.
    EXPECT_EQ(longOne.User(), u"A123456789B123456789"_s);
}

TEST_F(FilterUtilitiesTest, StoredLoginOfAnotherLengthIsEmpty)
{
    const QByteArray good = ScrambleDBLogin(MakeDBLogin(u"dba"_s, u"geheim"_s));
    // The lengths are 0, 83, 86 and 42. The text of 86 begins with a complete valid login and
    // still counts as none: the length must be exactly 84, and nothing is decoded from a part.
    for (const QByteArray &text : {QByteArray(), good.left(83), good + "AA", good.left(42)}) {
        const TDBLogin login = UnscrambleDBLogin(text);
        EXPECT_TRUE(login.User().isEmpty()) << text.size();
        EXPECT_TRUE(login.Password().isEmpty()) << text.size();
    }
}

TEST_F(FilterUtilitiesTest, StoredLoginRoundTripsScrambledThroughTheSettings)
{
    WriteStoredDBLogin(kSection, MakeDBLogin(kUmlautUser, kUmlautPassword));

    // Only the letters reach the file, and the file is private.
    const QByteArray file = TestSupport::ReadFile(IniFileName());
    // Reads the value as raw bytes, so that the same letters can be looked up in the file's own
    // content below.
    const QByteArray stored = GetHKLocal(kSection, DBLoginKey(), QByteArray(), true);
    EXPECT_EQ(stored.size(), 84);
    EXPECT_TRUE(file.contains("SQL-Zugangsinformationen=" + stored));
    // The plain texts are looked for as Cp1252 bytes, where "ä", "ü" and the euro sign take one
    // byte each.
    EXPECT_FALSE(file.contains(Cp1252::fromUnicode(kUmlautPassword)));
    EXPECT_FALSE(file.contains(Cp1252::fromUnicode(kUmlautUser)));
    EXPECT_EQ(TestSupport::FileMode(IniFileName()), 0600u);

    // The default "x"/"y" differs from what was stored, so a read that fell back to the default
    // would fail the next two checks.
    const TDBLogin back = ReadStoredDBLogin(kSection, MakeDBLogin(u"x"_s, u"y"_s));
    EXPECT_EQ(back.User(), kUmlautUser);
    EXPECT_EQ(back.Password(), kUmlautPassword);

    // A missing login is the default, written back in its scrambled form.
    const QString other = u"MORVEK software AG\\Halvoni"_s;
    // Nothing was ever stored under this second section. The call is thus a read that also writes:
    // afterwards the section holds the same 84 letters that scrambling the default gives.
    const TDBLogin fallback = ReadStoredDBLogin(other, MakeDBLogin(u"kard"_s, u"kard"_s));
    EXPECT_EQ(fallback.User(), u"kard"_s);
    EXPECT_EQ(GetHKLocal(other, DBLoginKey(), QByteArray(), true),
              ScrambleDBLogin(MakeDBLogin(u"kard"_s, u"kard"_s)));
}

// ---- The server directory -----------------------------------------------------------------

TEST_F(FilterUtilitiesTest, ServerDirectoryNeedsAllThreeSystemFiles)
{
    struct Case
    {
        const char *name;
        QStringList files; // below the candidate folder
        bool expected;
    };
    // Upper and lower case make no difference, neither in the file names nor in the folder
    // "global". The three files must lie together, though: in "split" all of them exist, but two
    // are in the folder and one is in its subfolder, and that is refused.
    const Case cases[] = {
        {"upper case", {u"TTSMA"_s, u"TTSMM"_s, u"TTSFI"_s}, true},
        {"lower case", {u"ttsma"_s, u"ttsmm"_s, u"ttsfi"_s}, true},
        {"in global", {u"Global/TTSMA"_s, u"Global/ttsmm"_s, u"Global/TTSFI"_s}, true},
        {"one missing", {u"TTSMA"_s, u"TTSMM"_s}, false},
        {"split", {u"TTSMA"_s, u"TTSMM"_s, u"global/TTSFI"_s}, false},
        {"empty", {}, false},
    };
    for (const Case &c : cases) {
        // A new folder for each case, since files left from an earlier one could complete the set
        // in "one missing" or "split".
        const QString dir = TestSupport::FreshDir(u"srv-"_s + QString::fromLatin1(c.name));
        for (const QString &file : c.files)
            touch(dir + u'/' + file);
        // The argument is both input and output: the call rewrites the path it is given.
        QString path = dir;
        EXPECT_EQ(IsServerDirectory(path), c.expected) << c.name;
        // The closing slash is added whatever the answer is, so it is expected in the false cases
        // too. For "in global" the path stays the outer folder and does not become the subfolder.
        EXPECT_EQ(path, dir + u'/') << c.name;
    }

    // A stored Windows path goes through the drive map.
    const QString mapped = TestSupport::FreshDir(u"srv-mapped"_s);
    for (const QString &file : {u"TTSMA"_s, u"TTSMM"_s, u"TTSFI"_s})
        touch(mapped + u"/MORVEK/"_s + file);
    // Maps drive S: to the test folder, so "S:\MORVEK" turns into "<mapped>/MORVEK/": the drive is
    // replaced, the backslash becomes a slash and a closing slash is added. The caller gets the
    // translated path back.
    SetDriveMap({{u'S', mapped}});
    QString stored = u"S:\\MORVEK"_s;
    EXPECT_TRUE(IsServerDirectory(stored));
    EXPECT_EQ(stored, mapped + u"/MORVEK/"_s);

    // An empty path is refused and not taken for the current folder or the root.
    QString empty;
    EXPECT_FALSE(IsServerDirectory(empty));
}

TEST_F(FilterUtilitiesTest, FindServerDirectoryTriesStoredPathThenProgramFolders)
{
    // <root>/MORVEK/prog/bin is the program folder; the system files lie two levels up.
    const QString base = TestSupport::FreshDir(u"find-server"_s);
    const QString program = base + u"/MORVEK/prog/bin"_s;
    QDir().mkpath(program);
    for (const QString &file : {u"TTSMA"_s, u"TTSMM"_s, u"TTSFI"_s})
        touch(base + u"/MORVEK/"_s + file);

    // "[default]" is the placeholder for "no path chosen". The search then starts from the program
    // folder and returns the folder it found in the same variable.
    QString path = u"[default]"_s;
    EXPECT_TRUE(FindServerDirectory(path, program));
    EXPECT_EQ(path, base + u"/MORVEK/"_s);

    // A stored path that is a server directory wins over the program's folders.
    const QString own = TestSupport::FreshDir(u"find-server-own"_s);
    // The files lie in the "global" subfolder this time, yet the result is the folder above it, as
    // it is for IsServerDirectory.
    for (const QString &file : {u"TTSMA"_s, u"TTSMM"_s, u"TTSFI"_s})
        touch(own + u"/global/"_s + file);
    path = own;
    EXPECT_TRUE(FindServerDirectory(path, program));
    EXPECT_EQ(path, own + u'/');

    const QString nowhere = TestSupport::FreshDir(u"find-server-none/a/b/c"_s);
    path = u"[default]"_s;
    EXPECT_FALSE(FindServerDirectory(path, nowhere));
    // After a search without result the variable no longer holds "[default]" but a path that was
    // not found to be a server directory. A caller must go by the return value and not by the
    // text.
    EXPECT_EQ(path, u"/MORVEK/"_s);
}

TEST_F(FilterUtilitiesTest, CanWriteDirectoryLeavesNothingBehind)
{
    const QString dir = TestSupport::FreshDir(u"writable"_s);
    EXPECT_TRUE(CanWriteDirectory(dir));
    // The folder must be empty after a successful check, so whatever the check writes to find out
    // is gone again when it returns.
    EXPECT_TRUE(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    // A missing folder counts as not writable; the check is not expected to create it.
    EXPECT_FALSE(CanWriteDirectory(dir + u"/fehlt"_s));
    EXPECT_FALSE(CanWriteDirectory(QString()));
    // The superuser may write despite the permission bits, so this part would fail for root and is
    // left out there.
    if (::geteuid() != 0) {
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner);
        EXPECT_FALSE(CanWriteDirectory(dir));
        // Gives the write permission back, because without it the folder's entries could not be
        // changed or removed later.
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

// ---- Initialisation -----------------------------------------------------------------------

TEST_F(FilterUtilitiesTest, InitialisationFindsServerAndDictionaryAndReadsTheSwitch)
{
    const QString base = TestSupport::FreshDir(u"init"_s);
    // This is the path of the program file itself, not of its folder as in FindServerDirectory.
    // The last part, "lumerant", is a name the initialisation looks at; "zintrap" further down is
    // treated differently.
    const QString program = base + u"/Lumerant/lumerant"_s;
    QDir().mkpath(base + u"/Lumerant"_s);
    for (const QString &file : {u"TTSMA"_s, u"TTSMM"_s, u"TTSFI"_s})
        touch(base + u"/server/"_s + file);
    // Stored without a closing slash; the server directory is reported with one.
    SetHKLocalText(u"Allgemein"_s, u"Server-Pfad"_s, base + u"/server"_s);
    touch(base + u"/Lumerant/udd/VESMARDICT.udd"_s);

    InitFilterUtilities(program, {u"/M:1"_s});
    EXPECT_EQ(ServerDirectory(), base + u"/server/"_s);
    EXPECT_EQ(DataDictionaryFile(), base + u"/Lumerant/udd/VESMARDICT.udd"_s);
    EXPECT_TRUE(ChangeDSNProperties());

    // The folder above the program's is asked first.
    touch(base + u"/UDD/Vesmardict.UDD"_s);
    // The argument has an "x" in front and still counts, so the switch is recognised inside an
    // argument and need not be the whole of it. The dictionary is likewise found under another
    // spelling of folder and file than before.
    InitFilterUtilities(program, {u"x-DoNotChangeDSN"_s});
    EXPECT_EQ(DataDictionaryFile(), base + u"/UDD/Vesmardict.UDD"_s);
    EXPECT_FALSE(ChangeDSNProperties());

    // The switch is case-sensitive.
    InitFilterUtilities(program, {u"-donotchangedsn"_s});
    // The call before had turned the property off. That it is on again shows that each
    // initialisation sets it anew from its own arguments and does not keep the earlier value.
    EXPECT_TRUE(ChangeDSNProperties());

    // The suite's set-up program leaves the server directory alone.
    SetServerDirectory(u"/unverändert/"_s);
    InitFilterUtilities(base + u"/Lumerant/zintrap"_s, {});
    EXPECT_EQ(ServerDirectory(), u"/unverändert/"_s);

    // Without a stored path "[default]" is written back and searched for.
    DeleteHKLocal(u"Allgemein"_s, u"Server-Pfad"_s);
    // Both dictionaries have to go, as either of them would be found. The empty result then also
    // shows that the path from an earlier initialisation does not live on.
    QFile::remove(base + u"/UDD/Vesmardict.UDD"_s);
    QFile::remove(base + u"/Lumerant/udd/VESMARDICT.udd"_s);
    InitFilterUtilities(program, {});
    EXPECT_EQ(GetHKLocalText(u"Allgemein"_s, u"Server-Pfad"_s, QString(), true), u"[default]"_s);
    EXPECT_TRUE(DataDictionaryFile().isEmpty());
}

TEST_F(FilterUtilitiesTest, OldOrMissingDriverManagerEndsTheProgram)
{
    // The version is one number, major times 100 plus minor: 300 is 3.00, and 205 is shown to the
    // user as 2.05. Version 3 is the lowest these checks accept, and 0 stands for a manager that
    // could not be started.
    EXPECT_GE(OdbcManagerVersion(), 300);
    EXPECT_NO_THROW(CheckOdbcManagerVersion(OdbcManagerVersion()));
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());

    struct Case
    {
        int version;
        QString text;
    };
    const Case cases[] = {
        {0, u"Die ODBC-Treiberverwaltung (unixODBC) konnte nicht initialisiert werden. Bitte "
            u"installieren Sie sie neu oder beseitigen Sie eventuell vorhandene Fehler!\r\n\r\n"
            u"Das Programm wird jetzt beendet."_s},
        {205, u"Die ODBC-Treiberverwaltung (unixODBC) ist veraltet. Die gefundene "
              u"Versionsnummer ist 2.05. Bitte installieren Sie eine neuere Version!\r\n\r\n"
              u"Das Programm wird jetzt beendet."_s},
    };
    for (const Case &c : cases) {
        // The responder collects messages across calls, so it is emptied for each case; otherwise
        // the second case would count two messages and read the first one's text.
        TestSupport::Responder().Reset();
        EXPECT_THROW(CheckOdbcManagerVersion(c.version), EProgramExit) << c.version;
        ASSERT_EQ(TestSupport::Responder().messages.size(), 1) << c.version;
        EXPECT_EQ(TestSupport::Responder().messages.first().text, c.text);
        EXPECT_EQ(TestSupport::Responder().messages.first().type, mtError);
    }
}

// ---- Typed values through parameters and fields -------------------------------------------

void RoundTripTypedValues(TDatabase &db, const QString &createTable)
{
    // On the MariaDB server the table can be left over from a test that stopped halfway. The
    // column types come from the caller because the engines differ, for example TIMESTAMP for
    // SQLite and DATETIME for MariaDB.
    db.Execute(u"DROP TABLE IF EXISTS FU_WERTE"_s);
    db.Execute(createTable);
    // The leap day and the last seconds of 1999 are values where a wrong conversion between day
    // number and calendar date shows at once.
    const TDateTime date = EncodeDate(2024, 2, 29);
    const TDateTime stamp = EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 58, 0);
    struct Row
    {
        int id;
        int i;
        double f;
        TDateTime d;
        TDateTime ts;
        QString s;
    };
    // 2147483647 is the largest 32-bit integer. The fractions .875 and .5 are exact in binary, so
    // rounding does not blur the comparison. The text "'; --" would end a quoted literal and start
    // a comment if it were pasted into the statement, which makes it a test of real parameter
    // binding.
    const Row rows[] = {{1, 2147483647, 1234567.875, date, stamp, kUmlautText},
                        {2, -5, -0.5, EncodeDate(1900, 1, 1), EncodeDate(2038, 1, 19), u"'; --"_s}};

    TQuery insert(&db);
    insert.SQL().Add(u"INSERT INTO FU_WERTE (ID, I, F, D, TS, S, N) "
                     u"VALUES (:ID, :I, :F, :D, :TS, :S, :N)"_s);
    // One query object runs the same statement for both rows, so every parameter is set again in
    // each round; a forgotten one would carry the value of the row before.
    for (const Row &row : rows) {
        insert.ParamByName(u"ID"_s).SetAsInteger(row.id);
        insert.ParamByName(u"I"_s).SetAsInteger(row.i);
        insert.ParamByName(u"F"_s).SetAsFloat(row.f);
        insert.ParamByName(u"D"_s).SetAsDate(row.d);
        insert.ParamByName(u"TS"_s).SetAsDateTime(row.ts);
        insert.ParamByName(u"S"_s).SetAsString(row.s);
        // A NULL brings no type with it, unlike the values set above, so the type is named before
        // the parameter is cleared.
        insert.ParamByName(u"N"_s).SetDataType(ftInteger);
        insert.ParamByName(u"N"_s).Clear();
        insert.ExecSQL();
    }

    // Each row on its own: the text and the number both find it through a parameter.
    TQuery select(&db);
    select.SQL().Add(u"SELECT ID, I, F, D, TS, S, N FROM FU_WERTE WHERE S = :S AND ID = :ID"_s);
    for (const Row &row : rows) {
        select.ParamByName(u"S"_s).SetAsString(row.s);
        select.ParamByName(u"ID"_s).SetAsInteger(row.id);
        select.Open();
        ASSERT_FALSE(select.Eof()) << row.id;
        EXPECT_EQ(select.FieldByName(u"ID"_s).AsInteger(), row.id);
        EXPECT_EQ(select.FieldByName(u"I"_s).AsInteger(), row.i);
        EXPECT_DOUBLE_EQ(select.FieldByName(u"F"_s).AsFloat(), row.f);
        EXPECT_DOUBLE_EQ(select.FieldByName(u"D"_s).AsDateTime(), row.d) << row.id;
        EXPECT_DOUBLE_EQ(select.FieldByName(u"TS"_s).AsDateTime(), row.ts) << row.id;
        EXPECT_EQ(select.FieldByName(u"S"_s).AsString(), row.s);
        EXPECT_TRUE(select.FieldByName(u"N"_s).IsNull());
        // Stepping on to the end shows that exactly one row matched. The query is then closed, so
        // that the next round opens it with its new parameters.
        select.Next();
        EXPECT_TRUE(select.Eof());
        select.Close();
    }
    db.Execute(u"DROP TABLE FU_WERTE"_s);
}

// The suite's company master (its own definition) with two fiscal years of company 7 and
// one of company 8.
void BuildCompanyTable(TDatabase &db, TDatasourceType kind)
{
    SuiteDb::TSuiteDatabase suite;
    // A copy of the suite's definition: the columns stay as the suite has them, while the rows are
    // replaced by the few the checks need.
    SuiteDb::TTable company = suite.Table(u"FBFIR"_s);
    company.Rows.clear();
    struct Row
    {
        int firma;
        QString jahr, zahlKond, steuerS;
    };
    // The two years of company 7 differ in both flags, 3 and 1 against 1 and 0. A read that took
    // 2023 instead of the newest year would therefore be noticed on either flag.
    for (const Row &row : {Row{7, u"2023"_s, u"3"_s, u"1"_s}, Row{7, u"2024"_s, u"1"_s, u"0"_s},
                           Row{8, u"2024"_s, u"0"_s, u"1"_s}})
        company.Row({{u"Firmennummer"_s, row.firma},
                     {u"Geschaeftsjahr"_s, row.jahr},
                     {u"Uebergr_Zahl_Kond"_s, row.zahlKond},
                     {u"Uebergr_Steuer_S"_s, row.steuerS},
                     {u"Hauswaehrung"_s, u"EUR"_s}});
    // Replaces the suite's whole list of tables, so that only this one is built and not the
    // complete database.
    suite.Tables() = {company};
    suite.Build(db, kind);
}

// Runs the same questions against both engines, although the table and its columns are named
// differently there. -1 is the answer whenever no number can be read, so a caller cannot tell a
// missing company from a missing column.
void ExpectCompanyFlags(TDatabase &db)
{
    struct Case
    {
        int firma;
        QString field;
        int expected;
    };
    // Column names are accepted in any case. The fiscal year is stored as the text "2024" and
    // comes back as 2024, whereas "EUR" gives -1: what counts is whether the content reads as a
    // number, not the type of the column.
    const Case cases[] = {
        {7, u"UEBERGR_ZAHLKOND"_s, 1}, // the newest fiscal year counts
        {7, u"uebergr_steuers"_s, 0},
        {8, u"UEBERGR_ZAHLKOND"_s, 0},
        {8, u"UEBERGR_STEUERS"_s, 1},
        {9, u"UEBERGR_ZAHLKOND"_s, -1}, // no such company
        {7, u"GESCHAEFTSJAHR"_s, 2024},
        {7, u"GIBTESNICHT"_s, -1},     // not a column of the table
        {7, u"1; DROP TABLE X"_s, -1}, // not a plain name
        {7, u"HAUSWAEHRUNG"_s, -1},    // a text is no number
        {7, QString(), -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ReadCompanyFlag(db, c.firma, c.field), c.expected)
            << c.firma << " " << c.field.toStdString();
}

// ---- Kind 5: SQLite -----------------------------------------------------------------------

TEST_F(FilterUtilitiesTest, IndexedFileKindOpensOnSqliteAndReadsCompanyFlags)
{
    const QString data = MakeSqliteSource(u"Reporting"_s);
    // DatasourceType 5 and DatasourceName "Reporting" are the defaults.
    TDatabase db;
    // Starts with an old text on purpose; a successful call must empty it and not just leave it
    // alone.
    QString error = u"alt"_s;
    // No kind and no name are stored at this point. The call works with the defaults and writes
    // them to the settings, which the checks on DatasourceType and DatasourceName below rely on.
    AllInitDLL(db, u"Daten"_s, kSection, QString(), 1, error);
    ASSERT_TRUE(db.Connected()) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());
    EXPECT_EQ(CurrentDatasourceType(), dtTransoft);
    EXPECT_EQ(CurrentDatasourceName(), u"Reporting"_s);
    // Two names are in play: the alias is the ODBC data source, while DatabaseName is the text the
    // caller passed in, which also opens the error messages.
    EXPECT_EQ(db.AliasName(), u"Reporting"_s);
    EXPECT_EQ(db.DatabaseName(), u"Daten"_s);
    EXPECT_TRUE(QFileInfo::exists(SqliteDatabasePath(data)));
    EXPECT_EQ(GetHKLocalInteger(kSection, u"DatasourceType"_s, -1, true), 5);
    EXPECT_EQ(GetHKLocalText(kSection, u"DatasourceName"_s, QString(), true), u"Reporting"_s);
    // Opening the connection also selects the table names for the kind: "FBPXR" here,
    // "PXRechnungen" for the same table on kind 16.
    EXPECT_EQ(SharedTableNames().Rechnungen, u"FBPXR"_s);
    EXPECT_EQ(SharedTableNames().Anschrift, u"FBKRA"_s);

    BuildCompanyTable(db, dtTransoft);
    ExpectCompanyFlags(db);
    RoundTripTypedValues(db, u"CREATE TABLE FU_WERTE (ID INTEGER, I INTEGER, F DOUBLE, D DATE, "
                             u"TS TIMESTAMP, S VARCHAR(60), N INTEGER)"_s);

    // A closed database is opened for the read.
    db.Close();
    EXPECT_EQ(ReadCompanyFlag(db, 7, u"UEBERGR_ZAHLKOND"_s), 1);
}

// ---- Kind 16: MariaDB ---------------------------------------------------------------------

TEST_F(FilterUtilitiesTest, MySqlKindOpensOnMariaDbWithTheStoredLogin)
{
    TestSupport::MariaDbConnection server;
    ASSERT_TRUE(MakeMariaDbSource(u"KardoMySQL"_s, server));
    // Only the kind is stored, not the name. The default name for this kind is "KardoMySQL", which
    // is why the data source had to be created under exactly that name.
    SetHKLocalInteger(kSection, u"DatasourceType"_s, dtMySQL);
    WriteStoredDBLogin(kSection, MakeDBLogin(server.user, server.password));

    TDatabase db;
    QString error;
    AllInitDLL(db, u"Daten"_s, kSection, kClients, 1, error);
    ASSERT_TRUE(db.Connected()) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(CurrentDatasourceName(), u"KardoMySQL"_s);
    EXPECT_EQ(db.ParamValue(u"USER NAME"_s), server.user);
    EXPECT_EQ(SharedTableNames().Rechnungen, u"PXRechnungen"_s);

    // The session joins texts with "||".
    TQuery concat(&db);
    // MariaDB reads "||" as a logical OR unless the session's SQL mode says otherwise. Without
    // that setting this query would return a truth value and not the joined text.
    concat.SQL().Add(u"SELECT :A || '-' || :B AS T"_s);
    concat.ParamByName(u"A"_s).SetAsString(u"Kosten"_s);
    concat.ParamByName(u"B"_s).SetAsString(kUmlautText);
    concat.Open();
    EXPECT_EQ(concat.FieldByName(u"T"_s).AsString(), u"Kosten-"_s + kUmlautText);
    concat.Close();

    // The long names, with the suite's other spelling of two flag columns.
    BuildCompanyTable(db, dtMySQL);
    ExpectCompanyFlags(db);
    RoundTripTypedValues(db, u"CREATE TABLE FU_WERTE (ID INTEGER, I INTEGER, F DOUBLE, D DATE, "
                             u"TS DATETIME, S VARCHAR(60), N INTEGER) CHARACTER SET utf8mb4"_s);
    // The server keeps its databases when the test ends, unlike the SQLite file in the test's
    // folder, so the table is removed by hand.
    db.Execute(u"DROP TABLE FIRMENSTAMM_FB"_s);
}

TEST_F(FilterUtilitiesTest, ClientsOwnLoginComesBeforeTheStoredOne)
{
    // Kind 3 asks the client list first; the data source here reaches MariaDB.
    TestSupport::MariaDbConnection server;
    ASSERT_TRUE(MakeMariaDbSource(u"Kardo"_s, server));
    SetHKLocalInteger(kSection, u"DatasourceType"_s, dtORACLE);
    // The list takes over the ownership of the entry. Its number, 4, is what ties it to the call
    // below, which asks for client 4.
    auto client = std::make_unique<TMandantenListItem>();
    client->Nummer = 4;
    client->DBUser = server.user;
    client->DBPassword = server.password;
    MandantenList().Add(std::move(client));

    TDatabase db;
    QString error;
    AllInitDLL(db, u"Daten"_s, kSection, kClients, 4, error);
    EXPECT_TRUE(db.Connected()) << error.toStdString();
    // The client's login is used as it is; nothing is stored for it.
    EXPECT_TRUE(GetHKLocal(kSection, DBLoginKey(), QByteArray(), true).isEmpty());

    // Another client has no login of its own: the stored default is used and fails.
    AllInitDLL(db, u"Daten"_s, kSection, kClients, 5, error);
    EXPECT_FALSE(db.Connected());
    // Looking for the stored login wrote the default one to the settings, and it stays there
    // although the server refused it.
    EXPECT_EQ(GetHKLocal(kSection, DBLoginKey(), QByteArray(), true).size(), 84);
    EXPECT_TRUE(
        error.startsWith(u"Daten: Fehler beim Verbinden mit der Datenquelle [Kardo]\r\n\r\n"_s))
        << error.toStdString();
}

// ---- Whose books the connection opens ------------------------------------------------------

// The first row of a one-column marker table of the connection's database.
QString MarkOf(TDatabase &db)
{
    // An empty text means the table has no row, so it cannot be confused with one of the two
    // marks.
    TQuery query(&db);
    query.SQL().Add(u"SELECT NAME FROM FU_MARKE"_s);
    query.Open();
    return query.Eof() ? QString() : query.FieldByName(u"NAME"_s).AsString();
}

// The one data source of the workstation names client 2's database (another program's start
// moved it there after this start's write): the connection opens client 1's own database all
// the same. With "-DoNotChangeDSN" it follows the data source and is refused, naming both
// databases; a data source whose database is the client's passes (also a database that two
// clients share). SQLite and MariaDB.
TEST_F(FilterUtilitiesTest, TheConnectionOpensItsOwnClientsBooksOrNone)
{
    // Sets the client's text and the switch before the call, because AllInitDLL takes both from
    // the program's state and not from its arguments. The connection is handed back in a
    // unique_ptr and so is closed at the end of the block that asked for it.
    const auto connectAs = [](const QString &clientText, bool changeDsn, QString &error) {
        auto db = std::make_unique<TDatabase>();
        SetClientDatabaseText(clientText);
        SetChangeDSNProperties(changeDsn);
        TestSupport::Responder().Reset();
        AllInitDLL(*db, u"Daten"_s, kSection, kClients, 1, error);
        return db;
    };
    // own: client 1's database text; other: the one the data source leads to, and how the
    // refusal names its database
    const auto check = [&](const QString &own, const QString &other, const QString &shown) {
        QString error;
        {
            auto db = connectAs(own, true, error);
            ASSERT_TRUE(db->Connected()) << error.toStdString();
            EXPECT_EQ(MarkOf(*db), u"erster"_s);
            // so does every connection made anew with it
            db->Close();
            db->Open();
            EXPECT_EQ(MarkOf(*db), u"erster"_s);
        }
        {
            // Same client text as before, but the data source may not be overruled now. The step
            // counts on the first one having left the data source on the other database; had it
            // been moved, the connection would be accepted here.
            auto db = connectAs(own, false, error);
            EXPECT_FALSE(db->Connected());
            EXPECT_TRUE(error.contains(u"nicht die des Mandanten 1"_s)) << error.toStdString();
            EXPECT_TRUE(error.contains(shown)) << error.toStdString();
            EXPECT_EQ(TestSupport::Responder().messages.size(), 1);
        }
        {
            // The client's text now names the database the data source leads to, so the two agree
            // and the mark of the second database comes back.
            auto db = connectAs(other, false, error);
            ASSERT_TRUE(db->Connected()) << error.toStdString();
            EXPECT_EQ(MarkOf(*db), u"zweiter"_s);
        }
    };

    {
        SCOPED_TRACE("SQLite");
        const QString first = MakeSqliteSource(u"Reporting"_s);
        const QString second = m_root + u"/daten/M002"_s;
        QDir().mkpath(second);
        TestSupport::WriteFile(SqliteDatabasePath(second), QByteArray());
        for (const auto &[folder, mark] : {std::pair{first, u"erster"_s}, {second, u"zweiter"_s}}) {
            TDatabase db;
            // The marks are written over a direct driver connection, past the data source and
            // AllInitDLL, so that the preparation does not depend on the code under test.
            db.SetConnectionString(u"DRIVER=SQLite3;Database="_s + SqliteDatabasePath(folder));
            db.Open();
            db.Execute(u"CREATE TABLE FU_MARKE (NAME VARCHAR(20))"_s);
            db.Execute(u"INSERT INTO FU_MARKE VALUES ('"_s + mark + u"')"_s);
        }
        // From here on the data source leads to the second folder, while the client's own text
        // still names the first.
        SetTransoftPath(u"Reporting"_s, second);
        // The refusal names the file with links resolved, so the expected text is resolved as
        // well. This gives an empty text for a missing file, which every message would contain, so
        // the file must have been created before.
        const QString secondFile = QFileInfo(SqliteDatabasePath(second)).canonicalFilePath();
        check(first, second, secondFile);
    }

    {
        SCOPED_TRACE("MariaDB");
        TestSupport::MariaDbConnection server;
        ASSERT_TRUE(MakeMariaDbSource(u"KardoMySQL"_s, server));
        SetHKLocalInteger(kSection, u"DatasourceType"_s, dtMySQL);
        // The SQLite part has already caused "Reporting" to be stored as the name. It has to be
        // overwritten, as a stored name comes before the default of the kind.
        SetHKLocalText(kSection, u"DatasourceName"_s, u"KardoMySQL"_s);
        WriteStoredDBLogin(kSection, MakeDBLogin(server.user, server.password));
        const QString secondName = kMariaDbName + u"_b"_s;
        for (const auto &[name, mark] :
             {std::pair{kMariaDbName, u"erster"_s}, {secondName, u"zweiter"_s}}) {
            TDatabase db;
            db.SetConnectionString(TestSupport::MariaDbConnectionString(server, QString()));
            db.Open();
            db.Execute(u"CREATE DATABASE IF NOT EXISTS "_s + name);
            // The first database is shared by the tests of this process and may still hold the
            // table, so it is dropped and built afresh. The names are qualified because the
            // connection has no current database.
            db.Execute(u"DROP TABLE IF EXISTS "_s + name + u".FU_MARKE"_s);
            db.Execute(u"CREATE TABLE "_s + name + u".FU_MARKE (NAME VARCHAR(20))"_s);
            db.Execute(u"INSERT INTO "_s + name + u".FU_MARKE VALUES ('"_s + mark + u"')"_s);
        }
        // Ends in a dot, so that adding a name gives the full client text, for example
        // "dbhost:3306." plus "books" as "dbhost:3306.books".
        const QString host = u"%1:%2."_s.arg(server.host).arg(server.port);
        SetMySQLDatabase(u"KardoMySQL"_s, host + secondName);
        check(host + kMariaDbName, host + secondName, secondName);
        // The second database belongs to this test alone and is dropped over a connection that
        // names no database.
        TDatabase db;
        db.SetConnectionString(TestSupport::MariaDbConnectionString(server, QString()));
        db.Open();
        db.Execute(u"DROP DATABASE "_s + secondName);
    }
}

// ---- Failures -------------------------------------------------------------------------------

TEST_F(FilterUtilitiesTest, MissingDataSourceEndsTheProgramExceptInTheConnectionTest)
{
    // No data source of this name is created, so the start fails before any connection is tried.
    SetHKLocalText(kSection, u"DatasourceName"_s, u"Fehlt"_s);
    const QString text = u"Die benötigte ODBC-Datenquelle [Fehlt] existiert nicht. Bitte legen Sie "
                         u"sie an oder ändern Sie die Programmeinstellungen."_s;
    TDatabase db;
    QString error;
    // The caller's text decides how a failure ends. With "Daten" the message is shown and the
    // program ends by exception; with "Test" further down the call returns and only hands back the
    // text.
    EXPECT_THROW(AllInitDLL(db, u"Daten"_s, kSection, QString(), 1, error), EProgramExit);
    EXPECT_FALSE(db.Connected());
    ASSERT_EQ(TestSupport::Responder().messages.size(), 1);
    EXPECT_EQ(TestSupport::Responder().messages.first().text,
              text + u"\r\n\r\nDas Programm wird jetzt beendet."_s);

    TestSupport::Responder().Reset();
    AllInitDLL(db, u"Test"_s, kSection, QString(), 1, error);
    EXPECT_FALSE(db.Connected());
    // The returned text is without the closing sentence about the program's end, which belongs to
    // the dialog alone.
    EXPECT_EQ(error, text);
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());
}

TEST_F(FilterUtilitiesTest, WrongPasswordIsShownAndTracedMaskedAndLeavesTheDatabaseClosed)
{
    TestSupport::MariaDbConnection server;
    ASSERT_TRUE(MakeMariaDbSource(u"KardoMySQL"_s, server));
    SetHKLocalInteger(kSection, u"DatasourceType"_s, dtMySQL);
    // An unusual text that would not occur by chance, so finding it in any trace record means that
    // the password got out.
    const QString wrong = u"Falsch-Kennwort-42"_s;
    WriteStoredDBLogin(kSection, MakeDBLogin(server.user, wrong));

    // The listener has to be there before tracing starts, so that the trace finds it and becomes
    // active; the check on TraceActive guards the later ones.
    TraceCapture viewer(TraceCapture::ListenOnly);
    InitTrace(u"lumerant"_s);
    ASSERT_TRUE(TraceActive);

    TDatabase db;
    QString error;
    AllInitDLL(db, u"Daten"_s, kSection, kClients, 1, error);
    EXPECT_FALSE(db.Connected());
    const QString head = u"Daten: Fehler beim Verbinden mit der Datenquelle [KardoMySQL]\r\n\r\n"_s;
    ASSERT_TRUE(error.startsWith(head)) << error.toStdString();
    EXPECT_TRUE(error.contains(u"Access denied"_s, Qt::CaseInsensitive)) << error.toStdString();
    ASSERT_EQ(TestSupport::Responder().messages.size(), 1);
    EXPECT_EQ(TestSupport::Responder().messages.first().text,
              error + u"\r\n\r\nBitte prüfen Sie die Einstellunge der ODBC-Datenquelle in der "
                      u"Systemsteuerung und die Zugangsdaten sowie eventuell "
                      u"Mandanteninformationen im Zintrap. "_s);

    // The connection test of the set-up dialog gets the text without a dialog.
    TestSupport::Responder().Reset();
    AllInitDLL(db, u"Test"_s, kSection, kClients, 1, error);
    EXPECT_TRUE(error.startsWith(u"Test: Fehler beim Verbinden"_s));
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());

    // Tracing is ended before the records are read, so that the failed starts are complete in the
    // list.
    ResetTrace();
    // The checks inside the loop would also pass with no records at all, so the expected one must
    // have been seen at least once.
    bool sawFailure = false;
    for (const TraceRec::Decoded &record : viewer.Records()) {
        EXPECT_FALSE(record.text.contains(wrong)) << record.text.toStdString();
        EXPECT_FALSE(record.detail.contains(wrong)) << record.detail.toStdString();
        if (record.text.startsWith(u"uFilter.AllInitDLL: DSN [Daten]: "_s)) {
            sawFailure = true;
            EXPECT_EQ(record.kind, tkError);
            // Only the password is masked; the user name stays readable in the record, so that a
            // wrong login can still be traced to its account.
            EXPECT_TRUE(record.detail.contains(u"PASSWORD=*****"_s)) << record.detail.toStdString();
            EXPECT_TRUE(record.detail.contains(u"USER NAME="_s + server.user));
        }
    }
    EXPECT_TRUE(sawFailure);
}

TEST_F(FilterUtilitiesTest, KindsWithoutLinuxDriverGiveTheirMessage)
{
    struct Case
    {
        TDatasourceType type;
        QString clientText;
        QString shownName;          // the data-source name in the message
        QStringList expectedParams; // as the component gets them
    };
    // The client's text is split by kind. "TCP: ORCL" gives protocol TCP and instance ORCL, and
    // without a prefix the protocol is TNS. In ".Kardo" the dot is itself the server name and the
    // rest is the database; "dbhost" has no dot, so the database stays empty.
    const Case cases[] = {
        {dtOracleNative,
         u"TCP: ORCL"_s,
         u"Oracle über BDE: Protocol: TCP Instanz: ORCL"_s,
         {u"SERVER NAME=ORCL"_s, u"NET PROTOCOL=TCP"_s}},
        {dtOracleNative,
         u"ORCL"_s,
         u"Oracle über BDE: Protocol: TNS Instanz: ORCL"_s,
         {u"SERVER NAME=ORCL"_s, u"NET PROTOCOL=TNS"_s}},
        {dtMSSQLNative,
         u".Kardo"_s,
         u"MSSQL über BDE: Servername: . Datenbank: Kardo"_s,
         {u"SERVER NAME=."_s, u"DATABASE NAME=Kardo"_s}},
        {dtMSSQLNative,
         u"dbhost"_s,
         u"MSSQL über BDE: Servername: dbhost Datenbank: "_s,
         {u"SERVER NAME=dbhost"_s, u"DATABASE NAME="_s}},
        {dtDB2native, u"KARDODB"_s, u"DB2 über BDE: DB2 DSN: KARDODB"_s, {u"DB2 DSN=KARDODB"_s}},
        {dtParadox, QString(), QString(), {u"DEFAULT DRIVER=PARADOX"_s}},
        {dtInformixNative, QString(), u"NewDatasource"_s, {}},
    };
    SetCurrentMandant(3);
    for (const Case &c : cases) {
        SCOPED_TRACE(DatasourceTypeName(c.type).toStdString() + " " + c.clientText.toStdString());
        TestSupport::Responder().Reset();
        SetHKLocalInteger(kSection, u"DatasourceType"_s, c.type);
        // The key carries the client number with three digits, so client 3 is looked up under
        // "003".
        SetHKLocalText(kClients, u"Pfad: Mandant 003"_s, c.clientText);
        TDatabase db;
        QString error;
        AllInitDLL(db, u"Daten"_s, kSection, kClients, 3, error);
        EXPECT_FALSE(db.Connected());
        // The parameters are filled in although the connection fails afterwards, so they can be
        // checked without a driver.
        for (const QString &param : c.expectedParams)
            EXPECT_TRUE(db.Params().contains(param)) << param.toStdString();
        // Paradox has no name of its own built from the client's text; the one in the settings is
        // shown, so the expected value is read from there after the call.
        const QString shown = c.type == dtParadox
                                  ? GetHKLocalText(kSection, u"DatasourceName"_s, QString(), true)
                                  : c.shownName;
        EXPECT_EQ(CurrentDatasourceName(), shown);
        EXPECT_EQ(error, u"Daten: Fehler beim Verbinden mit der Datenquelle ["_s + shown +
                             u"]\r\n\r\n"_s + NoLinuxDriverMessage(c.type));
        ASSERT_EQ(TestSupport::Responder().messages.size(), 1);
        EXPECT_TRUE(TestSupport::Responder().messages.first().text.startsWith(error));
        EXPECT_EQ(TestSupport::Responder().messages.first().type, mtError);
    }
}

TEST_F(FilterUtilitiesTest, DataSourceNameFollowsTheKind)
{
    struct Case
    {
        TDatasourceType type;
        QString expected;
    };
    // The kinds dtTransoftServer and dtDB2 take the client's text itself as the name of the data
    // source; for the other kinds in the table it has no influence.
    SetHKLocalText(kClients, u"Pfad: Mandant 012"_s, u"Mandant12"_s);
    const Case cases[] = {
        {dtMSSQL, u"Kardo"_s},        {dtInformix, u"Kardo"_s},
        {dtTransoft, u"Reporting"_s}, {dtMySQL, u"KardoMySQL"_s},
        {dtISAM, u"NewDatasource"_s}, {dtTransoftServer, u"Mandant12"_s},
        {dtDB2, u"Mandant12"_s},      {dtUnknown, u"NewDatasource"_s},
    };
    for (const Case &c : cases) {
        // Each call stores the name it settled on, and a stored name would win over the default of
        // the next kind, so it is removed before every round.
        DeleteHKLocal(kSection, u"DatasourceName"_s);
        SetHKLocalInteger(kSection, u"DatasourceType"_s, c.type);
        TDatabase db;
        QString error;
        // None of these data sources exists: the connection test reports it.
        AllInitDLL(db, u"Test"_s, kSection, kClients, 12, error);
        EXPECT_EQ(CurrentDatasourceName(), c.expected) << int(c.type);
        EXPECT_EQ(CurrentDatasourceType(), c.type);
        EXPECT_FALSE(db.Connected());
        EXPECT_FALSE(error.isEmpty()) << int(c.type);
    }
    // A stored number out of range counts as unknown.
    SetHKLocalInteger(kSection, u"DatasourceType"_s, 99);
    TDatabase db;
    QString error;
    AllInitDLL(db, u"Test"_s, kSection, kClients, 12, error);
    EXPECT_EQ(CurrentDatasourceType(), dtUnknown);
}

// ---- The client adjustment through the installed forms ---------------------------------------

TEST_F(FilterUtilitiesTest, ClientAdjustmentAsksTheInstalledForms)
{
    // The forms are shared by the whole program, and the functions installed below refer to local
    // variables of this test. The guard removes them on every way out, also when an ASSERT returns
    // early, so that no later test calls into variables that are gone.
    const auto restore = qScopeGuard([] { ClientForms() = TClientForms(); });
    const QString server = m_root + u"/server/"_s;
    QString error;
    // Writes a real set of system files, so that the folder the wizard returns is accepted as a
    // server directory.
    ASSERT_TRUE(SystemFiles::WriteDemoInstallation(server, &error)) << error.toStdString();
    QStringList calls;
    TModuleRight askedRight;
    TClientForms &forms = ClientForms();
    forms.SetupWizard = [&](const QString &section, const QString &clients, bool oracleNative) {
        calls << u"wizard "_s + section + u" | "_s + clients + (oracleNative ? u" ora"_s : u""_s);
        SetCurrentDatasourceType(dtMySQL); // what the user chose there
        return server;
    };
    forms.Login = [&](const TModuleRight &right) -> std::optional<TLoginResult> {
        calls << u"login"_s;
        askedRight = right;
        return TLoginResult{2, {berStart}};
    };
    forms.DatabaseName = [&](int mandant) -> std::optional<QString> {
        calls << u"database "_s + QString::number(mandant);
        return u"srv1.Kardo"_s;
    };

    EXPECT_TRUE(AdjustToMandant(kSection, QString(), 5));
    // Checks the order as well: wizard, login, then the database of the client that the login
    // chose, which is 2. Since the client section was passed empty, the wizard gets the main
    // section in its place.
    EXPECT_EQ(calls, (QStringList{u"wizard "_s + kSection + u" | "_s + kSection, u"login"_s,
                                  u"database 2"_s}));
    EXPECT_EQ(askedRight.App, varFiBu);
    EXPECT_EQ(askedRight.ProgrammNr, 18);
    EXPECT_EQ(ServerDirectory(), server);
    EXPECT_EQ(CurrentMandant(), 2);
    EXPECT_EQ(CurrentRights(), TMORVEKBerechtigungen{berStart});
    // the client's text is kept for the next start
    EXPECT_EQ(GetHKLocalText(kSection, u"Pfad: Mandant 002"_s, QString(), true), u"srv1.Kardo"_s);

    // A cancelled entry of the client's database leaves the start without data.
    calls.clear();
    // The first start stored a text for client 2. While it is there the form need not be asked, so
    // it is removed to reach the cancelled entry.
    DeleteHKLocal(kSection, u"Pfad: Mandant 002"_s);
    forms.DatabaseName = [](int) { return std::optional<QString>(); };
    SetCurrentMandant(0);
    EXPECT_FALSE(AdjustToMandant(kSection, QString(), 5));

    // A cancelled login ends the program.
    SetCurrentMandant(0);
    forms.Login = [](const TModuleRight &) { return std::optional<TLoginResult>(); };
    try {
        AdjustToMandant(kSection, QString(), 5);
        ADD_FAILURE() << "no EProgramExit";
    } catch (const EProgramExit &e) {
        // Code 0 marks the cancelled login as an ordinary end of the program and not as a failure.
        EXPECT_EQ(e.Code(), 0);
    }

    // A program that did not install its forms gets a clear fault, not a silent start.
    ClientForms() = TClientForms();
    SetCurrentMandant(0);
    try {
        AdjustToMandant(kSection, QString(), 5);
        ADD_FAILURE() << "no Exception";
    } catch (const EProgramExit &) {
        ADD_FAILURE() << "ended instead of raising";
    } catch (const Exception &e) {
        // The message has to name the form, so that whoever starts the program can see which one
        // was not installed.
        EXPECT_TRUE(e.Message().contains(u"TfDSNDlg"_s)) << e.Message().toStdString();
    }
}

TEST_F(FilterUtilitiesTest, StateStartsEmptyAndResets)
{
    EXPECT_EQ(CurrentMandant(), 0);
    EXPECT_TRUE(CurrentRights().IsEmpty());
    EXPECT_TRUE(ChangeDSNProperties());
    SetCurrentMandant(12);
    SetCurrentRights({berStart, berEdit});
    // The start value of this switch is true, so it is set to false here; otherwise the check
    // after the reset would prove nothing.
    SetChangeDSNProperties(false);
    SetCurrentDatasourceName(u"Reporting"_s);
    SetDataDictionaryFile(u"/x/UDD/Vesmardict.UDD"_s);
    EXPECT_EQ(CurrentRights(), (TMORVEKBerechtigungen{berStart, berEdit}));
    // One call has to bring back every value set above, the two texts included, so that nothing of
    // one client carries over to the next start.
    ResetFilterUtilities();
    EXPECT_EQ(CurrentMandant(), 0);
    EXPECT_TRUE(CurrentRights().IsEmpty());
    EXPECT_TRUE(ChangeDSNProperties());
    EXPECT_TRUE(CurrentDatasourceName().isEmpty());
    EXPECT_TRUE(DataDictionaryFile().isEmpty());
}

} // namespace

/*
 * Checks the invoice book's data module with GoogleTest: the program settings and their defaults,
 * the table names per data source kind, the scratch folder, the check of the external voucher
 * number and the completeness check of an invoice. DataModuleTest gives each test a fresh settings
 * folder and builds the module on a local SQLite source or on a server that does not answer.
 * FremdbelegNrTest and ValidateRecordTest are parameterised and run once on SQLite and once on
 * MariaDB, with fixture rows that have to be in the builder before the engine opens the database.
 * Table names, current data source kind, program settings and the master-data lists are
 * process-wide, so each fixture or test sets them before it calls the code under test. Expected
 * values are written out by hand or worked out from the builder's rows, apart from the queries
 * that are being tested.
 */
#include "invoicebook/uDataModule.h"

#include "common/TestSettings.h"
#include "common/TestSupport.h"
#include "foundation/OdbcDataSources.h"
#include "foundation/SharedTableNames.h"
#include "foundation/UtStrin.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uRegistry.h"
#include "foundation/uTrace.h"
#include "foundation/uVisionObj.h"
#include "foundation/utFiles.h"
#include "invoicebook/InvoiceRows.h"
#include "invoicebook/InvoiceTable.h"
#include "invoicebook/uSharedFunc.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "masterdata/MorvekKontenstamm32TypeDef.h"
#include "masterdata/SuiteEngine.h"
#include "masterdata/uBezeichList.h"
#include "masterdata/uMorvekFirmen32.h"
#include "masterdata/uMorvekKST32.h"
#include "masterdata/uMorvekKontenstamm32.h"
#include "masterdata/uMorvekMWST32.h"
#include "platform/Exception.h"
#include "platform/Paths.h"
#include "platform/RunState.h"
#include "platform/SysUtils.h"

#include <QtCore/QDate>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMultiMap>

#include <gtest/gtest.h>

#include <array>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Settings section that the helpers and tests below read and write; the doubled backslash is a
// single one in the string and separates two levels of the path.
const QString kSection = u"MORVEK software AG\\Lumerantis"_s;
// Returned as the default for a key that is not stored, so that a missing key can be told apart
// from one stored with an empty text.
const QString kMissing = u"<fehlt>"_s;

// Reads the settings store directly and not through ReadProgramSettings, which would write the
// missing defaults and so hide whether a key was there.
QString stored(const QString &key)
{
    return GetHKLocalText(kSection, key, kMissing, true);
}

// TMPDIR for one test.
class ScopedTempDir
{
public:
    // The old value is fetched in the initialiser list, which runs before the body overwrites the
    // variable. Swapping the two would make the destructor restore the test's own folder.
    explicit ScopedTempDir(const QString &dir) : m_old(qgetenv("TMPDIR"))
    {
        // The environment holds bytes, so the path is converted with the encoding Qt uses for file
        // names; a folder with an umlaut then still names the same folder.
        qputenv("TMPDIR", QFile::encodeName(dir));
    }
    ~ScopedTempDir()
    {
        // qgetenv returns an empty array for a variable that is not set. Writing that back would
        // leave TMPDIR defined but empty, which is a different state, so the variable is removed
        // instead.
        if (m_old.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_old);
    }

private:
    QByteArray m_old;
};

// A private settings file and a clean run state for each test.
class DataModuleTest : public testing::Test
{
protected:
    // Prepares a new settings folder and deletes the ini files that the two ODBC variables point
    // to, so that a data source registered by one test is not found by the next. The results of
    // remove are ignored because on a first run there may be nothing to delete.
    void SetUp() override
    {
        m_root = TestSupport::FreshDir(u"datamodule"_s);
        TestSupport::InitSettingsIn(m_root, u"Lumerant"_s);
        const QString odbcDir = QString::fromLocal8Bit(qgetenv("ODBCSYSINI"));
        QFile::remove(odbcDir + u"/odbc.ini"_s);
        QFile::remove(QString::fromLocal8Bit(qgetenv("ODBCINI")));
        SetOdbcConfigMode(TOdbcConfigMode::Both);
    }
    // The cost-object unit keeps its switch from one run to the next.
    void TearDown() override { DoneKST32(); }

    // A kind-5 data source on an SQLite file in a fresh data folder of the client.
    void makeSqliteSource(const QString &dsn)
    {
        // Creates the folder and the database file first, then registers the source, then stores
        // its name in the settings, where the module looks for the source it has to open. Callers
        // still have to set the current data source type themselves.
        const QString data = m_root + u"/daten/M001"_s;
        QDir().mkpath(data);
        // the client's database (an empty file is an empty SQLite database); a missing one
        // is an error at connect
        TestSupport::WriteFile(SqliteDatabasePath(data), QByteArray());
        QString dictionary;
        // A failing ASSERT returns from this helper only, not from the test that called it. The
        // name is then not stored, and the test goes on and fails at its own expectations about
        // the connection.
        ASSERT_TRUE(CreateTransoftDSN(dsn, u"Testmandant"_s, dictionary, data, false));
        SetHKLocalText(kSection, u"DatasourceName"_s, dsn);
    }

    QString m_root;
};

// ---- Settings ----------------------------------------------------------------------------------

TEST_F(DataModuleTest, MissingSettingsAreWrittenWithTheirDefaults)
{
    // Both keys carry an older spelling or meaning. The second differs from its successor only by
    // the missing question mark and holds 0, while the table below expects 1 under the new key:
    // the old value is dropped and not carried over.
    SetHKLocalText(kSection, u"Ist die Hauswährung EURO?"_s, u"1"_s);
    SetHKLocalText(kSection, u"Vorerfassung: Matchcode statt Kontoname"_s, u"0"_s);
    // Reading has a side effect that this test relies on: keys that are missing get stored with
    // their default, and outdated keys are deleted. The table is therefore checked after this
    // call.
    const TProgramSettings s = ReadProgramSettings(kSection);

    // Each row is a key and the text expected in the store afterwards. Numbers and switches are
    // compared as text because that is how stored() returns them; kMissing stands for a key that
    // must no longer exist.
    const struct
    {
        const char16_t *key;
        QString value;
    } written[] = {
        {u"Meldungen anzeigen?", u"1"_s},
        {u"_Zusatztext", u"alle"_s},
        {u"Datenpfad", GetProgramFolder() + u"LumerantDaten"_s},
        {u"Vorerfassung von Rechnungen erlauben?", u"0"_s},
        {u"OP-Verfolgung erlauben?", u"1"_s},
        {u"Vorerfassung: Alle Buchungsarten zulassen?", u"0"_s},
        {u"Vorerfassung: Matchcode statt Kontoname?", u"1"_s},
        {u"Farbe: Tabellierpapier", u"16777200"_s},
        {u"Archivsystem zur Beleganzeige vorhanden?", u"0"_s},
        {u"Prüfstufe: Belegdatum gegen aktuelle Periode?", u"1"_s},
        {u"Prüfstufe: Fremdbelegnummer eindeutig?", u"1"_s},
        {u"Prüfstufe: Eingegebene KST etc. prüfen?", u"1"_s},
        {u"FiBu Übergabe: Zuordnungstext auf [leer] stellen?", u"0"_s},
        {u"FiBu Übergabe: Immer in DIV/SAB aufteilen?", u"0"_s},
        {u"_Thread für Personenkonten benutzen", u"0"_s},
        {u"_Untergeordnete KST nicht auswerten", u"1"_s},
        {u"ER: Buchungstext aus Kreditorennamen füllen?", u"0"_s},
        {u"AR: Buchungstext aus Debitorennamen füllen?", u"0"_s},
        {u"Löschen in der Historie möglich?", u"1"_s},
        {u"Standard MwSt-Schlüssel", u"1"_s},
        {u"Standard Gegenkonto", u"0"_s},
        {u"Bei Eingabe Gegenkonto beibehalten?", u"1"_s},
        {u"_SperrdatumIgnorieren?", u"0"_s},
        {u"_Belegliste automatisch aktualisieren?", u"1"_s},
        {u"Kostenrechnung: Ulx-Integration aktiv?", u"0"_s},
        {u"Kostenrechnung: Obn-Integration aktiv?", u"0"_s},
        // the keys of older versions are gone
        {u"Ist die Hauswährung EURO?", kMissing},
        {u"Vorerfassung: Matchcode statt Kontoname", kMissing},
    };
    for (const auto &w : written)
        EXPECT_EQ(stored(QString::fromUtf16(w.key)), w.value)
            << QString::fromUtf16(w.key).toStdString();

    EXPECT_TRUE(s.MeldungenAnzeigen);
    EXPECT_EQ(s.Zusatztext, u"alle"_s);
    EXPECT_FALSE(s.Vorerfassung);
    EXPECT_TRUE(s.OPVerfolgung);
    // The same colour as the stored text 16777200, written in hexadecimal: 16777215 (0xFFFFFF)
    // less 15 gives 0xFFFFF0.
    EXPECT_EQ(s.FarbeTabellierpapier, 0xFFFFF0);
    EXPECT_TRUE(s.PruefFremdbelegnummer);
    EXPECT_TRUE(s.UntergeordneteKSTNichtAuswerten);
    EXPECT_EQ(s.StandardMwStSchluessel, 1);
    EXPECT_EQ(s.StandardGegenkonto, 0);
    // The flag is separate from the number and is set for a negative contra account; the default 0
    // does not count as negative.
    EXPECT_FALSE(s.StandardGegenkontoNegativ);
    EXPECT_TRUE(s.GegenkontoBeibehalten);
    EXPECT_FALSE(s.UlxIntegration);
    EXPECT_FALSE(s.ObnIntegration);
}

// Stores one value at a time and reads the settings anew. The rows pin down two different readings
// of a switch: with a stored 2, the messages switch is off because it compares with 1, while the
// thread switch is on because it compares with 0.
TEST_F(DataModuleTest, StoredValuesAndHowTheSwitchesReadThem)
{
    using TGet = std::function<QVariant(const TProgramSettings &)>;
    const struct
    {
        const char16_t *key;
        const char16_t *value;
        // Returns a QVariant so that switches, numbers and texts fit into one table; the
        // comparison with expected then works for each of these types.
        TGet get;
        QVariant expected;
    } cases[] = {
        // only 1 turns an integer switch on
        {u"Meldungen anzeigen?", u"2", [](auto &s) { return s.MeldungenAnzeigen; }, false},
        {u"Meldungen anzeigen?", u"1", [](auto &s) { return s.MeldungenAnzeigen; }, true},
        {u"Vorerfassung von Rechnungen erlauben?", u"1", [](auto &s) { return s.Vorerfassung; },
         true},
        {u"Vorerfassung von Rechnungen erlauben?", u"-1", [](auto &s) { return s.Vorerfassung; },
         false},
        {u"OP-Verfolgung erlauben?", u"0", [](auto &s) { return s.OPVerfolgung; }, false},
        {u"Prüfstufe: Eingegebene KST etc. prüfen?", u"3",
         [](auto &s) { return s.PruefKSTEingabe; }, false},
        // any value but 0 turns a plain switch on
        {u"_Thread für Personenkonten benutzen", u"2",
         [](auto &s) { return s.PersonenkontenThread; }, true},
        {u"_Thread für Personenkonten benutzen", u"0",
         [](auto &s) { return s.PersonenkontenThread; }, false},
        {u"FiBu Übergabe: Immer in DIV/SAB aufteilen?", u"-1",
         [](auto &s) { return s.ImmerDivSab; }, true},
        {u"_Untergeordnete KST nicht auswerten", u"0",
         [](auto &s) { return s.UntergeordneteKSTNichtAuswerten; }, false},
        {u"Prüfstufe: Fremdbelegnummer eindeutig?", u"0",
         [](auto &s) { return s.PruefFremdbelegnummer; }, false},
        {u"Bei Eingabe Gegenkonto beibehalten?", u"0",
         [](auto &s) { return s.GegenkontoBeibehalten; }, false},
        {u"Kostenrechnung: Obn-Integration aktiv?", u"1", [](auto &s) { return s.ObnIntegration; },
         true},
        // the contra account is a text holding a number
        {u"Standard Gegenkonto", u"1400", [](auto &s) { return s.StandardGegenkonto; }, 1400},
        {u"Standard Gegenkonto", u"4930x", [](auto &s) { return s.StandardGegenkonto; }, 0},
        {u"Standard Gegenkonto", u"Kasse", [](auto &s) { return s.StandardGegenkonto; }, 0},
        {u"Standard Gegenkonto", u"Kasse", [](auto &s) { return s.StandardGegenkontoNegativ; },
         false},
        {u"Standard Gegenkonto", u"-1", [](auto &s) { return s.StandardGegenkonto; }, -1},
        {u"Standard Gegenkonto", u"-1", [](auto &s) { return s.StandardGegenkontoNegativ; }, true},
        {u"Farbe: Tabellierpapier", u"15794175", [](auto &s) { return s.FarbeTabellierpapier; },
         15794175},
        {u"_Zusatztext", u"Rechnung prüfen", [](auto &s) { return s.Zusatztext; },
         u"Rechnung prüfen"_s},
    };
    for (const auto &c : cases) {
        const QString key = QString::fromUtf16(c.key);
        // Values of earlier rows stay in the section while later rows run. That does no harm
        // because each row looks at a field fed by its own key, and a key that comes up again is
        // overwritten here first.
        SetHKLocalText(kSection, key, QString::fromUtf16(c.value));
        EXPECT_EQ(c.get(ReadProgramSettings(kSection)), c.expected)
            << key.toStdString() << " = " << QString::fromUtf16(c.value).toStdString();
        // a stored value is never overwritten by the default
        EXPECT_EQ(stored(key), QString::fromUtf16(c.value));
    }
}

// ---- Table names -------------------------------------------------------------------------------

TEST_F(DataModuleTest, TableNamesOfEveryKind)
{
    // Runs through the kinds by number, so a kind added to the enumeration is tested without a
    // change here; unless it is one of the two Transoft kinds it is expected to use the long
    // names.
    for (int k = 0; k < DatasourceTypeCount; ++k) {
        const auto kind = TDatasourceType(k);
        const bool shortNames = kind == dtTransoft || kind == dtTransoftServer;
        // A leftover from an earlier kind. Setting the invoice book's names has to clear it,
        // because the filling step further down replaces empty names only and would otherwise keep
        // the old table.
        SharedTableNames().Kassen = u"alt"_s;
        SetInvoiceBookTableNames(kind);
        EXPECT_TRUE(SharedTableNames().Kassen.isEmpty());
        EXPECT_TRUE(SharedTableNames().WaehrDef.isEmpty());
        // Second stage: names that the invoice book left empty, such as those of the cash and
        // currency tables, get the default of the kind. It must follow SetInvoiceBookTableNames,
        // which empties them.
        FillEmptySharedTableNames(kind);
        const TSharedTableNames &n = SharedTableNames();
        const QStringList expected =
            shortNames ? QStringList{u"FBLMR"_s, u"FBLMB"_s, u"FBPXK"_s, u"FBPXW"_s, u"FBKRA"_s}
                       : QStringList{u"LMRechnungen"_s, u"LMBemerkungen"_s, u"PXKassen"_s,
                                     u"PXWaehrDef"_s, u"KRAnschrift"_s};
        // The inner parentheses are needed: without them the preprocessor would split the braced
        // list at its commas and pass too many arguments to the macro.
        EXPECT_EQ((QStringList{n.Rechnungen, n.Bemerkungen, n.Kassen, n.WaehrDef, n.Anschrift}),
                  expected)
            << DatasourceTypeName(kind).toStdString();
        EXPECT_FALSE(IsCashBookTable());
    }
}

// ---- Scratch folder ----------------------------------------------------------------------------

TEST_F(DataModuleTest, ScratchFolderIsTheUsersOwnAndKeptWhenItExists)
{
    const QString temp = TestSupport::FreshDir(u"datamodule-temp"_s);
    ScopedTempDir scoped(temp);
    const QString folder = PrepareScratchFolder();
    // The user's name is part of the folder name, so two users who share one temporary directory
    // do not get the same scratch folder.
    EXPECT_EQ(folder, temp + u"/Lumerant-"_s + WindowsUserName());
    const QFileInfo info(folder);
    ASSERT_TRUE(info.isDir());
    // Masks the permissions down to reading by group and others and writing by others; an empty
    // rest means that other users of the machine can neither read nor change the scratch files.
    EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());

    // A file left from an earlier call. The second PrepareScratchFolder must return the same
    // folder without emptying it, as another running instance of the same user may have files
    // there.
    QFile kept(folder + u"/noch.tmp"_s);
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();
    EXPECT_EQ(PrepareScratchFolder(), folder);
    EXPECT_TRUE(QFileInfo::exists(folder + u"/noch.tmp"_s));
}

TEST_F(DataModuleTest, ScratchFolderThatIsNoFolderStopsTheProgram)
{
    const QString temp = TestSupport::FreshDir(u"datamodule-temp"_s);
    ScopedTempDir scoped(temp);
    // A plain file under exactly the name the folder would get, so the folder cannot be created.
    QFile blocker(temp + u"/Lumerant-"_s + WindowsUserName());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(PrepareScratchFolder(), Exception);

    // The same obstacle met through the constructor: it shows a message and then ends the program
    // with EProgramExit. The message count below is exactly one, so the direct call before it
    // threw without showing anything.
    EXPECT_THROW(TDataModule1 module, EProgramExit);
    ASSERT_EQ(TestSupport::Responder().messages.size(), 1);
    EXPECT_TRUE(TestSupport::Responder().messages.first().text.startsWith(
        u"Der temporäre Ordner ["_s + temp))
        << TestSupport::Responder().messages.first().text.toStdString();
    // C++ runs no destructor for an object whose constructor threw, so the global pointer has to
    // be null without the destructor's help; otherwise it would point to a module that never
    // existed.
    EXPECT_EQ(DataModule1(), nullptr);
}

// ---- The module
// ----------------------------------------------------------------------------------

TEST_F(DataModuleTest, ModuleConnectsTheClientsDataSourceWithItsTableNames)
{
    // The data source and the settings have to be stored, and the kind set, before the module is
    // built, because the constructor reads the settings, sets the table names and connects.
    makeSqliteSource(u"Reporting"_s);
    SetHKLocalText(kSection, u"Meldungen anzeigen?"_s, u"0"_s);
    SetCurrentDatasourceType(dtTransoft);
    ScopedTempDir scoped(TestSupport::FreshDir(u"datamodule-temp"_s));
    {
        // The module lives in a block of its own so that its destructor has run when the pointer
        // is checked after the block. The temporary directory is declared outside and therefore
        // outlives it.
        TDataModule1 module;
        EXPECT_EQ(DataModule1(), &module);
        EXPECT_TRUE(module.dbMORVEK.Connected());
        EXPECT_TRUE(module.dbMORVEK.KeepConnection());
        EXPECT_EQ(module.dbMORVEK.DatabaseName(), u"dbMORVEK"_s);
        EXPECT_EQ(module.dbMORVEK.AliasName(), u"Reporting"_s);
        EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());
        const TSharedTableNames &n = SharedTableNames();
        EXPECT_EQ((QStringList{n.Rechnungen, n.Bemerkungen, n.Kassen, n.WaehrDef, n.Anschrift}),
                  (QStringList{u"FBLMR"_s, u"FBLMB"_s, u"FBPXK"_s, u"FBPXW"_s, u"FBKRA"_s}));
        EXPECT_TRUE(QFileInfo(module.ScratchFolder()).isDir());
        EXPECT_FALSE(ProgramSettings().MeldungenAnzeigen);
        // This key was not stored before, so finding its default shows that the constructor went
        // through the reading that fills in missing settings.
        EXPECT_EQ(stored(u"OP-Verfolgung erlauben?"_s), u"1"_s);

        // the connection stays while no query is open
        {
            // The query is destroyed at the end of the inner block. Without KeepConnection the
            // database could drop the connection together with its last query, which the check
            // after the block would notice.
            TQuery q(&module.dbMORVEK);
            q.SQL().Add(u"SELECT 1"_s);
            q.Open();
        }
        EXPECT_TRUE(module.dbMORVEK.Connected());
    }
    EXPECT_EQ(DataModule1(), nullptr);
}

TEST_F(DataModuleTest, ModuleHandsTheSubordinateSwitchToTheCostObjectReader)
{
    makeSqliteSource(u"Reporting"_s);
    SetCurrentDatasourceType(dtTransoft);
    ScopedTempDir scoped(TestSupport::FreshDir(u"datamodule-temp"_s));
    const QString key = u"_Untergeordnete KST nicht auswerten"_s;
    // The missing key has to come first: building a module stores the default for it, so from the
    // second row on the key exists and can only be overwritten.
    const struct
    {
        const char16_t *stored; // nullptr: missing
        bool on;
    } cases[] = {{nullptr, true}, {u"0", false}, {u"2", true}, {u"1", true}};
    for (const auto &c : cases) {
        if (c.stored)
            SetHKLocalText(kSection, key, QString::fromUtf16(c.stored));
        // Presets the opposite of what is expected, so the check passes only if the constructor
        // really hands the value over, and not because the switch still held it from the row
        // before.
        SetUntergeordneteKSTNichtAuswerten(!c.on);
        TDataModule1 module;
        EXPECT_EQ(UntergeordneteKSTNichtAuswerten(), c.on)
            << (c.stored ? QString::fromUtf16(c.stored).toStdString() : "missing");
    }
}

TEST_F(DataModuleTest, NewRunStartsWithTheDefaultsAndWithoutModule)
{
    makeSqliteSource(u"Reporting"_s);
    SetHKLocalText(kSection, u"Meldungen anzeigen?"_s, u"0"_s);
    SetCurrentDatasourceType(dtTransoft);
    ScopedTempDir scoped(TestSupport::FreshDir(u"datamodule-temp"_s));
    // Held by pointer so that the test can choose the moment of destruction, which has to come
    // after ResetRunState.
    auto module = std::make_unique<TDataModule1>();
    // Gives the run state something that differs from a new run: one assignment text, and the
    // messages switch off as stored above. The two ASSERTs that follow confirm this, since the
    // checks after the reset would prove nothing otherwise.
    Zuordnungstexte().FindOrAdd(u"Rechnung prüfen"_s);
    ASSERT_EQ(Zuordnungstexte().Count(), 1);
    ASSERT_FALSE(ProgramSettings().MeldungenAnzeigen);

    ResetRunState();
    EXPECT_EQ(DataModule1(), nullptr);
    // On again although 0 is still stored: the reset puts the defaults into memory and does not
    // read the settings file again.
    EXPECT_TRUE(ProgramSettings().MeldungenAnzeigen);
    EXPECT_EQ(Zuordnungstexte().Count(), 0);
    // the module outlives the reset and goes as it came
    module.reset();
    // The destructor ran after the reset had already cleared the pointer, and it has to cope with
    // that.
    EXPECT_EQ(DataModule1(), nullptr);
}

TEST_F(DataModuleTest, ModuleWithoutConnectionExistsAfterTheMessage)
{
    // a server kind whose server does not answer
    ASSERT_TRUE(CreateMySQLDSN(u"KardoMySQL"_s, u"Testmandant"_s, u"127.0.0.1:1"_s, u"kardo"_s));
    // The kind is given both in the settings and as the current type below, so that whichever of
    // the two is asked names the server kind.
    SetHKLocalInteger(kSection, u"DatasourceType"_s, dtMySQL);
    SetHKLocalText(kSection, u"DatasourceName"_s, u"KardoMySQL"_s);
    WriteStoredDBLogin(kSection, MakeDBLogin(u"kardo"_s, u"kardo-kennwort"_s));
    SetCurrentDatasourceType(dtMySQL);
    ScopedTempDir scoped(TestSupport::FreshDir(u"datamodule-temp"_s));

    // A failed connection does not throw, unlike a scratch folder that cannot be made: the module
    // exists, unconnected, after one message.
    TDataModule1 module;
    EXPECT_FALSE(module.dbMORVEK.Connected());
    ASSERT_EQ(TestSupport::Responder().messages.size(), 1);
    EXPECT_TRUE(TestSupport::Responder().messages.first().text.startsWith(
        u"dbMORVEK: Fehler beim Verbinden mit der Datenquelle [KardoMySQL]"_s));
    // The login stored above contains this password and is used for the attempt, so an error text
    // built from the connection's parameters could show it to the user.
    EXPECT_FALSE(TestSupport::Responder().messages.first().text.contains(u"kardo-kennwort"_s));
    // The table names follow from the kind alone and are set even though no connection came about.
    EXPECT_EQ(SharedTableNames().Rechnungen, u"LMRechnungen"_s);
    EXPECT_EQ(SharedTableNames().Kassen, u"PXKassen"_s);
}

// ---- External voucher number: the SQL of every dialect
// ------------------------------------------------

TEST_F(DataModuleTest, ExternalNumberIsPaddedForTheSqlSchemaAndTrimmedForTheSuiteFiles)
{
    // The bound text is 25 characters long for the SQL kinds: RE12 plus 21 blanks, while a number
    // of 28 characters is cut after the 25th. A trailing blank in the input is removed before
    // padding, so it does not shift the length. The Transoft kinds get the number without blanks
    // on either side.
    const struct
    {
        TDatasourceType kind;
        const char16_t *input;
        QString bound;
        const char16_t *accountingSql;
        const char16_t *invoiceTable;
    } cases[] = {
        {dtMSSQL, u"RE12", u"RE12"_s + QString(21, u' '),
         u"SELECT DISTINCT convert(int, Konto_SA)*100000000+Konto_NR , Belegnummer FROM Beleg",
         u"LMRechnungen"},
        {dtORACLE, u"RE12 ", u"RE12"_s + QString(21, u' '),
         u"SELECT DISTINCT Konto_SA*100000000+Konto_NR, Belegnummer FROM Beleg", u"LMRechnungen"},
        {dtDB2, u"A234567890123456789012345678", u"A234567890123456789012345"_s,
         u"SELECT DISTINCT int(Konto_SA)*100000000+Konto_NR, Belegnummer FROM Beleg",
         u"LMRechnungen"},
        {dtTransoft, u"  RE12  ", u"RE12"_s, u"SELECT DISTINCT KONTO_NR, BELEGNUMMER FROM FBKON",
         u"FBLMR"},
        {dtTransoftServer, u"RE12", u"RE12"_s, u"SELECT DISTINCT KONTO_NR, BELEGNUMMER FROM FBKON",
         u"FBLMR"},
    };
    TFirmenListItem firma;
    firma.Firmennummer = 12;
    for (const auto &c : cases) {
        SetCurrentDatasourceType(c.kind);
        SetInvoiceBookTableNames(c.kind);
        TDatabase db;
        // With recording on, the statements and their parameters are collected and can be compared
        // without a server for each dialect. Nothing is found this way, so the check returns true.
        db.SetRecording(true);
        QString result = u"alt"_s;
        EXPECT_TRUE(ValidateFremdbelegNr(db, firma, QString::fromUtf16(c.input), result, 4711));
        EXPECT_TRUE(result.isEmpty());
        const QList<TRecordedStatement> &sql = db.Recorded();
        // Two statements in a fixed order: first the accounting's vouchers, then the invoice book.
        // An ASSERT, because the indexes below would run past the end of a shorter list.
        ASSERT_EQ(sql.size(), 2) << DatasourceTypeName(c.kind).toStdString();
        EXPECT_EQ(sql[0].lines.first(), QString::fromUtf16(c.accountingSql));
        EXPECT_EQ(sql[0].Param(u"Fremdbelegnummer"_s).toString(), c.bound);
        EXPECT_EQ(sql[0].Param(u"Firma"_s), QVariant(12));
        // The comparison is literal, including the two blanks after FROM; only the table name
        // differs between the kinds.
        EXPECT_EQ(sql[1].lines.first(),
                  u"SELECT KontoNr, Belegnummer, LfdNr, Buchungsschluessel, Herkunft FROM  "_s +
                      QString::fromUtf16(c.invoiceTable));
        EXPECT_EQ(sql[1].Param(u"Fremdbelegnummer"_s).toString(), c.bound);
        // The number of the invoice being checked goes into the second statement, so that an
        // invoice already stored is not reported as its own duplicate.
        EXPECT_EQ(sql[1].Param(u"LfdNr"_s), QVariant(4711));
        // the number never becomes part of the text
        EXPECT_FALSE(sql[0].text.contains(u"RE12"_s));
        EXPECT_FALSE(sql[1].text.contains(u"RE12"_s));
    }
}

// Covers the ways out before any SQL: blanks, a null string and the switched-off setting. The
// result is emptied in these cases too, so a caller does not show the text of an earlier check.
TEST_F(DataModuleTest, ExternalNumberIsNotCheckedWhenBlankOrSwitchedOff)
{
    TFirmenListItem firma;
    firma.Firmennummer = 1;
    TDatabase db;
    db.SetRecording(true);
    QString result = u"alt"_s;
    EXPECT_TRUE(ValidateFremdbelegNr(db, firma, u"   "_s, result, -1));
    EXPECT_TRUE(result.isEmpty());
    EXPECT_TRUE(ValidateFremdbelegNr(db, firma, QString(), result, -1));

    TProgramSettings off;
    off.PruefFremdbelegnummer = false;
    SetProgramSettings(off);
    result = u"alt"_s;
    EXPECT_TRUE(ValidateFremdbelegNr(db, firma, u"RE-1"_s, result, -1));
    EXPECT_TRUE(result.isEmpty());
    // Looked at once at the end, since the recording would hold the statements of any of the three
    // calls above.
    EXPECT_TRUE(db.Recorded().isEmpty());
}

// ---- External voucher number on the engines
// -------------------------------------------------------

class FremdbelegNrTest : public testing::TestWithParam<const char *>
{
protected:
    // Adds its voucher rows to the builder first, because engine.Open fills the database from it;
    // rows added later would not get there. A failure to open is fatal, and GoogleTest then skips
    // the test body.
    void SetUp() override
    {
        // the accounting's vouchers: one number on eleven accounts, one on ten
        SuiteDb::TTable &vouchers = builder.Table(u"Beleg"_s);
        // ELF gets the eleven accounts 70111 down to 70101. ZEHN skips the first pass and gets the
        // ten from 70110 down to 70101.
        for (int i = 0; i < 11; ++i) {
            for (const char16_t *number : {u"ELF", u"ZEHN"}) {
                if (i == 0 && QStringView(number) == u"ZEHN")
                    continue;
                // The first digit is the account type and the other eight are the number: for i =
                // 0 the value is 200070111, type 2 and account 70111. The descending order makes
                // sure that the ascending list the tests expect comes from sorting and not from
                // the order of storage.
                const int konto = 200070100 + (11 - i); // stored in descending order
                // Fills the account both ways the dialects ask for it, as one combined number and
                // split into type and number. The map's keys are case-sensitive, so the two
                // spellings of the account column are separate entries.
                vouchers.Row({{u"Lfd_Nr"_s, 9000 + vouchers.Rows.size()},
                              {u"Firmennummer"_s, 1},
                              {u"KONTO_NR"_s, konto},
                              {u"Konto_SA"_s, 2},
                              {u"Konto_NR"_s, konto % 100000000},
                              {u"Text_Fremdbeleg_Nr"_s, QString::fromUtf16(number)}});
            }
        }
        if (!engine.Open(QString::fromLatin1(GetParam()), db, builder))
            GTEST_FAIL() << "no MariaDB server";
        SetInvoiceBookTableNames(engine.Kind);
        firma1.Firmennummer = 1;
        firma2.Firmennummer = 2;
        firma3.Firmennummer = 3;
        number1 = u"RE-2024-0001"_s; // the first invoice of the fixture's year
    }
    // An invoice head (or line) with that number in the invoice book.
    void addInvoice(int lfdNr, int firma, int konto, const QString &number, int kopfsatz = 0)
    {
        // Writes a row straight into the table with status 0. A kopfsatz of 0 makes it a head; any
        // other value makes it a split line of the head with that number.
        TQuery q(&db);
        q.SQL().Add(MapTableNames(
            u"INSERT INTO  LMRechnungen (LfdNr, Firmennummer, KontoNr, Fremdbelegnummer, "
            u"KopfsatzLfdNr, Status) VALUES (:LfdNr, :Firma, :Konto, :Nr, :Kopf, '0')"_s));
        q.ParamByName(u"LfdNr"_s).SetAsInteger(lfdNr);
        q.ParamByName(u"Firma"_s).SetAsInteger(firma);
        q.ParamByName(u"Konto"_s).SetAsInteger(konto);
        q.ParamByName(u"Nr"_s).SetAsString(number);
        q.ParamByName(u"Kopf"_s).SetAsInteger(kopfsatz);
        q.ExecSQL();
    }

    // Presets the member result with an old text, so a test that expects it empty proves that the
    // check cleared it. A lfdNr of -1 stands for an invoice that is not stored yet.
    bool check(const TFirmenListItem &firma, const QString &number, int lfdNr)
    {
        result = u"alt"_s;
        return ValidateFremdbelegNr(db, firma, number, result, lfdNr);
    }

    // The engine gets both the builder and the database in Open. Members are destroyed in reverse
    // order, so the engine goes first while the other two still exist; keep this order.
    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
    TFirmenListItem firma1, firma2, firma3;
    QString number1;
    QString result;
};

const QString kHeader = u"Fremdbelegnummer existiert bereits auf folgenden Konten:\r\n"_s;

TEST_P(FremdbelegNrTest, NumberOfTheAccountingIsRefusedWithItsAccount)
{
    // the fixture's company 2 booked "RE-2024-0001" on creditor 70005
    EXPECT_FALSE(check(firma2, number1, -1));
    // Accounts are shown as number, dot and type: the stored 200070005 appears as 70005.2.
    EXPECT_EQ(result, kHeader + u"70005.2"_s);
    // company 3 has no such number anywhere
    EXPECT_TRUE(check(firma3, number1, -1));
    EXPECT_TRUE(result.isEmpty());
}

TEST_P(FremdbelegNrTest, AtMostTenAccountsAreListed)
{
    // Builds 70101.2 to 70110.2. Entries are joined by a comma and two blanks, whereas the ending
    // for further accounts has a comma and one blank; the eleventh account, 70111, must not be
    // named.
    QStringList ten;
    for (int k = 1; k <= 10; ++k)
        ten.append(u"%1.2"_s.arg(70100 + k));
    EXPECT_FALSE(check(firma1, u"ZEHN"_s, -1));
    EXPECT_EQ(result, kHeader + ten.join(u",  "_s));
    EXPECT_FALSE(check(firma1, u"ELF"_s, -1));
    EXPECT_EQ(result, kHeader + ten.join(u",  "_s) + u", ..."_s);
    // other companies may use them
    EXPECT_TRUE(check(firma2, u"ELF"_s, -1));
}

TEST_P(FremdbelegNrTest, AnInvoiceDoesNotFindItselfButAnotherOneOfTheCompany)
{
    // the fixture's first invoice of company 1 carries the number (LfdNr 1)
    EXPECT_TRUE(check(firma1, number1, 1));
    EXPECT_TRUE(result.isEmpty());
    // The same number and company as before, now asked for a new invoice: nothing is left out, so
    // the stored one is found.
    EXPECT_FALSE(check(firma1, number1, -1));
    EXPECT_EQ(result, kHeader + u"70001.2"_s);

    // heads of two accounts are listed once each; split lines do not count
    addInvoice(50001, 1, 200070009, u"DOPPEL-7"_s);
    addInvoice(50002, 1, 200070009, u"DOPPEL-7"_s);
    addInvoice(50003, 1, 100010003, u"DOPPEL-7"_s);
    addInvoice(50004, 1, 200070004, u"DOPPEL-7"_s, 50001);
    EXPECT_FALSE(check(firma1, u"DOPPEL-7"_s, -1));
    EXPECT_EQ(result, kHeader + u"10003.1,  70009.2"_s);
    // Leaving out 50001 does not remove 70009 from the list, because 50002 is another invoice on
    // the same account.
    EXPECT_FALSE(check(firma1, u"DOPPEL-7"_s, 50001));
    EXPECT_EQ(result, kHeader + u"10003.1,  70009.2"_s);
    EXPECT_TRUE(check(firma2, u"DOPPEL-7"_s, -1));

    // a number stored by its own invoice only
    addInvoice(50005, 3, 200070002, u"EINZELN"_s);
    // A split line of 50005 with the same number. It belongs to the invoice being checked and must
    // not make that invoice collide with itself.
    addInvoice(50006, 3, 200070002, u"EINZELN"_s, 50005);
    EXPECT_TRUE(check(firma3, u"EINZELN"_s, 50005));
}

// A reversal keeps the voucher number and the supplier's number of the invoice it reverses:
// it is one voucher with it and with its postings in the accounting, and passes. A copy is a
// new invoice: it carries its source's number until the user gives it its own, and "geprüft"
// and the transfer (FremdbelegMangel) refuse it until then, naming the voucher that has it.
TEST_P(FremdbelegNrTest, AReversalKeepsItsSourcesNumberACopyIsANewInvoice)
{
    // the fixture's tenth invoice: company 1, transferred, in the accounting with its number
    const QString number = u"RE-2024-0010"_s;
    TQuery q(&db);
    q.SQL().Add(u"SELECT LfdNr, KontoNr, Belegnummer FROM  LMRechnungen"_s);
    q.SQL().Add(u"WHERE Belegnummer = 100009 AND KopfsatzLfdNr = 0"_s);
    MapDataSetTableNames(q);
    q.Open();
    ASSERT_FALSE(q.Eof());
    const int source = q.FieldByName(u"LfdNr"_s).AsInteger();
    // Puts together the text the refusal has to contain while the query is still open. The voucher
    // number is read as a floating-point value and formatted without decimals, which gives 100009.
    const QString voucher =
        u"Beleg %1 (Konto %2)"_s.arg(Format(u"%.0f"_s, {q.FieldByName(u"Belegnummer"_s).AsFloat()}),
                                     KontoToStr(q.FieldByName(u"KontoNr"_s).AsInteger(), true));
    q.Close();
    // Shows that the number is refused for an ordinary new invoice. Only against this background
    // does it mean something that the reversal passes.
    ASSERT_FALSE(check(firma1, number, -1)) << "a new invoice with the number";

    const int reversal = CopyOrReverseBeleg(db, source, cmReverse);
    EXPECT_TRUE(check(firma1, number, reversal)) << result.toStdString();
    // A head filled by hand with just the number, the company and the external number; it is used
    // again for the copy and once more for the reversal by changing LfdNr.
    TRechnungRow kopf;
    kopf.LfdNr = reversal;
    kopf.Firmennummer = 1;
    kopf.Fremdbelegnummer = number;
    EXPECT_EQ(FremdbelegMangel(db, kopf), QString());

    const int copy = CopyOrReverseBeleg(db, source, cmCopy);
    kopf.LfdNr = copy;
    EXPECT_FALSE(check(firma1, number, copy));
    EXPECT_EQ(FremdbelegMangel(db, kopf),
              u"Fremdbelegnummer \u201eRE-2024-0010\u201c existiert bereits in der "
              u"Finanzbuchhaltung: "_s +
                  voucher);
    // the reversal passes its own source only: the copy carries the number as well
    kopf.LfdNr = reversal;
    // The answer for the same reversal has changed from true to false, since the copy made in
    // between is a different invoice that carries the number.
    EXPECT_FALSE(check(firma1, number, reversal));
}

// The reversal of a transferred reversal carries the invoice's key again and, in Herkunft, the
// reversal it cancels: with that reversal, the invoice and its postings in the accounting it
// is one voucher and passes, asked alone and asked with the heads of a run. A copy of it is a
// new invoice, refused, and the reversal is refused against the copy.
TEST_P(FremdbelegNrTest, AReversalOfAReversalCancelsItsOwnChain)
{
    // the fixture's tenth invoice: company 1, transferred, in the accounting with its number
    const QString number = u"RE-2024-0010"_s;
    const int source = InvoiceRows::Scalar(
        db, u"SELECT LfdNr FROM  LMRechnungen WHERE Belegnummer = 100009 AND KopfsatzLfdNr = 0"_s);
    const int reversal = CopyOrReverseBeleg(db, source, cmReverse);
    // Gives the first reversal status 3, head and split lines alike, before it is reversed again,
    // as the test is about reversing a reversal that has been transferred.
    db.Execute(MapTableNames(u"UPDATE  LMRechnungen SET Status = '3' WHERE LfdNr = %1 OR "
                             u"KopfsatzLfdNr = %1"_s.arg(reversal)));
    const int again = CopyOrReverseBeleg(db, reversal, cmReverse);
    const TRechnungRow kopf = InvoiceRows::Row(db, again);
    // Preconditions of the test: the key is an ordinary one again, so the row can no longer be
    // recognised as a reversal by its key, and Herkunft is what leads back to the reversal it
    // cancels.
    ASSERT_FALSE(IstStornoSchluessel(kopf.Buchungsschluessel));
    ASSERT_EQ(ParseIntOrZero(kopf.Herkunft), reversal);
    ASSERT_EQ(kopf.Fremdbelegnummer.trimmed(), number);

    EXPECT_TRUE(check(firma1, number, again)) << result.toStdString();
    EXPECT_EQ(FremdbelegMangel(db, kopf), QString());
    EXPECT_TRUE(FremdbelegMaengel(db, {kopf}).empty());

    const int copy = CopyOrReverseBeleg(db, again, cmCopy);
    const TRechnungRow kopie = InvoiceRows::Row(db, copy);
    EXPECT_FALSE(check(firma1, number, copy));
    EXPECT_FALSE(check(firma1, number, again));
    // Both heads are asked in one call, as a run does it. The map holds a text per refused LfdNr
    // and no entry for heads that pass, so its size of two means both are refused.
    const std::map<int, QString> run = FremdbelegMaengel(db, {kopie, kopf});
    EXPECT_EQ(run.size(), 2u);
    // The count comes first because at() throws for a key that is not there; a missing entry then
    // fails the expectation and does not abort the test. The text must equal the one from the
    // single check, so the two ways cannot drift apart.
    EXPECT_TRUE(run.count(copy) && run.at(copy) == FremdbelegMangel(db, kopie) &&
                run.at(copy).contains(u"in der Finanzbuchhaltung"_s))
        << (run.count(copy) ? run.at(copy).toStdString() : "");
    // The copy is refused because of the accounting, but this reversal because of the copy: its
    // text ends with the copy's voucher number and account.
    EXPECT_TRUE(run.count(again) && run.at(again) == FremdbelegMangel(db, kopf) &&
                run.at(again).endsWith(Format(u"Beleg %.0f"_s, {kopie.Belegnummer}) +
                                       u" (Konto "_s + KontoToStr(kopie.KontoNr, true) + u')'))
        << (run.count(again) ? run.at(again).toStdString() : "");
}

TEST_P(FremdbelegNrTest, TrailingBlanksDoNotMakeANewNumber)
{
    EXPECT_FALSE(check(firma2, number1 + u"   "_s, -1));
    EXPECT_EQ(result, kHeader + u"70005.2"_s);
}

INSTANTIATE_TEST_SUITE_P(Engines, FremdbelegNrTest, testing::Values("sqlite", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             // Names each instance after its engine, so a failure in the report
                             // shows on which one it happened.
                             return std::string(info.param);
                         });

// ---- Completeness of an invoice ---------------------------------------------------------------

constexpr int kNull = -1; // a column left NULL

// The fixture's company 1 keeps cost accounting; its accounts 3400, 4200 and 4930 ask for
// cost objects, 1600 does not, 4711 does not exist.
class ValidateRecordTest : public testing::TestWithParam<const char *>
{
protected:
    using TLine = std::array<int, 3>; // contra account, cost centre, cost unit

    // Extends the chart of accounts before the database is filled from it, opens the engine and
    // loads the master-data lists that ValidateRecord looks accounts and tax keys up in.
    void SetUp() override
    {
        // the charts of companies 1 and 2 hold the contra accounts the suite's invoices book
        // on: most invoices are complete, some of company 3 lack an account
        QList<QVariantMap> &chart = builder.Table(u"Sachkonto"_s).Rows;
        // A copy to loop over: appending to chart while iterating it could move its memory and
        // would leave the loop's iterators invalid.
        const QList<QVariantMap> before = chart;
        for (const QVariantMap &row : before) {
            const int firma = row.value(u"Firmennummer"_s).toInt();
            const int nr = row.value(u"SACHKONTO_NR"_s).toInt();
            if ((firma == 1 || firma == 2) && nr == 3400) {
                for (const int added : {4210, 4650, 8300}) {
                    QVariantMap account = row;
                    // Both spellings of the column are replaced, since the map treats them as two
                    // keys and the copied row holds the number of account 3400.
                    account.insert(u"SACHKONTO_NR"_s, added);
                    account.insert(u"Sachkonto_NR"_s, added);
                    account.insert(u"Kontenart"_s, added == 8300 ? 4 : 3);
                    // The new accounts prescribe no tax key and ask for no cost objects. Left as
                    // copied from 3400 they would demand both, and invoices booking on them would
                    // be judged incomplete.
                    account.insert(u"Steuersatznummer"_s, 0);
                    account.insert(u"Kostenrechnung_SZ"_s, 0);
                    chart.append(account);
                }
            }
        }
        if (!engine.Open(QString::fromLatin1(GetParam()), db, builder))
            GTEST_FAIL() << "no MariaDB server";
        SetInvoiceBookTableNames(engine.Kind);
        InitFirmen32(QString(), varFiBu, &db);
        InitKontenstamm32(QString(), varFiBu, &db);
        InitMWST32(QString(), varFiBu, &db);
        ASSERT_NE(GetCompanies(), nullptr);
        TKontenList *ledger = nullptr;
        GetSachkonten(1, 3, ledger);
        // Loads companies and ledger accounts once with a check, so that lists which stay empty
        // show up here and not as a row of wrong verdicts in the tests.
        ASSERT_NE(ledger, nullptr);
    }
    void TearDown() override
    {
        // Releases the lists in the reverse order of SetUp, before the database member they were
        // initialised with is destroyed.
        DoneMWST32();
        DoneKontenstamm32();
        DoneFirmen32();
    }

    // The tax key the fixture's chart prescribes for the company's account (0: none).
    int vorgeschrieben(int firma, int konto)
    {
        // Searches the builder's rows and not the database, so the expected key does not depend on
        // the code under test. An account that is not in the chart, such as 4711 or the 0 of a
        // missing contra account, gives 0.
        for (const QVariantMap &row : builder.Table(u"Sachkonto"_s).Rows) {
            if (row.value(u"Firmennummer"_s).toInt() == firma &&
                row.value(u"SACHKONTO_NR"_s).toInt() == konto)
                return row.value(u"Steuersatznummer"_s).toInt();
        }
        return 0;
    }

    // A new invoice of the company with its split lines, each with the key its account
    // prescribes.
    int save(int firma, int konto, const QList<TLine> &lines)
    {
        QList<int> lineNumbers;
        // The function passed in receives the head's number and writes the head and its lines. It
        // uses one row for all of them, so the lines take over company, account, date and external
        // number from the head, and only the fields set in the loop differ.
        const int head = SaveWithNewLfdNr(db, [&](int lfdNr) {
            TQuery insert(&db);
            TRechnungRow row;
            row.LfdNr = lfdNr;
            row.Firmennummer = firma;
            row.KontoNr = konto;
            row.Buchungsschluessel = bsEingangsrechnung;
            // Made unique with the head's number; otherwise the second invoice a test saves would
            // be refused for its external number and not for what the test is about.
            row.Fremdbelegnummer = u"VOLLST-%1"_s.arg(lfdNr);
            row.BelegDat = 20240514; // the lines' keys are looked up at this date
            InsertRechnungRow(insert, row);
            // Starts the list afresh each time the function is called, because the loop further
            // down relies on lineNumbers[i] belonging to lines[i].
            lineNumbers.clear();
            for (const TLine &line : lines) {
                // Fetched right before the line is inserted, one number after the other, so that
                // each line already stored counts when the next number is determined.
                row.LfdNr = GetNextLfdNr(db);
                row.KopfsatzLfdNr = lfdNr;
                row.Gegenkonto = std::max(line[0], 0);
                row.UstSchluessel = vorgeschrieben(firma, row.Gegenkonto);
                row.KST = std::max(line[1], 0);
                row.KTR = std::max(line[2], 0);
                lineNumbers.append(row.LfdNr);
                InsertRechnungRow(insert, row);
            }
        });
        // The row has plain integers and cannot express NULL, so kNull is inserted as 0 first and
        // changed here. For {4930, kNull, 2001} the line is stored with cost centre 0 and cost
        // unit 2001, then its cost centre is set to NULL.
        for (int i = 0; i < lines.size(); ++i) {
            const QStringList columns = {u"Gegenkonto"_s, u"KST"_s, u"KTR"_s};
            for (int c = 0; c < 3; ++c) {
                if (lines[i][c] == kNull) {
                    db.Execute(MapTableNames(u"UPDATE  LMRechnungen SET "_s + columns[c] +
                                             u" = NULL WHERE LfdNr = "_s +
                                             QString::number(lineNumbers[i])));
                }
            }
        }
        return head;
    }

    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
};

// Goes through the conditions one by one for company 1. NULL has to count the same as 0, and every
// line has to be looked at: in the row where the last line decides, the first two are complete and
// the verdict is still false.
TEST_P(ValidateRecordTest, HeadAccountContraAccountsAndCostObjectsDecide)
{
    const int creditor = 200070001;
    const struct
    {
        const char *what;
        int konto;
        QList<TLine> lines;
        bool complete;
    } cases[] = {
        {"account, no lines", creditor, {}, true},
        {"no account, no lines", 0, {}, false},
        {"no account, complete lines", 0, {{1600, 0, 0}}, false},
        {"a line without contra account", creditor, {{1600, 0, 0}, {0, 1000, 2000}}, false},
        {"contra account NULL", creditor, {{kNull, 1000, 2000}}, false},
        {"cost account without cost objects", creditor, {{3400, 0, 0}}, false},
        {"cost account with NULL cost objects", creditor, {{4200, kNull, kNull}}, false},
        {"cost centre alone suffices", creditor, {{3400, 1000, 0}}, true},
        {"cost unit alone suffices", creditor, {{4930, kNull, 2001}}, true},
        {"account without cost accounting", creditor, {{1600, 0, 0}}, true},
        {"a contra account the chart lacks", creditor, {{4711, 0, 0}}, false},
        {"the last line decides", creditor, {{3400, 1000, 0}, {1600, 0, 0}, {4930, 0, 0}}, false},
        {"every line complete", creditor, {{3400, 1000, 0}, {4930, 0, 2001}, {1600, 0, 0}}, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ValidateRecord(db, save(1, c.konto, c.lines)), c.complete) << c.what;
    EXPECT_FALSE(ValidateRecord(db, 987654)) << "no such invoice";
}

// What is missing is named with the invoice (its voucher number and account), the line by
// its place and the field; a complete invoice leaves the reason alone.
TEST_P(ValidateRecordTest, TheReasonNamesTheInvoiceTheLineAndTheField)
{
    const int creditor = 200070001;
    const struct
    {
        int konto;
        QList<TLine> lines;
        // The expected reason; the word preset before the call stands for an invoice that is
        // complete and whose check must not touch the text.
        const char16_t *grund;
    } cases[] = {
        {0, {{1600, 0, 0}}, u"Beleg 310016: fehlendes Konto (Debitor/Kreditor)"},
        {creditor,
         {{1600, 0, 0}, {0, 1000, 2000}},
         u"Beleg 310016 (Konto 70001.2), Zeile 2: fehlendes Gegenkonto"},
        {creditor,
         {{3400, 1000, 0}, {1600, 0, 0}, {4930, kNull, 0}},
         u"Beleg 310016 (Konto 70001.2), Zeile 3: fehlende KST/KTR (das Gegenkonto 4930.0 "
         u"verlangt eine Kostenstelle oder einen Kostenträger)"},
        {creditor, {{3400, 1000, 0}}, u"unverändert"},
    };
    for (const auto &c : cases) {
        const int head = save(1, c.konto, c.lines);
        // Replaces the assigned voucher number by a fixed one, so the expected texts can be
        // written out in full.
        db.Execute(MapTableNames(
            u"UPDATE  LMRechnungen SET Belegnummer = 310016 WHERE LfdNr = %1"_s.arg(head)));
        QString grund = u"unverändert"_s;
        ValidateRecord(db, head, &grund);
        EXPECT_EQ(grund, QString::fromUtf16(c.grund));
    }
    // a line whose tax key the company's table lacks, or holds only from a later date on (a
    // line without tax needs none); one other than its account prescribes (3400: key 1; a
    // fixed key by its absolute value)
    const struct
    {
        // Key, voucher date and contra account of the second line; the first line is the same for
        // each row.
        int key, belegDat, konto;
        const char16_t *grund;
    } keys[] = {
        {9, 20240514, 4930,
         u"Beleg 310016 (Konto 70001.2), Zeile 2: Steuerschlüssel 9 fehlt in der Steuertabelle "
         u"der Firma 1 (zum Belegdatum 14.05.2024)"},
        {1, 20061231, 4930,
         u"Beleg 310016 (Konto 70001.2), Zeile 2: Steuerschlüssel 1 fehlt in der Steuertabelle "
         u"der Firma 1 (zum Belegdatum 31.12.2006)"},
        {2, 20240514, 4930, u"unverändert"},
        {2, 20240514, 3400,
         u"Beleg 310016 (Konto 70001.2), Zeile 2: Steuerschlüssel: Im Gegenkonto 3400.0 ist nur "
         u"der Steuerschlüssel 1 zulässig; die Zeile trägt 2."},
        {0, 20240514, 3400,
         u"Beleg 310016 (Konto 70001.2), Zeile 2: Steuerschlüssel: Im Gegenkonto 3400.0 ist nur "
         u"der Steuerschlüssel 1 zulässig; die Zeile trägt keinen."},
        {1, 20240514, 3400, u"unverändert"},
        {-1, 20240514, 3400, u"unverändert"},
    };
    for (const auto &k : keys) {
        const int head = save(1, creditor, {{4930, 1000, 0}, {k.konto, 1000, 0}});
        db.Execute(
            MapTableNames(u"UPDATE  LMRechnungen SET Belegnummer = 310016, BelegDat = %2, "
                          u"UstSchluessel = 0 WHERE LfdNr = %1 OR KopfsatzLfdNr = %1"_s.arg(head)
                              .arg(k.belegDat)));
        // The highest number among the split lines is the second line, as save() numbers them in
        // order; only that line gets the key under test.
        db.Execute(MapTableNames(
            u"UPDATE  LMRechnungen SET UstSchluessel = %2 WHERE LfdNr = "
            u"(SELECT MAX(LfdNr) FROM  LMRechnungen WHERE KopfsatzLfdNr = %1)"_s.arg(head)
                .arg(k.key)));
        QString grund = u"unverändert"_s;
        // Ties the return value to the text: true exactly when the reason was left alone. The
        // string_view compares the characters, while comparing the two pointers would depend on
        // where the literals are stored.
        EXPECT_EQ(ValidateRecord(db, head, &grund), k.grund == std::u16string_view(u"unverändert"));
        EXPECT_EQ(grund.toStdString(), QString::fromUtf16(k.grund).toStdString()) << k.key;
    }
    // the message lists ten and counts the rest
    QStringList many;
    // Twelve entries, two more than the list shows: 1 to 10 are named and the ending counts the
    // other two.
    for (int i = 1; i <= 12; ++i)
        many << u"Beleg %1: fehlendes Konto (Debitor/Kreditor)"_s.arg(i);
    const QString list = UnvollstaendigListe(many);
    // The list starts with an empty line, so that it can be put straight behind a message's own
    // text.
    EXPECT_TRUE(list.startsWith(u"\r\n\r\nBeleg 1: "_s)) << list.toStdString();
    EXPECT_TRUE(list.contains(u"Beleg 10: "_s));
    EXPECT_FALSE(list.contains(u"Beleg 11: "_s));
    EXPECT_TRUE(list.endsWith(u"\r\n... und 2 weitere"_s)) << list.toStdString();
    // With nothing to report not even the leading line breaks remain.
    EXPECT_TRUE(UnvollstaendigListe({}).isEmpty());
}

TEST_P(ValidateRecordTest, CostObjectsAreCheckedOnlyWhereTheCompanyKeepsCostAccounting)
{
    // Two invoices with one fault each: a cost account without cost objects, and a line with a
    // cost centre but no contra account. The first fault may be excused by the settings or the
    // company, the second never is in the cases below.
    const int incomplete = save(1, 200070001, {{3400, 0, 0}});
    const int noContra = save(1, 200070001, {{0, 1000, 0}});
    ASSERT_FALSE(ValidateRecord(db, incomplete));

    // an add-on cost accounting takes the cost objects itself
    for (const bool ulx : {true, false}) {
        // Starts from the defaults on each pass, so exactly one of the two integrations is on and
        // each has to be enough by itself.
        TProgramSettings settings;
        settings.UlxIntegration = ulx;
        settings.ObnIntegration = !ulx;
        SetProgramSettings(settings);
        EXPECT_TRUE(ValidateRecord(db, incomplete)) << (ulx ? "Ulx" : "Obn");
        EXPECT_FALSE(ValidateRecord(db, noContra)) << (ulx ? "Ulx" : "Obn");
    }
    SetProgramSettings(TProgramSettings());
    // Back with the defaults the invoice is incomplete again: the verdict follows the settings at
    // the time of the call and is not remembered.
    EXPECT_FALSE(ValidateRecord(db, incomplete));

    // a company without cost accounting, and one the company list does not know
    GetCompanies()->ItemOf(1)->KORE = false;
    // Changes the company in the loaded list and not in the database. ValidateRecord sees the
    // change at once, since it uses the same list.
    EXPECT_TRUE(ValidateRecord(db, incomplete));
    EXPECT_FALSE(ValidateRecord(db, noContra));
    EXPECT_TRUE(ValidateRecord(db, save(7, 200070001, {{3400, 0, 0}})));
    EXPECT_FALSE(ValidateRecord(db, save(7, 200070001, {{0, 1000, 0}})));
}

// Works out the verdict for each head from the builder's rows with plain sets and maps, and
// compares it with what the queries find in the database. The rows include the accounts that SetUp
// added to the charts.
TEST_P(ValidateRecordTest, EveryInvoiceOfTheFixture)
{
    // what the fixture's rows say, worked out apart from the queries
    QSet<QPair<int, int>> costAccounts;
    QSet<QPair<int, int>> chart;              // the accounts of each company
    QMap<QPair<int, int>, int> prescribedKey; // the key an account with VAT prescribes
    for (const QVariantMap &row : builder.Table(u"Sachkonto"_s).Rows) {
        const QPair<int, int> account{row.value(u"Firmennummer"_s).toInt(),
                                      row.value(u"SACHKONTO_NR"_s).toInt()};
        if (row.value(u"Kostenrechnung_SZ"_s).toInt() == 1)
            costAccounts.insert(account);
        chart.insert(account);
        const int gruppe = row.value(u"Kontengruppe_KZ"_s).toInt();
        if (gruppe < 1 || gruppe > 4) // groups 1 to 4 book without VAT
            prescribedKey.insert(account, row.value(u"Steuersatznummer"_s).toInt());
    }
    // Split lines grouped under their head, in the order of the rows; outcome() stops at the first
    // fault, so this order decides what an invoice is counted under.
    QMap<int, QList<QVariantMap>> linesOf;
    QList<QVariantMap> heads;
    for (const QVariantMap &row : builder.Table(u"LMRechnungen"_s).Rows) {
        const int kopf = row.value(u"KopfsatzLfdNr"_s).toInt();
        if (kopf == 0)
            heads.append(row);
        else
            linesOf[kopf].append(row);
    }
    // the tax keys by company: valid from (yyyymmdd; 0 for a stored date that names none)
    QMultiMap<QPair<int, int>, int> taxKeys;
    for (const QVariantMap &row : builder.Table(u"Steuersatz"_s).Rows) {
        // The date is stored as its difference from 99999999, so that later dates have smaller
        // numbers: 20070101 is stored as 79929898, and the subtraction turns it back.
        const int from = 99999999 - row.value(u"Gueltig_ab_Dat_umg"_s).toInt();
        taxKeys.insert(
            {row.value(u"Firmennummer"_s).toInt(), row.value(u"Steuersatznummer"_s).toInt()},
            QDate::fromString(QString::number(from), u"yyyyMMdd"_s).isValid() ? from : 0);
    }
    // A key is known if at least one of its entries is valid from the voucher's date or earlier.
    // Zero means no tax and needs no entry; callers pass the absolute value.
    const auto taxKeyKnown = [&](const TFirmenListItem *company, int key, int belegDat) {
        if (key <= 0)
            return true;
        // A company flagged this way uses the tax keys stored under company number 0 and not its
        // own.
        const int owner = company->UEBERGR_STEUERS ? 0 : company->Firmennummer;
        for (const int from : taxKeys.values({owner, key}))
            if (from <= belegDat)
                return true;
        return false;
    };
    // the external numbers the accounting of each company carries (the transferred invoices)
    QSet<QPair<int, QString>> posted;
    for (const QVariantMap &row : builder.Table(u"Beleg"_s).Rows)
        posted.insert({row.value(u"Firmennummer"_s).toInt(),
                       row.value(u"Text_Fremdbeleg_Nr"_s).toString().trimmed()});
    enum TOutcome {
        Complete,
        NoAccount,
        NumberPosted,
        NoContraAccount,
        UnknownContraAccount,
        NoTaxKey,
        KeyNotPrescribed,
        NoCostObject
    };
    // Returns the first fault it meets: the head's account, its external number, then each line in
    // turn. An invoice with several faults is counted once, so changing the order of the checks
    // changes the counts below, though not whether it is complete.
    const auto outcome = [&](const QVariantMap &head) {
        const int firma = head.value(u"Firmennummer"_s).toInt();
        if (head.value(u"KontoNr"_s).toInt() == 0)
            return NoAccount;
        if (posted.contains({firma, head.value(u"Fremdbelegnummer"_s).toString().trimmed()}))
            return NumberPosted;
        // Null for a company the list does not know. The checks of chart, tax key and cost objects
        // are then skipped, while a missing contra account still counts.
        const TFirmenListItem *company = GetCompanies()->ItemOf(firma);
        for (const QVariantMap &line : linesOf.value(head.value(u"LfdNr"_s).toInt())) {
            const int contra = line.value(u"Gegenkonto"_s).toInt();
            if (contra == 0)
                return NoContraAccount;
            if (company && !chart.contains({firma, contra}))
                return UnknownContraAccount;
            const int key = line.value(u"UstSchluessel"_s).toInt();
            if (company && !taxKeyKnown(company, std::abs(key), line.value(u"BelegDat"_s).toInt()))
                return NoTaxKey;
            // A key of 0 on an account that prescribes one is a fault too. A negative key is
            // compared by its absolute value, so -1 satisfies a prescribed 1.
            if (const int prescribed = prescribedKey.value({firma, contra});
                company && prescribed != 0 && std::abs(key) != prescribed)
                return KeyNotPrescribed;
            // One of the two cost objects is enough; the line is at fault only if both are 0 or
            // NULL, as toInt turns a NULL into 0.
            if (company && company->KORE && costAccounts.contains({firma, contra}) &&
                line.value(u"KST"_s).toInt() == 0 && line.value(u"KTR"_s).toInt() == 0)
                return NoCostObject;
        }
        return Complete;
    };

    QMap<TOutcome, int> counts;
    for (const QVariantMap &head : heads) {
        const TOutcome expected = outcome(head);
        ++counts[expected];
        const int lfdNr = head.value(u"LfdNr"_s).toInt();
        QString grund;
        // The reason is printed with the number of the invoice, because with this many heads a
        // bare true or false would not show which rule the two sides disagree on.
        EXPECT_EQ(ValidateRecord(db, lfdNr, &grund), expected == Complete)
            << "LfdNr " << lfdNr << ": " << grund.toStdString();
    }
    // the fixture holds every outcome (the booking templates have no account)
    EXPECT_GT(counts[Complete], 50);
    EXPECT_GT(counts[NoAccount], 0);
    EXPECT_GT(counts[NumberPosted], 0);
    EXPECT_GT(counts[NoContraAccount], 0);
    EXPECT_GT(counts[NoTaxKey], 0);
    EXPECT_GT(counts[UnknownContraAccount], 0);
    EXPECT_GT(counts[NoCostObject], 0);
    // every line books the key its account prescribes
    EXPECT_EQ(counts[KeyNotPrescribed], 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, ValidateRecordTest, testing::Values("sqlite", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             // Also makes it possible to pick one engine with a test filter, for
                             // example on a machine without a MariaDB server.
                             return std::string(info.param);
                         });

} // namespace

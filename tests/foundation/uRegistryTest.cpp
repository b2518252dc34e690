/*
 * Runs the settings store against real INI files in a fresh folder and checks three things: the
 * value returned, the bytes on disk and the trace lines. The fixture builds the setup, a test
 * hands it to InitRegistry, and the Get, Set and Delete calls then work on the file chosen there.
 * Reads normally write a missing default back; keys beginning with two underscores go to a section
 * of the current user. Further tests cover files that are read-only, damaged, partly readable or
 * impossible to create, the masking of secrets, printer selection through a fake, and the start of
 * the setup utility.
 */
#include "foundation/uRegistry.h"

#include "common/TestSettings.h"
#include "common/TestSupport.h"
#include "common/TraceCollector.h"
#include "platform/Exception.h"
#include "platform/PlatformHooks.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QString kSection = QStringLiteral("MORVEK software AG\\Lumerantis");
// The same section name as bytes, for comparing with raw file content.
const QByteArray kSectionBytes("MORVEK software AG\\Lumerantis");
const QString kUmlautValue = QStringLiteral("Größe äöü €");
// The text above in Windows-1252, where the euro sign is the single byte 0x80. The literal is
// split after \xDF because the following e would otherwise be read as a further hex digit.
const QByteArray kUmlautValueCp1252("Gr\xF6\xDF"
                                    "e \xE4\xF6\xFC \x80");

class uRegistryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The folder must exist before SettingsIn derives the program and data folders from it.
        root = TestSupport::FreshDir(QStringLiteral("uregistry"));
        setup = TestSupport::SettingsIn(root);
    }
    // The fake printers are locals of the tests, so the pointer to them must not outlive the test
    // body.
    void TearDown() override { SetPrinterSelection(nullptr); }

    QString machineFile() const { return setup.ProgramDir + QStringLiteral("/Lumerant.INI"); }
    QString userFile() const { return setup.AppDataDir + QStringLiteral("/Lumerant/Lumerant.INI"); }
    bool traced(int kind, const QString &text) const { return traces.Has(kind, text); }
    // Looks through the lines of all kinds, which makes it fit for proving that a text was not
    // traced at all.
    bool tracedContaining(const QString &part) const
    {
        for (const TestSupport::TraceLine &t : traces.Lines())
            if (t.text.contains(part))
                return true;
        return false;
    }

    QString root;
    TRegistrySetup setup;
    TestSupport::TraceCollector traces;
};

TEST_F(uRegistryTest, FirstReadWritesTheDefaultBack)
{
    InitRegistry(setup);
    EXPECT_EQ(IniFileName(), machineFile());
    EXPECT_TRUE(traced(17, QStringLiteral("Ini-File \"%1\" not found").arg(machineFile())));

    EXPECT_EQ(GetHKLocal(kSection, QStringLiteral("Server-Pfad"), "[default]"),
              QByteArray("[default]"));
    EXPECT_EQ(GetHKLocalInteger(kSection, QStringLiteral("Anzahl"), 7), 7);
    EXPECT_TRUE(GetHKLocalBool(kSection, QStringLiteral("Schalter"), true));
    // The defaults were stored in the order of the reads, all under one section header, and true
    // is written as 1.
    EXPECT_EQ(TestSupport::ReadFile(machineFile()),
              "[" + kSectionBytes + "]\r\nServer-Pfad=[default]\r\nAnzahl=7\r\nSchalter=1\r\n");

    // the second read finds the stored values, whatever default it brings and however it spells the
    // names
    const QString otherSpelling = QStringLiteral("morvek SOFTWARE ag\\lumerantis");
    EXPECT_EQ(GetHKLocal(otherSpelling, QStringLiteral("SERVER-PFAD"), "anders"),
              QByteArray("[default]"));
    EXPECT_EQ(GetHKLocalInteger(otherSpelling, QStringLiteral("anzahl"), 1), 7);
    EXPECT_TRUE(GetHKLocalBool(kSection, QStringLiteral("Schalter"), false));
    EXPECT_TRUE(traced(
        14, QStringLiteral("uRegistry.GetHKLocal([%1], [Server-Pfad])=[[default]]").arg(kSection)));
    // The trace shows section and key as the caller spelt them, not as they stand in the file.
    EXPECT_TRUE(traced(
        14, QStringLiteral("uRegistry.GetHKLocalInteger([%1], [anzahl])=7").arg(otherSpelling)));
}

TEST_F(uRegistryTest, NoWriteBackLeavesTheFileAlone)
{
    InitRegistry(setup);
    // missing machine file: the default at once, no file, no trace
    traces.Clear();
    // The last argument true turns the write-back off.
    EXPECT_EQ(GetHKLocal(kSection, QStringLiteral("A"), "d", true), QByteArray("d"));
    EXPECT_EQ(GetHKLocalInteger(kSection, QStringLiteral("B"), 3, true), 3);
    EXPECT_FALSE(QFileInfo::exists(machineFile()));
    EXPECT_TRUE(traces.IsEmpty());

    // a read with write-back creates the file
    EXPECT_EQ(GetHKLocal(kSection, QStringLiteral("A"), "d"), QByteArray("d"));
    ASSERT_TRUE(QFileInfo::exists(machineFile()));
    // from now on reads without write-back find what is stored, and still write nothing
    SetHKLocal(kSection, QStringLiteral("C"), QByteArray("gespeichert"));
    EXPECT_EQ(GetHKLocal(kSection, QStringLiteral("C"), "d", true), QByteArray("gespeichert"));
    EXPECT_EQ(GetHKLocal(kSection, QStringLiteral("D"), "d", true), QByteArray("d"));
    // D was read without write-back and so does not appear, while A came from a default and C from
    // a set.
    EXPECT_EQ(TestSupport::ReadFile(machineFile()),
              "[" + kSectionBytes + "]\r\nA=d\r\nC=gespeichert\r\n");
}

TEST_F(uRegistryTest, NonNumericValueReadsAsDefaultAndStays)
{
    // Holds a value that is no number and two keys that differ only in case.
    TestSupport::WriteFile(machineFile(), "[S]\r\nZahl=zwölf\r\nDoppelt=1\r\ndoppelt=2\r\n");
    InitRegistry(setup);
    EXPECT_EQ(GetHKLocalInteger(QStringLiteral("S"), QStringLiteral("Zahl"), 12), 12);
    // Of keys equal but for case the first one counts, so the result is 1 and not 2.
    EXPECT_EQ(GetHKLocalInteger(QStringLiteral("s"), QStringLiteral("DOPPELT"), 0), 1);
    SetHKLocalInteger(QStringLiteral("S"), QStringLiteral("doppelt"), -3);
    // The write changes the first match in place and keeps its spelling, Doppelt; the second line
    // and the unreadable number stay as they were.
    EXPECT_EQ(TestSupport::ReadFile(machineFile()),
              QByteArray("[S]\r\nZahl=zwölf\r\nDoppelt=-3\r\ndoppelt=2\r\n"));
    EXPECT_TRUE(traced(14, QStringLiteral("uRegistry.SetHKLocalInteger([S], [doppelt])=-3")));
}

TEST_F(uRegistryTest, PersonalKeysGoToTheUsersOwnSection)
{
    // Runs the same steps with personal keys in the machine file and then in the user's own file.
    for (const bool perUser : {false, true}) {
        SCOPED_TRACE(perUser ? "per-user file" : "machine file");
        // Both files go, so the second pass does not find entries of the first.
        QFile::remove(machineFile());
        QDir(setup.AppDataDir).removeRecursively();
        setup.UserName = QStringLiteral("anna");
        InitRegistry(setup);
        // Repeated after each InitRegistry in this test, so that both users work in the mode of
        // the current pass.
        SetUserIniMode(perUser, QStringLiteral("Lumerant"));
        const QString personalFile = perUser ? userFile() : machineFile();
        EXPECT_EQ(UserIniFileName(), personalFile);

        SetHKLocal(QStringLiteral("Liste"), QStringLiteral("__Felddefinition"),
                   QByteArray("1,2,3"));
        // A single underscore does not make a key personal; this one stays in the shared section
        // Liste.
        SetHKLocal(QStringLiteral("Liste"), QStringLiteral("_Einfach"), QByteArray("x"));
        // The default written back by a read follows the same rule and lands in anna's section,
        // which is why __Neu=d is expected below.
        EXPECT_EQ(GetHKLocal(QStringLiteral("Liste"), QStringLiteral("__Neu"), "d"),
                  QByteArray("d"));
        EXPECT_TRUE(traced(
            14, QStringLiteral("uRegistry.SetHKLocal([anna: Liste], [__Felddefinition])=[1,2,3]")));

        const QByteArray personal = TestSupport::ReadFile(personalFile);
        EXPECT_TRUE(personal.contains("[anna: Liste]\r\n__Felddefinition=1,2,3\r\n__Neu=d\r\n"))
            << personal.toStdString();
        EXPECT_TRUE(TestSupport::ReadFile(machineFile()).contains("[Liste]\r\n_Einfach=x\r\n"));
        if (perUser) {
            // With the per-user file on, no personal key may reach the machine file.
            EXPECT_FALSE(TestSupport::ReadFile(machineFile()).contains("__"));
        }

        // another user does not see it; the ordinary key is shared
        setup.UserName = QStringLiteral("bernd");
        InitRegistry(setup);
        SetUserIniMode(perUser, QStringLiteral("Lumerant"));
        // Read without write-back, so that the question leaves no entry for bernd behind.
        EXPECT_EQ(
            GetHKLocal(QStringLiteral("Liste"), QStringLiteral("__Felddefinition"), "leer", true),
            QByteArray("leer"));
        EXPECT_EQ(GetHKLocal(QStringLiteral("Liste"), QStringLiteral("_Einfach"), "leer", true),
                  QByteArray("x"));
        // Deletes as bernd, whose section is a different one; the read as anna below proves that
        // her value survived.
        DeleteHKLocal(QStringLiteral("Liste"), QStringLiteral("__Felddefinition"));

        setup.UserName = QStringLiteral("anna");
        InitRegistry(setup);
        SetUserIniMode(perUser, QStringLiteral("Lumerant"));
        EXPECT_EQ(
            GetHKLocal(QStringLiteral("Liste"), QStringLiteral("__Felddefinition"), "leer", true),
            QByteArray("1,2,3"));
        DeleteHKLocal(QStringLiteral("Liste"), QStringLiteral("__Felddefinition"));
        EXPECT_EQ(
            GetHKLocal(QStringLiteral("Liste"), QStringLiteral("__Felddefinition"), "leer", true),
            QByteArray("leer"));
    }
}

TEST_F(uRegistryTest, SectionExistsLooksAtTheSectionAsPassed)
{
    InitRegistry(setup);
    EXPECT_FALSE(HKLocalSectionExists(QStringLiteral("   ")));
    // Asking for a section does not create the file.
    EXPECT_FALSE(QFileInfo::exists(machineFile()));
    EXPECT_FALSE(HKLocalSectionExists(kSection));

    SetHKLocal(kSection, QStringLiteral("A"), QByteArray("1"));
    SetHKLocal(QStringLiteral("Liste"), QStringLiteral("__Spalten"), QByteArray("1"));
    EXPECT_TRUE(HKLocalSectionExists(QStringLiteral("morvek software ag\\lumerantis")));
    // The personal key went to "anna: Liste", and the question is not redirected to the user's
    // section. The section is found only under its full name, as the next line shows.
    EXPECT_FALSE(HKLocalSectionExists(QStringLiteral("Liste")));
    EXPECT_TRUE(HKLocalSectionExists(QStringLiteral("anna: Liste")));
    // the program's section stays visible with the per-user file on
    SetUserIniMode(true, QStringLiteral("Lumerant"));
    EXPECT_TRUE(HKLocalSectionExists(kSection));
}

TEST_F(uRegistryTest, ReadOnlyFileIsReadButNeverWritten)
{
    // The doubled backslashes are C++ escapes; the file holds \\srv\morvek.
    const QByteArray content =
        "[" + kSectionBytes + "]\r\nServer-Pfad=\\\\srv\\morvek\r\nWeg=1\r\n";
    TestSupport::WriteFile(machineFile(), content);
    // The permissions are taken away before InitRegistry, which is where the store finds out that
    // the file is read-only.
    ASSERT_TRUE(
        QFile::setPermissions(machineFile(), QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    InitRegistry(setup);
    EXPECT_TRUE(IsIniReadOnly());
    EXPECT_TRUE(traced(17, QStringLiteral("Ini-File \"%1\" read only").arg(machineFile())));

    // Drops the lines of the start, so the two trace checks at the end see just the calls below.
    traces.Clear();
    EXPECT_EQ(GetHKLocal(kSection, QStringLiteral("Server-Pfad"), "d"),
              QByteArray("\\\\srv\\morvek"));
    EXPECT_EQ(GetHKLocal(kSection, QStringLiteral("Fehlt"), "d"), QByteArray("d"));
    EXPECT_EQ(GetHKLocalInteger(kSection, QStringLiteral("FehltAuch"), 5), 5);
    // Writes and removals on a read-only store are dropped quietly: the file keeps its bytes, and
    // neither a set nor a failed write is traced.
    SetHKLocal(kSection, QStringLiteral("Neu"), QByteArray("x"));
    SetHKLocalInteger(kSection, QStringLiteral("Neu"), 1);
    DeleteHKLocal(kSection, QStringLiteral("Weg"));
    EXPECT_EQ(TestSupport::ReadFile(machineFile()), content);
    EXPECT_FALSE(tracedContaining(QStringLiteral("SetHKLocal")));
    EXPECT_FALSE(tracedContaining(QStringLiteral("writing failed")));
    QFile::setPermissions(machineFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// A settings file that cannot be read whole (here: its read broken off after 100 bytes) is
// never written anew from the part that was read: the program's own writes (a default, a key,
// a removal, a list) are traced and leave it as it is; a change the user made and waits for
// is refused with the reason, which names the file. A read-only store refuses it as well.
TEST_F(uRegistryTest, AFileThatCannotBeReadWholeTakesNoChange)
{
    const QByteArray content = "[Allgemein]\r\nServer-Pfad=\\\\srv\\morvek\\\r\n\r\n[" +
                               kSectionBytes +
                               "]\r\nDatasourceType=5\r\nDatasourceName=Reporting\r\n"
                               "Weg=1\r\nSQL-Zugangsinformationen=ABCDEFGH\r\n\r\n"
                               "[HistoryList]\r\nFile1=/srv/Berichte/Bilanz.HVD\r\n";
    TestSupport::WriteFile(machineFile(), content);
    // The store starts on an intact file; the read failure sets in afterwards.
    InitRegistry(setup);
    {
        // The break falls inside a line: 75 bytes reach to the end of the second section header,
        // DatasourceType=5 with its line end takes 18, and the last 7 are the letters Datasou.
        // Writing back what was read would lose the rest of the section and the whole HistoryList.
        const TestSupport::FailingRead failing(machineFile(), {false, 100});
        traces.Clear();
        // The caller still gets its default although it cannot be stored.
        EXPECT_EQ(GetHKLocal(kSection, QStringLiteral("Fehlt"), "d"), QByteArray("d"));
        SetHKLocal(kSection, QStringLiteral("Neu"), QByteArray("x"));
        SetHKLocalInteger(kSection, QStringLiteral("DatasourceType"), 16);
        DeleteHKLocal(kSection, QStringLiteral("Weg"));
        // The function receives the values of the section and returns the list to be stored, here
        // with one entry added.
        UpdateHKUserSection(QStringLiteral("HistoryList"), [](auto values) {
            values.append({QStringLiteral("File2"), "/srv/Berichte/Neu.HVD"});
            return values;
        });
        EXPECT_EQ(TestSupport::ReadFile(machineFile()), content);
        EXPECT_TRUE(tracedContaining(QStringLiteral("writing failed")));

        // The checked variant raises an exception where the plain one just traces; MessageOf turns
        // it into its text.
        const QString message = TestSupport::MessageOf([] {
            SetHKLocalTextChecked(kSection, QStringLiteral("DatasourceName"),
                                  QStringLiteral("Kardo"));
        });
        EXPECT_TRUE(message.contains(QStringLiteral("\"DatasourceName\" konnte nicht gespeichert")))
            << message.toStdString();
        EXPECT_TRUE(message.contains(machineFile()) &&
                    message.contains(QStringLiteral("nicht ganz lesen")))
            << message.toStdString();
        EXPECT_EQ(TestSupport::ReadFile(machineFile()), content);
    }
    // With the block left, the file can be read whole again. The same change now goes through, and
    // an empty message means that nothing was raised.
    EXPECT_EQ(TestSupport::MessageOf([] {
                  SetHKLocalTextChecked(kSection, QStringLiteral("DatasourceName"),
                                        QStringLiteral("Kardo"));
              }),
              QString());
    EXPECT_TRUE(TestSupport::ReadFile(machineFile()).contains("DatasourceName=Kardo\r\n"));

    ASSERT_TRUE(
        QFile::setPermissions(machineFile(), QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    // Started anew so that the store takes note of the changed permissions.
    InitRegistry(setup);
    const QString readOnly =
        TestSupport::MessageOf([] { SetHKLocalChecked(kSection, QStringLiteral("Neu"), "x"); });
    EXPECT_TRUE(readOnly.contains(machineFile()) &&
                readOnly.contains(QStringLiteral("schreibgeschützt")))
        << readOnly.toStdString();
    QFile::setPermissions(machineFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST_F(uRegistryTest, FileThatCannotBeCreatedMakesTheStoreReadOnly)
{
    InitRegistry(setup);
    const QString nowhere = root + QStringLiteral("/gibt/es/nicht/Lumerant.INI");
    SetIniFileName(nowhere);
    EXPECT_TRUE(traced(14, QStringLiteral("SetIniFileName('%1')").arg(nowhere)));
    // Setting the name alone does not test the file. The state changes with the read below, whose
    // default cannot be written back.
    EXPECT_FALSE(IsIniReadOnly());
    EXPECT_EQ(GetHKLocal(kSection, QStringLiteral("A"), "d"), QByteArray("d"));
    EXPECT_TRUE(IsIniReadOnly());
    SetHKLocal(kSection, QStringLiteral("A"), QByteArray("x"));
    // The value set above was not kept in memory either, so the default comes back.
    EXPECT_EQ(GetHKLocal(kSection, QStringLiteral("A"), "d"), QByteArray("d"));
    EXPECT_FALSE(QFileInfo::exists(nowhere));
}

TEST_F(uRegistryTest, SecretsAreMaskedInTheTraceAndTheFileIsPrivate)
{
    InitRegistry(setup);
    SetHKLocal(QStringLiteral("Allgemein"), QStringLiteral("Version"), QByteArray("3"));
    // 0044 are the read bits of group and others; an ordinary key leaves at least one of them set.
    EXPECT_NE(TestSupport::FileMode(machineFile()) & 0044, 0u);

    const QString clients = QStringLiteral("MORVEK software AG\\Mandanten");
    SetHKLocal(clients, QStringLiteral("SQL-Zugangsinformationen"), QByteArray("A1B2C3"));
    EXPECT_EQ(GetHKLocal(clients, QStringLiteral("sql-zugangsinformationen"), ""),
              QByteArray("A1B2C3"));
    // Integers are masked like texts, and so is a default that a read hands back, as with Kennwort
    // alt below.
    SetHKLocalInteger(clients, QStringLiteral("DB-Passwort"), 4711);
    EXPECT_EQ(GetHKLocalInteger(clients, QStringLiteral("Kennwort alt"), 815), 815);

    EXPECT_TRUE(
        traced(14, QStringLiteral("uRegistry.SetHKLocal([%1], [SQL-Zugangsinformationen])=[*****]")
                       .arg(clients)));
    EXPECT_TRUE(
        traced(14, QStringLiteral("uRegistry.GetHKLocal([%1], [sql-zugangsinformationen])=[*****]")
                       .arg(clients)));
    EXPECT_TRUE(traced(
        14,
        QStringLiteral("uRegistry.SetHKLocalInteger([%1], [DB-Passwort])=[*****]").arg(clients)));
    EXPECT_TRUE(traced(
        14,
        QStringLiteral("uRegistry.GetHKLocalInteger([%1], [Kennwort alt])=[*****]").arg(clients)));
    // A masked line alone would not prove enough; the values must not turn up in another trace
    // line either.
    EXPECT_FALSE(tracedContaining(QStringLiteral("A1B2C3")));
    EXPECT_FALSE(tracedContaining(QStringLiteral("4711")));
    EXPECT_FALSE(tracedContaining(QStringLiteral("815")));

    // Once secrets have been stored, the owner alone may read and write the file.
    EXPECT_EQ(TestSupport::FileMode(machineFile()), 0600u);
    // Masking concerns the trace only; the file holds the values as they were set.
    EXPECT_TRUE(TestSupport::ReadFile(machineFile())
                    .contains("SQL-Zugangsinformationen=A1B2C3\r\nDB-Passwort=4711\r\n"));
}

TEST_F(uRegistryTest, UmlautsAreStoredAsWindows1252)
{
    InitRegistry(setup);
    SetHKLocalText(QStringLiteral("Größen"), QStringLiteral("Maß"), kUmlautValue);
    EXPECT_EQ(TestSupport::ReadFile(machineFile()), "[Gr\xF6\xDF"
                                                    "en]\r\nMa\xDF=" +
                                                        kUmlautValueCp1252 + "\r\n");
    // Case is folded letter by letter: Ö finds ö, but SS does not find ß. The next read keeps the
    // ß and finds the value.
    EXPECT_EQ(GetHKLocalText(QStringLiteral("GRÖSSEN"), QStringLiteral("Maß"), QString(), true),
              QString());
    EXPECT_EQ(GetHKLocalText(QStringLiteral("GRÖßEN"), QStringLiteral("MAß"), QString(), true),
              kUmlautValue);
    // The byte variant returns the stored Windows-1252 bytes, while the text variant above
    // converts them.
    EXPECT_EQ(GetHKLocal(QStringLiteral("größen"), QStringLiteral("maß"), QByteArray(), true),
              kUmlautValueCp1252);
    EXPECT_TRUE(traced(14, QStringLiteral("uRegistry.SetHKLocal([Größen], [Maß])=[") +
                               kUmlautValue + u']'));
}

TEST_F(uRegistryTest, DamagedFileStillServesAndSaysWhere)
{
    const char bytes[] = "\x00\x01\xFF\xFE[Fehler\r\n[S]\r\nk=1\r\n\x7F\x00=\x01";
    // The data contains zero bytes, so its length comes from sizeof, less the terminating zero of
    // the literal.
    TestSupport::WriteFile(machineFile(), QByteArray(bytes, sizeof(bytes) - 1));
    InitRegistry(setup);
    EXPECT_EQ(GetHKLocalInteger(QStringLiteral("S"), QStringLiteral("k"), 0), 1);
    EXPECT_EQ(GetHKLocal(QStringLiteral("S"), QStringLiteral("neu"), "n"), QByteArray("n"));
    EXPECT_TRUE(tracedContaining(
        QStringLiteral("Ini-File \"%1\", line 1: control characters").arg(machineFile())));
    // The damaged bytes stay untouched. The last line had no line end, so one is added before the
    // new key, which still belongs to section S.
    EXPECT_EQ(TestSupport::ReadFile(machineFile()),
              QByteArray(bytes, sizeof(bytes) - 1) + "\r\nneu=n\r\n");
}

TEST_F(uRegistryTest, MachineFileIsFoundWhateverItsCase)
{
    // Here the name differs in case from the usual one and the lines end in a bare line feed; both
    // are accepted.
    TestSupport::WriteFile(setup.ProgramDir + QStringLiteral("/LUMERANT.ini"), "[S]\nk=gross\n");
    InitRegistry(setup);
    EXPECT_EQ(IniFileName(), setup.ProgramDir + QStringLiteral("/LUMERANT.ini"));
    EXPECT_EQ(GetHKLocal(QStringLiteral("S"), QStringLiteral("k"), "d"), QByteArray("gross"));
}

TEST_F(uRegistryTest, TryWriteLeavesNoTraceOfItself)
{
    InitRegistry(setup);
    const QString probe = setup.ProgramDir + QStringLiteral("/temp.txt");
    // Takes the path of the settings file but tries out its folder, by means of a file temp.txt
    // beside it.
    EXPECT_TRUE(TryWrite(machineFile()));
    EXPECT_FALSE(QFileInfo::exists(probe));
    EXPECT_TRUE(traced(17, QStringLiteral("TryWrite(%1): writing OK").arg(probe)));

    // A temp.txt that was there before must keep its content and must not be removed with the
    // probe.
    TestSupport::WriteFile(probe, "fremd");
    EXPECT_TRUE(TryWrite(machineFile()));
    EXPECT_EQ(TestSupport::ReadFile(probe), QByteArray("fremd"));

    const QString nowhere = root + QStringLiteral("/fehlt/temp.txt");
    EXPECT_FALSE(TryWrite(root + QStringLiteral("/fehlt/x.INI")));
    EXPECT_TRUE(traced(17, QStringLiteral("TryWrite(%1): writing failed").arg(nowhere)));
}

// Stands in for the printer system: the setters write straight into public fields, where a test
// can prepare the state and see what was selected. An index of -1 means that no printer is chosen.
class FakePrinters : public IPrinterSelection
{
public:
    QStringList Printers() override { return names; }
    int PrinterIndex() override { return index; }
    void SetPrinterIndex(int i) override { index = i; }
    int Orientation() override { return orientation; }
    void SetOrientation(int o) override { orientation = o; }

    QStringList names{QStringLiteral("Laser Buero"), QStringLiteral("Etiketten")};
    int index = -1;
    int orientation = 0;
};

TEST_F(uRegistryTest, PrinterIsSelectedOnlyWhenInstalled)
{
    InitRegistry(setup);
    FakePrinters printers;
    SetPrinterSelection(&printers);

    // A printer is stored under two keys, the given name with .Name and with .Orientation added.
    SetHKLocal(QStringLiteral("P"), QStringLiteral("__Liste.Name"), QByteArray("Gibt es nicht"));
    GetHKLocalPrinter(QStringLiteral("P"), QStringLiteral("__Liste"));
    // An unknown printer leaves the selection alone, and no default orientation is written for it
    // either.
    EXPECT_EQ(printers.index, -1);
    EXPECT_FALSE(TestSupport::ReadFile(machineFile()).contains("Orientation"));

    // Matches Etiketten despite the case, which is entry 1 of the list.
    SetHKLocal(QStringLiteral("P"), QStringLiteral("__Liste.Name"), QByteArray("ETIKETTEN"));
    // No orientation is stored yet, so the printer's present one serves as default and is written
    // back.
    printers.orientation = 1;
    GetHKLocalPrinter(QStringLiteral("P"), QStringLiteral("__Liste"));
    EXPECT_EQ(printers.index, 1);
    EXPECT_EQ(printers.orientation, 1);
    EXPECT_TRUE(TestSupport::ReadFile(machineFile()).contains("__Liste.Orientation=1"));

    // Now a stored orientation exists and wins over the 1 the printer still has.
    SetHKLocalInteger(QStringLiteral("P"), QStringLiteral("__Liste.Orientation"), 0);
    GetHKLocalPrinter(QStringLiteral("P"), QStringLiteral("__Liste"));
    EXPECT_EQ(printers.orientation, 0);
}

TEST_F(uRegistryTest, PrinterIsStoredOnlyWhenChosen)
{
    InitRegistry(setup);
    FakePrinters printers;
    SetPrinterSelection(&printers);
    // The index is still -1, so nothing is stored and the read below returns its own default.
    SetHKLocalPrinter(QStringLiteral("P"), QStringLiteral("Druck"));
    EXPECT_EQ(GetHKLocal(QStringLiteral("P"), QStringLiteral("Druck.Name"), "keiner", true),
              QByteArray("keiner"));

    // 0 is a real choice, the first printer in the list.
    printers.index = 0;
    printers.orientation = 1;
    SetHKLocalPrinter(QStringLiteral("P"), QStringLiteral("Druck"));
    EXPECT_EQ(GetHKLocal(QStringLiteral("P"), QStringLiteral("Druck.Name"), "keiner", true),
              QByteArray("Laser Buero"));
    EXPECT_EQ(GetHKLocalInteger(QStringLiteral("P"), QStringLiteral("Druck.Orientation"), 0, true),
              1);
}

TEST_F(uRegistryTest, SetupUtilityGetsTheSettingsFile)
{
    InitRegistry(setup);
    // not there: the user is told which program was missing
    EXPECT_FALSE(StartSetupUtility(true));
    // Must hold before the first message is accessed below.
    ASSERT_EQ(TestSupport::Responder().messages.size(), 1);
    EXPECT_EQ(TestSupport::Responder().messages[0].type, mtError);
    EXPECT_TRUE(TestSupport::Responder().messages[0].text.startsWith(
        QStringLiteral("Fehler beim Start des Setup-Utilities '%1/Zintrap.EXE'. Fehler 2: ")
            .arg(setup.ProgramDir)))
        << TestSupport::Responder().messages[0].text.toStdString();

    // beside the program folder, in its own folder, spelt as the file system has it
    const QString folder = root + QStringLiteral("/ZINTRAP");
    QDir().mkpath(folder);
    const QString script = folder + QStringLiteral("/zintrap.exe");
    const QString out = root + QStringLiteral("/argument.txt");
    // The script stores its first argument after a short sleep. If the call returned before the
    // program had ended, the result file would not be there for the read below.
    TestSupport::WriteFile(script, "#!/bin/sh\nsleep 0.3\nprintf '%s' \"$1\" > '" +
                                       QFile::encodeName(out) + "'\n");
    // Without the execute bit the script could not be started.
    QFile::setPermissions(script,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(StartSetupUtility(true));
    EXPECT_EQ(TestSupport::ReadFile(out), QFile::encodeName(machineFile()));
    // Still the one message from the failed start; a successful start adds none.
    EXPECT_EQ(TestSupport::Responder().messages.size(), 1);
}

// Needs neither folder nor settings, hence a plain TEST without the fixture.
TEST(uRegistryClasses, SpreadsheetWriterCountsAsExcel)
{
    EXPECT_TRUE(IsExcelInstalled());
    EXPECT_FALSE(IsClassRegistered(QStringLiteral("Gibt.Es.Nicht")));
}

} // namespace

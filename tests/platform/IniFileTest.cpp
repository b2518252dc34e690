/*
 * Tests TIniFile on real files: a case typically writes known bytes, changes them through the
 * class and compares the whole file afterwards. A second TIniFile on the same name often shows
 * that a result lives in the file and not just in the object. A change takes the lock beside the
 * file, works on what the file holds at that moment and puts a finished temporary file in its
 * place. Hooks and wait times of those lower layers let tests count replacements or make steps
 * fail; they are shared by the process, so they must be put back after use.
 */
#include "platform/IniFile.h"

#include "common/ForkedChild.h"
#include "common/TestSupport.h"
#include "platform/FileLock.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

// The backslash is part of the name and does not nest sections: "Lumerantis" alone is not found.
const QString kBackslashSection = QStringLiteral("MORVEK software AG\\Lumerantis");
// "Größe" / "Maß" and the value "äöü€" as the suite stores them
const QString kUmlautSection = QStringLiteral("Größe");
const QString kUmlautKey = QStringLiteral("Maß");
// 0x80 is the euro sign in Windows-1252 but a control character in Latin-1, so these four bytes
// show whether a value passes through unconverted.
const QByteArray kUmlautValueCp1252("\xE4\xF6\xFC\x80", 4);

class IniFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Only the folder is made here. A test that does not write the file itself starts with a
        // missing one.
        fileName = TestSupport::FreshDir(QStringLiteral("inifile")) + QStringLiteral("/TEST.INI");
    }
    QString fileName;
};

// One text with the cases the reading rules must settle: a key before the first section, blanks
// around names and values, quotes, a key and a section that come twice in different case, a line
// without an equals sign, a comment and an empty value. Other tests build their expected bytes
// from this text by searching and replacing in it, so a change here changes their results too.
const QByteArray kSuiteFile = "; written by the set-up utility\r\n"
                              "Verwaist=vor jeder Sektion\r\n"
                              "[MORVEK software AG\\Lumerantis]\r\n"
                              "Server-Pfad=\\\\server\\morvek\\\r\n"
                              "  Abstand  =  mit Leerzeichen  \r\n"
                              "Zitat=\"  in Anfuehrungszeichen  \"\r\n"
                              "Doppelt=erster\r\n"
                              "doppelt=zweiter\r\n"
                              "OhneGleich\r\n"
                              ";Kommentar=kein Schluessel\r\n"
                              "Leer=\r\n"
                              "\r\n"
                              "[ mandanten ]\r\n"
                              "Pfad: Mandant 001=C:\\Daten\\001\r\n"
                              "[MANDANTEN]\r\n"
                              "Pfad: Mandant 002=aus der zweiten Sektion\r\n";

// Names match without regard to case or outer blanks, and the first of two equal keys or sections
// wins. Values lose their outer blanks and enclosing quotes, while blanks inside the quotes stay.
TEST_F(IniFileTest, ReadsWithProfileRules)
{
    TestSupport::WriteFile(fileName, kSuiteFile);
    TIniFile ini(fileName);
    struct Case
    {
        QString section, key;
        QByteArray expected;
    };
    // No stored value equals this default, so one column of the table checks reading and existence
    // together: the empty value of "Leer" counts as present, a missing key gives back this text.
    const QByteArray def("<default>");
    const Case cases[] = {
        {kBackslashSection, QStringLiteral("Server-Pfad"), "\\\\server\\morvek\\"},
        {QStringLiteral("morvek SOFTWARE ag\\lumerantis"), QStringLiteral("SERVER-PFAD"),
         "\\\\server\\morvek\\"},
        {QStringLiteral("  ") + kBackslashSection, QStringLiteral("Abstand "), "mit Leerzeichen"},
        {kBackslashSection, QStringLiteral("Zitat"), "  in Anfuehrungszeichen  "},
        {kBackslashSection, QStringLiteral("DOPPELT"), "erster"},
        {kBackslashSection, QStringLiteral("OhneGleich"), def},
        {kBackslashSection, QStringLiteral(";Kommentar"), def},
        {kBackslashSection, QStringLiteral("Leer"), ""},
        {kBackslashSection, QStringLiteral("Verwaist"), def},
        {QStringLiteral("Mandanten"), QStringLiteral("Pfad: Mandant 001"), "C:\\Daten\\001"},
        // only the first section of a name counts
        {QStringLiteral("Mandanten"), QStringLiteral("Pfad: Mandant 002"), def},
        {QStringLiteral("Fehlt"), QStringLiteral("Server-Pfad"), def},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.section.toStdString() + " / " + c.key.toStdString());
        EXPECT_EQ(ini.ReadString(c.section, c.key, def), c.expected);
        EXPECT_EQ(ini.ValueExists(c.section, c.key), c.expected != def);
    }
    // Section names come trimmed, in the spelling of their first header, and the second copy adds
    // no entry.
    EXPECT_EQ(ini.ReadSections(), QStringList({kBackslashSection, QStringLiteral("mandanten")}));
    // The second spelling of "Doppelt", the line without an equals sign and the comment are no
    // keys of their own.
    EXPECT_EQ(
        ini.ReadSection(kBackslashSection),
        QStringList({QStringLiteral("Server-Pfad"), QStringLiteral("Abstand"),
                     QStringLiteral("Zitat"), QStringLiteral("Doppelt"), QStringLiteral("Leer")}));
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("MANDANTEN")));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Lumerantis")));
}

TEST_F(IniFileTest, WritingKeepsEverythingElseAndTheLineEnding)
{
    TestSupport::WriteFile(fileName, kSuiteFile);
    TIniFile ini(fileName);
    // Section and key are found in another case, yet the line keeps its own spelling: only the
    // text behind "Doppelt=" changes.
    ASSERT_TRUE(ini.WriteString(QStringLiteral("morvek software ag\\LUMERANTIS"),
                                QStringLiteral("doppelt"), "neu"));
    ASSERT_TRUE(ini.WriteString(kBackslashSection, QStringLiteral("Neu"), "1"));
    ASSERT_TRUE(ini.WriteInteger(QStringLiteral("Allgemein"), QStringLiteral("Zahl"), -5));

    QByteArray expected = kSuiteFile;
    expected.replace("Doppelt=erster", "Doppelt=neu");
    // a new key follows the last line of its section, before the blank line
    expected.replace("Leer=\r\n", "Leer=\r\nNeu=1\r\n");
    // A new section goes to the end of the file, behind a blank line that the writer adds.
    expected += "\r\n[Allgemein]\r\nZahl=-5\r\n";
    EXPECT_EQ(TestSupport::ReadFile(fileName), expected);

    // a second object on the same file sees the same, and the second duplicate is still there
    TIniFile other(fileName);
    EXPECT_EQ(other.ReadInteger(QStringLiteral("ALLGEMEIN"), QStringLiteral("zahl"), 0), -5);
    // One call removes the first match only, so "doppelt=zweiter" becomes the line that is read
    // from then on.
    ASSERT_TRUE(other.DeleteKey(kBackslashSection, QStringLiteral("Doppelt")));
    EXPECT_EQ(other.ReadString(kBackslashSection, QStringLiteral("Doppelt")),
              QByteArray("zweiter"));
}

TEST_F(IniFileTest, UnixLineEndingsStayAndNewFilesGetWindowsOnes)
{
    TestSupport::WriteFile(fileName, "[A]\nx=1\n");
    TIniFile ini(fileName);
    // The added line takes over the LF that the file already uses.
    ASSERT_TRUE(ini.WriteString(QStringLiteral("a"), QStringLiteral("y"), "2"));
    EXPECT_EQ(TestSupport::ReadFile(fileName), QByteArray("[A]\nx=1\ny=2\n"));

    const QString fresh = fileName + QStringLiteral(".neu");
    TIniFile created(fresh);
    // A missing file reads as an empty one. The first write makes it, with CRLF, as there is no
    // line end to take over.
    EXPECT_FALSE(created.SectionExists(QStringLiteral("A")));
    ASSERT_TRUE(created.WriteString(QStringLiteral("A"), QStringLiteral("x"), "1"));
    EXPECT_EQ(TestSupport::ReadFile(fresh), QByteArray("[A]\r\nx=1\r\n"));
}

TEST_F(IniFileTest, UmlautsRoundTripAsWindows1252Bytes)
{
    TIniFile ini(fileName);
    ASSERT_TRUE(ini.WriteString(kUmlautSection, kUmlautKey, kUmlautValueCp1252));
    // The literal is split behind \xDF because a hex escape takes in every hex digit that follows,
    // and the "e" would become part of it.
    EXPECT_EQ(TestSupport::ReadFile(fileName), QByteArray("[Gr\xF6\xDF"
                                                          "e]\r\nMa\xDF=\xE4\xF6\xFC\x80\r\n"));
    TIniFile again(fileName);
    // Matching without regard to case also covers umlauts, so the stored names have to be decoded
    // before they are compared.
    EXPECT_EQ(again.ReadString(QStringLiteral("GRÖßE"), QStringLiteral("maß")), kUmlautValueCp1252);
}

TEST_F(IniFileTest, EraseSectionRemovesEveryCopy)
{
    TestSupport::WriteFile(fileName, kSuiteFile);
    TIniFile ini(fileName);
    ASSERT_TRUE(ini.EraseSection(QStringLiteral("Mandanten")));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Mandanten")));
    // Both copies of the section have a key with "Mandant 00" in its name, so its absence shows
    // that neither is left.
    EXPECT_FALSE(TestSupport::ReadFile(fileName).contains("Mandant 00"));
    EXPECT_TRUE(ini.ValueExists(kBackslashSection, QStringLiteral("Leer")));
    // Erasing a section that does not exist counts as done.
    EXPECT_TRUE(ini.EraseSection(QStringLiteral("gibt es nicht")));
}

// A section written whole replaces every copy at the first one's place, in one rewrite.
TEST_F(IniFileTest, WriteSectionReplacesEveryCopyInOnePlace)
{
    const QByteArray head = "; written by the set-up utility\r\n"
                            "Verwaist=vor jeder Sektion\r\n";
    // From this header to the end of the text there are only the two copies of the section, so the
    // part before it is all that may remain beside the new one.
    const qsizetype mandanten = kSuiteFile.indexOf("[ mandanten ]");
    // The header takes the spelling of the call, the blank line behind a replaced section stays,
    // and an empty list still makes a new section that consists of its header.
    const struct
    {
        QString section;
        QList<QPair<QString, QByteArray>> values;
        QByteArray expected;
    } cases[] = {
        {QStringLiteral("Mandanten"),
         {{QStringLiteral("Pfad: Mandant 003"), "neu"}},
         kSuiteFile.left(mandanten) + "[Mandanten]\r\nPfad: Mandant 003=neu\r\n"},
        {kBackslashSection,
         {{QStringLiteral("A"), "1"}, {QStringLiteral("B"), "2"}},
         head + "[" + kBackslashSection.toLatin1() + "]\r\nA=1\r\nB=2\r\n\r\n" +
             kSuiteFile.mid(mandanten)},
        {QStringLiteral("Neu"), {}, kSuiteFile + "\r\n[Neu]\r\n"},
    };
    for (const auto &c : cases) {
        TestSupport::WriteFile(fileName, kSuiteFile);
        TIniFile ini(fileName);
        int replacements = 0;
        const Platform::TReplaceHook previous =
            Platform::SetReplaceFileHook([&](Platform::TReplaceStep step) {
                // A replacement passes this step once, so counting it counts the rewrites of the
                // file. Go lets the replacement carry on.
                replacements += step == Platform::TReplaceStep::TemporaryCreated;
                return Platform::TReplaceHookAnswer::Go;
            });
        const bool written = ini.WriteSection(c.section, c.values);
        // Put back before the ASSERT below, which leaves the test on failure: the hook refers to a
        // counter that lives only in this pass of the loop.
        Platform::SetReplaceFileHook(previous);
        ASSERT_TRUE(written) << c.section.toStdString();
        EXPECT_EQ(replacements, 1) << c.section.toStdString();
        EXPECT_EQ(TestSupport::ReadFile(fileName), c.expected) << c.section.toStdString();
        EXPECT_EQ(TIniFile(fileName).ReadSectionValues(c.section), c.values);
    }
}

TEST_F(IniFileTest, IntegersFollowTheProfileReader)
{
    struct Case
    {
        QByteArray stored;
        // The smallest int is written as -2147483647 - 1 in the table, since 2147483648 by itself
        // does not fit an int.
        int expected;
    };
    // Decimal numbers and hex numbers behind "$" or "0x" are read into 32 bits: $1A is 1 * 16 + 10
    // = 26, and $FFFFFFFF has all bits set, which is -1, so its negation gives 1. Text that is not
    // wholly a number, or a decimal too large for 32 bits, gives the default 99.
    const Case cases[] = {
        {"42", 42},
        {" -7 ", -7},
        {"$1A", 26},
        {"0x10", 16},
        {"$FFFFFFFF", -1},
        // a negated bit pattern wraps as in a 32-bit register
        {"-$80000000", -2147483647 - 1},
        {"-$FFFFFFFF", 1},
        {"-$7FFFFFFF", -2147483647},
        {"12abc", 99},
        {"", 99},
        {"99999999999", 99},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"1,5", 99},
    };
    TIniFile ini(fileName);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        ASSERT_TRUE(ini.WriteString(QStringLiteral("Z"), QStringLiteral("n"), c.stored));
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("Z"), QStringLiteral("n"), 99), c.expected);
    }
    // The key is missing, so the default comes back.
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("Z"), QStringLiteral("fehlt"), true));
}

TEST_F(IniFileTest, ValueWithLineBreaksCannotAddKeys)
{
    TIniFile ini(fileName);
    ASSERT_TRUE(ini.WriteString(QStringLiteral("S"), QStringLiteral("a"), "x\r\n[Boese]\nb=1"));
    TIniFile again(fileName);
    EXPECT_FALSE(again.SectionExists(QStringLiteral("Boese")));
    // CR and LF each turn into one blank: two stand behind "x", one before "b". The value stays on
    // its own line, where the text in brackets cannot be taken for a section header.
    EXPECT_EQ(again.ReadString(QStringLiteral("S"), QStringLiteral("a")),
              QByteArray("x  [Boese] b=1"));
}

TEST_F(IniFileTest, SeesChangesOfOtherWriters)
{
    TIniFile ini(fileName);
    // This read happens while the file does not exist, so the next one has to notice that a file
    // has appeared since.
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("k"), "def"), QByteArray("def"));
    TestSupport::WriteFile(fileName, "[S]\r\nk=von aussen\r\n");
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("k")), QByteArray("von aussen"));
    // a write merges into what the other writer left
    TestSupport::WriteFile(fileName, "[S]\r\nk=von aussen\r\nj=auch\r\n");
    ASSERT_TRUE(ini.WriteString(QStringLiteral("S"), QStringLiteral("m"), "wir"));
    EXPECT_EQ(TestSupport::ReadFile(fileName),
              QByteArray("[S]\r\nk=von aussen\r\nj=auch\r\nm=wir\r\n"));
}

TEST_F(IniFileTest, ReadOnlyFileIsReadButNeverChanged)
{
    TestSupport::WriteFile(fileName, "[S]\r\nk=alt\r\n");
    // Renaming a new file over the old one needs write permission for the folder, not for the
    // file. The system would therefore let the replacement through, and the refusal has to come
    // from a look at the file's own permissions.
    ASSERT_TRUE(QFile::setPermissions(fileName, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    EXPECT_TRUE(TIniFile::IsReadOnlyFile(fileName));
    TIniFile ini(fileName);
    EXPECT_FALSE(ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), "neu"));
    EXPECT_FALSE(ini.ErrorString().isEmpty());
    EXPECT_FALSE(ini.DeleteKey(QStringLiteral("S"), QStringLiteral("k")));
    EXPECT_FALSE(ini.EraseSection(QStringLiteral("S")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("k")), QByteArray("alt"));
    EXPECT_EQ(TestSupport::ReadFile(fileName), QByteArray("[S]\r\nk=alt\r\n"));
    QFile::setPermissions(fileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST_F(IniFileTest, AFailedReplacementKeepsFileAndValues)
{
    TestSupport::WriteFile(fileName, "[S]\r\nk=alt\r\n");
    TIniFile ini(fileName);
    {
        // For this block the replacement fails once the temporary file is written, before the new
        // content gets the file's name.
        TestSupport::FailingReplacement failing(Platform::TReplaceStep::TemporaryWritten);
        EXPECT_FALSE(ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), "neu"));
        EXPECT_FALSE(ini.EraseSection(QStringLiteral("S")));
    }
    EXPECT_TRUE(ini.ErrorString().contains(fileName)) << ini.ErrorString().toStdString();
    // The refused value must not stay in the object either, or it would report something the file
    // does not hold.
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("k")), QByteArray("alt"));
    EXPECT_EQ(TestSupport::ReadFile(fileName), QByteArray("[S]\r\nk=alt\r\n"));
    // no temporary file is left beside it, only the file and its lock file
    EXPECT_EQ(QDir(QFileInfo(fileName).absolutePath())
                  .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({QStringLiteral(".TEST.INI.lock"), QStringLiteral("TEST.INI")}));
}

TEST_F(IniFileTest, FileWithSecretGetsOwnerOnlyMode)
{
    TIniFile ini(fileName);
    // The callback decides by the key's name which values are secret: "Passwort" contains "Passw",
    // "Name" does not.
    ini.SetSecretKeyTest([](const QString &key) {
        return key.contains(QStringLiteral("Passw"), Qt::CaseInsensitive);
    });
    ASSERT_TRUE(ini.WriteString(QStringLiteral("S"), QStringLiteral("Name"), "x"));
    // 0044 picks the read permissions of group and others. At least one is set here, so the narrow
    // mode further down comes from the secret key and not from a general default.
    EXPECT_NE(TestSupport::FileMode(fileName) & 0044, 0u);
    ASSERT_TRUE(ini.WriteString(QStringLiteral("S"), QStringLiteral("Passwort"), "geheim"));
    EXPECT_EQ(TestSupport::FileMode(fileName), 0600u);
    // later writes keep it private
    ASSERT_TRUE(ini.WriteString(QStringLiteral("S"), QStringLiteral("Name"), "y"));
    EXPECT_EQ(TestSupport::FileMode(fileName), 0600u);
    // the stored form is unchanged
    EXPECT_EQ(TestSupport::ReadFile(fileName), QByteArray("[S]\r\nName=y\r\nPasswort=geheim\r\n"));
}

TEST_F(IniFileTest, DamagedFileIsReadAsFarAsItMakesSense)
{
    QByteArray junk;
    // As 37 is odd, i * 37 runs through all 256 byte values once, NUL and CR among them. Taking
    // out the LF keeps the junk on one line, the fourth, which the message below names.
    for (int i = 0; i < 256; ++i)
        junk.append(static_cast<char>((i * 37) & 0xFF));
    junk.replace('\n', 'x');
    // The text holds a NUL, so it is copied by its size less the closing NUL; taken as a C string
    // it would end after "b=2".
    const char tail[] = "\r\nb=2\0c\r\n[Auch gut]\r\nz=3";
    // The byte order mark stands directly before the first header and must not hide the section
    // "Gut".
    const QByteArray damaged = QByteArray("\xEF\xBB\xBF[Gut]\r\na=1\r\n[kaputt\r\n") + junk +
                               QByteArray(tail, sizeof(tail) - 1);
    TestSupport::WriteFile(fileName, damaged);
    TIniFile ini(fileName);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Gut"), QStringLiteral("a")), QByteArray("1"));
    // The header without its bracket opens no section, so b still belongs to "Gut", and its value
    // keeps the NUL in the middle.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Gut"), QStringLiteral("b")), QByteArray("2\0c", 3));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Auch gut"), QStringLiteral("z")), QByteArray("3"));
    const QStringList where = ini.Damaged();
    EXPECT_TRUE(where.contains(QStringLiteral("line 3: section header without ']'")))
        << where.join(u'|').toStdString();
    EXPECT_TRUE(where.contains(QStringLiteral("line 4: control characters")))
        << where.join(u'|').toStdString();

    // The file ends without a line end, so the write first has to finish the line "z=3" before it
    // adds its own.
    ASSERT_TRUE(ini.WriteString(QStringLiteral("Auch gut"), QStringLiteral("y"), "4"));
    // the damaged lines come back byte for byte
    EXPECT_EQ(TestSupport::ReadFile(fileName), damaged + QByteArray("\r\ny=4\r\n"));
}

TEST_F(IniFileTest, MissingFolderFailsToWrite)
{
    TIniFile ini(fileName + QStringLiteral(".d/nicht/da.ini"));
    // A missing folder is no error for reading, which gives the default. The write does not make
    // the folder, so it fails, and the value is not kept in the object.
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("k"), "d"), QByteArray("d"));
    EXPECT_FALSE(ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), "v"));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("S"), QStringLiteral("k")));
}

// Counts the file replacements while it lives.
class ReplacementCount
{
public:
    ReplacementCount()
        : m_previous(Platform::SetReplaceFileHook([this](Platform::TReplaceStep step) {
              count += step == Platform::TReplaceStep::TemporaryCreated;
              return Platform::TReplaceHookAnswer::Go;
          }))
    {}
    // Goes back to the hook found at construction, so counters can be nested if they end in
    // reverse order.
    ~ReplacementCount() { Platform::SetReplaceFileHook(m_previous); }
    // The installed hook holds the address of this one object; a copy would stay at its count and
    // restore the hook a second time.
    ReplacementCount(const ReplacementCount &) = delete;
    ReplacementCount &operator=(const ReplacementCount &) = delete;
    int count = 0;

private:
    Platform::TReplaceHook m_previous;
};

// A change that leaves every line as it reads writes nothing; a change of several keys is
// one replacement.
TEST_F(IniFileTest, ChangesThatChangeNothingWriteNothing)
{
    // The blanks around "wert" and the quotes around q differ from how the class would write these
    // lines. Asking for the same value must leave them as they are, so the comparison goes by the
    // value read and not by the bytes.
    const QByteArray text = "[S]\r\nk = wert \r\nz=\"q\"\r\n[L]\r\nFilename0=a\r\n";
    TestSupport::WriteFile(fileName, text);
    const QDateTime modified = QFileInfo(fileName).lastModified();
    TIniFile ini(fileName);
    ReplacementCount replaced;
    // Each change reports success although nothing is written, because the file already is as the
    // call wants it.
    const struct
    {
        const char *what;
        std::function<bool()> change;
    } unchanged[] = {
        {"same value",
         [&] { return ini.WriteString(QStringLiteral("s"), QStringLiteral("K"), "wert"); }},
        {"existing key",
         [&] { return ini.AddString(QStringLiteral("S"), QStringLiteral("k"), "x"); }},
        {"missing key",
         [&] { return ini.DeleteKey(QStringLiteral("S"), QStringLiteral("fehlt")); }},
        {"missing section", [&] { return ini.EraseSection(QStringLiteral("fehlt")); }},
        {"same values",
         [&] {
             // std::nullopt asks for a key to be removed; one that is missing is already gone.
             return ini.WriteValues(QStringLiteral("S"), {{QStringLiteral("k"), QByteArray("wert")},
                                                          {QStringLiteral("fehlt"), std::nullopt}});
         }},
        {"same list",
         [&] {
             return ini.UpdateSection(QStringLiteral("L"),
                                      [](const QList<QPair<QString, QByteArray>> &v) { return v; });
         }},
        {"empty list, no section",
         [&] {
             // An empty list for a section that does not exist adds no header, whereas
             // WriteSection makes the section in the same case.
             return ini.UpdateSection(QStringLiteral("Neu"),
                                      [](const QList<QPair<QString, QByteArray>> &v) { return v; });
         }},
    };
    for (const auto &c : unchanged) {
        EXPECT_TRUE(c.change()) << c.what;
        EXPECT_EQ(replaced.count, 0) << c.what;
    }
    EXPECT_EQ(TestSupport::ReadFile(fileName), text);
    EXPECT_EQ(QFileInfo(fileName).lastModified(), modified);

    // the quotes are part of the text: "q" is written as q
    ASSERT_TRUE(ini.WriteValues(QStringLiteral("S"), {{QStringLiteral("z"), QByteArray("q")},
                                                      {QStringLiteral("k"), std::nullopt},
                                                      {QStringLiteral("n"), QByteArray("1")}}));
    // A changed, a removed and an added key share one replacement, so no reader meets a state in
    // between.
    EXPECT_EQ(replaced.count, 1);
    EXPECT_EQ(TestSupport::ReadFile(fileName),
              QByteArray("[S]\r\nz=q\r\nn=1\r\n[L]\r\nFilename0=a\r\n"));
}

// A default goes in only where the key is still missing when the file is changed.
TEST_F(IniFileTest, AddStringKeepsWhatAnotherProgramWrote)
{
    TIniFile ini(fileName);
    // The object has seen the key as missing before the other writer adds it. AddString must
    // decide by the file as it is at the change: k keeps the foreign value and only j gets the
    // default.
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("S"), QStringLiteral("k")));
    TestSupport::WriteFile(fileName, "[S]\r\nk=von aussen\r\n");
    ASSERT_TRUE(ini.AddString(QStringLiteral("S"), QStringLiteral("k"), "vorgabe"));
    ASSERT_TRUE(ini.AddString(QStringLiteral("S"), QStringLiteral("j"), "vorgabe"));
    EXPECT_EQ(TestSupport::ReadFile(fileName), QByteArray("[S]\r\nk=von aussen\r\nj=vorgabe\r\n"));
}

// A list changed from what the file holds at the change, not from what was read before.
TEST_F(IniFileTest, UpdateSectionChangesTheListAsTheFileHoldsIt)
{
    TIniFile ini(fileName);
    EXPECT_TRUE(ini.ReadSectionValues(QStringLiteral("Liste")).isEmpty());
    TestSupport::WriteFile(fileName, "[Liste]\r\nZeile0=fremd\r\n");
    ASSERT_TRUE(ini.UpdateSection(QStringLiteral("Liste"), [](auto values) {
        // The callback gets the list with the foreign line in it, so the size 1 gives "Zeile1".
        // Counted from the empty list read earlier, the name would be "Zeile0" and clash with that
        // line.
        values.append({QStringLiteral("Zeile%1").arg(values.size()), "eigen"});
        return values;
    }));
    EXPECT_EQ(TestSupport::ReadFile(fileName),
              QByteArray("[Liste]\r\nZeile0=fremd\r\nZeile1=eigen\r\n"));
}

// A data source's entry of thirteen lines, as a user's odbc.ini holds it.
const QByteArray kOdbcFile = "[KardoMySQL]\n"
                             "Driver=MariaDB Unicode\n"
                             "Description=Kardo auf dem Server\n"
                             "Server=db.example.local\n"
                             "Port=3306\n"
                             "Database=kardo\n"
                             "READ_TIMEOUT=600\n"
                             "\n"
                             "[Reporting]\n"
                             "Driver=SQLite3\n"
                             "SearchList=/srv/morvek/Mandant001\n"
                             "Database=/srv/morvek/Mandant001/Kardo.db\n"
                             "StepAPI=1\n";

// Every kind of change, each setting a value the file does not hold yet.
const std::vector<std::pair<const char *, std::function<bool(TIniFile &)>>> kEveryChange = {
    {"WriteString",
     [](TIniFile &ini) {
         return ini.WriteString(QStringLiteral("Reporting"), QStringLiteral("ReadOnly"), "No");
     }},
    {"AddString",
     [](TIniFile &ini) { return ini.AddString(QStringLiteral("Neu"), QStringLiteral("k"), "v"); }},
    {"WriteValues",
     [](TIniFile &ini) {
         return ini.WriteValues(QStringLiteral("Reporting"),
                                {{QStringLiteral("SearchList"), QByteArray("/srv/2")},
                                 {QStringLiteral("StepAPI"), std::nullopt}});
     }},
    {"DeleteKey",
     [](TIniFile &ini) {
         return ini.DeleteKey(QStringLiteral("KardoMySQL"), QStringLiteral("Port"));
     }},
    {"EraseSection", [](TIniFile &ini) { return ini.EraseSection(QStringLiteral("Reporting")); }},
    {"WriteSection",
     [](TIniFile &ini) {
         // Reduces the section from four keys to one, so the three others have to go as well.
         return ini.WriteSection(QStringLiteral("Reporting"),
                                 {{QStringLiteral("Driver"), QByteArray("SQLite3")}});
     }},
    {"UpdateSection",
     [](TIniFile &ini) {
         return ini.UpdateSection(QStringLiteral("Reporting"), [](auto values) {
             values.append({QStringLiteral("Timeout"), "1000"});
             return values;
         });
     }},
};

// A file that cannot be read whole (its open refused, its read broken off after 100 bytes, in
// the middle of "Server=db.", or at its start) is never written anew from the part that was
// read: every change is refused, naming the file, and the file stays as it is. Once it reads
// again, the same change is made.
TEST_F(IniFileTest, AChangeOfAFileThatCannotBeReadWholeIsRefused)
{
    struct Case
    {
        const char *name;
        // Says whether the open is refused and, if it is not, after how many bytes the read breaks
        // off.
        Platform::TReadFault fault;
    };
    const Case cases[] = {
        {"open refused", {true, -1}},
        {"read broken off after 100 bytes", {false, 100}},
        {"read broken off at once", {false, 0}},
    };
    for (const Case &c : cases) {
        // Three faults with seven kinds of change make 21 passes, each with a newly written file
        // and a new object.
        for (const auto &[change, make] : kEveryChange) {
            SCOPED_TRACE(std::string(c.name) + ", " + change);
            TestSupport::WriteFile(fileName, kOdbcFile);
            TIniFile ini(fileName);
            ini.SetUtf8Names(true);
            {
                const TestSupport::FailingRead failing(fileName, c.fault);
                EXPECT_FALSE(make(ini));
                EXPECT_TRUE(ini.ErrorString().contains(fileName))
                    << ini.ErrorString().toStdString();
                EXPECT_TRUE(ini.ErrorString().contains(QStringLiteral("nicht ganz lesen")))
                    << ini.ErrorString().toStdString();
                // The fault is still in force here, so this shows that the refused change left the
                // file alone at that very moment.
                EXPECT_EQ(TestSupport::ReadFile(fileName), kOdbcFile);
            }
            // The same object makes the change this time: a refused read must leave nothing behind
            // that blocks or falsifies the next one.
            EXPECT_TRUE(make(ini)) << ini.ErrorString().toStdString();
            EXPECT_NE(TestSupport::ReadFile(fileName), kOdbcFile);
        }
    }
}

// A file its user may write but not read (mode 0200) is refused the same way, by the system
// itself: for a test run as root, in a process that runs as nobody.
TEST_F(IniFileTest, AFileItsUserMayWriteButNotReadIsNeverChanged)
{
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/inifile-XXXXXX"));
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("odbc.ini"));
    TestSupport::WriteFile(file, kOdbcFile);
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::WriteOwner));
    const uid_t nobody = 65534;
    if (::geteuid() == 0) {
        // The folder is handed over along with the file, since a change makes its lock file there.
        // Without that right it would fail earlier, and the refused read would not be tested.
        ASSERT_EQ(::chown(QFile::encodeName(folder.path()).constData(), nobody, nobody), 0);
        ASSERT_EQ(::chown(QFile::encodeName(file).constData(), nobody, nobody), 0);
    }
    TestSupport::ForkedChild user([&](const TestSupport::ForkedChild::Channel &channel) {
        // The group has to go first: after setuid the process no longer has the right to change
        // it. Exit code 2 tells a failed switch of user from a failed change.
        if (::geteuid() == 0 && (::setgid(nobody) != 0 || ::setuid(nobody) != 0))
            return 2;
        for (const auto &[change, make] : kEveryChange) {
            TIniFile ini(file);
            const bool written = make(ini);
            // A failed expectation in the child would not reach the test's own process, so the
            // child sends one line for each change and the parent judges them.
            channel.Say(QString::fromLatin1(change) + QStringLiteral(": ") +
                        (written ? QStringLiteral("geschrieben") : ini.ErrorString()));
        }
        return 0;
    });
    ASSERT_TRUE(user.Wait(30000));
    ASSERT_EQ(user.ExitCode(), 0) << user.Output().toStdString();
    for (const auto &[change, make] : kEveryChange) {
        // The child has ended, so its lines are there without waiting, in the order of
        // kEveryChange.
        const QString said = user.ReadLine(0);
        EXPECT_TRUE(said.startsWith(QString::fromLatin1(change) + QStringLiteral(": ")))
            << said.toStdString();
        EXPECT_TRUE(said.contains(file) && said.contains(QStringLiteral("nicht ganz lesen")))
            << said.toStdString();
    }
    // Reading is allowed again only after the child is done, because the comparison below needs
    // it.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(TestSupport::ReadFile(file), kOdbcFile);
}

// A name that would not come back as itself is refused on write: a NUL or a line end in a
// key or section name (a NUL before "[" made the key a section header of its own), an "=" in
// a key, a key starting with "[" or ";". The file stays as it is; its key is read as before.
TEST_F(IniFileTest, ANameThatCannotStandInTheFileIsRefused)
{
    // Built from a QChar, since a "\0" taken as a C string would give an empty text.
    const QString nul(QChar(u'\0'));
    struct Case
    {
        QString section, key;
        const char *part; // of the message
    };
    const Case cases[] = {
        {QStringLiteral("S"), nul + QStringLiteral("[Boese]"), "Nullzeichen"},
        {QStringLiteral("S"), QStringLiteral("a") + nul + QStringLiteral("b"), "Nullzeichen"},
        {QStringLiteral("S"), QStringLiteral("a\r\n[Boese]"), "Zeilenende"},
        {QStringLiteral("S"), QStringLiteral("a=b"), "Gleichheitszeichen"},
        {QStringLiteral("S"), QStringLiteral("[Boese]"), "beginnt mit \"[\""},
        {QStringLiteral("S"), QStringLiteral(";k"), "beginnt mit \";\""},
        {QStringLiteral("Neu") + nul + QStringLiteral("[Boese]"), QStringLiteral("k"),
         "Nullzeichen"},
    };
    const QByteArray before = "[S]\r\nk=alt\r\n";
    for (const Case &c : cases) {
        QString shown = c.key;
        shown.replace(nul, QStringLiteral("\\0"));
        SCOPED_TRACE(shown.toStdString());
        // The five calls that can bring a new key into the file. Each has to refuse the name, or
        // it would get in through the one that does not.
        const std::function<bool(TIniFile &)> writes[] = {
            [&](TIniFile &ini) { return ini.WriteString(c.section, c.key, "v"); },
            [&](TIniFile &ini) { return ini.AddString(c.section, c.key, "v"); },
            [&](TIniFile &ini) {
                return ini.WriteValues(c.section, {{c.key, QByteArray("v")}});
            },
            [&](TIniFile &ini) {
                return ini.WriteSection(c.section, {{c.key, "v"}});
            },
            [&](TIniFile &ini) {
                return ini.UpdateSection(c.section, [&](auto values) {
                    // The bad name turns up only in what the callback returns, so names have to be
                    // checked after it has run.
                    values.append({c.key, "v"});
                    return values;
                });
            },
        };
        for (const auto &write : writes) {
            TestSupport::WriteFile(fileName, before);
            TIniFile ini(fileName);
            EXPECT_FALSE(write(ini));
            EXPECT_TRUE(ini.ErrorString().contains(QString::fromUtf8(c.part)) &&
                        ini.ErrorString().contains(fileName))
                << ini.ErrorString().toStdString();
            EXPECT_EQ(TestSupport::ReadFile(fileName), before);
            // A new object reads the file from scratch: had the name got through, a section
            // "Boese" could show up beside S.
            TIniFile again(fileName);
            EXPECT_EQ(again.ReadSections(), QStringList{QStringLiteral("S")});
            EXPECT_EQ(again.ReadString(QStringLiteral("S"), QStringLiteral("k")), "alt");
        }
    }
}

// The ODBC files: UTF-8 names, LF line ends for a file made here.
TEST_F(IniFileTest, Utf8NamesAndUnixLineEndsWhereAsked)
{
    TIniFile ini(fileName);
    ini.SetUtf8Names(true);
    // Counts only for a file that has no line end yet, as this one; without it a new file gets
    // CRLF.
    ini.SetNewFileLineBreak("\n");
    // The setting converts section and key names. The value goes in as the bytes of the caller,
    // who has to encode it.
    ASSERT_TRUE(ini.WriteString(kUmlautSection, kUmlautKey, QStringLiteral("äö").toUtf8()));
    EXPECT_EQ(TestSupport::ReadFile(fileName), QStringLiteral("[Größe]\nMaß=äö\n").toUtf8());
    TIniFile again(fileName);
    // The encoding of the names is a setting of the object and is not recorded in the file.
    // Without it this reader would decode them as Windows-1252 and not find the section.
    again.SetUtf8Names(true);
    EXPECT_EQ(again.ReadString(QStringLiteral("GRÖßE"), kUmlautKey), QStringLiteral("äö").toUtf8());
}

// A change waits for the lock another program holds, and fails with the file named when it
// stays taken; the file is unchanged.
TEST_F(IniFileTest, AChangeWaitsForTheLock)
{
    TestSupport::WriteFile(fileName, "[S]\r\nk=alt\r\n");
    TIniFile ini(fileName);
    // With no wait allowed, the refused write returns at once.
    const int previous = Platform::SetFileLockWait(0);
    {
        const Platform::TFileLock held(fileName);
        // The write needs a thread of its own: the thread that holds the lock may take it again,
        // so a write made here would go through. The join comes before the error text is read, so
        // the two threads do not use ini at the same time.
        std::thread([&] {
            EXPECT_FALSE(ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), "neu"));
        }).join();
    }
    Platform::SetFileLockWait(previous);
    EXPECT_TRUE(ini.ErrorString().contains(fileName)) << ini.ErrorString().toStdString();
    EXPECT_EQ(TestSupport::ReadFile(fileName), QByteArray("[S]\r\nk=alt\r\n"));
    // The lock is free again, and the object that was refused makes the change.
    EXPECT_TRUE(ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), "neu"));
}

// Eight programs change one settings file at once, each key and each list line a change of
// its own: none is lost, and a reader never finds the file half written or missing a key
// it had found before.
TEST_F(IniFileTest, ProgramsChangingTheFileAtOnceLoseNothing)
{
    constexpr int kPrograms = 8;
    constexpr int kChanges = 12;
    TestSupport::WriteFile(fileName, "[Gemeinsam]\r\nDa=schon\r\n");
    std::vector<std::unique_ptr<TestSupport::ForkedChild>> programs;
    for (int n = 0; n < kPrograms; ++n)
        programs.push_back(std::make_unique<TestSupport::ForkedChild>(
            [&, n](const TestSupport::ForkedChild::Channel &channel) {
                TIniFile ini(fileName);
                for (int i = 0; i < kChanges; ++i) {
                    // The item tells who wrote it and when: change 7 of program 3 is "3_7", stored
                    // under the key "K3_7" and once more as a line of the list.
                    const QByteArray item = QByteArray::number(n) + '_' + QByteArray::number(i);
                    const bool written =
                        ini.WriteString(QStringLiteral("Gemeinsam"),
                                        QStringLiteral("K") + QString::fromLatin1(item), item) &&
                        ini.UpdateSection(QStringLiteral("Liste"), [&](auto values) {
                            // The number comes from the list as the file holds it during the
                            // change. Worked out beforehand, two programs could arrive at the same
                            // number.
                            values.append({QStringLiteral("Zeile%1").arg(values.size()), item});
                            return values;
                        });
                    if (!written) {
                        channel.Say(ini.ErrorString());
                        // The message and the exit code let the parent show why a program gave up.
                        return 1;
                    }
                }
                return 0;
            }));

    QSet<QString> seen;
    QElapsedTimer timer;
    timer.start();
    // Ends when no program runs any more, or after 60 seconds. The programs are asked before the
    // file is read, so in a normal end the last pass sees the finished file.
    for (bool running = true; running && timer.elapsed() < 60000;) {
        running = false;
        // Running() stands to the left of ||, so each program is asked even when an earlier one
        // still runs.
        for (const auto &program : programs)
            running = program->Running() || running;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // This read can fall at any moment of a change. It must still find the two lines the file
        // began with and a line end at its end, since a finished file takes the name in one step.
        const QByteArray text = TestSupport::ReadFile(fileName);
        ASSERT_TRUE(text.startsWith("[Gemeinsam]\r\nDa=schon\r\n") && text.endsWith("\r\n"))
            << "a half file was read: " << text.toStdString();
        // Collects the lines of the single keys. Only these begin with "K": the headers, "Da" and
        // the lines of the list begin otherwise.
        QSet<QString> now;
        for (const QByteArray &line : text.split('\n'))
            if (line.startsWith('K'))
                now << QString::fromLatin1(line.trimmed());
        // The programs only add keys, so each reading must contain all that the one before it had.
        for (const QString &line : std::as_const(seen))
            ASSERT_TRUE(now.contains(line)) << line.toStdString() << " was lost";
        seen = now;
    }
    for (const auto &program : programs) {
        ASSERT_TRUE(program->Wait(60000));
        EXPECT_EQ(program->ExitCode(), 0) << program->Output().toStdString();
    }

    TIniFile ini(fileName);
    QSet<QByteArray> listed;
    const auto list = ini.ReadSectionValues(QStringLiteral("Liste"));
    for (const auto &[key, value] : list)
        listed << value;
    // 8 programs with 12 changes make 96 lines. Together with the search for each of the 96
    // different items below, this rules out a lost line as well as a doubled one.
    EXPECT_EQ(list.size(), kPrograms * kChanges);
    for (int n = 0; n < kPrograms; ++n)
        for (int i = 0; i < kChanges; ++i) {
            const QByteArray item = QByteArray::number(n) + '_' + QByteArray::number(i);
            EXPECT_EQ(ini.ReadString(QStringLiteral("Gemeinsam"),
                                     QStringLiteral("K") + QString::fromLatin1(item)),
                      item);
            EXPECT_TRUE(listed.contains(item)) << item.toStdString();
        }
}

} // namespace

// Version information: the program's own from the build, other files' from their sidecar.
#include "foundation/cVerInfo.h"

#include "common/TestSupport.h"
#include "platform/Exception.h"

#include "BuildVersion.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The expected text after decoding. The sidecar below spells the same ü as the two UTF-8 bytes C3
// BC, so a match shows that the file is read as UTF-8.
const QString kVerInfoUmlauts = u"Lohn- & Gehaltsübersicht"_s;

// Builds the whole message, since the tests compare it for equality. The path in it must be the
// one given to SetFilename, not the path of the sidecar.
QString warningFor(const QString &file)
{
    return u"Warnung: Die Versioninformationen für die Datei "_s + file +
           u" konnten nicht gelesen werden."_s;
}

class VerInfoTest : public testing::Test
{
protected:
    void SetUp() override { dir = TestSupport::FreshDir(u"verinfo"_s); }

    // A library file with its sidecar.
    QString library(const QByteArray &sidecar, const QString &name = u"plexaro.so"_s)
    {
        const QString file = dir + u'/' + name;
        // The literal is split because a hex escape takes all hex digits that follow it: in one
        // piece, the E of ELF would be read as part of \x7f.
        TestSupport::WriteFile(file, "\x7f"
                                     "ELF");
        // The suffix is added to the full file name, so plexaro.so has the sidecar
        // plexaro.so.version.
        TestSupport::WriteFile(file + u".version"_s, sidecar);
        return file;
    }

    QString dir;
};

} // namespace

TEST_F(VerInfoTest, OwnProgramVersionComesFromTheBuild)
{
    // SetFilename is not called here: a new object describes the running program.
    TVerInfo info;
    EXPECT_EQ(info.Filename(), QCoreApplication::applicationFilePath());
    EXPECT_EQ(info.VerMain(), MORVEK_VERSION_MAJOR);
    EXPECT_EQ(info.VerMinor(), MORVEK_VERSION_MINOR);
    EXPECT_EQ(info.VerRevision(), MORVEK_VERSION_PATCH);
    EXPECT_EQ(info.VerBuild(), MORVEK_VERSION_TWEAK);
    EXPECT_EQ(info.Version(), u"%1.%2.%3.%4"_s.arg(MORVEK_VERSION_MAJOR)
                                  .arg(MORVEK_VERSION_MINOR)
                                  .arg(MORVEK_VERSION_PATCH)
                                  .arg(MORVEK_VERSION_TWEAK));
    EXPECT_TRUE(info.VersionStrings().contains(u"FileType=Application"_s));
    EXPECT_TRUE(info.VersionStrings().contains(u"CompanyName=MORVEK software AG"_s));
    EXPECT_EQ(info.Description(), QCoreApplication::applicationName());
}

TEST_F(VerInfoTest, SidecarGivesNumbersStringsAndFormats)
{
    // The sidecar mixes the forms the reader must accept: a comment line, blanks around the equals
    // sign, a CR LF ending, an empty line and an unknown key, which is dropped. OperatingSystem is
    // read as hexadecimal, so 40004 means 0x40004. The literal is split before "bersicht" because
    // b would otherwise join the escape \xBC.
    const QString file = library("; Plexaro\n"
                                 "FileVersion=3.0.45.2756\n"
                                 "ProductVersion = 3.0.0.0\r\n"
                                 "FileType=2\n"
                                 "OperatingSystem=40004\n"
                                 "\n"
                                 "[StringFileInfo\\040704E4]\n"
                                 "ProductName=Plexaro\n"
                                 "FileDescription=Lohn- & Gehalts\xC3\xBC"
                                 "bersicht\n"
                                 "Unbekannt=bleibt weg\n"
                                 "CompanyName=MORVEK software AG\n");
    TVerInfo info;
    info.SetFilename(file);
    EXPECT_EQ(info.Filename(), file);
    EXPECT_EQ(info.Version(), u"3.0.45.2756"_s);
    // %2.2d pads to two digits: revision 45 stays 45, while the 5 written further down comes out
    // as 05.
    EXPECT_EQ(info.GetVersionFmt(u"%d.%d.%2.2d build %d"_s), u"3.0.45 build 2756"_s);
    // the keys come in their fixed order, not in the file's
    EXPECT_EQ(info.VersionStrings(),
              QStringList({u"ProductVersion=3.0.0.0"_s,
                           u"OperatingSystem=Windows NT with 32 bit Windows"_s,
                           u"FileType=Dynamic-Link Library"_s, u"CompanyName=MORVEK software AG"_s,
                           u"FileDescription="_s + kVerInfoUmlauts, u"ProductName=Plexaro"_s}));
    EXPECT_EQ(info.Description(), kVerInfoUmlauts);

    TestSupport::WriteFile(file + u".version"_s, "FileVersion=3.0.5.12\n");
    info.Refresh();
    EXPECT_EQ(info.GetVersionFmt(u"%d.%d.%2.2d build %d"_s), u"3.0.05 build 12"_s);
    EXPECT_EQ(info.VersionStrings(),
              QStringList({u"ProductVersion=0.0.0.0"_s, u"OperatingSystem=Unknown"_s,
                           u"FileType=Unknown"_s}));
    EXPECT_TRUE(info.Description().isEmpty());
}

TEST_F(VerInfoTest, StringTableOfAnotherLanguageGivesNoStrings)
{
    // The section name joins four digits of language and four of code page. 0409 is not the
    // language the object starts with, so the table is skipped without an error. A slash and
    // lower-case digits are accepted here, where the other tests use a backslash and capitals.
    const QString file = library("FileVersion=1.2.3.4\n"
                                 "[StringFileInfo/040904e4]\n"
                                 "FileDescription=Payroll\n");
    TVerInfo info;
    info.SetFilename(file);
    EXPECT_EQ(info.VersionStrings().size(), 3);
    EXPECT_TRUE(info.Description().isEmpty());

    // The new language takes effect at once, with neither Refresh nor a second SetFilename.
    info.SetLanguageCode(u"0409"_s);
    EXPECT_EQ(info.Description(), u"Payroll"_s);
    EXPECT_EQ(info.VersionStrings().last(), u"FileDescription=Payroll"_s);
}

TEST_F(VerInfoTest, NoSidecarMeansNoVersionAndNothingLeftOver)
{
    const QString versioned = library("FileVersion=3.0.45.2756\n");
    const QString plain = dir + u"/plain.so"_s;
    TestSupport::WriteFile(plain, "x");

    TVerInfo info;
    info.SetFilename(versioned);
    ASSERT_EQ(info.VerBuild(), 2756);
    // The same object goes from a file with a version to one without, so numbers kept from the
    // first, such as build 2756, would show here.
    info.SetFilename(plain);
    EXPECT_EQ(info.VerMain(), 0);
    EXPECT_EQ(info.VerBuild(), 0);
    EXPECT_TRUE(info.Version().isEmpty());
    EXPECT_TRUE(info.VersionStrings().isEmpty());

    // a sidecar with strings only has no fixed information: no numbers, no strings
    TestSupport::WriteFile(plain + u".version"_s,
                           "[StringFileInfo\\040704E4]\nFileDescription=x\n");
    info.Refresh();
    EXPECT_TRUE(info.VersionStrings().isEmpty());
    EXPECT_EQ(info.VerBuild(), 0);
}

TEST_F(VerInfoTest, DamagedSidecarRaisesTheWarning)
{
    // Each content breaks one rule: a part that is no number, a part too large for 16 bits (70000
    // is above 65535), five parts, a line without an equals sign, a file type in words, a table
    // name of four digits instead of eight, a missing closing bracket, and zero bytes. The last
    // needs its length given, 20 characters plus 3 zero bytes, as the constructor would otherwise
    // stop at the first zero.
    const QByteArray damaged[] = {
        "FileVersion=3.x.45.1\n",
        "FileVersion=70000.0.0.0\n",
        "FileVersion=1.2.3.4.5\n",
        "FileVersion=1.2.3.4\nnur Text\n",
        "FileVersion=1.2.3.4\nFileType=zwei\n",
        "FileVersion=1.2.3.4\n[StringFileInfo\\0407]\n",
        "FileVersion=1.2.3.4\n[StringFileInfo\\040704E4\n",
        QByteArray("FileVersion=1.2.3.4\n\0\0\0", 23),
    };
    for (const QByteArray &content : damaged) {
        const QString file = library(content);
        TVerInfo info;
        try {
            info.SetFilename(file);
            // Reached only when SetFilename did not throw; the failure is recorded with the
            // content and the loop goes on to the next one.
            ADD_FAILURE() << "accepted: " << content.constData();
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), warningFor(file));
        }
    }
}

TEST_F(VerInfoTest, UnreadableSidecarRaisesTheWarning)
{
    // a folder in the sidecar's place cannot be read, not even by root
    const QString folder = dir + u"/ordner.so"_s;
    TestSupport::WriteFile(folder, "x");
    ASSERT_TRUE(QDir().mkpath(folder + u".version"_s));
    TVerInfo info;
    EXPECT_THROW(info.SetFilename(folder), Exception);

    // Permission bits do not bind root, so the second half would not throw there. The folder case
    // above has already run by then.
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    const QString file = library("FileVersion=1.2.3.4\n");
    QFile::setPermissions(file + u".version"_s, QFileDevice::WriteOwner);
    EXPECT_THROW(info.SetFilename(file), Exception);
}

TEST(VerInfoTextTest, TargetSystemAndFileTypeTexts)
{
    // The high 16 bits give the system and the low 16 bits the window system on it: 0x30003 is 3
    // and 3, while 0x4 and 0x40000 fill one half only. 0x5 matches no known value and gives
    // Unknown, as does file type 6.
    EXPECT_EQ(TVerInfo::OperatingSystemText(0x4), u"32-bit Windows"_s);
    EXPECT_EQ(TVerInfo::OperatingSystemText(0x10001), u"Windows 3.xx with MS-DOS"_s);
    EXPECT_EQ(TVerInfo::OperatingSystemText(0x30003), u"32-bit OS/2 with Presentation Manager"_s);
    EXPECT_EQ(TVerInfo::OperatingSystemText(0x40000), u"Windows NT"_s);
    EXPECT_EQ(TVerInfo::OperatingSystemText(0x5), u"Unknown"_s);
    EXPECT_EQ(TVerInfo::FileTypeText(7), u"Static-Link Library"_s);
    EXPECT_EQ(TVerInfo::FileTypeText(6), u"Unknown"_s);
}

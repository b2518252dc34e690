/*
 * Tests how a login reaches the program through a small key=value file or through positional
 * parameters. A test writes a file into a fresh folder, calls ReadCfgFile or InitKardoCFG and then
 * looks at the state these leave behind: TKardoCFG(), CurrentMandant(), CurrentRights(), the
 * messages collected by TestSupport::Responder() and the trace file. A file that was taken is
 * deleted and a refused one stays, so the existence of its path shows which way it went. That
 * state outlives a single call, so the table of positional parameters resets client and rights
 * ahead of each case.
 */
#include "common/TestSupport.h"

#include "foundation/uFilterUtilities.h"
#include "foundation/uKardoCFG.h"
#include "foundation/uMorvekBasisInfos.h"
#include "foundation/uTrace.h"
#include "foundation/uVisionObj.h"
#include "platform/Codepages.h"
#include "tests/foundation/RightsPrinter.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The rights InitKardoCFG hands out here: berStart alone without a usable access level, otherwise
// berEdit with it and, for the boss, berChef as well. Level 1 means kEdit for HALVONI but kChef
// for LUMERANT.
const TMORVEKBerechtigungen kStart = {berStart};
const TMORVEKBerechtigungen kEdit = {berStart, berEdit};
const TMORVEKBerechtigungen kChef = {berStart, berEdit, berChef};

// Sound content: client 7 with access level 1. The refusal tests use it so that only the file's
// permissions, owner or kind can be the reason for turning it down.
const QByteArray kCfg = "p010=meier\r\np001=7\r\np011=1\r\n";

class HandOverTest : public testing::Test
{
protected:
    void SetUp() override
    {
        dir = TestSupport::FreshDir(u"handover"_s);
        traceFile = dir + u"/trace.txt"_s;
        SetTraceFileName(traceFile);
        SetTraceFileMode(true);
    }
    void TearDown() override { SetTraceFileMode(false); }

    // Without perms the file is readable and writable by its owner alone, the state in which
    // ReadCfgFile takes it.
    QString writeCfg(const QString &name, const QByteArray &content,
                     QFile::Permissions perms = QFile::ReadOwner | QFile::WriteOwner)
    {
        const QString path = dir + u'/' + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        // Set explicitly after writing, because the mode a file gets at creation depends on the
        // umask of the process.
        f.setPermissions(perms);
        return path;
    }
    QStringList traced() const
    {
        QFile f(traceFile);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // Decoded as Windows-1252; otherwise the umlaut in the texts searched for would not match.
        return Cp1252::toUnicode(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    QString dir;
    QString traceFile;
};

TEST_F(HandOverTest, ReadsTheThreeKeysAndDeletesTheFile)
{
    // Keys match in upper and lower case, the unknown key fremd is passed over, and 0012 reads as
    // 12.
    const QString path =
        writeCfg(u"Start.cfg"_s, "P010=MEIER\r\nfremd=x\r\np001=0012\r\np011=3\r\np001=99\r\n");
    EXPECT_TRUE(ReadCfgFile(path));
    EXPECT_TRUE(TKardoCFG().DataValid);
    EXPECT_EQ(TKardoCFG().Username, u"MEIER"_s);
    EXPECT_EQ(TKardoCFG().MandantenNr, 12); // the first line of a key counts
    EXPECT_EQ(TKardoCFG().AccessLevel, 3);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());
}

TEST_F(HandOverTest, MissingKeysAndUnreadableNumbersGiveEmptyAndZero)
{
    // Bare line feeds and an upper-case extension are accepted too. DataValid says only that the
    // file was taken, not that its keys were present or readable.
    EXPECT_TRUE(ReadCfgFile(writeCfg(u"a.CFG"_s, "p001=sieben\nanderes\n")));
    EXPECT_TRUE(TKardoCFG().DataValid);
    EXPECT_EQ(TKardoCFG().Username, QString());
    EXPECT_EQ(TKardoCFG().MandantenNr, 0);
    EXPECT_EQ(TKardoCFG().AccessLevel, 0);
}

TEST_F(HandOverTest, NameWithoutFolderIsTakenFromTheServerDirectory)
{
    SetServerDirectory(dir + u'/');
    const QString path = writeCfg(u"kardo.cfg"_s, kCfg);
    EXPECT_TRUE(ReadCfgFile(u"kardo.cfg"_s));
    EXPECT_EQ(TKardoCFG().MandantenNr, 7);
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(HandOverTest, MissingFileIsReportedAndNotValid)
{
    const QString path = dir + u"/fehlt.cfg"_s;
    EXPECT_FALSE(ReadCfgFile(path));
    EXPECT_FALSE(TKardoCFG().DataValid);
    ASSERT_EQ(TestSupport::Responder().messages.size(), 1);
    EXPECT_TRUE(TestSupport::Responder().messages[0].text.startsWith(
        u"Fehler beim Lesen des CFG-Files: ["_s + path + u"]\r\n\r\n"_s));
    EXPECT_EQ(TestSupport::Responder().messages[0].type, mtError);
}

// The file logs a user in without a password: anything another user could have put there
// or changed is left alone, with a warning in the trace and no login.
TEST_F(HandOverTest, FilesOthersCouldWriteAreNotTaken)
{
    // Each file has full owner access and sound content; one write bit for the group or for others
    // is enough to refuse it.
    const struct
    {
        const char *name;
        QFile::Permissions perms;
    } cases[] = {
        {"group.cfg", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup},
        {"others.cfg", QFile::ReadOwner | QFile::WriteOwner | QFile::WriteOther},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeCfg(QString::fromLatin1(c.name), kCfg, c.perms);
        EXPECT_FALSE(ReadCfgFile(path));
        EXPECT_FALSE(TKardoCFG().DataValid);
        EXPECT_TRUE(QFileInfo::exists(path));
    }
    // a link to a sound file is not followed
    const QString target = writeCfg(u"ziel.txt"_s, kCfg);
    QFile::link(target, dir + u"/link.cfg"_s);
    EXPECT_FALSE(ReadCfgFile(dir + u"/link.cfg"_s));
    EXPECT_TRUE(QFileInfo::exists(target));
    // nor is a folder
    QDir().mkpath(dir + u"/ordner.cfg"_s);
    EXPECT_FALSE(ReadCfgFile(dir + u"/ordner.cfg"_s));

    EXPECT_FALSE(TKardoCFG().DataValid);
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());
    const QStringList lines = traced();
    // Four refusals were made above: two from the table, the link and the folder. Each leaves
    // exactly one such line.
    EXPECT_EQ(lines.filter(u"Übergabedatei"_s).filter(u"wird nicht verwendet"_s).size(), 4)
        << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines.filter(TraceKindName(tkWarning)).size(), 4);
}

TEST_F(HandOverTest, FileOfAnotherOwnerIsNotTaken)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the file away";
    // The mode stays owner-only, so after the chown the foreign owner is the only ground for
    // refusal.
    const QString path = writeCfg(u"fremd.cfg"_s, kCfg);
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    EXPECT_FALSE(ReadCfgFile(path));
    EXPECT_FALSE(TKardoCFG().DataValid);
    EXPECT_TRUE(QFileInfo::exists(path));
}

// --- the initialisation: hand-over file or positional parameters
// ---------------------------------------

TEST_F(HandOverTest, PositionalParametersSetClientAndRights)
{
    // A leading six-digit number is passed over: in 123456, 7, 1 the client is 7 and the level 1,
    // while in 7, 2 they stand first and second. If 000000 were passed over as well, the 8 after
    // it would become the client; the expected 0 shows that it is not.
    const struct
    {
        QString program;
        QStringList args;
        int mandant;
        TMORVEKBerechtigungen rights;
    } cases[] = {
        {u"LUMERANT"_s, {u"123456"_s, u"7"_s, u"1"_s}, 7, kChef}, // the invoice book: boss with "1"
        {u"PELTRIX"_s, {u"123456"_s, u"7"_s, u"1"_s}, 7, kChef},
        {u"HALVONI"_s, {u"123456"_s, u"7"_s, u"1"_s}, 7, kEdit},
        {u"HALVONI"_s, {u"7"_s, u"2"_s}, 7, kChef},
        {u"LUMERANT"_s, {u"7"_s, u"2"_s}, 7, kChef},
        {u"LUMERANT"_s, {u"12345"_s}, 0, kStart},    // five digits: no client number
        {u"LUMERANT"_s, {u"0"_s, u"1"_s}, 0, kChef}, // zero: no client, the digit still counts
        {u"LUMERANT"_s, {u"1234"_s, u"3"_s}, 1234, kStart}, // only 1 and 2 are access levels
        {u"LUMERANT"_s, {u"7"_s, u"12"_s}, 7, kStart},      // exactly one character
        {u"LUMERANT"_s, {u"abc"_s, u"1"_s}, 0, kChef},
        {u"LUMERANT"_s, {}, 0, kStart},
        {u"HALVONI"_s, {u"000000"_s, u"8"_s}, 0, kStart}, // six zeros are no skipped number
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.program + u' ' + c.args.join(u' ')).toStdString());
        SetProgramName(c.program);
        // Values that no case expects, so a result left over from the case before cannot pass.
        SetCurrentMandant(-1);
        SetCurrentRights({});
        InitKardoCFG(c.args);
        EXPECT_FALSE(TKardoCFG().DataValid);
        EXPECT_EQ(CurrentMandant(), c.mandant);
        EXPECT_EQ(CurrentRights(), c.rights);
    }
}

TEST_F(HandOverTest, HandOverFileWinsOverPositionalParameters)
{
    const struct
    {
        QString program;
        QByteArray cfg;
        int mandant;
        TMORVEKBerechtigungen rights;
    } cases[] = {
        {u"LUMERANT"_s, "p010=meier\np001=7\np011=1\n", 7, kChef},
        {u"HALVONI"_s, "p010=meier\np001=7\np011=5\n", 7, kEdit},
        {u"LUMERANT"_s, "p010=meier\np001=7\np011=0\n", 7, kStart}, // access level 0
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cfg.toStdString());
        SetProgramName(c.program);
        const QString path = writeCfg(u"Kardo.Cfg"_s, c.cfg);
        // The parameters around the path must not show through. HALVONI gets kEdit from level 5 in
        // the file, whereas a positional 2 would give it kChef.
        InitKardoCFG({u"123456"_s, path, u"9"_s, u"2"_s});
        EXPECT_TRUE(TKardoCFG().DataValid);
        EXPECT_EQ(TKardoCFG().Username, u"meier"_s);
        EXPECT_EQ(CurrentMandant(), c.mandant);
        EXPECT_EQ(CurrentRights(), c.rights);
        EXPECT_FALSE(QFileInfo::exists(path));
    }
}

TEST_F(HandOverTest, RefusedHandOverFileFallsBackToPositionalParameters)
{
    SetProgramName(u"Lumerant.exe"_s);
    EXPECT_EQ(ProgramName(), u"LUMERANT"_s);
    const QString path =
        writeCfg(u"offen.cfg"_s, kCfg, QFile::ReadOwner | QFile::WriteOwner | QFile::WriteOther);
    // only the first parameter that names a hand-over file is tried
    const QString second = writeCfg(u"zweite.cfg"_s, "p001=3\n");
    // The second file is sound and would give client 3. That it still exists afterwards proves it
    // was not read.
    InitKardoCFG({path, second, u"9"_s});
    EXPECT_FALSE(TKardoCFG().DataValid);
    EXPECT_TRUE(QFileInfo::exists(second));
    // position 1 holds the file name (not a number), so no client; "zweite.cfg" is no digit
    EXPECT_EQ(CurrentMandant(), 0);
    EXPECT_EQ(CurrentRights(), kStart);

    // The refused file is still there and is refused again; the 4 in first place now counts as
    // client, and a path in second place is no access level.
    InitKardoCFG({u"4"_s, path, u"x.cfg"_s});
    EXPECT_EQ(CurrentMandant(), 4);
    EXPECT_EQ(CurrentRights(), kStart);
}

TEST_F(HandOverTest, ProgramNameDefaultsToTheExecutable)
{
    // Holds only while the test executable is called tests_foundation and no name set by an
    // earlier test is still in force.
    EXPECT_EQ(ProgramName(), u"TESTS_FOUNDATION"_s);
    EXPECT_FALSE(IsProgram({u"LUMERANT"_s}));
    SetProgramName(u"halvoni"_s);
    EXPECT_TRUE(IsProgram({u"Lumerant"_s, u"Halvoni"_s}));
    ResetProgramName();
    EXPECT_EQ(ProgramName(), u"TESTS_FOUNDATION"_s);
}

} // namespace

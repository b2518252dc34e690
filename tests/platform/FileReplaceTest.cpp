#include "platform/FileReplace.h"

#include "platform/Exception.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using Platform::TReplaceHookAnswer;
using Platform::TReplaceStep;

namespace {

const TReplaceStep kSteps[] = {
    TReplaceStep::TemporaryCreated, TReplaceStep::TemporaryFilled, TReplaceStep::TemporaryWritten,
    TReplaceStep::BackupMade,       TReplaceStep::BackupInPlace,   TReplaceStep::NewInPlace,
    TReplaceStep::FolderSynced,
};

class FileReplaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        name = dir.filePath(u"Bericht.HVD"_s);
        backup = name + u".BAK"_s;
    }
    void TearDown() override { Platform::SetReplaceFileHook({}); }

    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    static void put(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // the folder's names besides the file and its backup
    QStringList others() const
    {
        QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(u"Bericht.HVD"_s);
        names.removeAll(u"Bericht.HVD.BAK"_s);
        return names;
    }
    void save(const QByteArray &bytes)
    {
        Platform::TReplaceOptions keep;
        keep.KeepBackup = true;
        Platform::ReplaceFileWith(name, bytes, keep);
    }

    QTemporaryDir dir;
    QString name;
    QString backup;
};

} // namespace

TEST_F(FileReplaceTest, NewFileGetsTheUsualModeAndSavingAgainKeepsOneBackup)
{
    const mode_t mask = ::umask(022);
    save("eins");
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(name).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_FALSE(QFile::exists(backup));
    save("zwei");
    save("drei");
    ::umask(mask);
    EXPECT_EQ(read(name), "drei");
    EXPECT_EQ(read(backup), "zwei");
    EXPECT_TRUE(others().isEmpty()) << others().join(u' ').toStdString();
}

TEST_F(FileReplaceTest, TheReplacedFileKeepsModeAndGroup)
{
    put(name, "alt");
    const QByteArray path = QFile::encodeName(name);
    ASSERT_EQ(::chmod(path.constData(), 0640), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(path.constData(), uid_t(-1), 4242), 0);
    }
    save("neu");
    struct stat st
    {
    };
    ASSERT_EQ(::stat(path.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_gid, gid_t(4242));
    }
    EXPECT_EQ(read(backup), "alt");
}

// Stopped dead after any step, as a killed program, the name holds the old or the new
// content (never nothing), the backup the previous or the old one; the next save cleans up
// what the killed one left.
TEST_F(FileReplaceTest, KillPointsLeaveTheOldOrTheNewFile)
{
    for (const TReplaceStep killedAt : kSteps) {
        const int at = int(killedAt);
        put(name, "alt");
        put(backup, "vorher");
        Platform::SetReplaceFileHook([killedAt](TReplaceStep s) {
            return s == killedAt ? TReplaceHookAnswer::Stop : TReplaceHookAnswer::Go;
        });
        EXPECT_THROW(save("neu"), Platform::EReplaceStopped) << at;
        Platform::SetReplaceFileHook({});
        const bool renamed = killedAt >= TReplaceStep::NewInPlace;
        EXPECT_EQ(read(name), renamed ? "neu" : "alt") << at;
        const bool backedUp = killedAt >= TReplaceStep::BackupInPlace;
        EXPECT_EQ(read(backup), backedUp ? "alt" : "vorher") << at;

        save("danach");
        EXPECT_EQ(read(name), "danach") << at;
        EXPECT_EQ(read(backup), renamed ? "neu" : "alt") << at;
        EXPECT_TRUE(others().isEmpty()) << at << ": " << others().join(u' ').toStdString();
    }
}

// A step that the system refuses (also the close of the written file, where a network share
// reports a refused write), or a writer that fails midway, leaves the file and its backup as
// they were and no temporary file.
TEST_F(FileReplaceTest, FailuresLeaveTheOldFile)
{
    for (const TReplaceStep failedAfter :
         {TReplaceStep::TemporaryCreated, TReplaceStep::TemporaryFilled,
          TReplaceStep::TemporaryWritten, TReplaceStep::BackupMade, TReplaceStep::BackupInPlace}) {
        const int at = int(failedAfter);
        put(name, "alt");
        put(backup, "vorher");
        Platform::SetReplaceFileHook([failedAfter](TReplaceStep s) {
            return s == failedAfter ? TReplaceHookAnswer::Fail : TReplaceHookAnswer::Go;
        });
        try {
            save("neu");
            ADD_FAILURE() << at << ": saved";
        } catch (const EInOutError &e) {
            EXPECT_TRUE(e.Message().contains(name)) << at;
            EXPECT_TRUE(e.Message().contains(u"unverändert"_s)) << at;
        }
        Platform::SetReplaceFileHook({});
        EXPECT_EQ(read(name), "alt") << at;
        EXPECT_EQ(read(backup), failedAfter == TReplaceStep::BackupInPlace ? "alt" : "vorher")
            << at;
        EXPECT_TRUE(others().isEmpty()) << at << ": " << others().join(u' ').toStdString();
    }

    // a writer by name: the close of its file is refused as well
    put(name, "alt");
    Platform::SetReplaceFileHook([](TReplaceStep s) {
        return s == TReplaceStep::TemporaryFilled ? TReplaceHookAnswer::Fail
                                                  : TReplaceHookAnswer::Go;
    });
    EXPECT_THROW(Platform::ReplaceFileByName(name, [](const QString &temp) { put(temp, "neu"); }),
                 EInOutError);
    Platform::SetReplaceFileHook({});
    EXPECT_EQ(read(name), "alt");
    EXPECT_TRUE(others().isEmpty()) << others().join(u' ').toStdString();

    // the disk fails midway through the writing
    put(name, "alt");
    Platform::TReplaceOptions keep;
    keep.KeepBackup = true;
    EXPECT_THROW(Platform::ReplaceFile(
                     name,
                     [](QIODevice &device) {
                         device.write("halb");
                         throw EWriteError(u"Auf dem Datenträger ist kein Platz mehr."_s);
                     },
                     keep),
                 EWriteError);
    EXPECT_EQ(read(name), "alt");
    EXPECT_TRUE(others().isEmpty()) << others().join(u' ').toStdString();
}

TEST_F(FileReplaceTest, AFolderThatRefusesLeavesNothing)
{
    put(name, "alt");
    // a file where the folder should be: the temporary file cannot be made
    const QString inside = name + u"/Neu.HVD"_s;
    try {
        Platform::ReplaceFileWith(inside, "neu");
        ADD_FAILURE() << "saved";
    } catch (const EInOutError &e) {
        EXPECT_TRUE(e.Message().contains(inside)) << e.Message().toStdString();
    }
    EXPECT_EQ(read(name), "alt");
    EXPECT_TRUE(others().isEmpty());
    // and a folder that is not a file's: refused before anything is written
    const QString folder = dir.filePath(u"Ordner"_s);
    ASSERT_TRUE(QDir().mkdir(folder));
    EXPECT_THROW(Platform::ReplaceFileWith(folder, "neu"), EInOutError);
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

namespace {

// A file is read whole or refused, naming the file and why: its open refused, its read broken
// off (after 100 bytes, at once), a folder in its place; a missing file is no file.
TEST_F(FileReplaceTest, AFileIsReadWholeOrRefusedNamingIt)
{
    const QByteArray bytes(300, 'x');
    put(name, bytes);
    EXPECT_EQ(Platform::ReadFileWhole(name), std::optional(bytes));
    EXPECT_EQ(Platform::ReadFileWhole(name + u".fehlt"_s), std::nullopt);

    struct Case
    {
        QString file;
        Platform::TReadFault fault;
        QString why;
    };
    const Case cases[] = {
        {name, {true, -1}, u"sie lässt sich nicht öffnen (keine Berechtigung zum Lesen)"_s},
        {name, {false, 100}, u"das Lesen brach nach 100 von 300 Bytes ab (Ein-/Ausgabefehler)"_s},
        {name, {false, 0}, u"das Lesen brach nach 0 von 300 Bytes ab (Ein-/Ausgabefehler)"_s},
        {dir.path(), {}, u"das Lesen brach nach 0 Bytes ab (ein Ordner, keine Datei)"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why.toStdString());
        const Platform::TReadHook previous =
            Platform::SetReadFileHook([&c](const QString &) { return c.fault; });
        try {
            Platform::ReadFileWhole(c.file);
            ADD_FAILURE() << "read";
        } catch (const EInOutError &e) {
            EXPECT_EQ(e.Message(),
                      u"Die Datei \"%1\" lässt sich nicht ganz lesen: %2."_s.arg(c.file, c.why));
        }
        Platform::SetReadFileHook(previous);
    }
}

} // namespace

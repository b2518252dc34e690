// The lock of a shared file's changes: held across programs and threads, taken again within
// one thread, and given back by a program that is killed.
#include "platform/FileLock.h"

#include "common/ForkedChild.h"
#include "common/TestSupport.h"
#include "platform/Exception.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

// A lock wait for the length of a test, restored after it.
class LockWait
{
public:
    explicit LockWait(int milliseconds) : m_previous(Platform::SetFileLockWait(milliseconds)) {}
    ~LockWait() { Platform::SetFileLockWait(m_previous); }
    LockWait(const LockWait &) = delete;
    LockWait &operator=(const LockWait &) = delete;

private:
    int m_previous;
};

// The message of a lock that could not be taken; empty when it was taken.
QString TryLock(const QString &fileName)
{
    try {
        const Platform::TFileLock lock(fileName);
        return QString();
    } catch (const EInOutError &e) {
        return e.Message();
    }
}

class FileLockTest : public testing::Test
{
protected:
    void SetUp() override { fileName = TestSupport::FreshDir(u"filelock"_s) + u"/Geteilt.INI"_s; }
    QString fileName;
};

TEST_F(FileLockTest, LockFileLiesBesideTheFile)
{
    EXPECT_EQ(Platform::LockFileName(u"/a/b/Lumerant.INI"_s), u"/a/b/.Lumerant.INI.lock"_s);
    EXPECT_EQ(Platform::LockFileName(u"/home/u/.odbc.ini"_s), u"/home/u/..odbc.ini.lock"_s);
    {
        const Platform::TFileLock lock(fileName);
        EXPECT_TRUE(lock.Locked());
    }
    // the lock file stays, the file itself is not made
    EXPECT_TRUE(QFileInfo::exists(Platform::LockFileName(fileName)));
    EXPECT_FALSE(QFileInfo::exists(fileName));
}

// The inner lock of a thread is the outer one; another thread waits until the outer one ends.
TEST_F(FileLockTest, NestedInOneThreadAndExclusiveAcrossThreads)
{
    const LockWait wait(0);
    QString other;
    {
        const Platform::TFileLock outer(fileName);
        {
            const Platform::TFileLock inner(fileName);
            EXPECT_TRUE(inner.Locked());
        }
        std::thread([&] { other = TryLock(fileName); }).join();
        EXPECT_TRUE(other.contains(fileName)) << other.toStdString();
        EXPECT_TRUE(other.contains(u"wird gerade von einem anderen Programm geändert"_s))
            << other.toStdString();
    }
    std::thread([&] { other = TryLock(fileName); }).join();
    EXPECT_TRUE(other.isEmpty()) << other.toStdString();
}

// Another program's lock is waited for; a program killed while it holds the lock leaves none.
TEST_F(FileLockTest, AKilledHolderLeavesNoLock)
{
    TestSupport::ForkedChild holder([&](const TestSupport::ForkedChild::Channel &channel) {
        const Platform::TFileLock lock(fileName);
        channel.Say(u"gesperrt"_s);
        std::this_thread::sleep_for(std::chrono::minutes(1));
        return 0;
    });
    ASSERT_EQ(holder.ReadLine(30000), u"gesperrt"_s);
    {
        const LockWait wait(50);
        EXPECT_FALSE(TryLock(fileName).isEmpty());
    }

    holder.Kill();
    ASSERT_TRUE(holder.Killed());
    // free at once: no wait allowed
    const LockWait wait(0);
    EXPECT_EQ(TryLock(fileName), QString());
}

TEST_F(FileLockTest, AFolderThatCannotHoldTheLockFileIsNamed)
{
    const QString missing = fileName + u".d/fehlt/Datei.INI"_s;
    const QString message = TryLock(missing);
    EXPECT_TRUE(message.contains(missing)) << message.toStdString();
    EXPECT_TRUE(message.contains(Platform::LockFileName(missing))) << message.toStdString();
}

// A lock file that is a symbolic link is not followed: the change is refused, naming the
// link, and nothing is made where the link points (a dangling link or one to a file).
TEST_F(FileLockTest, ALockFileThatIsALinkIsRefusedNotFollowed)
{
    const QString elsewhere = TestSupport::FreshDir(u"filelock-ziel"_s);
    for (const QString &target : {elsewhere + u"/neu.lock"_s, elsewhere + u"/da.lock"_s}) {
        SCOPED_TRACE(target.toStdString());
        const bool existed = target.endsWith(u"da.lock"_s);
        if (existed)
            TestSupport::WriteFile(target, "fremd");
        const QString lockFile = Platform::LockFileName(fileName);
        QFile::remove(lockFile);
        ASSERT_TRUE(QFile::link(target, lockFile));

        const QString message = TryLock(fileName);
        EXPECT_TRUE(message.contains(lockFile)) << message.toStdString();
        EXPECT_TRUE(message.contains(u"symbolischer Verweis"_s)) << message.toStdString();
        EXPECT_EQ(QFileInfo::exists(target), existed);
        if (existed)
            EXPECT_EQ(TestSupport::ReadFile(target), QByteArray("fremd"));
    }
}

} // namespace

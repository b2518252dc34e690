#include "platform/FileLock.h"

#include "platform/Exception.h"
#include "platform/PlatformHooks.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace Platform {

namespace {

constexpr int kLockTraceWarning = 17;

std::atomic<int> g_wait{10000};

// The locks this program holds, by lock file: a thread that takes a lock it already holds
// counts up instead of waiting for itself.
struct THeld
{
    int fd = -1;
    int count = 0;
    std::thread::id owner;
};

std::mutex &heldMutex()
{
    static std::mutex m;
    return m;
}

std::map<QString, THeld> &held()
{
    static auto *const map = new std::map<QString, THeld>; // never freed: no destruction order
    return *map;
}

// One name for one lock file, however the folder was reached.
QString keyOf(const QString &lockFile)
{
    const QFileInfo info(lockFile);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? info.absoluteFilePath() : folder + u'/' + info.fileName();
}

QString lockSystemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

QString LockFileName(const QString &FileName)
{
    const QFileInfo info(FileName);
    return info.absolutePath() + u"/."_s + info.fileName() + u".lock"_s;
}

int FileLockWait()
{
    return g_wait.load();
}

int SetFileLockWait(int Milliseconds)
{
    return g_wait.exchange(Milliseconds);
}

TFileLock::TFileLock(const QString &FileName)
{
    const QString lockFile = LockFileName(FileName);
    const QString key = keyOf(lockFile);
    {
        std::lock_guard guard(heldMutex());
        const auto it = held().find(key);
        if (it != held().end() && it->second.owner == std::this_thread::get_id()) {
            ++it->second.count;
            m_key = key;
            return;
        }
    }

    const QByteArray name = QFile::encodeName(lockFile);
    // The lock is taken on the lock file itself, never through a link: a link would lead
    // the lock (and the file it makes) to a place the change does not own.
    int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    // another user's lock file in a shared folder: a lock needs no write access
    if (fd < 0 && errno == EACCES)
        fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP)
            throw EInOutError(
                u"Die Datei \"%1\" kann nicht geändert werden: ihre Sperrdatei \"%2\" ist ein "
                u"symbolischer Verweis. Bitte entfernen Sie den Verweis."_s.arg(FileName,
                                                                                lockFile));
        throw EInOutError(
            u"Die Datei \"%1\" kann nicht geändert werden: ihre Sperrdatei \"%2\" "
            u"lässt sich nicht öffnen (%3)."_s.arg(FileName, lockFile, lockSystemError(error)));
    }

    const int wait = FileLockWait();
    const QDeadlineTimer deadline(wait);
    // a change holds the lock for a few milliseconds: look again soon, then less often
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            break;
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error != EWOULDBLOCK) {
            ::close(fd);
            Trace(kLockTraceWarning,
                  u"FileLock: ohne Sperre geändert, das Dateisystem sperrt nicht"_s,
                  FileName + u": "_s + lockSystemError(error));
            return;
        }
        if (deadline.hasExpired()) {
            ::close(fd);
            throw EInOutError(
                u"Die Datei \"%1\" wird gerade von einem anderen Programm geändert; sie ließ sich "
                u"in %2 Sekunden nicht sperren. Bitte versuchen Sie es noch einmal."_s.arg(
                    FileName, QString::number((wait + 999) / 1000)));
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(3200));
    }

    std::lock_guard guard(heldMutex());
    held()[key] = THeld{fd, 1, std::this_thread::get_id()};
    m_key = key;
}

TFileLock::~TFileLock()
{
    if (m_key.isEmpty())
        return;
    int fd = -1;
    {
        std::lock_guard guard(heldMutex());
        const auto it = held().find(m_key);
        if (it == held().end())
            return;
        if (--it->second.count > 0)
            return;
        fd = it->second.fd;
        held().erase(it);
    }
    ::close(fd); // gives the lock back
}

} // namespace Platform

/*
 * Measures how fast a folder's disk writes and reads by filling a temporary file block by block,
 * pausing, and reading it back. Progress, pauses and the wish to stop all go through the
 * observer's callbacks, which run on the calling thread; failures to create or transfer are thrown
 * as exceptions.
 */
#include "foundation/DiskThroughput.h"

#include "platform/Exception.h"
#include "platform/Paths.h"
#include "platform/SysUtils.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <QtCore/QScopeGuard>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace {

QString sysErrorText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

QString withSlash(const QString &path)
{
    if (path.isEmpty() || path.endsWith(u'/') || path.endsWith(u'\\'))
        return path;
    return path + u'/';
}

} // namespace

void TDiskThroughput::Run(const QString &folder, qint64 size, int pauseSteps, int stepMilliseconds,
                          const TObserver &observer)
{
    // Whole blocks only; a remainder of size is not transferred.
    const int blocks = int(size / BlockSize);
    // Asked before each block and each pause step, so a stop takes effect between transfers.
    // Without the callback the run goes to its end.
    const auto stopped = [&observer] { return observer.Stopped && observer.Stopped(); };

    // Direct transfers need a buffer aligned to the device's block size.
    void *raw = std::aligned_alloc(4096, 53248);
    // Frees the buffer on the exception paths as well.
    const auto freeBuffer = qScopeGuard([raw] { std::free(raw); });
    auto *buffer = static_cast<unsigned char *>(raw);
    auto *random = QRandomGenerator::global();
    // Random content hardly compresses, so a compressing file system cannot shrink a block much.
    // The same block is written each time.
    for (int i = 0; i < BlockSize; ++i)
        buffer[i] = static_cast<unsigned char>(random->bounded(255));

    const QString path = withSlash(LocalPath(folder.trimmed())) + FileName();
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL: a file of that name is never touched. Without system caching where the file
    // system allows it (tmpfs and some others refuse O_DIRECT).
    bool direct = true;
    int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_DIRECT | O_DSYNC | O_CLOEXEC,
                    0600);
    if (fd < 0 && errno == EINVAL) {
        direct = false;
        fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_DSYNC | O_CLOEXEC, 0600);
    }
    if (fd < 0) {
        // Saved at once, since building the message may change errno.
        const int code = errno;
        throw Exception(Format(
            u"DATEIFEHLER %d: %s konnte nicht erzeugt werden.\r\n\r\nBitte vergewissern Sie "
            u"sich, daß Sie Schreibrechte auf dem Verzeichnis\r\nhaben und daß der Datenträger "
            u"nicht schreibgeschützt ist"_s,
            {code, path.toUpper()}));
    }
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    // Deleted when closed: the name goes at once, the data stay until the descriptor closes.
    ::unlink(native.constData());
    if (observer.Created)
        observer.Created();

    // Moves exactly one block at the file position or throws. An interrupted call is repeated.
    const auto transfer = [&](bool write) {
        for (;;) {
            const ssize_t n =
                write ? ::write(fd, buffer, BlockSize) : ::read(fd, buffer, BlockSize);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EINVAL && direct) {
                // the device wants other alignments: go on through the cache
                direct = false;
                ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_DIRECT);
                // The failed call moved nothing, so the same block is tried again and none is
                // skipped.
                continue;
            }
            // A short transfer sets no errno and is reported as EIO; so is the end of the file
            // while reading.
            if (n != BlockSize) {
                const int code = n < 0 ? errno : EIO;
                throw Exception(Format(u"DATEIFEHLER %d: %s"_s, {code, sysErrorText(code)}));
            }
            return;
        }
    };
    const auto progress = [&](bool write, int block, qint64 elapsedMs) {
        if (observer.Progress)
            observer.Progress(write, block, qint64(block) * BlockSize, elapsedMs);
    };

    QElapsedTimer timer;
    timer.start();
    for (int block = 1; block <= blocks && !stopped(); ++block) {
        transfer(true);
        progress(true, block, timer.elapsed());
    }
    ::fdatasync(fd);
    // Reports the full block count once more, now with the time of the flush included.
    if (!stopped())
        progress(true, blocks, timer.elapsed());

    // Counts down the seconds left: 10 steps of 500 ms announce 5.0 first and 0.5 last, and the
    // call after the loop announces 0.0.
    for (int step = 0; step < pauseSteps && !stopped(); ++step) {
        if (observer.Pausing)
            observer.Pausing(double(pauseSteps - step) * stepMilliseconds / 1000.0);
        if (observer.Wait)
            observer.Wait(stepMilliseconds);
    }
    if (observer.Pausing)
        observer.Pausing(0.0);

    if (!direct)
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::lseek(fd, 0, SEEK_SET);
    // Restarted after the pause and the rewind, so that the read times contain neither.
    timer.restart();
    for (int block = 1; block <= blocks && !stopped(); ++block) {
        transfer(false);
        progress(false, block, timer.elapsed());
    }
}

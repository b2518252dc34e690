#pragma once

// The lock a program holds while it changes a file that other programs of the suite change
// too (settings files, the ODBC data-source files): it reads the file, changes it and
// replaces it whole (FileReplace.h) under the lock, so that no change made at the same
// moment by another program is lost. Readers take no lock: a replaced file is never seen
// half written.
//
// The lock is an flock on a lock file beside the file, ".<name>.lock" (made when missing and
// left in place: removing it would let two programs lock two different files), taken on that
// file itself: a lock file that is a symbolic link is refused, never followed. The system
// gives the lock back when its holder ends, killed or not, so no lock outlives a program.
// Within one thread the lock of a file may be taken again while it is held (the inner lock
// is the outer one); other threads wait for it as other programs do.

#include <QtCore/QString>

namespace Platform {

class TFileLock
{
public:
    // Waits at most FileLockWait() for a lock another program holds; raises EInOutError with a
    // German message naming the file when it stays taken or the lock file cannot be opened
    // (or is a symbolic link).
    // On a file system without locks the change goes on without one (traced).
    explicit TFileLock(const QString &FileName);
    ~TFileLock();
    TFileLock(const TFileLock &) = delete;
    TFileLock &operator=(const TFileLock &) = delete;

    // False where the file system gave no lock.
    bool Locked() const { return !m_key.isEmpty(); }

private:
    QString m_key;
};

// The lock file of FileName: ".<name>.lock" in its folder.
QString LockFileName(const QString &FileName);

// How long a change waits for another program's lock: 10 s unless set (tests shorten it).
// Gives the wait it replaces.
int FileLockWait();
int SetFileLockWait(int Milliseconds);

} // namespace Platform

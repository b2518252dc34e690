#pragma once

// Replacing a file whole: the new content goes into a temporary file beside it, and only a
// complete, synced file takes the name; a write refused as late as the file's close (as a
// network share may) fails the save as any failed write. The name never stands empty: the previous
// file is kept as a backup by a second name (a hard link, else a copy) before the new one is
// renamed over the name, and the folder is synced after. The new file keeps the previous
// file's mode and group; a new name gets the usual mode (0666 less the umask). Temporary
// files that a killed save left behind are removed by the next save of the same name.

#include "platform/Exception.h"

#include <QtCore/QString>

#include <functional>
#include <optional>

class QIODevice;

namespace Platform {

struct TReplaceOptions
{
    // keep the previous file as BackupName (an older backup is replaced)
    bool KeepBackup = false;
    // empty: the full file name followed by ".BAK" (Bericht.HVD -> Bericht.HVD.BAK)
    QString BackupName;
    // the new file is readable by its owner only (mode 0600), whatever the previous had:
    // it holds a secret
    bool OwnerOnly = false;
};

// Writes FileName through Write, which fills the open temporary file. Any failure (also
// an exception of Write) removes the temporary files, leaves the file and its backup as
// they were and raises EInOutError (or Write's own exception) with a German message that
// names the file.
void ReplaceFile(const QString &FileName, const std::function<void(QIODevice &)> &Write,
                 const TReplaceOptions &Options = {});
// The same for a writer that writes a file by name (a library that opens the file
// itself): WriteTo gets the temporary file's name, which exists and is empty, and writes
// into that file (it does not put another one under the name).
void ReplaceFileByName(const QString &FileName,
                       const std::function<void(const QString &TempName)> &WriteTo,
                       const TReplaceOptions &Options = {});
// The same for bytes at hand.
void ReplaceFileWith(const QString &FileName, const QByteArray &Bytes,
                     const TReplaceOptions &Options = {});

// A file read whole, as a change must read it before it writes the file anew: its bytes;
// nullopt when there is no such file. A file that cannot be opened, a read broken off (an
// I/O error, fewer bytes than the file holds) raise EInOutError with a German message that
// names the file: a change made on a part of it would write the rest away.
std::optional<QByteArray> ReadFileWhole(const QString &FileName);

// Why a file could not be opened or read (the system's error number), in German for the
// user: "keine Berechtigung zum Lesen", "Ein-/Ausgabefehler" and so on; a rare other
// reason as "Systemfehler" with its number and the system's own text.
QString ReadErrorText(int Error);

// For tests: what the system does to the next reads of ReadFileWhole, as it may on a network
// share or for a file its user may write but not read: the open refused, or the read broken
// off with an I/O error after BrokenAfter bytes.
struct TReadFault
{
    bool OpenRefused = false;
    qint64 BrokenAfter = -1; // -1: not broken off
};
using TReadHook = std::function<TReadFault(const QString &FileName)>;
// Installs the hook (empty: none); gives the one it replaces.
TReadHook SetReadFileHook(TReadHook Hook);

// The steps of a replacement, for tests: after each one the hook may let the save go on,
// fail it as if the system had refused the step, or stop it dead as a killed program
// would (nothing is cleaned up; ReplaceFile raises EReplaceStopped).
enum class TReplaceStep {
    TemporaryCreated, // the temporary file exists, empty
    TemporaryFilled,  // the writer is done; Fail: the file's close refuses the content
    TemporaryWritten, // the new content is in it, synced, with the old mode and group
    BackupMade,       // the previous file has a second, temporary name
    BackupInPlace,    // that name was renamed over the backup's name
    NewInPlace,       // the new file was renamed over the name
    FolderSynced,
};
enum class TReplaceHookAnswer { Go, Fail, Stop };
MORVEK_DECLARE_EXCEPTION(EReplaceStopped, Exception)
using TReplaceHook = std::function<TReplaceHookAnswer(TReplaceStep)>;
// Installs the hook (empty: none); gives the one it replaces.
TReplaceHook SetReplaceFileHook(TReplaceHook Hook);

} // namespace Platform

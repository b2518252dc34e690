#include "platform/FileReplace.h"

#include "platform/PlatformHooks.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace Platform {

namespace {

TReplaceHook &hook()
{
    static TReplaceHook h;
    return h;
}

TReadHook &readHook()
{
    static TReadHook h;
    return h;
}

// Temporary names: ".<name>.<8 letters>.new" for the new content, ".<name>.<8
// letters>.bak" for the backup's second name. A dot in front keeps them out of the
// program's file lists; the pattern lets the next save find what a killed one left.
QString temporaryPrefix(const QFileInfo &target)
{
    return u"."_s + target.fileName() + u"."_s;
}

QString randomPart()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString out;
    for (int i = 0; i < 8; ++i)
        out += QChar::fromLatin1(letters[QRandomGenerator::global()->bounded(36)]);
    return out;
}

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

class Replacement
{
public:
    Replacement(const QString &fileName, const TReplaceOptions &options)
        : m_target(QFileInfo(fileName).absoluteFilePath()), m_options(options)
    {
        const QFileInfo info(m_target);
        m_folder = info.absolutePath();
        m_prefix = temporaryPrefix(info);
        if (m_options.KeepBackup && m_options.BackupName.isEmpty())
            m_options.BackupName = m_target + u".BAK"_s;
    }

    ~Replacement()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_stopped)
            return; // as a killed program: whatever stands stays for the next save
        if (!m_newTemp.isEmpty())
            ::unlink(encoded(m_newTemp).constData());
        if (!m_backupTemp.isEmpty())
            ::unlink(encoded(m_backupTemp).constData());
    }

    // writeTo fills the temporary file, by its name or through the descriptor open on it.
    void Run(const std::function<void(const QString &, int)> &writeTo)
    {
        removeStrays();
        createTemporary();
        step(TReplaceStep::TemporaryCreated, u"das Schreiben der temporären Datei"_s);
        writeTo(m_newTemp, m_fd);
        finishTemporary();
        const bool backup = m_options.KeepBackup && m_hadFile;
        step(TReplaceStep::TemporaryWritten,
             backup ? u"das Anlegen der Sicherungskopie"_s : u"das Umbenennen der neuen Datei"_s);
        if (backup) {
            makeBackup();
            step(TReplaceStep::BackupMade,
                 u"das Umbenennen der Sicherungskopie in \"%1\""_s.arg(m_options.BackupName));
            if (::rename(encoded(m_backupTemp).constData(),
                         encoded(m_options.BackupName).constData()) != 0)
                fail(u"das Umbenennen der Sicherungskopie in \"%1\""_s.arg(m_options.BackupName),
                     errno);
            // a backup that already was this very file (a save killed after making it) is
            // left as it is by the rename, with the second name still there
            ::unlink(encoded(m_backupTemp).constData());
            m_backupTemp.clear();
            step(TReplaceStep::BackupInPlace, u"das Umbenennen der neuen Datei"_s);
        }
        if (::rename(encoded(m_newTemp).constData(), encoded(m_target).constData()) != 0)
            fail(u"das Umbenennen der neuen Datei"_s, errno);
        m_newTemp.clear();
        // from here on the new file holds the name
        step(TReplaceStep::NewInPlace, QString());
        syncFolder();
        step(TReplaceStep::FolderSynced, QString());
    }

private:
    [[noreturn]] void fail(const QString &what, int error)
    {
        throw EInOutError(u"Die Datei \"%1\" kann nicht gespeichert werden: %2 ist nicht "
                          u"möglich (%3). Die bisherige Datei ist unverändert."_s.arg(
                              m_target, what, systemError(error)));
    }

    // A test's hook after a step: Go or Fail for the next step; Stop ends here dead.
    TReplaceHookAnswer ask(TReplaceStep s)
    {
        const TReplaceHook &h = hook();
        const TReplaceHookAnswer answer = h ? h(s) : TReplaceHookAnswer::Go;
        if (answer == TReplaceHookAnswer::Stop) {
            m_stopped = true;
            throw EReplaceStopped(u"Speichern von \"%1\" angehalten."_s.arg(m_target));
        }
        return answer;
    }

    // After a step: go on, fail the next step (what names it; past the rename only the
    // folder's sync is left, which is traced, not undone), or stop dead.
    void step(TReplaceStep s, const QString &next)
    {
        if (ask(s) == TReplaceHookAnswer::Go)
            return;
        if (next.isEmpty()) {
            Trace(17, u"FileReplace: das Verzeichnis ließ sich nicht sichern"_s, m_folder);
            return;
        }
        fail(next, EIO);
    }

    // What a killed save of the same name left: its temporary files.
    void removeStrays()
    {
        const QDir dir(m_folder);
        const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QString &name : names) {
            const bool ours = name.size() == m_prefix.size() + 12 && name.startsWith(m_prefix) &&
                              (name.endsWith(u".new"_s) || name.endsWith(u".bak"_s));
            if (ours && ::unlink(encoded(dir.filePath(name)).constData()) == 0)
                Trace(17, u"FileReplace: übrig gebliebene temporäre Datei entfernt"_s,
                      dir.filePath(name));
        }
    }

    void createTemporary()
    {
        struct stat old
        {
        };
        m_hadFile = ::stat(encoded(m_target).constData(), &old) == 0;
        if (m_hadFile) {
            if (!S_ISREG(old.st_mode))
                fail(u"das Ersetzen (keine gewöhnliche Datei)"_s, EISDIR);
            m_mode = old.st_mode & 07777;
            m_group = old.st_gid;
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            m_mode = 0666 & ~mask;
        }
        if (m_options.OwnerOnly)
            m_mode = 0600;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QString name = m_folder + u'/' + m_prefix + randomPart() + u".new"_s;
            // kept open until the content is synced: a write that fails only on its way to
            // the disk is reported to a descriptor opened before it
            const int fd =
                ::open(encoded(name).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd >= 0) {
                m_fd = fd;
                m_newTemp = name;
                return;
            }
            if (errno != EEXIST)
                fail(u"das Anlegen einer temporären Datei im Verzeichnis \"%1\""_s.arg(m_folder),
                     errno);
        }
        fail(u"das Anlegen einer temporären Datei im Verzeichnis \"%1\""_s.arg(m_folder), EEXIST);
    }

    // The content on the disk, with the mode and group of the file it replaces. A network
    // share may refuse a write only at the close: that fails the save as a failed write.
    void finishTemporary()
    {
        const bool closeRefused = ask(TReplaceStep::TemporaryFilled) == TReplaceHookAnswer::Fail;
        const int fd = std::exchange(m_fd, -1);
        int error = 0;
        if (m_hadFile && ::fchown(fd, uid_t(-1), m_group) != 0)
            Trace(17, u"FileReplace: die Gruppe der Datei bleibt nicht erhalten"_s,
                  m_target + u": "_s + systemError(errno));
        if (::fchmod(fd, m_mode) != 0 || ::fsync(fd) != 0)
            error = errno;
        const int closed = ::close(fd);
        const int closeError = closeRefused ? EIO : closed != 0 ? errno : 0;
        if (!error)
            error = closeError;
        if (error)
            fail(u"das Schreiben der temporären Datei"_s, error);
    }

    // The previous file under a second name while it keeps its own: a hard link, or where
    // the file system has none, a synced copy with the same mode.
    void makeBackup()
    {
        for (int attempt = 0; attempt < 100 && m_backupTemp.isEmpty(); ++attempt) {
            const QString name = m_folder + u'/' + m_prefix + randomPart() + u".bak"_s;
            if (::link(encoded(m_target).constData(), encoded(name).constData()) == 0) {
                m_backupTemp = name;
                return;
            }
            if (errno == EEXIST)
                continue;
            copyBackup(name);
        }
        if (m_backupTemp.isEmpty())
            fail(u"das Anlegen der Sicherungskopie"_s, EEXIST);
    }

    void copyBackup(const QString &name)
    {
        const int in = ::open(encoded(m_target).constData(), O_RDONLY | O_CLOEXEC);
        if (in < 0)
            fail(u"das Lesen der bisherigen Datei"_s, errno);
        const int out =
            ::open(encoded(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (out < 0) {
            const int error = errno;
            ::close(in);
            fail(u"das Anlegen der Sicherungskopie"_s, error);
        }
        m_backupTemp = name; // removed again on failure
        int error = 0;
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(in, buffer, sizeof buffer);
            if (n == 0)
                break;
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                error = errno;
                break;
            }
            for (ssize_t done = 0; done < n && !error;) {
                const ssize_t w = ::write(out, buffer + done, size_t(n - done));
                if (w < 0 && errno != EINTR)
                    error = errno;
                else if (w > 0)
                    done += w;
            }
            if (error)
                break;
        }
        if (!error) {
            (void)::fchown(out, uid_t(-1), m_group); // the group as far as it can be kept
            if (::fchmod(out, m_mode) != 0 || ::fsync(out) != 0)
                error = errno;
        }
        ::close(in);
        if (::close(out) != 0 && !error)
            error = errno;
        if (error)
            fail(u"das Anlegen der Sicherungskopie"_s, error);
    }

    void syncFolder()
    {
        const int fd = ::open(encoded(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return;
        if (::fsync(fd) != 0 && errno != EINVAL)
            Trace(17, u"FileReplace: das Verzeichnis ließ sich nicht sichern"_s,
                  m_folder + u": "_s + systemError(errno));
        ::close(fd);
    }

    QString m_target;
    TReplaceOptions m_options;
    QString m_folder;
    QString m_prefix;
    QString m_newTemp;
    int m_fd = -1; // open on m_newTemp until it is synced
    QString m_backupTemp;
    bool m_hadFile = false;
    mode_t m_mode = 0644;
    gid_t m_group = gid_t(-1);
    bool m_stopped = false;
};

} // namespace

void ReplaceFileByName(const QString &FileName,
                       const std::function<void(const QString &TempName)> &WriteTo,
                       const TReplaceOptions &Options)
{
    Replacement r(FileName, Options);
    r.Run([&](const QString &temp, int) { WriteTo(temp); });
}

void ReplaceFile(const QString &FileName, const std::function<void(QIODevice &)> &Write,
                 const TReplaceOptions &Options)
{
    Replacement r(FileName, Options);
    r.Run([&](const QString &, int fd) {
        // on the descriptor the replacement syncs and closes, where a late refusal shows
        QFile file;
        if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
            throw EInOutError(u"Die Datei \"%1\" kann nicht geschrieben werden: %2"_s.arg(
                FileName, file.errorString()));
        Write(file);
        if (!file.flush() || file.error() != QFileDevice::NoError)
            throw EInOutError(u"Die Datei \"%1\" kann nicht geschrieben werden: %2"_s.arg(
                FileName, file.errorString()));
    });
}

void ReplaceFileWith(const QString &FileName, const QByteArray &Bytes,
                     const TReplaceOptions &Options)
{
    ReplaceFile(
        FileName,
        [&](QIODevice &device) {
            if (device.write(Bytes) != Bytes.size())
                throw EInOutError(u"Die Datei \"%1\" kann nicht geschrieben werden: %2"_s.arg(
                    FileName, device.errorString()));
        },
        Options);
}

QString ReadErrorText(int Error)
{
    switch (Error) {
    case EACCES:
    case EPERM:
        return u"keine Berechtigung zum Lesen"_s;
    case EIO:
        return u"Ein-/Ausgabefehler"_s;
    case EISDIR:
        return u"ein Ordner, keine Datei"_s;
    case ENOENT:
        return u"nicht vorhanden"_s;
    case ELOOP:
        return u"ein symbolischer Link, keine Datei"_s;
    case EMFILE:
    case ENFILE:
        return u"zu viele offene Dateien"_s;
    case ENOMEM:
        return u"zu wenig Speicher"_s;
    case ETIMEDOUT:
        return u"die Netzwerkfreigabe antwortet nicht"_s;
    case ESTALE:
        return u"die Datei der Netzwerkfreigabe gilt nicht mehr"_s;
    default:
        return u"Systemfehler "_s + QString::number(Error) + u" ("_s + systemError(Error) + u')';
    }
}

std::optional<QByteArray> ReadFileWhole(const QString &FileName)
{
    const TReadFault fault = readHook() ? readHook()(FileName) : TReadFault();
    const auto refused = [&FileName](const QString &why) {
        return EInOutError(
            u"Die Datei \"%1\" lässt sich nicht ganz lesen: %2."_s.arg(FileName, why));
    };
    const int fd = ::open(encoded(FileName).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT)
        return std::nullopt;
    if (fd < 0 || fault.OpenRefused) {
        const int error = fd < 0 ? errno : EACCES;
        if (fd >= 0)
            ::close(fd);
        throw refused(u"sie lässt sich nicht öffnen ("_s + ReadErrorText(error) + u')');
    }
    struct stat st;
    const qint64 expected = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : 0;
    const auto brokenOff = [&](qint64 read, const QString &why) {
        QString text = u"das Lesen brach nach %1"_s.arg(read);
        if (expected > 0)
            text += u" von %1"_s.arg(expected);
        text += u" Bytes ab"_s;
        return refused(why.isEmpty() ? text : text + u" ("_s + why + u')');
    };
    QByteArray data;
    data.reserve(expected);
    char buffer[65536];
    for (;;) {
        qint64 want = sizeof buffer;
        if (fault.BrokenAfter >= 0)
            want = std::min(want, fault.BrokenAfter - data.size());
        const ssize_t n = want > 0 ? ::read(fd, buffer, size_t(want)) : -1;
        if (n < 0) {
            const int error = want > 0 ? errno : EIO;
            if (error == EINTR)
                continue;
            ::close(fd);
            throw brokenOff(data.size(), ReadErrorText(error));
        }
        if (n == 0)
            break;
        data.append(buffer, n);
    }
    ::close(fd);
    // the file ended before its size: its read was broken off
    if (data.size() < expected)
        throw brokenOff(data.size(), QString());
    return data;
}

TReadHook SetReadFileHook(TReadHook Hook)
{
    TReadHook old = std::move(readHook());
    readHook() = std::move(Hook);
    return old;
}

TReplaceHook SetReplaceFileHook(TReplaceHook Hook)
{
    TReplaceHook old = std::move(hook());
    hook() = std::move(Hook);
    return old;
}

} // namespace Platform

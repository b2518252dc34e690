// The sessions of this workstation's programs on MariaDB servers, noted in one file per
// process: what a program that was killed with a session alive on a server leaves behind is
// ended by the next connection of this workstation to that server (TDatabase::Open).
//
// A file's first line names the process it speaks for: "Prozess", the workstation, the boot of
// its system, the process's number and start (clock ticks since that boot), and when a settling
// program first found that process gone (seconds since 1970; 0 before). Then a line per
// session: server, its start, the session's number, user and client address. Fields are
// separated by blanks, the texts percent-encoded. The process holds its file locked (flock)
// while it lives. A file nobody holds is acted on only when the process it names is gone: a
// copy of a living program's file, or one restored from a backup, names a process that lives.

#include "platform/DatabaseInternal.h"
#include "platform/DateTime.h"
#include "platform/FileReplace.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <QtCore/QStandardPaths>
#include <QtCore/QSysInfo>
#include <QtCore/QUrl>

#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using namespace DatabaseInternal;

namespace {

// The workstation as the files name it: a user's data folder may be shared by several
// machines.
QByteArray workstation()
{
    return QUrl::toPercentEncoding(QSysInfo::machineHostName());
}

QString sessionFilePrefix()
{
    return QString::fromLatin1(workstation()) + u'_';
}

const QString kSessionFileSuffix = u".txt"_s;

// How long after its process was found gone a file keeps the notes the connections finding it
// do not settle (another server's, another user's): far beyond any read wait, after which the
// server has ended such a session itself, so that no file is read at every connection for ever.
constexpr qint64 kLeftNotesKeptSeconds = 24 * 3600;

QByteArray percentEncoded(const QString &text)
{
    return QUrl::toPercentEncoding(text);
}

qint64 nowSeconds()
{
    return ToQDateTime(Now()).toSecsSinceEpoch();
}

QString systemErrorText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The whole of a small file of the system (/proc); empty when it cannot be read.
QByteArray systemFile(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QByteArray();
    QByteArray text;
    char buffer[1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, n);
    }
    ::close(fd);
    return text;
}

// The boot of this system; "-" when not known (no /proc).
const QByteArray &bootId()
{
    static const QByteArray id = [] {
        const QByteArray text = systemFile("/proc/sys/kernel/random/boot_id").trimmed();
        return text.isEmpty() || text.contains(' ') ? QByteArray("-") : text;
    }();
    return id;
}

// When a process started (clock ticks since the boot); 0 when there is no such process (or
// it has ended and waits only to be reaped), -1 when it cannot be told.
qint64 processStart(qint64 pid)
{
    const QByteArray path = "/proc/" + QByteArray::number(pid) + "/stat";
    errno = 0;
    const QByteArray text = systemFile(path);
    if (text.isEmpty())
        return errno == ENOENT || errno == ESRCH ? 0 : -1;
    // after the program's name, which may hold blanks and brackets: the state is field 3,
    // the start field 22
    const qsizetype name = text.lastIndexOf(')');
    const QList<QByteArray> fields = text.mid(name + 2).split(' ');
    if (name < 0 || fields.size() < 20)
        return -1;
    if (fields[0] == "Z" || fields[0] == "X")
        return 0;
    bool ok = false;
    const qint64 start = fields[19].toLongLong(&ok);
    return ok && start > 0 ? start : -1;
}

// The process a file speaks for (its first line).
struct TProcessMark
{
    QByteArray workstation; // percent-encoded
    QByteArray boot;        // "-" when not known
    qint64 pid = 0;
    qint64 start = 0;     // clock ticks since the boot; 0 when not known
    qint64 goneSince = 0; // when a settling program first found it gone; 0 before
};

TProcessMark ownProcess()
{
    TProcessMark m;
    m.workstation = workstation();
    m.boot = bootId();
    m.pid = ::getpid();
    m.start = std::max<qint64>(processStart(m.pid), 0);
    return m;
}

QByteArray markLine(const TProcessMark &m)
{
    return "Prozess " + m.workstation + ' ' + m.boot + ' ' + QByteArray::number(m.pid) + ' ' +
           QByteArray::number(m.start) + ' ' + QByteArray::number(m.goneSince) + '\n';
}

std::optional<TProcessMark> parseMark(const QByteArray &line)
{
    const QList<QByteArray> fields = line.split(' ');
    if (fields.size() != 6 || fields[0] != "Prozess" || fields[1].isEmpty() || fields[2].isEmpty())
        return std::nullopt;
    TProcessMark m;
    bool pidOk = false;
    bool startOk = false;
    bool goneOk = false;
    m.workstation = fields[1];
    m.boot = fields[2];
    m.pid = fields[3].toLongLong(&pidOk);
    m.start = fields[4].toLongLong(&startOk);
    m.goneSince = fields[5].toLongLong(&goneOk);
    if (!pidOk || !startOk || !goneOk || m.pid <= 0 || m.pid > INT_MAX || m.start < 0 ||
        m.goneSince < 0)
        return std::nullopt;
    return m;
}

// Whether the process the mark names lives: the same number, started at the same tick of the
// same boot. Where that cannot be told (no /proc), a process with that number counts as it.
bool processLives(const TProcessMark &m)
{
    const QByteArray &boot = bootId();
    if (boot != "-") {
        if (m.boot != boot)
            return false; // the system has started since
        const qint64 start = processStart(m.pid);
        if (start == 0)
            return false;
        if (start > 0 && m.start > 0)
            return start == m.start; // else the number was given to another process since
    }
    return ::kill(pid_t(m.pid), 0) == 0 || errno == EPERM;
}

QByteArray sessionLine(const TServerSession &s)
{
    return percentEncoded(s.server) + ' ' + QByteArray::number(s.serverStart) + ' ' +
           QByteArray::number(s.id) + ' ' + percentEncoded(s.user) + ' ' + percentEncoded(s.host) +
           '\n';
}

QByteArray fileText(const TProcessMark &mark, const QList<TServerSession> &sessions)
{
    QByteArray text = markLine(mark);
    for (const TServerSession &s : sessions)
        text += sessionLine(s);
    return text;
}

// The sessions of a file's complete lines after its mark; a damaged line is left out.
QList<TServerSession> parseSessions(const QByteArray &text, qsizetype from)
{
    QList<TServerSession> sessions;
    for (qsizetype end = text.indexOf('\n', from); end >= 0; end = text.indexOf('\n', from)) {
        const QList<QByteArray> fields = text.mid(from, end - from).split(' ');
        from = end + 1;
        if (fields.size() != 5)
            continue;
        bool startOk = false;
        bool idOk = false;
        TServerSession s;
        s.server = QUrl::fromPercentEncoding(fields[0]);
        s.serverStart = fields[1].toLongLong(&startOk);
        s.id = fields[2].toLongLong(&idOk);
        s.user = QUrl::fromPercentEncoding(fields[3]);
        s.host = QUrl::fromPercentEncoding(fields[4]);
        if (startOk && idOk && s.id > 0 && !s.server.isEmpty())
            sessions.append(s);
    }
    return sessions;
}

// False (errno set) when the file cannot be read.
bool readWholeFile(int fd, QByteArray &text)
{
    char buffer[4096];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        text.append(buffer, n);
        at += n;
    }
}

// The file's text replaced in place: a process killed in between leaves either text, or the new
// one followed by lines of the old one, which are checked like any other. The mark, the same
// in both, stays whole.
bool replaceFileText(int fd, const QByteArray &text)
{
    for (qsizetype done = 0; done < text.size();) {
        const ssize_t n =
            ::pwrite(fd, text.constData() + done, size_t(text.size() - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return ::ftruncate(fd, off_t(text.size())) == 0;
}

// The file of this process: made on its first session, held locked while it exists, removed
// when no session is left in it. The process's own, not the run's: it is never reset.
struct TOwnSessionNotes
{
    std::mutex mutex;
    int fd = -1;
    QString path;
    TProcessMark mark;
    QList<TServerSession> sessions;
    bool failureTraced = false;

    void failed(const QString &what)
    {
        if (!failureTraced)
            trace(1, u"Datenbanksitzungen: "_s + what);
        failureTraced = true;
    }

    // Made under a name no other process reads, locked and marked with this process before it
    // gets its own name, so that nobody takes it for the file of a program that ended.
    bool open()
    {
        if (fd >= 0)
            return true;
        const QString folder = SessionNotesFolder();
        if (folder.isEmpty() || !QDir().mkpath(folder)) {
            failed(u"der Ordner ["_s + folder + u"] lässt sich nicht anlegen"_s);
            return false;
        }
        mark = ownProcess();
        const QString name = sessionFilePrefix() + QString::number(mark.pid) + u'_' +
                             QString::number(QRandomGenerator::global()->generate64(), 16);
        const QString made = folder + u'/' + name + u".neu"_s;
        const QByteArray madeName = QFile::encodeName(made);
        const int file =
            ::open(madeName.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (file < 0) {
            failed(u"["_s + made + u"]: "_s + systemErrorText());
            return false;
        }
        const QString named = folder + u'/' + name + kSessionFileSuffix;
        if (::flock(file, LOCK_EX | LOCK_NB) != 0 || !replaceFileText(file, markLine(mark)) ||
            ::rename(madeName.constData(), QFile::encodeName(named).constData()) != 0) {
            failed(u"["_s + named + u"]: "_s + systemErrorText());
            ::unlink(madeName.constData());
            ::close(file);
            return false;
        }
        fd = file;
        path = named;
        return true;
    }

    void write()
    {
        if (sessions.isEmpty()) {
            if (fd >= 0) {
                // emptied first: a process that opened it meanwhile finds nothing in it
                if (::ftruncate(fd, 0) != 0 || ::unlink(QFile::encodeName(path).constData()) != 0)
                    failed(u"["_s + path + u"]: "_s + systemErrorText());
                ::close(fd);
                fd = -1;
                path.clear();
            }
            return;
        }
        if (open() && !replaceFileText(fd, fileText(mark, sessions)))
            failed(u"["_s + path + u"]: "_s + systemErrorText());
    }
};

TOwnSessionNotes &ownSessionNotes()
{
    static TOwnSessionNotes *const notes =
        new TOwnSessionNotes(); // never freed: it lives with the process
    return *notes;
}

// A file nobody holds, locked while its sessions are settled; written back (or removed) at the
// end, whatever ends the settling. A file this program may read but not change stays as it is.
class TLeftSessionFile
{
public:
    TLeftSessionFile(int fd, QString path, bool writable)
        : m_fd(fd), m_path(std::move(path)), m_writable(writable)
    {}
    ~TLeftSessionFile()
    {
        if (m_writable && (m_remove || m_changed)) {
            const bool done = m_remove ? ::ftruncate(m_fd, 0) == 0 &&
                                             ::unlink(QFile::encodeName(m_path).constData()) == 0
                                       : replaceFileText(m_fd, fileText(*m_mark, m_sessions));
            if (!done)
                trace(1, u"Datenbanksitzungen: ["_s + m_path + u"]: "_s + systemErrorText());
        }
        ::close(m_fd);
    }
    TLeftSessionFile(const TLeftSessionFile &) = delete;
    TLeftSessionFile &operator=(const TLeftSessionFile &) = delete;

    // False (errno set) when it cannot be read.
    bool Read()
    {
        QByteArray text;
        if (!readWholeFile(m_fd, text))
            return false;
        m_empty = text.isEmpty();
        const qsizetype firstLine = text.indexOf('\n');
        if (firstLine >= 0)
            m_mark = parseMark(text.left(firstLine));
        if (m_mark)
            m_sessions = parseSessions(text, firstLine + 1);
        return true;
    }
    bool Empty() const { return m_empty; }
    std::optional<TProcessMark> &Mark() { return m_mark; }
    QList<TServerSession> &Sessions() { return m_sessions; }
    void Changed() { m_changed = true; }
    void Remove() { m_remove = true; }

private:
    int m_fd;
    QString m_path;
    bool m_writable;
    bool m_empty = true;
    std::optional<TProcessMark> m_mark;
    QList<TServerSession> m_sessions;
    bool m_changed = false;
    bool m_remove = false;
};

} // namespace

QString DatabaseInternal::SessionNotesFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data.isEmpty() ? QString() : data + u"/Morvek/Sitzungen"_s;
}

void DatabaseInternal::NoteSession(const TServerSession &session)
{
    TOwnSessionNotes &notes = ownSessionNotes();
    const std::lock_guard lock(notes.mutex);
    if (notes.sessions.contains(session))
        return;
    notes.sessions.append(session);
    notes.write();
}

void DatabaseInternal::ForgetSession(const TServerSession &session)
{
    TOwnSessionNotes &notes = ownSessionNotes();
    const std::lock_guard lock(notes.mutex);
    if (notes.sessions.removeAll(session) > 0)
        notes.write();
}

bool DatabaseInternal::SettleLeftSessions(const TServerSession &now,
                                          const std::function<bool(const TServerSession &)> &end,
                                          QString &failure)
{
    const QString folder = SessionNotesFolder();
    if (folder.isEmpty())
        return true;
    QString ownPath;
    {
        TOwnSessionNotes &notes = ownSessionNotes();
        const std::lock_guard lock(notes.mutex);
        ownPath = notes.path;
    }
    bool settled = true;
    // A file that cannot be read is not a file that is gone: what its program may still
    // commit is not known.
    const auto unreadable = [&](const QString &path, const QString &why) {
        settled = false;
        failure = u"Die Sitzungsdatei ["_s + path +
                  u"] eines Programms dieses Arbeitsplatzes lässt sich nicht lesen: "_s + why +
                  u". Ob eine Sitzung, die sie nennt, auf dem Datenbankserver noch etwas "
                  u"abschließt, ist nicht zu erkennen."_s;
        trace(1, u"Datenbanksitzungen: "_s + failure);
    };
    const qint64 seconds = nowSeconds();
    const QStringList names =
        QDir(folder).entryList({sessionFilePrefix() + u'*' + kSessionFileSuffix},
                               QDir::Files | QDir::System | QDir::Hidden);
    for (const QString &name : names) {
        const QString path = folder + u'/' + name;
        if (path == ownPath)
            continue;
        const QByteArray encoded = QFile::encodeName(path);
        constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
        bool writable = true;
        int fd = ::open(encoded.constData(), O_RDWR | kFlags);
        if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
            // a file (or folder) this program may read but not change: its sessions are
            // ended all the same, the file stays
            writable = false;
            fd = ::open(encoded.constData(), O_RDONLY | kFlags);
        }
        // A link, a named pipe or anything else at a session file's name is no file a program
        // wrote (which it makes with O_EXCL and O_NOFOLLOW): it names no session, and nothing
        // waits on it. It is named in the trace and left.
        const auto noSessionFile = [&](const QString &what) {
            trace(1, u"Datenbanksitzungen: ["_s + path + u"] ist "_s + what +
                         u", keine Sitzungsdatei; übergangen"_s);
        };
        if (fd < 0) {
            if (errno == ELOOP)
                noSessionFile(u"ein symbolischer Link"_s);
            else if (errno != ENOENT) // else removed meanwhile
                unreadable(path, Platform::ReadErrorText(errno));
            continue;
        }
        struct stat st
        {
        };
        const bool stated = ::fstat(fd, &st) == 0;
        if (!stated) {
            unreadable(path, Platform::ReadErrorText(errno));
            ::close(fd);
            continue;
        }
        if (!S_ISREG(st.st_mode)) {
            noSessionFile(S_ISFIFO(st.st_mode)   ? u"eine benannte Pipe"_s
                          : S_ISDIR(st.st_mode)  ? u"ein Ordner"_s
                          : S_ISSOCK(st.st_mode) ? u"ein Socket"_s
                                                 : u"keine gewöhnliche Datei"_s);
            ::close(fd);
            continue;
        }
        // held: its program lives (or another one settles it now); unlinked: settled already
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        TLeftSessionFile file(fd, path, writable);
        if (!file.Read()) {
            unreadable(path, Platform::ReadErrorText(errno));
            continue;
        }
        std::optional<TProcessMark> &mark = file.Mark();
        if (!mark) {
            // speaks for no process (damaged, or not of this program): nothing in it is acted
            // on, and it goes once it has lain unchanged as long as a left note is kept
            if (file.Empty() || seconds - qint64(st.st_mtime) > kLeftNotesKeptSeconds)
                file.Remove();
            continue;
        }
        // another workstation's copy, or a file of a process that lives: a copy of a living
        // program's file, or one restored from a backup, which that program does not hold
        if (mark->workstation != workstation() || processLives(*mark))
            continue;
        if (mark->goneSince == 0 || mark->goneSince > seconds) {
            mark->goneSince = seconds;
            file.Changed();
        }
        QList<TServerSession> &sessions = file.Sessions();
        for (qsizetype i = 0; i < sessions.size();) {
            const TServerSession &s = sessions[i];
            if (s.server == now.server && s.serverStart != now.serverStart) {
                // the restart of the server ended it, whoever's it was
                sessions.removeAt(i);
                file.Changed();
            } else if (s.server != now.server || s.user != now.user) {
                ++i; // for a connection to that server as that user
            } else if (end(s)) {
                sessions.removeAt(i);
                file.Changed();
            } else {
                settled = false;
                ++i;
            }
        }
        if (sessions.isEmpty()) {
            file.Remove();
        } else if (seconds - mark->goneSince > kLeftNotesKeptSeconds) {
            // the server has long ended what they name
            trace(1, u"Datenbanksitzungen: ["_s + path + u"] nach "_s +
                         QString::number(kLeftNotesKeptSeconds / 3600) +
                         u" Stunden entfernt, ohne die Sitzungen darin zu beenden"_s);
            file.Remove();
        }
    }
    return settled;
}

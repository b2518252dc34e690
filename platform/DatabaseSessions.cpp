// The sessions of this workstation's programs on MariaDB servers, noted in one file per
// process: what a program that was killed with a session alive on a server leaves behind is
// ended by the next connection of this workstation to that server (TDatabase::Open).
//
// A file holds a line per session: server, its start, the session's number, user and client
// address, separated by blanks, the texts percent-encoded. The process holds its file locked
// (flock) while it lives; a file nobody holds belongs to a program that ended.

#include "platform/DatabaseInternal.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <QtCore/QStandardPaths>
#include <QtCore/QSysInfo>
#include <QtCore/QUrl>

#include <cerrno>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using namespace DatabaseInternal;

namespace {

// The files of this workstation: a user's data folder may be shared by several machines.
QString sessionFilePrefix()
{
    return QString::fromLatin1(QUrl::toPercentEncoding(QSysInfo::machineHostName())) + u'_';
}

const QString kSessionFileSuffix = u".txt"_s;

QByteArray percentEncoded(const QString &text)
{
    return QUrl::toPercentEncoding(text);
}

QByteArray sessionLine(const TServerSession &s)
{
    return percentEncoded(s.server) + ' ' + QByteArray::number(s.serverStart) + ' ' +
           QByteArray::number(s.id) + ' ' + percentEncoded(s.user) + ' ' + percentEncoded(s.host) +
           '\n';
}

QByteArray sessionsText(const QList<TServerSession> &sessions)
{
    QByteArray text;
    for (const TServerSession &s : sessions)
        text += sessionLine(s);
    return text;
}

// The sessions of a file's complete lines; a damaged line is left out.
QList<TServerSession> parseSessions(const QByteArray &text)
{
    QList<TServerSession> sessions;
    qsizetype from = 0;
    for (qsizetype end = text.indexOf('\n'); end >= 0; end = text.indexOf('\n', from)) {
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

QByteArray readWholeFile(int fd)
{
    QByteArray text;
    char buffer[4096];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return text;
        text.append(buffer, n);
        at += n;
    }
}

// The file's text replaced in place: a process killed in between leaves either text, or the new
// one followed by lines of the old one, which are checked like any other.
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

QString systemErrorText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The file of this process: made on its first session, held locked while it exists, removed
// when no session is left in it. The process's own, not the run's: it is never reset.
struct TOwnSessionNotes
{
    std::mutex mutex;
    int fd = -1;
    QString path;
    QList<TServerSession> sessions;
    bool failureTraced = false;

    void failed(const QString &what)
    {
        if (!failureTraced)
            trace(1, u"Datenbanksitzungen: "_s + what);
        failureTraced = true;
    }

    // Made under a name no other process reads and locked before it gets its own name, so
    // that nobody takes it for the file of a program that ended.
    bool open()
    {
        if (fd >= 0)
            return true;
        const QString folder = SessionNotesFolder();
        if (folder.isEmpty() || !QDir().mkpath(folder)) {
            failed(u"der Ordner ["_s + folder + u"] lässt sich nicht anlegen"_s);
            return false;
        }
        const QString name = sessionFilePrefix() + QString::number(::getpid()) + u'_' +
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
        if (::flock(file, LOCK_EX | LOCK_NB) != 0 ||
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
        if (open() && !replaceFileText(fd, sessionsText(sessions)))
            failed(u"["_s + path + u"]: "_s + systemErrorText());
    }
};

TOwnSessionNotes &ownSessionNotes()
{
    static TOwnSessionNotes *const notes =
        new TOwnSessionNotes(); // never freed: it lives with the process
    return *notes;
}

// A file of a program that ended, held locked while its sessions are settled; written back
// (or removed when nothing is left in it) at the end, whatever ends the settling.
class TLeftSessionFile
{
public:
    TLeftSessionFile(int fd, QString path) : m_fd(fd), m_path(std::move(path))
    {
        m_sessions = parseSessions(readWholeFile(m_fd));
        m_read = m_sessions;
    }
    ~TLeftSessionFile()
    {
        if (m_sessions.isEmpty()) {
            if (::ftruncate(m_fd, 0) != 0 || ::unlink(QFile::encodeName(m_path).constData()) != 0)
                trace(1, u"Datenbanksitzungen: ["_s + m_path + u"]: "_s + systemErrorText());
        } else if (m_sessions != m_read && !replaceFileText(m_fd, sessionsText(m_sessions))) {
            trace(1, u"Datenbanksitzungen: ["_s + m_path + u"]: "_s + systemErrorText());
        }
        ::close(m_fd);
    }
    TLeftSessionFile(const TLeftSessionFile &) = delete;
    TLeftSessionFile &operator=(const TLeftSessionFile &) = delete;

    QList<TServerSession> &Sessions() { return m_sessions; }

private:
    int m_fd;
    QString m_path;
    QList<TServerSession> m_sessions;
    QList<TServerSession> m_read;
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

bool DatabaseInternal::SettleLeftSessions(const QString &server, const QString &user,
                                          const std::function<bool(const TServerSession &)> &end)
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
    const QString prefix = sessionFilePrefix();
    bool settled = true;
    const QStringList names =
        QDir(folder).entryList({prefix + u'*' + kSessionFileSuffix}, QDir::Files);
    for (const QString &name : names) {
        const QString path = folder + u'/' + name;
        if (path == ownPath)
            continue;
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue; // removed meanwhile
        struct stat st;
        // held: its program lives (or another one settles it now); unlinked: settled already
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        TLeftSessionFile file(fd, path);
        QList<TServerSession> &sessions = file.Sessions();
        for (qsizetype i = 0; i < sessions.size();) {
            const TServerSession &s = sessions[i];
            if (s.server != server || s.user != user) {
                ++i; // for a connection to that server as that user
                continue;
            }
            if (end(s)) {
                sessions.removeAt(i);
            } else {
                settled = false;
                ++i;
            }
        }
    }
    return settled;
}

/*
 * Sends trace records to a viewer program over a local socket or, in file mode, appends them to a
 * text file. Messages come in through TraceMsg, directly or by the handler that InitTrace installs
 * in the platform layer; secrets are masked there before either way is taken. The viewer
 * connection is made by ConnectToTracer, at start or later when an important message finds none.
 * Connection, flags and names are shared state changed under one recursive lock. InitTrace comes
 * first, as it resets file mode and file name; DoneTrace sends the closing record and disconnects.
 */
#include "foundation/uTrace.h"

#include "BuildVersion.h"
#include "platform/Codepages.h"
#include "platform/DateTime.h"
#include "platform/PlatformHooks.h"
#include "platform/RunState.h"
#include "platform/Secrets.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

#include <cerrno>
#include <cstring>
#include <mutex>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/utsname.h>
#include <unistd.h>

// Atomic because TraceKindWanted and the first tests in TraceMsg read it without the lock. It is
// set and cleared together with g_viewerFound under the lock.
std::atomic<bool> TraceActive{false};

namespace {

// Indexed by kind number, so the order is fixed. Each name is padded to nine characters, which
// keeps the columns of the trace file in line.
constexpr const char16_t *KindNames[TraceKindCount] = {
    u"Other    ", u"Error    ", u"Open     ", u"Close    ", u"Create   ", u"Destroy  ",
    u"SQL Exec ", u"SQL Open ", u"GetData  ", u"Start    ", u"Finish   ", u"Error SQL",
    u"Enter    ", u"Leave    ", u"Settings ", u"Translate", u"Profiling", u"Warning  ",
    u"Hint     ", u"Value    ", u"SetData  ", u"NetCom   ", u"Printing ", u"Painting ",
};

// One lock for the whole unit: the personal-accounts reader traces from its own thread.
// Recursive because the announcement traces while the connect holds it.
std::recursive_mutex g_lock;
bool g_viewerFound = false;
// -1 means no connection; closeSocket and sendRecord rely on that.
int g_socket = -1;
std::atomic<bool> g_fileMode{false};
QString g_fileName;
QString g_programName;
int g_connectAttempts = 0;

// The trace's part of the run state; the trace keeps its fields under its own lock, so the
// reset is ResetTrace. Every change of them reaches this first.
struct TTraceRunState
{
    void Reset() { ResetTrace(); }
};

void joinRunState()
{
    RunState<TTraceRunState>();
}

// errno is the caller's; tracing leaves it as it found it.
class ErrnoKeeper
{
public:
    // Where a lock is needed too, declare the keeper before it: it is then destroyed after the
    // lock, and errno is put back last.
    ErrnoKeeper() : m_saved(errno) {}
    ~ErrnoKeeper() { errno = m_saved; }

private:
    int m_saved;
};

QString programPath()
{
    // Qt knows the path only while an application object exists; before and after that the
    // kernel's link to the running file is used.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

QStringList commandLineArgs()
{
    QFile f(QStringLiteral("/proc/self/cmdline"));
    QStringList args;
    if (f.open(QIODevice::ReadOnly)) {
        QByteArray all = f.readAll();
        // Each argument ends with a zero byte. Without removing the last one, split would add an
        // empty argument at the end; empty arguments in the middle are kept.
        if (all.endsWith('\0'))
            all.chop(1);
        for (const QByteArray &arg : all.split('\0'))
            args.append(QFile::decodeName(arg));
    } else if (QCoreApplication::instance()) {
        args = QCoreApplication::arguments();
    }
    return args;
}

QString quotedCommandLine(const QStringList &args)
{
    QStringList parts;
    // Quotes are added for reading only: an argument with a blank or an empty one would otherwise
    // not be recognisable as one. Quotes inside an argument are not escaped.
    for (const QString &arg : args)
        parts.append(arg.contains(u' ') || arg.isEmpty() ? u'"' + arg + u'"' : arg);
    return parts.join(u' ');
}

QString systemLine()
{
    struct utsname un;
    if (uname(&un) != 0)
        return QStringLiteral("Running on unknown system");
    const QString release = QString::fromLocal8Bit(un.release);
    // "6.1.0-18-amd64": major and minor are the leading numbers
    const QStringList nums = release.section(u'-', 0, 0).split(u'.');
    // value() gives an empty text when the part is missing, and that counts as 0. Release
    // "6.1.0-18-amd64" gives "Running on Linux[6.1 6.1.0-18-amd64]".
    const int major = nums.value(0).toInt();
    const int minor = nums.value(1).toInt();
    return QStringLiteral("Running on ") + QString::fromLocal8Bit(un.sysname) + u'[' +
           QString::number(major) + u'.' + QString::number(minor) + u' ' + release + u']';
}

// Carriage return as blank, other control characters dropped, 8-bit, at most 200.
QByteArray recordText(const QString &text)
{
    // Characters are dropped before the cut, so the limit counts only what is sent. "a" and "b"
    // with a CR LF between them become "a b".
    QString clean;
    clean.reserve(text.size());
    for (QChar c : text) {
        if (c == u'\r')
            clean.append(u' ');
        else if (c.unicode() >= 32)
            clean.append(c);
    }
    return Cp1252::fromUnicode(clean).left(TraceRec::TextMax);
}

// Builds the fixed-size record that TraceRec::Decode reads back; both must change together. The
// text is stored with a length byte in front, the detail ends with a zero byte, which the
// zero-filled buffer supplies. Unlike the text, the detail keeps its line breaks.
QByteArray encodeRecord(int kind, const QString &text, const QString &detail)
{
    QByteArray rec(TraceRec::Size, '\0');
    char *p = rec.data();
    const double now = Now();
    const quint32 pid = static_cast<quint32>(getpid());
    // the wire format is little-endian, like the machines we run on
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN);
    std::memcpy(p + TraceRec::TimeOffset, &now, sizeof now);
    std::memcpy(p + TraceRec::PidOffset, &pid, sizeof pid);
    p[TraceRec::KindOffset] = static_cast<char>(kind & 0xFF);
    const QByteArray t = recordText(text);
    p[TraceRec::TextOffset] = static_cast<char>(t.size());
    std::memcpy(p + TraceRec::TextOffset + 1, t.constData(), t.size());
    const QByteArray d = Cp1252::fromUnicode(detail).left(TraceRec::DetailMax);
    std::memcpy(p + TraceRec::DetailOffset, d.constData(), d.size());
    return rec;
}

bool sendAll(int fd, const char *data, int size)
{
    while (size > 0) {
        // A send may take only part of the data, so the loop goes on behind what was taken.
        // MSG_NOSIGNAL matters: without it a viewer that has been closed would end this program
        // with SIGPIPE instead of giving an error.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<int>(n);
    }
    return true;
}

// One record to the viewer; it answers with one byte once it has read it.
void sendRecord(const QByteArray &rec)
{
    if (g_socket < 0 || !sendAll(g_socket, rec.constData(), rec.size()))
        return;
    char ack;
    // Waiting for the answer keeps the program in step with the viewer. The wait ends with the
    // byte, with a closed connection or with an error, among them the timeout set in
    // ConnectToTracer; only an interrupting signal repeats it.
    while (::recv(g_socket, &ack, 1, 0) < 0 && errno == EINTR) {
    }
}

// The caller holds g_lock. The stamp has no year: "07.03 09:05:02.041" is the seventh of March.
void appendToFile(int kind, const QString &text)
{
    int year, month, day, hour, min, sec, msec;
    const TDateTime now = Now();
    DecodeDate(now, year, month, day);
    DecodeTime(now, hour, min, sec, msec);
    const QString stamp = QStringLiteral("%1.%2 %3:%4:%5.%6")
                              .arg(day, 2, 10, QLatin1Char('0'))
                              .arg(month, 2, 10, QLatin1Char('0'))
                              .arg(hour, 2, 10, QLatin1Char('0'))
                              .arg(min, 2, 10, QLatin1Char('0'))
                              .arg(sec, 2, 10, QLatin1Char('0'))
                              .arg(msec, 3, 10, QLatin1Char('0'));
    // one record per line: line breaks in the text would split it
    QString clean;
    for (QChar c : text) {
        if (c == u'\r')
            clean.append(u' ');
        else if (c.unicode() >= 32)
            clean.append(c);
    }
    // Without a file name, as before InitTrace, nothing is written. A folder that cannot be made
    // or a file that cannot be opened drops the record silently, so tracing never disturbs the
    // program.
    const QString fileName = g_fileName;
    if (fileName.isEmpty())
        return;
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    // Opened and closed for each record, so what was traced before a crash is already in the file.
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    f.write(Cp1252::fromUnicode(TraceKindName(kind) + u' ' + stamp + u' ' + clean) + '\n');
}

void closeSocket()
{
    if (g_socket >= 0)
        ::close(g_socket);
    g_socket = -1;
}

} // namespace

QString TraceKindName(int kind)
{
    if (kind >= 0 && kind < TraceKindCount)
        return QString::fromUtf16(KindNames[kind]);
    // Five characters plus a number of width four make nine, the same width as the names in the
    // table.
    return QStringLiteral("Kind %1").arg(kind, 4);
}

// These kinds pass even while no viewer is connected, and each such message tries to connect
// again. A viewer started late is therefore found at the next error or warning.
bool IsImportantTraceKind(int kind)
{
    return kind == tkError || kind == tkErrorSQL || kind == tkWarning || kind == tkNetCom;
}

bool TraceRec::Decode(const QByteArray &record, Decoded &out)
{
    // A record of any other size is refused before anything is written to the result.
    if (record.size() != Size)
        return false;
    const char *p = record.constData();
    std::memcpy(&out.time, p + TimeOffset, sizeof out.time);
    std::memcpy(&out.pid, p + PidOffset, sizeof out.pid);
    out.kind = static_cast<quint8>(p[KindOffset]);
    // Read as unsigned, since a length of 200 would be -56 as a signed char. The limit keeps a
    // wrong length byte from reading past the text field.
    const int len = qMin<int>(static_cast<quint8>(p[TextOffset]), TextMax);
    out.text = Cp1252::toUnicode(QByteArray(p + TextOffset + 1, len));
    // One byte more than the longest detail, for its closing zero; if no zero is found, the whole
    // field is taken.
    const QByteArray detail(p + DetailOffset, DetailMax + 1);
    const qsizetype end = detail.indexOf('\0');
    out.detail = Cp1252::toUnicode(end < 0 ? detail : detail.left(end));
    return true;
}

QString TraceSocketDir()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return runtime;
    QString tmp = QDir::tempPath(); // empty when $TMPDIR names no folder
    if (tmp.isEmpty())
        tmp = QStringLiteral("/tmp");
    // The user's number in the name gives each user a folder of their own in the shared temporary
    // folder.
    return tmp + QStringLiteral("/TfTraceWindow-") + QString::number(::geteuid());
}

QString TraceSocketPath()
{
    return TraceSocketDir() + QStringLiteral("/TfTraceWindow");
}

// Checks in turn that the folder exists, is a real folder, belongs to this user and is closed to
// others. The reason is filled in only on refusal, and the pointer may be null.
bool IsPrivateTraceDir(const QString &dir, QString *why)
{
    auto refuse = [&](const QString &reason) {
        if (why)
            *why = QStringLiteral("Der Ordner %1 für den Trace-Betrachter %2.").arg(dir, reason);
        return false;
    };
    struct stat st;
    // lstat looks at the entry itself, so a symbolic link is refused even if it points to a proper
    // folder.
    if (::lstat(QFile::encodeName(dir).constData(), &st) != 0)
        return refuse(QStringLiteral("fehlt"));
    if (!S_ISDIR(st.st_mode))
        return refuse(QStringLiteral("ist kein Ordner (oder ein Verweis)"));
    if (st.st_uid != ::geteuid())
        return refuse(QStringLiteral("gehört nicht dem angemeldeten Benutzer"));
    // No group or other right may be set: 0755 leaves 055 and is refused with "755" in the
    // message, 0700 leaves 0.
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return refuse(
            QStringLiteral("ist auch für andere Benutzer zugänglich (Rechte %1 statt 700)")
                .arg(st.st_mode & 07777, 3, 8, QLatin1Char('0')));
    return true;
}

bool PrepareTraceSocketDir(QString *error)
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return true; // the session's own, private by definition
    const QString dir = TraceSocketDir();
    // An existing folder is no error at this step, but it may have been made by someone else or
    // with other rights, so the check below runs in both cases. ConnectToTracer only checks the
    // folder and never creates it.
    if (::mkdir(QFile::encodeName(dir).constData(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = QStringLiteral("Der Ordner %1 für den Trace-Betrachter kann nicht angelegt "
                                    "werden: %2")
                         .arg(dir, SysErrorText());
        return false;
    }
    return IsPrivateTraceDir(dir, error);
}

bool TraceKindWanted(int kind)
{
    // Must let through the same kinds as TraceMsg, otherwise the platform layer would hold back
    // messages that TraceMsg would write. Takes no lock, so it is cheap to ask before a text is
    // built.
    return g_fileMode || TraceActive || IsImportantTraceKind(kind);
}

void TraceMsg(int kind, int level, const QString &text, const QString &detail)
{
    // The level is accepted but has no effect on what is written or sent.
    Q_UNUSED(level);
    // Callers mask the values they know to be secret; this catches "PWD=..." and the like
    // in any text, so nothing leaves the process in clear.
    if (g_fileMode) {
        // File mode goes before the viewer, even a connected one. The detail is not written to the
        // file.
        ErrnoKeeper keepErrno;
        std::lock_guard lock(g_lock);
        appendToFile(kind, MaskSecrets(text));
        return;
    }
    if (!TraceActive && !IsImportantTraceKind(kind))
        return;
    ErrnoKeeper keepErrno;
    std::lock_guard lock(g_lock);
    if (!g_viewerFound) {
        // The connect takes the lock again, which the recursive mutex allows. If no viewer is
        // found, this message is dropped and not kept for later.
        ConnectToTracer();
        if (!g_viewerFound)
            return;
    }
    sendRecord(encodeRecord(kind, MaskSecrets(text), MaskSecrets(detail)));
}

void TraceLine(int kind, const QString &text)
{
    TraceMsg(kind, 0, text, QString());
}

void ConnectToTracer()
{
    joinRunState();
    if (TraceActive)
        return;
    ErrnoKeeper keepErrno;
    std::lock_guard lock(g_lock);
    // Asked again under the lock, as another thread may have connected between the first test and
    // here.
    if (TraceActive)
        return;

    ++g_connectAttempts;
    // Only our own folder needs the check; $XDG_RUNTIME_DIR is private by definition.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && !IsPrivateTraceDir(TraceSocketDir()))
        return;
    const QByteArray path = QFile::encodeName(TraceSocketPath());
    struct sockaddr_un addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // The path needs room for its closing zero, which the cleared structure supplies. Linux has
    // 108 bytes here, so 107 is the longest path; a longer one means no viewer.
    if (path.size() >= static_cast<qsizetype>(sizeof addr.sun_path))
        return;
    std::memcpy(addr.sun_path, path.constData(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return;
    }
    // A listener of another user gets nothing: the records carry SQL with its values.
    ucred peer{};
    socklen_t peerSize = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0 ||
        peer.uid != ::geteuid()) {
        ::close(fd);
        return;
    }
    // Socket and flags must be set before the announcements below: TraceMsg would otherwise find
    // no viewer and call this function again.
    g_socket = fd;
    g_viewerFound = true;
    TraceActive = true;

    // A viewer that hangs must not hang the program with it.
    errno = 0;
    timeval timeout{};
    timeout.tv_sec = 5;
    if (::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) == 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    // Kept because the file access below may change errno before the error is traced; it is put
    // back right before TraceLastError, which reads it.
    const int setupError = errno;

    const QStringList args = commandLineArgs();
    const QString exe = programPath();
    QString name = QFileInfo(exe).fileName().toUpper();
    if (name.isEmpty())
        name = g_programName.toUpper();
    TraceMsg(tkSettings, 0,
             name + QStringLiteral(" Version: %1.%2.%3.%4")
                        .arg(MORVEK_VERSION_MAJOR)
                        .arg(MORVEK_VERSION_MINOR)
                        .arg(MORVEK_VERSION_PATCH)
                        .arg(MORVEK_VERSION_TWEAK));
    TraceMsg(tkSettings, 0, systemLine());
    TraceMsg(tkSettings, 0, QStringLiteral("CmdLine: [") + quotedCommandLine(args) + u']');
    // Runs at least once, so %0 is traced even without any arguments. %0 shows the program's real
    // path, not the name it was called by.
    for (qsizetype i = 0; i < qMax<qsizetype>(args.size(), 1); ++i) {
        const QString param = i == 0 ? exe : args.value(i);
        TraceMsg(tkSettings, 0, u'%' + QString::number(i) + QStringLiteral(" [") + param + u']');
    }
    if (setupError != 0) {
        errno = setupError;
        TraceLastError(QStringLiteral("uTrace.ConnectToTracer(): "));
    }
}

QString SysErrorText()
{
    char buf[512];
    // This is the GNU form, which returns the text and may leave the buffer unused, so only the
    // returned pointer counts.
    const char *text = strerror_r(errno, buf, sizeof buf);
    return QString::fromLocal8Bit(text).left(511);
}

void TraceLastError(const QString &prefix)
{
    // Taken first, before building the message can change errno. Code 2 with prefix "open" gives
    // "open No such file or directory[2]" in an English locale. As an error kind it is sent even
    // when no viewer was connected.
    const int code = errno;
    TraceMsg(tkError, 0, prefix + u' ' + SysErrorText() + u'[' + QString::number(code) + u']');
}

void TraceIfLastError(const QString &prefix)
{
    if (errno == 0)
        return;
    TraceLastError(prefix);
    // Cleared so that the next call does not report the same error again.
    errno = 0;
}

QString DefaultTraceFileName(const QString &programName)
{
    const QString dir = QFileInfo(programPath()).absolutePath();
    const QFileInfo info(dir);
    // The trace lies beside the program when that folder is writable, else in the user's data
    // folder. Nothing is created here; appendToFile makes the folder at the first record.
    if (!programPath().isEmpty() && info.isDir() && info.isWritable())
        return dir + QStringLiteral("/trace.txt");
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u'/' +
           programName + QStringLiteral("/trace.txt");
}

void InitTrace(const QString &programName)
{
    joinRunState();
    {
        // Starts afresh: an old connection is closed, and an earlier SetTraceFileMode or
        // SetTraceFileName is lost, so those calls belong after this one. The block ends the lock
        // before the handler is installed.
        std::lock_guard lock(g_lock);
        closeSocket();
        g_programName = programName;
        g_fileMode = false;
        g_fileName = DefaultTraceFileName(programName);
        g_viewerFound = false;
        TraceActive = false;
    }
    Platform::SetTraceHandler([](int kind, const QString &text,
                                 const QString &detail) { TraceMsg(kind, 0, text, detail); },
                              &TraceKindWanted);
    ConnectToTracer();
}

void DoneTrace()
{
    // The handler goes first, so that no more platform messages come in while the trace closes.
    Platform::SetTraceHandler({});
    std::lock_guard lock(g_lock);
    if (TraceActive || g_viewerFound) {
        if (errno != 0)
            TraceLastError(QStringLiteral("uTrace.finalization: LastError(): "));
        // Has to be sent before the flags are cleared and the socket closed. The number after
        // HSharedMem is the socket's descriptor in eight hexadecimal digits: 11 gives 0000000B.
        TraceMsg(tkOther, 4,
                 QStringLiteral("uTrace.finalization [") + programPath() +
                     QStringLiteral("] HSharedMem=$") +
                     QStringLiteral("%1")
                         .arg(static_cast<uint>(g_socket), 8, 16, QLatin1Char('0'))
                         .toUpper());
    }
    g_viewerFound = false;
    TraceActive = false;
    closeSocket();
}

void SetTraceFileMode(bool on)
{
    joinRunState();
    std::lock_guard lock(g_lock);
    // An open viewer connection is kept, so switching file mode off again continues with it.
    g_fileMode = on;
}

bool TraceFileMode()
{
    return g_fileMode;
}

void SetTraceFileName(const QString &fileName)
{
    joinRunState();
    std::lock_guard lock(g_lock);
    g_fileName = fileName;
}

QString TraceFileName()
{
    std::lock_guard lock(g_lock);
    return g_fileName;
}

int TraceConnectAttempts()
{
    std::lock_guard lock(g_lock);
    return g_connectAttempts;
}

void ResetTrace()
{
    // Unlike DoneTrace this sends no closing record, and it also clears file mode, both names and
    // the attempt counter.
    Platform::SetTraceHandler({});
    std::lock_guard lock(g_lock);
    closeSocket();
    g_viewerFound = false;
    TraceActive = false;
    g_fileMode = false;
    g_fileName.clear();
    g_programName.clear();
    g_connectAttempts = 0;
}

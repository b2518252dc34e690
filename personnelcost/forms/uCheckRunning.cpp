#include "personnelcost/forms/uCheckRunning.h"

#include "foundation/uTrace.h"
#include "platform/SysUtils.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QRegularExpression>
#include <QtCore/QtEndian>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

#include <QtCore/QFile>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The uid of the process at the other end of a connected local socket; -1 when unknown.
long long checkRunningPeerUid(qintptr descriptor, pid_t *pid = nullptr)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    if (descriptor < 0 || ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return -1;
    if (pid)
        *pid = peer.pid;
    return peer.uid;
}

QByteArray checkRunningWord(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// Reads one 32-bit word within the deadline.
bool checkRunningReadWord(QLocalSocket &socket, QDeadlineTimer deadline, quint32 &value)
{
    while (socket.bytesAvailable() < 4) {
        if (deadline.hasExpired() || socket.state() != QLocalSocket::ConnectedState)
            return false;
        socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    const QByteArray bytes = socket.read(4);
    value = qFromLittleEndian<quint32>(bytes.constData());
    return true;
}

// True when a process accepts connections on the socket at path: a live instance holds the
// name. Only a socket that refuses (nobody listens: a program that died left it) or a name
// that is gone is free; a full backlog or any other answer counts as held.
bool checkRunningSocketHeld(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(name.size()) >= sizeof address.sun_path)
        return true;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return true;
    const int rc = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    const int error = errno;
    ::close(fd);
    return rc == 0 || (error != ECONNREFUSED && error != ENOENT);
}

} // namespace

QString InstanceSocketPath(const QString &ClassName)
{
    QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (display.isEmpty())
        display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty())
        display = u"none"_s;
    // a display name like "localhost:10.0" becomes a plain file name
    display.replace(QRegularExpression(u"[^A-Za-z0-9_.-]"_s), u"_"_s);
    return TraceSocketDir() + u'/' + ClassName + u'-' + display;
}

bool CheckRunning(const QString &ClassName, quint32 Id, bool Activate, int TimeoutMs)
{
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && !IsPrivateTraceDir(TraceSocketDir()))
        return false;
    const QDeadlineTimer deadline(TimeoutMs);
    QLocalSocket socket;
    socket.connectToServer(InstanceSocketPath(ClassName));
    if (!socket.waitForConnected(TimeoutMs))
        return false;
    pid_t pid = 0;
    if (checkRunningPeerUid(socket.socketDescriptor(), &pid) != ::geteuid())
        return false;
    socket.write(checkRunningWord(RecognitionMessage));
    socket.flush();
    quint32 answer = 0;
    if (!checkRunningReadWord(socket, deadline, answer) || answer != Id)
        return false;
    TraceMsg(tkOther, 0,
             Format(u"CheckRunning: Andere Instanz gefunden. ClassName [%s], Handle [$%8.8x]"_s,
                    {ClassName, int(pid)}));
    if (Activate) {
        socket.write(checkRunningWord(ActivationMessage));
        socket.flush();
        // the answer says that the request arrived
        quint32 done = 0;
        checkRunningReadWord(socket, deadline, done);
    }
    return true;
}

struct TInstanceListener::Private
{
    QString className;
    quint32 id = 0;
    QLocalServer *server = nullptr; // a child: moves with the listener to another thread
};

TInstanceListener::TInstanceListener(const QString &ClassName, quint32 Id, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    d->className = ClassName;
    d->id = Id;
    d->server = new QLocalServer(this);
    connect(d->server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = d->server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // a peer of another user gets no answer
            if (checkRunningPeerUid(socket->socketDescriptor()) != ::geteuid()) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                while (socket->bytesAvailable() >= 4) {
                    const QByteArray bytes = socket->read(4);
                    const quint32 message = qFromLittleEndian<quint32>(bytes.constData());
                    if (message == RecognitionMessage) {
                        socket->write(checkRunningWord(d->id));
                    } else if (message == ActivationMessage) {
                        Q_EMIT ActivationRequested();
                        socket->write(checkRunningWord(ActivationMessage));
                    } else {
                        socket->abort();
                        return;
                    }
                    socket->flush();
                }
            });
        }
    });
}

TInstanceListener::~TInstanceListener() = default;

bool TInstanceListener::Listen()
{
    QString error;
    if (!PrepareTraceSocketDir(&error)) {
        TraceMsg(tkError, 0, u"TInstanceListener.Listen: "_s + error);
        return false;
    }
    const QString path = InstanceSocketPath(d->className);
    d->server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a program that ended without removing it is taken over; one that a
    // live instance holds (one that was too busy to answer the check) never is. The check
    // comes first: with access options the server is made aside and renamed into place,
    // which would replace a live instance's socket without a word.
    if (checkRunningSocketHeld(path)) {
        TraceMsg(tkError, 0,
                 u"TInstanceListener.Listen: "_s + path +
                     u": eine andere Instanz hält den Namen, es wird nicht gehorcht"_s);
        return false;
    }
    QLocalServer::removeServer(path);
    if (d->server->listen(path))
        return true;
    TraceMsg(tkError, 0,
             u"TInstanceListener.Listen: "_s + path + u": "_s + d->server->errorString());
    return false;
}

bool TInstanceListener::IsListening() const
{
    return d->server->isListening();
}

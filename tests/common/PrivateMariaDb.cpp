/*
 * Runs a mariadbd process on the loopback address over a data folder of its own, waits until its
 * log reports readiness and creates one database in it. The constructor and Restart both go
 * through Private's start and stop, so the folder and port stay the same while the process
 * changes. A failed start is not thrown but left in running and failure, for the caller to check.
 */
#include "common/PrivateMariaDb.h"

#include "common/TestSupport.h"
#include "platform/Database.h"
#include "platform/ExceptionText.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QThread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace TestSupport {

namespace {

// A port nobody listens on now (the server takes it right after).
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    // The address still has port 0, which makes the system pick a free one; getsockname then reads
    // which. The result is 0 when one of the calls fails.
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

QString serverProgram()
{
    const QString found = QStandardPaths::findExecutable(QStringLiteral("mariadbd"));
    if (!found.isEmpty())
        return found;
    // The second search names the system folders outright, as /usr/sbin is often not in an
    // ordinary user's PATH.
    return QStandardPaths::findExecutable(
        QStringLiteral("mariadbd"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
}

} // namespace

struct PrivateMariaDb::Private
{
    QString dir;
    int port = 0;
    QProcess server;
    bool running = false;
    QString failure;
    qint64 startedMs = 0;

    QString log() const { return dir + QStringLiteral("/server.log"); }

    bool start()
    {
        const QString program = serverProgram();
        if (program.isEmpty()) {
            failure = QStringLiteral("mariadbd nicht gefunden");
            return false;
        }
        // The log grows across restarts and still holds the earlier "ready for connections".
        // Remembering its size limits the search to new text: with 5000 bytes from the first run,
        // reading begins at 5000. Without a log yet the size is 0.
        const qint64 logFrom = QFileInfo(log()).size();
        // --no-defaults has to come first and keeps the machine's option files out. The data
        // folder starts without system tables, which the server accepts only with
        // --skip-grant-tables. The flush and doublewrite settings give up crash safety for speed.
        QStringList args{QStringLiteral("--no-defaults"),
                         QStringLiteral("--datadir=") + dir + QStringLiteral("/data"),
                         QStringLiteral("--socket=") + dir + QStringLiteral("/mysqld.sock"),
                         QStringLiteral("--port=") + QString::number(port),
                         QStringLiteral("--bind-address=127.0.0.1"),
                         QStringLiteral("--skip-grant-tables"),
                         QStringLiteral("--skip-name-resolve"),
                         QStringLiteral("--skip-log-bin"),
                         QStringLiteral("--lower-case-table-names=1"),
                         QStringLiteral("--character-set-server=utf8mb4"),
                         QStringLiteral("--innodb-buffer-pool-size=8M"),
                         QStringLiteral("--innodb-log-file-size=4M"),
                         QStringLiteral("--innodb-data-file-path=ibdata1:4M:autoextend"),
                         QStringLiteral("--innodb-flush-log-at-trx-commit=0"),
                         QStringLiteral("--innodb-doublewrite=0"),
                         QStringLiteral("--innodb-flush-method=nosync"),
                         QStringLiteral("--log-error=") + log()};
        // The server refuses to run as root unless that user is named explicitly.
        if (::getuid() == 0)
            args << QStringLiteral("--user=root");
        server.setProgram(program);
        server.setArguments(args);
        server.setProcessChannelMode(QProcess::MergedChannels);
        server.setStandardOutputFile(dir + QStringLiteral("/server.out"), QIODevice::Append);
        server.start();
        if (!server.waitForStarted(10000)) {
            failure = server.errorString();
            return false;
        }
        // ready once its log says so: a connection to find out would take a session number
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 60000) {
            QFile file(log());
            if (file.open(QIODevice::ReadOnly) && file.seek(logFrom) &&
                file.readAll().contains("ready for connections")) {
                running = true;
                startedMs = QDateTime::currentMSecsSinceEpoch();
                return true;
            }
            // A server that has already ended will not become ready, so the rest of the 60 seconds
            // is not waited out.
            if (server.state() == QProcess::NotRunning)
                break;
            QThread::msleep(50);
        }
        // Read before stop, so that the text ends with the failed start and not with the messages
        // of the shutdown.
        failure = QString::fromLocal8Bit(ReadFile(log()));
        stop();
        return false;
    }

    void stop()
    {
        running = false;
        if (server.state() == QProcess::NotRunning)
            return;
        // terminate asks for an orderly shutdown, in which the server writes out its data for the
        // next start on this folder; kill follows only after 30 seconds.
        server.terminate();
        if (!server.waitForFinished(30000)) {
            server.kill();
            server.waitForFinished(5000);
        }
    }
};

PrivateMariaDb::PrivateMariaDb(const QString &name) : d(std::make_unique<Private>())
{
    d->dir = FreshDir(name);
    QDir(d->dir).mkpath(QStringLiteral("data"));
    // Chosen once and kept, so that Connection gives the same port after a Restart.
    d->port = freePort();
    if (!d->start())
        return;
    TDatabase setup;
    setup.SetLoginPrompt(false);
    // Connects without a database name, since "privat" is only created by the statement below.
    setup.SetConnectionString(MariaDbConnectionString(Connection(), QString()));
    try {
        setup.Execute(QStringLiteral("CREATE DATABASE privat CHARACTER SET utf8mb4"));
    } catch (const std::exception &e) {
        d->failure = ExceptionText(e);
        // A server without its database counts as not running: stop clears running, and failure
        // keeps the exception's text.
        d->stop();
    }
}

PrivateMariaDb::~PrivateMariaDb()
{
    d->stop();
}

bool PrivateMariaDb::Running() const
{
    return d->running;
}

QString PrivateMariaDb::Failure() const
{
    return d->failure;
}

MariaDbConnection PrivateMariaDb::Connection() const
{
    return {QStringLiteral("127.0.0.1"), d->port, QStringLiteral("morvek"),
            QStringLiteral("privat-test"), QStringLiteral("privat")};
}

bool PrivateMariaDb::Restart()
{
    d->stop();
    // the server knows its start to the second
    const qint64 next = (d->startedMs / 1000 + 1) * 1000;
    // Waits for the next full second after the last start: started at 12345 ms, next is 13000, so
    // at 12900 it sleeps 110 ms and at 13400 not at all.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now < next)
        QThread::msleep(quint64(next - now + 10));
    return d->start();
}

} // namespace TestSupport

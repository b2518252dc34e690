// The trace viewer for developers: listens on the trace socket and prints each record
// as "kind time [pid] text", the detail indented below it.
#include "foundation/uTrace.h"
#include "platform/DateTime.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QTextStream>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

#include <cstdio>

namespace {

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

void printRecord(const TraceRec::Decoded &rec)
{
    const QDateTime when = ToQDateTime(rec.time);
    out() << TraceKindName(rec.kind) << u' '
          << (when.isValid() ? when.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss.zzz"))
                             : QStringLiteral("--.--.---- --:--:--.---"))
          << QStringLiteral(" [") << rec.pid << QStringLiteral("] ") << rec.text << u'\n';
    if (!rec.detail.isEmpty()) {
        const QStringList lines = rec.detail.split(QChar(u'\n'));
        for (QString line : lines) {
            if (line.endsWith(u'\r'))
                line.chop(1);
            out() << QStringLiteral("          | ") << line << u'\n';
        }
    }
    out().flush();
}

// Reads whole records from one sender and answers each with one byte, which lets
// the sender go on.
void serveConnection(QLocalSocket *socket)
{
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer] {
        buffer->append(socket->readAll());
        while (buffer->size() >= TraceRec::Size) {
            TraceRec::Decoded rec;
            if (TraceRec::Decode(buffer->left(TraceRec::Size), rec))
                printRecord(rec);
            buffer->remove(0, TraceRec::Size);
            socket->write("\x01", 1);
        }
        socket->flush();
    });
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("traceviewer"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Shows the trace records of the running programs."));
    parser.addHelpOption();
    parser.addPositionalArgument(
        QStringLiteral("socket"),
        QStringLiteral("Socket to listen on (default: %1).").arg(TraceSocketPath()),
        QStringLiteral("[socket]"));
    parser.process(app);
    const QString path = parser.positionalArguments().isEmpty()
                             ? TraceSocketPath()
                             : parser.positionalArguments().first();
    // The programs send only through a private folder of their own user.
    QString error;
    if (parser.positionalArguments().isEmpty() && !PrepareTraceSocketDir(&error)) {
        fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    // A socket file left by a viewer that ended badly is taken over; a running one is not.
    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(500)) {
        fprintf(stderr, "A trace viewer is already listening on %s\n", qPrintable(path));
        return 1;
    }
    QLocalServer::removeServer(path);

    QLocalServer server;
    server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server.listen(path)) {
        fprintf(stderr, "Cannot listen on %s: %s\n", qPrintable(path),
                qPrintable(server.errorString()));
        return 1;
    }
    QObject::connect(&server, &QLocalServer::newConnection, &server, [&server] {
        while (QLocalSocket *socket = server.nextPendingConnection())
            serveConnection(socket);
    });
    fprintf(stderr, "Trace viewer listening on %s\n", qPrintable(path));
    return app.exec();
}

#include "reportengine/uInternet.h"

#include "reportengine/QvReport.h"

#include <QtCore/QHash>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QByteArray kPicture = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(5000, 'x');
// What the loopback server sends of an endless body before it ends the answer itself.
constexpr qint64 kStreamedAtMost = qint64(64) << 20;
// What a download given up at a cap of 1 MB may have let the server send: the cap and what
// the two sockets' buffers take up on the way.
constexpr qint64 kSentAtMostWhenGivenUp = qint64(24) << 20;
// What a client given up at a cap of 1 MB may have taken in of a flood: the cap and what its
// socket's receive buffer holds.
constexpr qint64 kTakenInAtMostWhenGivenUp = qint64(12) << 20;

// A web server on the loopback address with one canned answer per path; "/stall" reads the
// request and never answers. The download runs its own event loop, which serves this one.
// Four answers are sent piece by piece, each bounded and ending by itself: "/endless" a
// body without length in pieces of 64 KB (64 MB at most), "/error-endless" the same body
// under an error status, "/drip" a byte every 20 ms (200 bytes) and "/error-drip" the same
// under an error status, "/huge" only a header announcing a terabyte. Sent() tells how much of a
// streamed body went out, Asked() how often a path was asked for; "/loop" redirects to itself.
class LoopbackServer
{
public:
    LoopbackServer()
    {
        m_answers.insert("/missing", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
        m_answers.insert("/report.mrd", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"
                                        "Content-Length: 5\r\n\r\nQvRep");
        m_answers.insert("/logo.png", "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n"
                                      "Content-Length: " +
                                          QByteArray::number(kPicture.size()) + "\r\n\r\n" +
                                          kPicture);
        m_answers.insert("/nolength", "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n"
                                      "Connection: close\r\n\r\n" +
                                          kPicture);
        m_answers.insert("/empty", "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n"
                                   "Content-Length: 0\r\n\r\n");
        m_answers.insert("/moved", "HTTP/1.1 302 Found\r\nLocation: /logo.png\r\n"
                                   "Content-Length: 0\r\n\r\n");
        m_answers.insert("/loop", "HTTP/1.1 302 Found\r\nLocation: /loop\r\n"
                                  "Content-Length: 0\r\n\r\n");
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { serve(s); });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
    }

    QString Url(const QString &path) const
    {
        return u"http://127.0.0.1:%1%2"_s.arg(m_server.serverPort()).arg(path);
    }
    void Close() { m_server.close(); }
    qint64 Sent(const QByteArray &path) const { return m_sent.value(path); }
    int Asked(const QByteArray &path) const { return m_asked.value(path); }

private:
    void serve(QTcpSocket *s)
    {
        QByteArray &request = m_requests[s];
        request += s->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        const QByteArray path = request.split(' ').value(1);
        ++m_asked[path];
        if (path == "/endless" || path == "/error-endless" || path == "/drip" ||
            path == "/error-drip" || path == "/huge")
            return stream(s, path);
        if (path == "/other-host" || path == "/other-scheme") {
            const QByteArray target =
                path == "/other-host" ? "http://localhost:" : "https://127.0.0.1:";
            s->write("HTTP/1.1 302 Found\r\nLocation: " + target +
                     QByteArray::number(m_server.serverPort()) +
                     "/logo.png\r\n"
                     "Content-Length: 0\r\n\r\n");
            s->flush();
            s->disconnectFromHost();
            return;
        }
        if (!m_answers.contains(path))
            return; // "/stall"
        s->write(m_answers.value(path));
        s->flush();
        s->disconnectFromHost();
    }

    void stream(QTcpSocket *s, const QByteArray &path)
    {
        if (m_requests[s].isEmpty())
            return; // answered already
        m_requests[s].clear();
        if (path == "/huge") {
            s->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n"
                     "Content-Length: 1000000000000\r\n\r\n");
            return; // and no body: a download that waits for it stalls
        }
        if (path == "/endless" || path == "/error-endless") {
            s->write(path == "/endless" ? "HTTP/1.1 200 OK\r\n"
                                        : "HTTP/1.1 500 Internal Server Error\r\n");
            s->write("Content-Type: image/png\r\nConnection: close\r\n\r\n");
            m_sent[path] = 0;
            const auto more = [this, s, path] {
                if (s->state() != QAbstractSocket::ConnectedState || s->bytesToWrite() > 0)
                    return;
                qint64 &sent = m_sent[path];
                if (sent >= kStreamedAtMost) {
                    s->disconnectFromHost();
                    return;
                }
                s->write(QByteArray(65536, 'x'));
                sent += 65536;
            };
            QObject::connect(s, &QTcpSocket::bytesWritten, s, more);
            more();
            return;
        }
        s->write(path == "/drip" ? "HTTP/1.1 200 OK\r\n"
                                 : "HTTP/1.1 500 Internal Server Error\r\n");
        s->write("Content-Type: image/png\r\nContent-Length: 200\r\n\r\n");
        auto *timer = new QTimer(s);
        auto sent = std::make_shared<int>(0);
        QObject::connect(timer, &QTimer::timeout, s, [s, timer, sent] {
            if (s->state() != QAbstractSocket::ConnectedState || ++*sent > 200) {
                timer->stop();
                s->disconnectFromHost();
                return;
            }
            s->write("x");
        });
        timer->start(20);
    }

    QTcpServer m_server;
    QHash<QByteArray, QByteArray> m_answers;
    QHash<QTcpSocket *, QByteArray> m_requests;
    QHash<QByteArray, qint64> m_sent;
    QHash<QByteArray, int> m_asked;
};

class InternetTest : public ::testing::Test
{
protected:
    void SetUp() override { SetDownloadLimits({400, 10000, qint64(1) << 20}); }
    void TearDown() override { SetDownloadLimits({0, 0, 0}); }
    LoopbackServer server;
};

TEST_F(InternetTest, ReadsAPicture)
{
    QByteArray data = "old";
    ASSERT_TRUE(LoadStreamFromURL(server.Url(u"/logo.png"_s), u"IMAGE"_s, data, true))
        << LastDownloadError().toStdString();
    EXPECT_EQ(data, kPicture);
}

TEST_F(InternetTest, FailuresGiveFalseAndTheirText)
{
    struct Case
    {
        QString path;
        QString contentType;
        bool requireSize;
        QString error; // %1: the address
    };
    const Case cases[] = {
        {u"/missing"_s, QString(), false, u"Cannot open URL %1"_s},
        {u"/report.mrd"_s, u"IMAGE"_s, false, u"Resource is not of image type : %1"_s},
        {u"/nolength"_s, u"IMAGE"_s, true, u"Size is 0"_s},
        {u"/stall"_s, QString(), false, u"Cannot open http connection"_s},
    };
    for (const Case &c : cases) {
        const QString url = server.Url(c.path);
        QByteArray data = "old";
        EXPECT_FALSE(LoadStreamFromURL(url, c.contentType, data, c.requireSize))
            << c.path.toStdString();
        EXPECT_EQ(LastDownloadError(), c.error.contains(u"%1"_s) ? c.error.arg(url) : c.error);
        EXPECT_EQ(data, QByteArray("old"));
    }
}

// What a server may do to a download that has no end: it is given up by its size, by its
// total deadline or by the redirect, never followed to another server or scheme nor more
// than five times; an error status changes none of that.
TEST_F(InternetTest, EndlessSlowTooLargeAndRedirectedAnswersAreGivenUp)
{
    struct Case
    {
        QString path;
        int totalMs;   // only the drip meets the short deadline
        QString error; // %1: the address
    };
    const Case cases[] = {
        {u"/endless"_s, 20000, u"Cannot open URL %1"_s},
        {u"/error-endless"_s, 20000, u"Cannot open URL %1"_s},
        {u"/huge"_s, 20000, u"Cannot open URL %1"_s},
        {u"/drip"_s, 300, u"Cannot open http connection"_s},
        {u"/error-drip"_s, 300, u"Cannot open http connection"_s},
        {u"/other-host"_s, 20000, u"Cannot open URL %1"_s},
        {u"/other-scheme"_s, 20000, u"Cannot open URL %1"_s},
        {u"/loop"_s, 20000, u"Cannot open URL %1"_s},
    };
    for (const Case &c : cases) {
        // the drip sends a byte every 20 ms: it never meets the inactivity timeout
        SetDownloadLimits({10000, c.totalMs, qint64(1) << 20});
        const QString url = server.Url(c.path);
        QByteArray data = "old";
        EXPECT_FALSE(LoadStreamFromURL(url, u"IMAGE"_s, data, false)) << c.path.toStdString();
        EXPECT_EQ(LastDownloadError(), c.error.contains(u"%1"_s) ? c.error.arg(url) : c.error)
            << c.path.toStdString();
        EXPECT_EQ(data, QByteArray("old")) << c.path.toStdString();
    }
    // an endless body is given up at the cap, whatever the answer's status
    for (const QByteArray path : {"/endless", "/error-endless"})
        EXPECT_LT(server.Sent(path), kSentAtMostWhenGivenUp) << path.constData();
    EXPECT_EQ(server.Asked("/loop"), 6); // the request and five redirects
}

// A server on a thread of its own that sends an endless body at "/flood" as fast as the
// client takes it in (256 MB at most, 20 s at most), so that only the client's own reading
// holds it back; "/to-flood" redirects there. TakenIn() tells how much of the flood the
// client took in: what left the server's socket, less what still waited in its send queue.
class FloodServer
{
public:
    FloodServer()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        EXPECT_EQ(::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(m_listener, 1), 0);
        EXPECT_EQ(::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &size), 0);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~FloodServer()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listener);
    }
    QString Url(const char *path) const
    {
        return u"http://127.0.0.1:%1%2"_s.arg(m_port).arg(QLatin1StringView(path));
    }
    qint64 TakenIn() const { return m_takenIn; }

private:
    // One connection after the other (a redirect may come back on a new one) until the
    // flood has been sent.
    void serve()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (int connections = 0; connections < 4 && !m_flooded; ++connections) {
            pollfd waiting{m_listener, POLLIN, 0};
            while (!m_stop && std::chrono::steady_clock::now() < end &&
                   ::poll(&waiting, 1, 20) == 0) {
            }
            if (m_stop || !(waiting.revents & POLLIN))
                return;
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                return;
            timeval wait{0, 200000};
            ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
            answer(client, end);
            ::close(client);
        }
    }

    // The requests of one connection: after a redirect the client may ask on it again or
    // on a new one.
    void answer(int client, std::chrono::steady_clock::time_point end)
    {
        QByteArray request;
        char in[4096];
        for (bool redirected = false; !m_stop && std::chrono::steady_clock::now() < end;
             redirected = true) {
            while (!request.contains("\r\n\r\n") && request.size() < 65536 && !m_stop &&
                   std::chrono::steady_clock::now() < end) {
                pollfd ready[2] = {{client, POLLIN, 0}, {m_listener, POLLIN, 0}};
                if (::poll(ready, 2, 20) <= 0)
                    continue;
                if (redirected && request.isEmpty() && !(ready[0].revents & POLLIN))
                    return; // it comes on a new connection
                const ssize_t n = ::recv(client, in, sizeof in, MSG_DONTWAIT);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                    return;
                if (n > 0)
                    request.append(in, n);
            }
            if (!request.contains("\r\n\r\n"))
                return;
            const QByteArray path = request.split(' ').value(1);
            request = request.mid(request.indexOf("\r\n\r\n") + 4);
            if (path != "/to-flood")
                return flood(client, end);
            const QByteArray moved = "HTTP/1.1 302 Found\r\nLocation: /flood\r\n"
                                     "Content-Length: 0\r\n\r\n";
            ::send(client, moved.constData(), size_t(moved.size()), MSG_NOSIGNAL);
        }
    }

    void flood(int client, std::chrono::steady_clock::time_point end)
    {
        m_flooded = true;
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n"
                                "Connection: close\r\n\r\n";
        ::send(client, head.constData(), size_t(head.size()), MSG_NOSIGNAL);
        const QByteArray block(65536, 'x');
        qint64 sent = 0;
        while (!m_stop && sent < kFloodAtMost && std::chrono::steady_clock::now() < end) {
            const ssize_t n = ::send(client, block.constData(), size_t(block.size()), MSG_NOSIGNAL);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                noteTakenIn(client, sent); // the client may be reading while the send waits
                continue;
            }
            if (n <= 0)
                break;
            sent += n;
            noteTakenIn(client, sent);
        }
    }

    // What left the socket so far: what was sent less what still waits in its queue.
    void noteTakenIn(int client, qint64 sent)
    {
        int queued = 0;
        if (::ioctl(client, SIOCOUTQ, &queued) == 0)
            m_takenIn = std::max<qint64>(m_takenIn, sent - queued);
    }

    static constexpr qint64 kFloodAtMost = qint64(256) << 20;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_flooded{false};
    std::atomic<qint64> m_takenIn{0};
    std::thread m_thread;
};

// However fast the server sends, the client stops taking in at the cap: what it took in stays
// within the cap and what the sockets' buffers hold on the way, also when a redirect on the
// same server led it to the flood.
TEST_F(InternetTest, AFloodIsNotTakenInBeyondTheCap)
{
    for (const char *path : {"/flood", "/to-flood"}) {
        SCOPED_TRACE(path);
        FloodServer flood;
        QByteArray data = "old";
        EXPECT_FALSE(LoadStreamFromURL(flood.Url(path), u"IMAGE"_s, data, false));
        EXPECT_EQ(LastDownloadError(), u"Cannot open URL "_s + flood.Url(path));
        EXPECT_EQ(data, QByteArray("old"));
        // the client read (on a loaded machine it may give up on its time limit before the cap)
        EXPECT_GT(flood.TakenIn(), 0);
        EXPECT_LT(flood.TakenIn(), kTakenInAtMostWhenGivenUp) << flood.TakenIn();
    }
}

// A redirect on the same server is followed; an empty answer is read as empty unless a
// size is required.
TEST_F(InternetTest, SameServerRedirectAndEmptyAnswer)
{
    QByteArray data;
    ASSERT_TRUE(LoadStreamFromURL(server.Url(u"/moved"_s), u"IMAGE"_s, data, false))
        << LastDownloadError().toStdString();
    EXPECT_EQ(data, kPicture);
    data = "old";
    ASSERT_TRUE(LoadStreamFromURL(server.Url(u"/empty"_s), u"IMAGE"_s, data, false))
        << LastDownloadError().toStdString();
    EXPECT_TRUE(data.isEmpty());
    data = "old";
    EXPECT_FALSE(LoadStreamFromURL(server.Url(u"/empty"_s), u"IMAGE"_s, data, true));
    EXPECT_EQ(LastDownloadError(), u"Size is 0"_s);
    EXPECT_EQ(data, QByteArray("old"));
}

TEST_F(InternetTest, AnswerWithoutLengthIsReadWhole)
{
    QByteArray data;
    ASSERT_TRUE(LoadStreamFromURL(server.Url(u"/nolength"_s), u"IMAGE"_s, data, false))
        << LastDownloadError().toStdString();
    EXPECT_EQ(data, kPicture);
    ASSERT_TRUE(LoadStreamFromURL(server.Url(u"/report.mrd"_s), u"TEXT"_s, data, false));
    EXPECT_EQ(data, QByteArray("QvRep"));
}

TEST_F(InternetTest, NoServerIsNoConnection)
{
    const QString url = server.Url(u"/logo.png"_s);
    server.Close();
    QByteArray data;
    EXPECT_FALSE(LoadStreamFromURL(url, QString(), data, false));
    EXPECT_EQ(LastDownloadError(), u"Cannot open http connection"_s);
}

// A report fetches report files as text and pictures as images through the web helper
// unless its host installs other loaders.
TEST_F(InternetTest, ReportLoadsThroughTheWebHelperByDefault)
{
    TQvReport report;
    ASSERT_TRUE(report.Download && report.LoadImageFromURL);
    QByteArray data;
    ASSERT_TRUE(report.Download(server.Url(u"/report.mrd"_s), u"TEXT"_s, data));
    EXPECT_EQ(data, QByteArray("QvRep"));
    ASSERT_TRUE(report.LoadImageFromURL(server.Url(u"/logo.png"_s), data));
    EXPECT_EQ(data, kPicture);
    // A text answer is no picture.
    data = "old";
    EXPECT_FALSE(report.LoadImageFromURL(server.Url(u"/report.mrd"_s), data));
    EXPECT_EQ(data, QByteArray("old"));
    EXPECT_TRUE(LastDownloadError().startsWith(u"Resource is not of image type"_s));
}

TEST(WebAddressTest, OnlyHttpColonInThatCase)
{
    EXPECT_TRUE(IsWebAddress(u"http://server/Beleg.mrd"_s));
    EXPECT_FALSE(IsWebAddress(u"HTTP://server/Beleg.mrd"_s));
    EXPECT_FALSE(IsWebAddress(u"https://server/Beleg.mrd"_s));
    EXPECT_FALSE(IsWebAddress(u"Berichte\\Beleg.mrd"_s));
}

} // namespace

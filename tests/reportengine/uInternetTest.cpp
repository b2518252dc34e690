#include "reportengine/uInternet.h"

#include "reportengine/QvReport.h"

#include <QtCore/QHash>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QByteArray kPicture = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(5000, 'x');

// A web server on the loopback address with one canned answer per path; "/stall" reads the
// request and never answers. The download runs its own event loop, which serves this one.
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

private:
    void serve(QTcpSocket *s)
    {
        QByteArray &request = m_requests[s];
        request += s->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        const QByteArray path = request.split(' ').value(1);
        if (!m_answers.contains(path))
            return; // "/stall"
        s->write(m_answers.value(path));
        s->flush();
        s->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QByteArray, QByteArray> m_answers;
    QHash<QTcpSocket *, QByteArray> m_requests;
};

class InternetTest : public ::testing::Test
{
protected:
    void SetUp() override { SetDownloadTimeout(400); }
    void TearDown() override { SetDownloadTimeout(0); }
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

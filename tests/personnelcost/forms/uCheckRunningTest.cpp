// One instance per user and display: a second start finds the running one by the
// recognition message, hands over (the running one comes to the front) and ends; a peer
// that answers with another number is no running instance.
#include "personnelcost/forms/uCheckRunning.h"

#include "personnelcost/forms/HalvoniStartup.h"

#include "common/TestSupport.h"

#include <QtCore/QThread>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

#include <gtest/gtest.h>

#include <atomic>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kClass = u"TfCheckRunningTest"_s;
constexpr quint32 kOtherId = 0x12345678;

// A running instance in a thread of its own, as another process would answer: the test's
// thread blocks in CheckRunning while it waits for the answer.
class RunningInstance
{
public:
    RunningInstance(const QString &className, quint32 id)
    {
        listener = new TInstanceListener(className, id);
        listener->moveToThread(&thread);
        thread.start();
        QMetaObject::invokeMethod(
            listener,
            [this] {
                listening = listener->Listen();
                QObject::connect(listener, &TInstanceListener::ActivationRequested,
                                 [this] { ++activations; });
            },
            Qt::BlockingQueuedConnection);
    }
    ~RunningInstance()
    {
        QMetaObject::invokeMethod(
            listener, [this] { delete listener; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }

    QThread thread;
    TInstanceListener *listener = nullptr;
    bool listening = false;
    std::atomic<int> activations = 0;
};

TEST(CheckRunningTest, AnInstanceAnsweringWithTheIdIsFoundAndComesToTheFront)
{
    RunningInstance running(kClass, HalvoniInstanceId);
    ASSERT_TRUE(running.listening);
    EXPECT_TRUE(CheckRunning(kClass, HalvoniInstanceId, false));
    EXPECT_EQ(running.activations, 0);
    EXPECT_TRUE(CheckRunning(kClass, HalvoniInstanceId, true));
    EXPECT_EQ(running.activations, 1);
}

TEST(CheckRunningTest, APeerWithAnotherIdOrNoneIsNoInstance)
{
    EXPECT_FALSE(CheckRunning(kClass, HalvoniInstanceId, true)); // nobody listens
    {
        RunningInstance other(kClass, kOtherId);
        ASSERT_TRUE(other.listening);
        EXPECT_FALSE(CheckRunning(kClass, HalvoniInstanceId, true));
        EXPECT_EQ(other.activations, 0);
    }
    // the socket of another class is not looked at
    RunningInstance running(kClass, HalvoniInstanceId);
    EXPECT_FALSE(CheckRunning(kClass + u"2"_s, HalvoniInstanceId, true));
    EXPECT_EQ(running.activations, 0);
}

TEST(CheckRunningTest, APeerThatSendsGarbageOrNothingIsNoInstance)
{
    // a server of another program on the name: it answers nothing and closes
    QThread thread;
    auto *server = new QLocalServer;
    server->moveToThread(&thread);
    thread.start();
    bool listening = false;
    QMetaObject::invokeMethod(
        server,
        [&] {
            QLocalServer::removeServer(InstanceSocketPath(kClass));
            listening = server->listen(InstanceSocketPath(kClass));
            QObject::connect(server, &QLocalServer::newConnection, server, [server] {
                while (QLocalSocket *s = server->nextPendingConnection()) {
                    s->write("no");
                    s->flush();
                    s->disconnectFromServer();
                }
            });
        },
        Qt::BlockingQueuedConnection);
    ASSERT_TRUE(listening);
    EXPECT_FALSE(CheckRunning(kClass, HalvoniInstanceId, true, 500));
    QMetaObject::invokeMethod(
        server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();

    // the socket file it left behind does not keep the next instance from listening
    RunningInstance next(kClass, HalvoniInstanceId);
    EXPECT_TRUE(next.listening);
    EXPECT_TRUE(CheckRunning(kClass, HalvoniInstanceId, false));
}

// A second start (for another client too: it ends before it reads its command line's
// client) brings the running program to the front and says why it ends, with no window of its
// own beside the message.
TEST(CheckRunningTest, ASecondStartHandsOverAndSaysWhyItEnds)
{
    RunningInstance running(HalvoniMainWindowClass(), HalvoniInstanceId);
    ASSERT_TRUE(running.listening);
    TestSupport::Responder().Reset();
    const int code = RunHalvoni({u"/nowhere/bin/Halvoni"_s, {}, TestSupport::FreshDir(u"cfg"_s)});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(running.activations, 1);
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
    EXPECT_EQ(TestSupport::Responder().Texts(), QStringList{HalvoniAlreadyRunningMessage()});
}

TEST(CheckRunningTest, TheSocketIsPerDisplay)
{
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    qputenv("DISPLAY", ":1");
    const QString first = InstanceSocketPath(kClass);
    qputenv("DISPLAY", "host:2.0");
    const QString second = InstanceSocketPath(kClass);
    qputenv("DISPLAY", display);
    qputenv("WAYLAND_DISPLAY", wayland);
    if (display.isEmpty())
        qunsetenv("DISPLAY");
    if (wayland.isEmpty())
        qunsetenv("WAYLAND_DISPLAY");
    EXPECT_NE(first, second);
    EXPECT_FALSE(second.section(u'/', -1).contains(u':'));
}

} // namespace

// A second start whose check went unanswered (the running instance was busy) does not take
// the name from the running instance: it does not listen, and the first one still answers.
TEST(CheckRunningTest, ASecondListenerNeverTakesTheNameOfALiveInstance)
{
    RunningInstance running(kClass, HalvoniInstanceId);
    ASSERT_TRUE(running.listening);
    TInstanceListener second(kClass, HalvoniInstanceId);
    EXPECT_FALSE(second.Listen());
    EXPECT_FALSE(second.IsListening());
    EXPECT_TRUE(CheckRunning(kClass, HalvoniInstanceId, true));
    EXPECT_EQ(running.activations, 1);
}

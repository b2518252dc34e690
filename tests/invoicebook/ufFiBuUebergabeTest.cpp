#include "invoicebook/forms/ufFiBuUebergabe.h"

#include "UebergabeDaten.h"
#include "UebergabeUmgebung.h"
#include "common/CuttingProxy.h"
#include "common/PaintLog.h"
#include "common/TestSupport.h"
#include "foundation/uMorvekBasisInfos.h"
#include "invoicebook/uDataModule.h"
#include "invoicebook/uFiBuSchnittstelle.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "platform/Dialogs.h"
#include "ui/DatabaseWaitDisplay.h"

#include <QtCore/QScopeGuard>
#include <QtGui/QBackingStore>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using namespace UebergabeUmgebung;

namespace {

// Client 5 keeps its data in the test's interface folder.
class FiBuUebergabeFormTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!env.Open(engineName()))
            GTEST_FAIL() << "no " << engineName().toStdString();
        auto client = std::make_unique<TMandantenListItem>();
        client->Nummer = 5;
        client->Pfad = env.dir;
        MandantenList().Add(std::move(client));
        firma = UebergabeDaten::Firmeneintrag(1);
        liste.Uebertragen = [this](int lfdNr, const QString &kuerzel) {
            uebertragen.append(lfdNr);
            EXPECT_EQ(kuerzel, kKuerzel);
        };
        liste.Neuladen = [this] {
            ++neugeladen;
            messagesAtReload = int(TestSupport::Responder().messages.size());
        };
    }
    void TearDown() override { ResetMorvekBasisInfos(); }
    virtual QString engineName() const { return u"sqlite"_s; }

    TUmgebung env;
    std::unique_ptr<TFirmenListItem> firma;
    TUebergabeListe liste;
    QList<int> uebertragen;
    int neugeladen = 0;
    int messagesAtReload = -1;
};

TEST_F(FiBuUebergabeFormTest, RunTellsTheListBeforeTheSuccessMessage)
{
    const QList<int> heads = env.Insert(1);
    EXPECT_TRUE(sbToFibuClick(nullptr, env.db, *firma, 5, liste));
    EXPECT_EQ(uebertragen, heads);
    EXPECT_EQ(neugeladen, 1);
    // the confirmation came before, the success message after the reload
    EXPECT_EQ(messagesAtReload, 1);
    ASSERT_EQ(TestSupport::Responder().messages.size(), 2);
    EXPECT_TRUE(TestSupport::Responder().messages[1].text.startsWith(
        u"Die Buchungen wurden in die Schnittstellendateien "_s));
    EXPECT_EQ(env.File(sdBuchungen), goldenLauf1(sdBuchungen));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(FiBuUebergabeFormTest, FailedRunIsShownOnceAndLeavesTheList)
{
    env.Insert(1);
    TFiBuSchnittstelle::SetWriteHook([](TSchnittstelle, int, const char *, qint64) -> qint64 {
        errno = ENOSPC;
        return -1;
    });
    EXPECT_FALSE(sbToFibuClick(nullptr, env.db, *firma, 5, liste));
    EXPECT_TRUE(uebertragen.isEmpty());
    EXPECT_EQ(neugeladen, 0);
    const QList<TRecordingResponder::Shown> &shown = TestSupport::Responder().messages;
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].type, mtError);
    EXPECT_TRUE(shown[1].text.startsWith(
        u"Die Übergabe an die FiBu wurde abgebrochen, es wurde nichts übertragen."_s));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(FiBuUebergabeFormTest, DeclinedRunTellsNothing)
{
    env.Insert(1);
    TestSupport::Responder().answers = {mrNo};
    EXPECT_FALSE(sbToFibuClick(nullptr, env.db, *firma, 5, liste));
    EXPECT_TRUE(uebertragen.isEmpty());
    EXPECT_EQ(neugeladen, 0);
    EXPECT_FALSE(QFile::exists(SchnittstellenDatei(env.dir, sdBuchungen)));
}

// The transfer on MariaDB through the forwarder, whose statements wait at most two seconds for
// an answer.
class FiBuUebergabeWarteTest : public FiBuUebergabeFormTest
{
protected:
    void SetUp() override
    {
        FiBuUebergabeFormTest::SetUp();
        if (HasFatalFailure())
            return;
        proxy = std::make_unique<TestSupport::CuttingProxy>(env.engine.Server());
        env.db.Params() << u"READ_TIMEOUT=60"_s << u"SHORT_READ_TIMEOUT=2"_s;
        SuiteDb::OpenMariaDb(env.db, proxy->Through(), env.engine.DatabaseName());
    }
    QString engineName() const override { return u"mariadb"_s; }

    std::unique_ptr<TestSupport::CuttingProxy> proxy;
};

// While a statement of the transfer is held on a silent line, the window that gave the command
// shows over its foot what waits for the database: the check for invoices, then the run, each
// shown and painted before its statements and hidden before the command asks or reports.
TEST_F(FiBuUebergabeWarteTest, TheWindowShowsThatTheTransferWaitsForTheDatabase)
{
    env.Insert(1);
    QWidget window;
    window.resize(600, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window)); // as the window of a user's command
    TestSupport::PaintLog seen(TDatabaseWaitDisplay::StripName());
    // how far the command has got: the statement held, the strip the window's, messages shown
    seen.At = [&] {
        const bool inWindow = window.findChild<QLabel *>(TDatabaseWaitDisplay::StripName());
        return QString(proxy->HasCut() ? u"gehalten"_s : u"frei"_s) +
               (inWindow ? u", im Fenster, "_s : u", "_s) +
               QString::number(TestSupport::Responder().messages.size()) + u" Meldungen"_s;
    };
    env.db.ShortWaits().Execute(u"SELECT 1"_s);
    proxy->ArmAtText(TestSupport::CuttingProxy::Cut::Hold, "UPDATE");
    EXPECT_FALSE(sbToFibuClick(&window, env.db, *firma, 5, liste));
    proxy->Release(); // the held statement arrives now
    proxy->Disarm();
    const QString wartet = u" – warte auf die Datenbank …"_s;
    EXPECT_EQ(seen.log, QStringList({u"gezeigt @ frei, im Fenster, 0 Meldungen"_s,
                                     u"gemalt: Die Übergabe an die FiBu wird vorbereitet"_s +
                                         wartet + u" @ frei, im Fenster, 0 Meldungen"_s,
                                     u"versteckt @ frei, im Fenster, 0 Meldungen"_s,
                                     u"gezeigt @ frei, im Fenster, 1 Meldungen"_s,
                                     u"gemalt: Die Rechnungen werden an die FiBu übergeben"_s +
                                         wartet + u" @ frei, im Fenster, 1 Meldungen"_s,
                                     u"versteckt @ gehalten, im Fenster, 1 Meldungen"_s}));
    const QList<TRecordingResponder::Shown> &shown = TestSupport::Responder().messages;
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].type, mtError);
    EXPECT_TRUE(uebertragen.isEmpty());
    EXPECT_EQ(window.findChild<QLabel *>(TDatabaseWaitDisplay::StripName()), nullptr);
}

// The question just answered lay over the window, and the window system's call to paint the
// window again waits in the event loop, which the run blocks next: the window is painted whole
// before the run's first statement, so that while a statement is held the window shows the
// strip and no trace of the question.
TEST_F(FiBuUebergabeWarteTest, TheQuestionJustAnsweredIsNotLeftOverTheWindowWhileTheRunWaits)
{
    env.Insert(1);
    QWidget window;
    window.resize(600, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QColor question(255, 0, 255);
    // the question's pixels stay where it was, as on a screen, until the window is painted
    struct TQuestionOverTheWindow : TRecordingResponder
    {
        QWidget *window = nullptr;
        QColor colour;
        int Message(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons,
                    const QString &caption) override
        {
            if (type == mtConfirmation) {
                QBackingStore *store = window->backingStore();
                const QRect area(150, 100, 300, 150);
                store->beginPaint(area);
                {
                    QPainter painter(store->paintDevice());
                    painter.fillRect(area, colour);
                }
                store->endPaint();
            }
            return TRecordingResponder::Message(text, type, buttons, caption);
        }
    } answering;
    answering.window = &window;
    answering.colour = question;
    SetDialogResponder(&answering);
    const auto restore = qScopeGuard([] { SetDialogResponder(&TestSupport::Responder()); });
    auto *screen = dynamic_cast<QImage *>(window.backingStore()->paintDevice());
    ASSERT_NE(screen, nullptr);

    // what the window shows while the run's statement is held
    QImage seen;
    std::atomic<bool> done{false};
    std::thread grab([&] {
        while (!done && !proxy->HasCut())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (proxy->HasCut())
            seen = screen->copy(); // the window's thread is blocked in the driver
    });
    env.db.ShortWaits().Execute(u"SELECT 1"_s);
    // not the run's first statement, which would run again on a new connection
    proxy->ArmAtText(TestSupport::CuttingProxy::Cut::Hold, "max(UebergabeNr)");
    EXPECT_FALSE(sbToFibuClick(&window, env.db, *firma, 5, liste));
    done = true;
    grab.join();
    proxy->Release();
    proxy->Disarm();
    ASSERT_EQ(answering.messages.size(), 2);
    EXPECT_EQ(answering.messages[0].type, mtConfirmation);
    ASSERT_FALSE(seen.isNull()) << "the statement was not held";
    int questionPixels = 0;
    for (int y = 0; y < seen.height(); ++y) {
        for (int x = 0; x < seen.width(); ++x)
            questionPixels += seen.pixelColor(x, y) == question ? 1 : 0;
    }
    EXPECT_EQ(questionPixels, 0);
    // the strip across the foot
    const QColor strip = window.palette().color(QPalette::ToolTipBase);
    EXPECT_EQ(seen.pixelColor(300, seen.height() - 3), strip);
}

} // namespace

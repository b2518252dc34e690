// The background reader of the personal accounts: its own connection, the hand-over of
// its lists on the main thread, quick company switches against a data source made slow by
// a hook between rows, and ends without deadlock or leak. No sleeps: the reader is held
// at a row until the test lets it go.
#include "masterdata/uPersonenkontenThread.h"

#include "KontenExpectations.h"
#include "SuiteEngine.h"
#include "common/TestSupport.h"
#include "common/TraceCapture.h"
#include "masterdata/uMorvekFirmen32.h"
#include "masterdata/uMorvekKontenstamm32.h"
#include "platform/Exception.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <semaphore>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

using KontenExpectations::accountsWithAddress;
using KontenExpectations::numbersOf;

const QString kNotConnected = u"MorvekKontenstamm32.DLL: Database not connected!"_s;

// Records on which thread each message box was asked for.
class ThreadRecordingResponder : public TRecordingResponder
{
public:
    int Message(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons,
                const QString &caption) override
    {
        threads.append(QThread::currentThread());
        return TRecordingResponder::Message(text, type, buttons, caption);
    }
    QList<QThread *> threads;
};

class ScopedResponder
{
public:
    explicit ScopedResponder(IDialogResponder *responder) { SetDialogResponder(responder); }
    ~ScopedResponder() { SetDialogResponder(&TestSupport::Responder()); }
};

class PersonenkontenThreadTest : public testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        itemsBefore = TKontenListItem::InstanceCount();
        if (!engine.Open(QString::fromLatin1(GetParam()), db, builder))
            GTEST_FAIL() << "no MariaDB server";
        InitFirmen32(QString(), varFiBu, &db);
        InitKontenstamm32(QString(), varFiBu, &db);
        ASSERT_NE(GetCompanies(), nullptr);
    }
    void TearDown() override
    {
        reader.reset();
        DoneKontenstamm32();
        DoneFirmen32();
        EXPECT_EQ(TKontenListItem::InstanceCount(), itemsBefore);
    }

    TFirmenListItem *company(int firma) { return GetCompanies()->ItemOf(firma); }

    std::unique_ptr<TPersonenkontenThread> makeReader(int firma, int *finishedCalls,
                                                      QList<QThread *> *finishedOn = nullptr)
    {
        auto t = std::make_unique<TPersonenkontenThread>(true, [finishedCalls, finishedOn] {
            ++*finishedCalls;
            if (finishedOn)
                finishedOn->append(QThread::currentThread());
        });
        t->AktuelleFirma = company(firma);
        t->ReadKredit = true;
        t->ReadDebit = true;
        return t;
    }

    bool shares(int firma) { return company(firma)->UEBERGR_ANSCHRIFT; }

    int itemsBefore = 0;
    SuiteDb::TSuiteDatabase builder{SuiteDb::TSeed{SuiteEngine::Today()}};
    TDatabase db;
    SuiteEngine engine;
    std::unique_ptr<TPersonenkontenThread> reader;
};

TEST_P(PersonenkontenThreadTest, ReadsCreditorsThenDebtorsAndHandsThemOverOnTheMainThread)
{
    TraceCapture trace;
    int finished = 0;
    QList<QThread *> finishedOn;
    reader = makeReader(1, &finished, &finishedOn);
    TKontenList &kreditoren = KreditorenCache();
    TKontenList &debitoren = DebitorenCache();
    reader->Start();
    // whatever the reader has read by now, the caches change only when the main thread
    // serves the hand-over
    EXPECT_EQ(kreditoren.Count(), 0);
    EXPECT_FALSE(reader->FinishedKredit());
    reader->WaitFor();

    EXPECT_TRUE(reader->Terminated());
    EXPECT_TRUE(reader->FinishedKredit());
    EXPECT_TRUE(reader->FinishedDebit());
    EXPECT_EQ(reader->KreditStatus(), TKontenReadStatus::Complete);
    EXPECT_EQ(reader->DebitStatus(), TKontenReadStatus::Complete);
    EXPECT_EQ(&KreditorenCache(), &kreditoren);
    EXPECT_EQ(numbersOf(kreditoren), accountsWithAddress(builder, 1, 2, shares(1)));
    EXPECT_EQ(numbersOf(debitoren), accountsWithAddress(builder, 1, 1, shares(1)));
    ASSERT_GT(kreditoren.Count(), 0);
    EXPECT_EQ(kreditoren.Items(0)->Owner(), &kreditoren);
    ASSERT_NE(kreditoren.Items(0)->Adresse, nullptr);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(finishedOn, QList<QThread *>{qApp->thread()});
    EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty());

    // the range is recorded: the main thread's request needs no query any more
    db.Execute(u"DELETE FROM "_s + builder.Table(u"Personenkonto"_s).Name(engine.Kind));
    TKontenList *list = nullptr;
    GetKreditoren(1, 1, list, false);
    EXPECT_EQ(list, &kreditoren);
    EXPECT_EQ(numbersOf(*list), accountsWithAddress(builder, 1, 2, shares(1)));

    QStringList messages;
    for (const auto &r : trace.OfKind(tkGetData)) {
        if (r.text.startsWith(u"TPersonenkontenThread.Execute: "_s))
            messages.append(r.text.mid(31));
    }
    EXPECT_EQ(messages,
              (QStringList{u"Kreditoren einlesen Firma [1]"_s, u"Debitoren einlesen Firma [1]"_s,
                           u"Calling OnFinished"_s, u"Firma [1] abgeschlossen"_s}));
}

TEST_P(PersonenkontenThreadTest, QuickCompanySwitchAbortsTheFirstReaderAndKeepsTheSecondsLists)
{
    std::counting_semaphore<> entered(0);
    int finishedFirst = 0, finishedSecond = 0;
    reader = makeReader(1, &finishedFirst);
    // a slow source: the first reader stays at its first row until reading is aborted
    reader->RowHook = [&entered] {
        entered.release();
        KontenReadAbortFlag().wait(false);
    };
    reader->Start();
    ASSERT_TRUE(entered.try_acquire_for(60s)) << "the first reader never reached a row";

    // the switch: stop the first reader, then start the second
    StopPersonenkontenThread(reader);
    EXPECT_EQ(reader, nullptr);
    EXPECT_FALSE(KontenReadAborted());
    EXPECT_EQ(finishedFirst, 1);
    // the aborted lists never reached the caches
    EXPECT_EQ(KreditorenCache().Count(), 0);
    EXPECT_EQ(KreditorenCache().FirmennummerVon, -1);
    EXPECT_EQ(DebitorenCache().Count(), 0);

    reader = makeReader(2, &finishedSecond);
    reader->Start();
    reader->WaitFor();
    EXPECT_EQ(finishedSecond, 1);
    EXPECT_EQ(reader->KreditStatus(), TKontenReadStatus::Complete);
    EXPECT_EQ(numbersOf(KreditorenCache()), accountsWithAddress(builder, 2, 2, shares(2)));
    EXPECT_EQ(numbersOf(DebitorenCache()), accountsWithAddress(builder, 2, 1, shares(2)));
    for (const TKontenList *list : {&KreditorenCache(), &DebitorenCache()}) {
        EXPECT_EQ(list->FirmennummerVon, 2);
        for (int i = 0; i < list->Count(); ++i)
            EXPECT_EQ(list->Items(i)->Firmennummer, 2);
    }
    EXPECT_EQ(finishedFirst, 1);
    EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty());
}

TEST_P(PersonenkontenThreadTest, DestroyingARunningReaderStopsItWithoutCallingBack)
{
    std::counting_semaphore<> entered(0);
    int finished = 0;
    reader = makeReader(1, &finished);
    TPersonenkontenThread *raw = reader.get();
    reader->RowHook = [&entered, raw] {
        entered.release();
        raw->AbortFlag().wait(false);
    };
    reader->Start();
    ASSERT_TRUE(entered.try_acquire_for(60s));
    reader.reset();
    // what the reader posted went with it
    QCoreApplication::processEvents();
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(KreditorenCache().Count(), 0);
    EXPECT_FALSE(KontenReadAborted());
}

TEST_P(PersonenkontenThreadTest, ListsReadBeforeAReloadDoNotReachTheNewCaches)
{
    std::counting_semaphore<> entered(0);
    std::binary_semaphore go(0);
    int finished = 0;
    reader = makeReader(1, &finished);
    bool first = true;
    reader->RowHook = [&] {
        if (std::exchange(first, false)) {
            entered.release();
            go.acquire();
        }
    };
    reader->Start();
    ASSERT_TRUE(entered.try_acquire_for(60s));
    // the master data are read afresh while the reader is still at work
    InitKontenstamm32(QString(), varFiBu, &db);
    go.release();
    reader->WaitFor();
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(reader->FinishedKredit());
    EXPECT_FALSE(reader->FinishedDebit());
    EXPECT_EQ(KreditorenCache().Count(), 0);
    EXPECT_EQ(DebitorenCache().Count(), 0);
}

TEST_P(PersonenkontenThreadTest, FailedConnectionIsShownOnTheMainThreadAndKeepsTheCaches)
{
    ThreadRecordingResponder responder;
    ScopedResponder scoped(&responder);
    // the creditors of company 2, read by the main thread before
    TKontenList *list = nullptr;
    GetKreditoren(2, 2, list, false);
    ASSERT_NE(list, nullptr);
    const QList<int> before = numbersOf(*list);

    int finished = 0;
    reader = makeReader(1, &finished);
    reader->ConnectionFactory = [] {
        auto db = std::make_unique<TDatabase>();
        db->SetLoginPrompt(false);
        db->SetConnectionString(u"DRIVER={Kein solcher Treiber};Database=x"_s);
        return db;
    };
    reader->Start();
    // queued for the main thread, not shown from the reader
    EXPECT_TRUE(responder.Texts().isEmpty());
    reader->WaitFor();
    EXPECT_EQ(responder.Texts(), QStringList{kNotConnected});
    EXPECT_EQ(responder.threads, QList<QThread *>{qApp->thread()});
    EXPECT_EQ(finished, 1);
    // the reading is over, the caches keep what they had
    EXPECT_TRUE(reader->FinishedKredit());
    EXPECT_EQ(reader->KreditStatus(), TKontenReadStatus::NotRead);
    EXPECT_EQ(numbersOf(KreditorenCache()), before);
    EXPECT_EQ(KreditorenCache().FirmennummerVon, 2);
}

TEST_P(PersonenkontenThreadTest, ReaderWithNothingToReadOnlyCallsBack)
{
    int connections = 0;
    int finished = 0;
    reader = makeReader(1, &finished);
    reader->ReadKredit = false;
    reader->ReadDebit = false;
    reader->ConnectionFactory = [&connections] {
        ++connections;
        return std::unique_ptr<TDatabase>();
    };
    reader->Start();
    reader->WaitFor();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(connections, 0);
    EXPECT_FALSE(reader->FinishedKredit());
    EXPECT_FALSE(reader->FinishedDebit());
    EXPECT_TRUE(TestSupport::Responder().Texts().isEmpty());

    // created running: no company, nothing asked for; without a callback it ends quietly
    TPersonenkontenThread running(false, {});
    EXPECT_TRUE(running.Started());
    running.WaitFor();
    EXPECT_TRUE(running.Terminated());
}

INSTANTIATE_TEST_SUITE_P(Engines, PersonenkontenThreadTest, testing::Values("sqlite", "mariadb"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

} // namespace

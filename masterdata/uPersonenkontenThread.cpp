/*
 * Reads one company's creditors and debtors in a worker thread and passes the results to the main
 * thread. Start copies all inputs into members before the thread runs, so the reader needs no lock
 * for them. execute opens its own connection, fills a separate list per account kind and posts
 * each one as a queued call. handOver then moves it into the shared cache on the main thread,
 * which is why the caches need no lock here. Stopping works through atomic flags that the read
 * looks at between rows.
 */
#include "masterdata/uPersonenkontenThread.h"

#include "foundation/uSQL.h"
#include "foundation/uTrace.h"
#include "masterdata/MorvekFirmen32TypeDef.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/Exception.h"
#include "platform/ExceptionText.h"
#include "platform/PlatformHooks.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QThread>

#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kExecute = u"TPersonenkontenThread.Execute: "_s;
const QString kThreadNotConnected = u"MorvekKontenstamm32.DLL: Database not connected!"_s;

// The reader's own connection, set up like the unit's database.
TPersonenkontenThread::TConnectionFactory copyOfKontenDatabase(TDatasourceType kind)
{
    // Runs on the main thread, called by Start. The settings are copied by value into the returned
    // function, so the reader thread never touches the source database object.
    const TDatabase *source = KontenDatabase();
    // The factory then yields a null connection, which execute reports as not connected.
    if (!source)
        return [] { return std::unique_ptr<TDatabase>(); };
    struct Settings
    {
        QString databaseName, alias, driver, connectionString;
        QStringList params, session;
        bool recording = false;
    };
    Settings s{source->DatabaseName() + u" (Personenkonten)"_s,
               source->AliasName(),
               source->DriverName(),
               source->ConnectionString(),
               source->Params(),
               SessionSetupStatements(kind),
               source->Recording()};
    return [s] {
        auto db = std::make_unique<TDatabase>();
        db->SetDatabaseName(s.databaseName);
        db->SetAliasName(s.alias);
        db->SetDriverName(s.driver);
        db->Params() = s.params;
        db->SetConnectionString(s.connectionString);
        // The connection is opened in the reader thread, where no login dialog may be shown.
        db->SetLoginPrompt(false);
        db->SetKeepConnection(true);
        db->SetRecording(s.recording);
        const QStringList session = s.session;
        // Has to be installed before the connection is opened. The statements are captured by
        // value because the hook outlives this function call.
        db->SetAfterConnect([session](TDatabase &connected) {
            for (const QString &statement : session)
                connected.Execute(statement);
        });
        return db;
    };
}

} // namespace

TPersonenkontenThread::TPersonenkontenThread(bool CreateSuspended, TCallBackProc OnFinishedProc,
                                             QObject *parent)
    : QObject(parent), OnFinished(std::move(OnFinishedProc))
{
    if (!CreateSuspended)
        Start();
}

TPersonenkontenThread::~TPersonenkontenThread()
{
    if (m_thread) {
        // Setting the flag first lets the wait end at the next row instead of after the whole
        // table.
        Abort();
        // the reader never waits for this thread, so a plain wait cannot block; its calls
        // still queued for this object go with it
        m_thread->wait();
    }
}

void TPersonenkontenThread::Start()
{
    // An object serves for one run only; the finished flags and the abort flag are not reset
    // anywhere.
    MORVEK_CHECK(!m_thread);
    MORVEK_CHECK(QThread::currentThread() == thread());
    m_companies.clear();
    m_firma = 0;
    if (AktuelleFirma) {
        m_companies.append(KontenFirmaOf(*AktuelleFirma));
        m_firma = AktuelleFirma->Firmennummer;
    }
    m_kind = CurrentDatasourceType();
    // Remembered so that handOver can tell whether the master data was initialised again while the
    // reader was working.
    m_generation = KontenCacheGeneration();
    m_readKredit = ReadKredit;
    m_readDebit = ReadDebit;
    m_factory = ConnectionFactory ? ConnectionFactory : copyOfKontenDatabase(m_kind);
    m_rowHook = RowHook;
    // Everything execute reads must be assigned above this point; later changes to the public
    // fields do not reach the reader.
    m_thread.reset(QThread::create([this] { execute(); }));
    m_thread->setObjectName(u"Personenkonten"_s);
    m_thread->start();
}

void TPersonenkontenThread::Abort()
{
    m_abort.store(true);
    // Wakes a thread blocked in wait on the flag. The store has to come first, otherwise that
    // thread would see the old value and go on sleeping.
    m_abort.notify_all();
}

void TPersonenkontenThread::Discard()
{
    MORVEK_CHECK(QThread::currentThread() == thread());
    m_discarded = true;
    Abort();
}

void TPersonenkontenThread::WaitFor()
{
    if (!m_thread)
        return;
    MORVEK_CHECK(QThread::currentThread() == thread());
    // Waits in slices of 10 ms and runs queued calls in between, so slots of ListFinished and the
    // OnFinished callback may execute inside this call.
    while (!m_thread->wait(QDeadlineTimer(10)))
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // what the reader posted just before its end
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void TPersonenkontenThread::traceMessage(const QString &text) const
{
    if (TraceActive)
        TraceMsg(tkGetData, 0, text);
}

// The call runs in the thread this object lives in and is dropped if the object is destroyed
// before its turn.
void TPersonenkontenThread::post(std::function<void()> call)
{
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void TPersonenkontenThread::execute()
{
    const QString firma = QString::number(m_firma);
    std::unique_ptr<TDatabase> db;
    bool connected = false;
    // With neither list requested no connection is opened and no error is shown, but the closing
    // calls are still posted.
    if (m_readKredit || m_readDebit) {
        try {
            db = m_factory();
            if (db && !db->Connected())
                db->Open();
            connected = db && db->Connected();
        } catch (const Exception &e) {
            TraceMsg(tkError, 0, kExecute + e.Message());
        }
        if (!connected)
            post([] { MessageDlg(kThreadNotConnected, mtError, mbOK); });
    }

    const auto read = [&](int satzart) {
        // Shared ownership keeps the list alive until the main thread has run the posted call, and
        // it allows the lambda to be copied, which std::function requires.
        auto list = std::make_shared<TKontenList>();
        if (connected) {
            TKontenReadOptions options;
            options.Kind = m_kind;
            options.Satzart = satzart;
            options.Stop = &m_abort;
            options.RowHook = m_rowHook;
            try {
                ReadPersonenkonten(*db, m_companies, m_firma, m_firma, *list, options);
            } catch (const std::exception &e) {
                TraceMsg(tkError, 0, kExecute + ExceptionText(e));
                // The failure travels as a status of the list, so the hand-over still takes place
                // and users waiting for the finished flag are released.
                list->SetReadStatus(TKontenReadStatus::Failed,
                                    u"Die Personenkonten der Firma "_s + firma +
                                        u" konnten nicht gelesen werden."_s);
            }
        }
        post([this, satzart, list] { handOver(satzart, list); });
    };

    if (m_readKredit) {
        traceMessage(kExecute + u"Kreditoren einlesen Firma ["_s + firma + u']');
        read(2);
    }
    if (m_readDebit) {
        traceMessage(kExecute + u"Debitoren einlesen Firma ["_s + firma + u']');
        read(1);
    }
    traceMessage(kExecute + u"Calling OnFinished"_s);
    // Posted after the lists. Queued calls from one thread to the same object keep their order, so
    // both hand-overs run before this one.
    post([this] { finished(); });
    traceMessage(kExecute + u"Firma ["_s + firma + u"] abgeschlossen"_s);
    // the connection closes in the thread that opened it
    db.reset();
    // Says only that the reader is done; the posted hand-overs may still be waiting in the main
    // thread's queue.
    m_terminated.store(true);
}

void TPersonenkontenThread::handOver(int satzart, const std::shared_ptr<TKontenList> &list)
{
    const bool kredit = satzart == 2;
    const TKontenReadStatus status = list->ReadStatus();
    if (status == TKontenReadStatus::Aborted || m_discarded)
        return;
    // A list read under an older generation must not replace newer cache contents. It returns
    // before the flag is set, so the list never counts as finished.
    if (m_generation != KontenCacheGeneration()) {
        traceMessage(kExecute + u"Liste verworfen: die Stammdaten wurden neu eingelesen"_s);
        return;
    }
    // not connected: the cache keeps what it had, the reading is over all the same
    if (status != TKontenReadStatus::NotRead) {
        // The order matters from here on: cache first, then status, then flag, then signal, so
        // whoever sees the flag or receives the signal finds the new items in place.
        TKontenList &cache = kredit ? KreditorenCache() : DebitorenCache();
        cache.TakeOver(*list);
    }
    (kredit ? m_kreditStatus : m_debitStatus) = status;
    (kredit ? m_finishedKredit : m_finishedDebit).store(true);
    Q_EMIT ListFinished(satzart);
}

void TPersonenkontenThread::finished()
{
    if (OnFinished && !m_discarded)
        OnFinished();
}

void StopPersonenkontenThread(std::unique_ptr<TPersonenkontenThread> &thread)
{
    if (!thread)
        return;
    // This flag applies to every reader. It may be cleared only after the thread has ended, or the
    // running read could miss it; left set, it would stop the next reader as well.
    AbortKontenRead();
    thread->WaitFor();
    thread.reset();
    ResetKontenRead();
}

#pragma once

// The background reader of one company's creditors and debtors (with addresses), so that
// a company switch does not wait for the slowest read of the master data.
//
// How the lists change hands:
// - The reader opens a database connection of its own in its thread (by default with the
//   settings of KontenDatabase() as they were at Start) and closes it there. It never
//   touches the main thread's connection, the company list or the account caches.
// - It reads the creditors first, then the debtors, each into a list of its own.
// - Each list is handed over on the main thread, as a queued call: its items move into
//   the unit's cache (KreditorenCache(), DebitorenCache() of uMorvekKontenstamm32; the
//   cache object stays the same, its items are replaced). Only then does FinishedKredit
//   or FinishedDebit turn true. So a main-thread user (the account dialog, the invoice
//   book's look-ups) may hold a reference to the cache all along and shows or searches it
//   once the flag is true or no reader exists.
// - A list whose read was aborted is not handed over (its flag stays false); one read
//   before the last InitKontenstamm32 neither. A list whose query failed is handed over
//   with ReadStatus Failed and its notice, and its range is not recorded.
// - After both lists OnFinished runs on the main thread. Messages of the reader (no
//   connection) are shown on the main thread too. Traces are written from the reader
//   thread directly (the trace unit serialises itself).
// - Every call from the reader to the main thread is queued and never waited for, so
//   the main thread may block on the reader without a deadlock. WaitFor serves the main
//   thread's queued calls while it waits (not its user input), so that after it every
//   hand-over and OnFinished have run.
//
// The creator's protocol on a company switch: StopPersonenkontenThread on the previous
// reader (abort, wait, free, clear the abort flag), then a new reader: set AktuelleFirma,
// ReadKredit, ReadDebit, Start. The same before InitKontenstamm32 and at program end.

#include "masterdata/MorvekKontenstamm32TypeDef.h"
#include "masterdata/uMorvekKontenstamm32.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <atomic>
#include <functional>
#include <memory>

class QThread;
class TDatabase;
class TFirmenListItem;

class TPersonenkontenThread : public QObject
{
    Q_OBJECT

public:
    using TCallBackProc = std::function<void()>;
    using TConnectionFactory = std::function<std::unique_ptr<TDatabase>()>;

    // CreateSuspended false starts at once (with the fields as they are: no company, no
    // list); the usual way is true, then the fields, then Start.
    TPersonenkontenThread(bool CreateSuspended, TCallBackProc OnFinishedProc,
                          QObject *parent = nullptr);
    // Aborts a running read and waits for the thread (without serving events: nothing of
    // this reader runs on the main thread any more).
    ~TPersonenkontenThread() override;

    // Set on the main thread before Start; read there by Start.
    TFirmenListItem *AktuelleFirma = nullptr; // not owned
    bool ReadKredit = false;
    bool ReadDebit = false;
    TCallBackProc OnFinished;
    // Makes the reader's connection, called in the reader thread; empty: a copy of
    // KontenDatabase()'s settings with the session set-up of the current data-source kind.
    TConnectionFactory ConnectionFactory;
    // Called in the reader thread before each row, before the abort flags are looked at
    // (a slow data source in tests).
    std::function<void()> RowHook;

    // Takes the company, the data-source kind and the connection settings, then starts.
    // Main thread, once.
    void Start();
    bool Started() const { return m_thread != nullptr; }

    // The list is in its cache (set on the main thread by the hand-over).
    bool FinishedKredit() const { return m_finishedKredit.load(); }
    bool FinishedDebit() const { return m_finishedDebit.load(); }
    // How the reads ended (NotRead until the hand-over).
    TKontenReadStatus KreditStatus() const { return m_kreditStatus; }
    TKontenReadStatus DebitStatus() const { return m_debitStatus; }
    // The thread body has ended.
    bool Terminated() const { return m_terminated.load(); }

    // Stops this reader at its next row (the unit's AbortKontenRead stops every reader).
    void Abort();
    // The reader's own abort flag; a slow data source may wait on it (wait(false)).
    const std::atomic<bool> &AbortFlag() const { return m_abort; }
    // Waits for the end while serving the main thread's queued calls (not user input);
    // afterwards every hand-over and OnFinished of this reader have run. Main thread.
    void WaitFor();

Q_SIGNALS:
    // A list is in its cache and its flag is set (Satzart 1 debtors, 2 creditors); on the
    // main thread, right after the hand-over.
    void ListFinished(int Satzart);

private:
    void execute();
    void traceMessage(const QString &text) const;
    void post(std::function<void()> call);
    void handOver(int satzart, const std::shared_ptr<TKontenList> &list);
    void finished();

    std::unique_ptr<QThread> m_thread;
    // taken by Start for the reader thread
    QList<TKontenFirma> m_companies;
    int m_firma = 0;
    TDatasourceType m_kind = dtUnknown;
    int m_generation = 0;
    bool m_readKredit = false;
    bool m_readDebit = false;
    TConnectionFactory m_factory;
    std::function<void()> m_rowHook;

    std::atomic<bool> m_abort{false};
    std::atomic<bool> m_terminated{false};
    std::atomic<bool> m_finishedKredit{false};
    std::atomic<bool> m_finishedDebit{false};
    TKontenReadStatus m_kreditStatus = TKontenReadStatus::NotRead;
    TKontenReadStatus m_debitStatus = TKontenReadStatus::NotRead;
};

// Ends a reader the way a company switch must: AbortKontenRead, WaitFor, free it,
// ResetKontenRead. Nothing when thread is empty. Main thread.
void StopPersonenkontenThread(std::unique_ptr<TPersonenkontenThread> &thread);

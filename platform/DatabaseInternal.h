#pragma once

// The inside of the dataset layer (Database.h) that its units share: the state of a
// connection and of a statement, the engines that differ between ODBC and recording, and
// the helpers of all four units. Only the units of the layer include it:
//   Database.cpp           TDatabase (connection, transactions, a lost link), TTransaction,
//                          the choice of the engine
//   DatabaseQuery.cpp      TSQLStrings and TQuery
//   DatabaseOdbc.cpp       the ODBC engine: the statement, its bound buffers, the block
//                          fetch and the read-ahead thread
//   DatabaseSqlite.cpp     the native SQLite engine: SQLite's C API in place of its driver
//   DatabaseRecording.cpp  the recording engine and its types
//   DatabaseSessions.cpp   the sessions of this workstation's programs noted in files, so
//                          that those a program left behind are ended by the next connection

#include "platform/Database.h"
#include "platform/OdbcEnvironment.h"
#include "platform/SqliteEngine.h"

#include <QtCore/QHash>

#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace DatabaseInternal {

// Rows of one fetch block: as many as fit this many bytes, at most kMaxBlockRows.
constexpr qsizetype kBlockBytes = 1 << 20;
constexpr int kMaxBlockRows = 512;
// Longer texts (characters) and binaries (bytes) are read with SQLGetData row by row.
constexpr SQLULEN kMaxBoundText = 4000;
constexpr SQLULEN kMaxBoundBinary = 8000;
// Rows the native SQLite engine reads ahead into a block of its own.
constexpr int kLiteBlockRows = kMaxBlockRows;

using Odbc::Environment;
using Odbc::FromWide;
using Odbc::Wide;

// Raises the driver's diagnostics of the handle as EODBCError.
[[noreturn]] void raiseOdbc(SQLSMALLINT type, SQLHANDLE handle);

// A trace line with every secret masked, when the kind is wanted.
void trace(int kind, const QString &text, const QString &detail = QString());

// A lost connection as the caller sees it: the German text, the driver's below it.
[[noreturn]] void raiseConnectionLost(const std::exception &error);

// The value of "name=value" in a parameter list (the name in any case); empty when absent.
QString paramValue(const QStringList &params, const QString &name);
// The connection text of a ShortWaits connection: its READ_TIMEOUT replaced by the short one.
QString withShortReadTimeout(const QString &connectionText);

// A session of a MariaDB server as the server lists it: its number, with what tells it from a
// session that got the same number after the server restarted (the server's start) or that
// is not this program's (user and client address).
struct TServerSession
{
    QString server;         // the server as it names itself: host name and port
    qint64 serverStart = 0; // when it started (seconds since 1970)
    qint64 id = 0;
    QString user;
    QString host; // the client's address and port as the server lists the session
    bool operator==(const TServerSession &) const = default;
};

// The sessions of this process's MariaDB connections, open or lost and not yet ended, noted in
// a file of its own in the user's data folder (Morvek/Sitzungen, named by the workstation),
// which names the process and which the process holds locked while it lives. A program that
// ends (or is killed) with a session alive on the server leaves it there; the next connection
// of this workstation to that server ends it (SettleLeftSessions). A file that cannot be
// written is traced: the server's own timeouts end such a session then.
void NoteSession(const TServerSession &session);
void ForgetSession(const TServerSession &session);
// The sessions that programs of this workstation left behind when they ended, for the
// connection whose session is now: in the files no process holds whose process is gone (a
// copy of a living program's file, or one restored from a backup, is not acted on). end is
// asked for each session of now's server and user and answers true when it is settled (ended,
// gone), which drops it from its file; false keeps it. A note of now's server from before its
// last start is dropped, whoever's it was: the restart ended it. What a connection leaves (other
// servers, other users) goes with its file a day after the process was found gone. True when
// none is kept for now; false also when a file cannot be read, and failure then says which
// and why. An error of end passes on after the files are written back.
bool SettleLeftSessions(const TServerSession &now,
                        const std::function<bool(const TServerSession &)> &end, QString &failure);
// The folder of those files.
QString SessionNotesFolder();

struct Column
{
    TFieldType type = ftUnknown;
    SQLSMALLINT sqlType = 0;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
    SQLSMALLINT cType = SQL_C_WCHAR;
    SQLLEN elemSize = 0;
    bool bound = false;
    // Two sets of bound buffers: the block being read and, while the next one is fetched
    // ahead, the block to come. buffer and ind point into the current one.
    std::unique_ptr<char[]> store[2];
    std::unique_ptr<SQLLEN[]> indStore[2];
    char *buffer = nullptr;
    SQLLEN *ind = nullptr;
    // A text column the driver hands over as UTF-8 (narrow): it fills these buffers, and each
    // fetched block is decoded into the UTF-16 ones above, the indicators rewritten to match.
    bool narrow = false;
    SQLLEN narrowSize = 0;
    std::unique_ptr<char[]> narrowStore[2];
    // Read with SQLGetData: the current row's value.
    bool unboundNull = true;
    QString unboundText;
    QByteArray unboundBytes;
    // Cells of the current block whose value was longer than the bound buffer.
    QHash<int, QString> overflowText;
    QHash<int, QByteArray> overflowBytes;

    // The field type and the C type the column is read as; unbound columns go by SQLGetData.
    void readAs(TFieldType field, SQLSMALLINT c, bool bind)
    {
        type = field;
        cType = c;
        bound = bind;
    }
    bool isText() const { return cType == SQL_C_WCHAR; }
    void allocate(int half, int rows)
    {
        store[half].reset(new char[size_t(elemSize) * size_t(rows)]);
        indStore[half].reset(new SQLLEN[size_t(rows)]);
        if (narrow)
            narrowStore[half].reset(new char[size_t(narrowSize) * size_t(rows)]);
    }
    void showHalf(int half)
    {
        buffer = store[half].get();
        ind = indStore[half].get();
    }
    bool truncated(int row) const
    {
        const SQLLEN n = ind[row];
        if (n == SQL_NULL_DATA)
            return false;
        if (n == SQL_NO_TOTAL)
            return true;
        return isText() ? n > elemSize - SQLLEN(sizeof(SQLWCHAR)) : n > elemSize;
    }
};

// A result column of the native SQLite engine: its field type and how its values are read
// (as the ODBC engine reads the driver's column of the same SQL type).
struct LiteColumn
{
    enum Read : unsigned char { Integer, Float, Bit, Date, Time, Stamp, Text, Bytes };
    Read read = Text;
};

// One value of a block the native SQLite engine read: texts and binaries by their place in
// the block's buffers.
struct LiteCell
{
    TFieldData::Kind kind = TFieldData::Null;
    // a number SQLite gave for a text column: its text is made when it is read as text
    // (length -1 until then)
    TFieldData::NumberForm textNumber = TFieldData::NoNumber;
    qint64 integer = 0;
    double number = 0;
    qsizetype offset = 0;
    qsizetype length = 0;
};

struct ParamBuffer
{
    SQLSMALLINT cType = SQL_C_WCHAR;
    SQLSMALLINT sqlType = SQL_WVARCHAR;
    SQLULEN columnSize = 1;
    SQLSMALLINT digits = 0;
    SQLPOINTER data = nullptr;
    SQLLEN bufferLength = 0;
    SQLLEN ind = SQL_NULL_DATA;
    union {
        SQLINTEGER i32;
        SQLBIGINT i64;
        double f;
        unsigned char bit;
        SQL_DATE_STRUCT date;
        SQL_TIME_STRUCT time;
        SQL_TIMESTAMP_STRUCT ts;
    } v{};
    QString text;
    QByteArray bytes;

    // A value of fixed size, kept in the buffer itself.
    template <typename T>
    void bindFixed(SQLSMALLINT c, SQLSMALLINT sql, SQLULEN size, T &slot,
                   std::type_identity_t<T> value)
    {
        cType = c;
        sqlType = sql;
        columnSize = size;
        slot = value;
        data = &slot;
    }
};

// Fetches a query's next block on a thread of its own while the rows before it are read.
// One fetch at a time; the query waits for it before it touches the statement again.
class TReadAhead
{
public:
    TReadAhead() : m_thread([this] { run(); }) {}
    ~TReadAhead()
    {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    TReadAhead(const TReadAhead &) = delete;
    TReadAhead &operator=(const TReadAhead &) = delete;

    void Launch(std::function<SQLRETURN()> fetch)
    {
        {
            std::lock_guard lock(m_mutex);
            m_fetch = std::move(fetch);
            m_done = false;
        }
        m_pending = true;
        m_wake.notify_all();
    }
    bool Pending() const { return m_pending; }
    // The launched fetch's result, once it is done.
    SQLRETURN Await()
    {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return m_done; });
        m_pending = false;
        return m_result;
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_quit || m_fetch; });
            if (!m_fetch)
                return; // asked to quit; a job launched before still runs
            const std::function<SQLRETURN()> fetch = std::exchange(m_fetch, nullptr);
            lock.unlock();
            const SQLRETURN rc = fetch();
            lock.lock();
            m_result = rc;
            m_done = true;
            m_wake.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::function<SQLRETURN()> m_fetch;
    SQLRETURN m_result = SQL_SUCCESS;
    bool m_done = false;
    bool m_quit = false;
    bool m_pending = false; // launched and not yet awaited (the query's thread only)
    std::thread m_thread;
};

// The columns of a native SQLite statement as an open described them, for the next open of
// the same statement (not re-prepared for a changed schema since) instead of asking again.
struct LiteDescription
{
    sqlite3_stmt *stmt = nullptr;
    int reprepared = 0;
    std::vector<LiteColumn> columns;
    QList<TFieldDef> defs;
};

// Statements of the native SQLite engine kept by their text after their query ended, so that
// the next query of the same text is not parsed again (a balance statement runs once per
// account and period with other values). Bounded; the connection frees them when it closes.
class TLiteStatementCache
{
public:
    // Few: a kept statement holds its program's memory, and a run of many texts (a
    // recalculation's accounts) keeps the statements it will not ask for again; many of them
    // left the heap slower for every statement after them.
    static constexpr int kCapacity = 8;
    TLiteStatementCache() = default;
    ~TLiteStatementCache() { Clear(); }
    TLiteStatementCache(const TLiteStatementCache &) = delete;
    TLiteStatementCache &operator=(const TLiteStatementCache &) = delete;
    // A kept statement of that text, taken out of the cache (its bindings cleared) with its
    // description; nullptr (and an empty description) when there is none.
    sqlite3_stmt *Take(const QString &text, LiteDescription &described);
    // Keeps the statement (reset, bindings cleared) with its description; one of that text
    // kept already, or the one used longest ago when the cache is full, is finalized.
    void Give(const QString &text, sqlite3_stmt *st, LiteDescription described);
    void Clear();
    int Count() const { return int(m_items.size()); }

private:
    struct Item
    {
        sqlite3_stmt *st = nullptr;
        quint64 used = 0;
        LiteDescription described;
    };
    QHash<QString, Item> m_items;
    quint64 m_clock = 0;
};

} // namespace DatabaseInternal

struct TDatabase::Private
{
    QString databaseName;
    QString aliasName;
    QString driverName;
    QString connectionString;
    QStringList params;
    bool loginPrompt = true;
    bool keepConnection = true;
    TLoginEvent onLogin;
    TConnectEvent afterConnect;

    SQLHDBC dbc = SQL_NULL_HDBC;
    bool connected = false;
    bool closing = false;
    bool opening = false; // the after-connect hook or the end of lost sessions runs
    bool inTransaction = false;
    bool lost = false; // the link is gone: freed without a rollback
    // A transaction whose connection was lost stays open, dead, until Commit or Rollback ends
    // it: a statement in between would otherwise run on a new connection without it. The
    // error that ended it, for the message.
    bool transactionLost = false;
    QString lostState, lostDriverMessage;
    int lostNative = 0;
    bool autoCommitOff = false; // as the driver was last told
    // The transaction has run no statement yet: a loss there is retried on a new connection.
    bool freshTransaction = false;
    // This connection's session on the server (MariaDB; id 0: not known), and the sessions of
    // connections lost since, until the server has ended them. A lost connection of a server
    // whose sessions are not known by number cannot be ended.
    DatabaseInternal::TServerSession session;
    QList<DatabaseInternal::TServerSession> lostSessions;
    bool lostSessionUnknown = false;
    // Whether the last end of lost sessions (at connect or by EndLostSessions) left none, and
    // why not (for the user).
    bool sessionsSettled = true;
    QString sessionsFailure;
    // The server ends the session when it has been idle this long outside a transaction (a
    // session of short waits; 0: the server's own hours); when the last statement started.
    int idleLimitSeconds = 0;
    std::chrono::steady_clock::time_point lastStatement;
    // ShortWaits: the second connection, and whether this is one.
    std::unique_ptr<TDatabase> shortWaits;
    bool shortReads = false;
    // The step that shows while its statements wait (TDatabaseWait), on this connection.
    TDatabaseWait *wait = nullptr;
    // TDatabaseLockWait: the turn a statement of the watch's thread takes between the pauses
    // of its wait for another connection's lock; the turn is running (a statement started
    // then is refused); when the wait began.
    std::function<bool()> lockWaitTurn;
    std::thread::id lockWaitThread;
    bool inLockWaitTurn = false;
    std::chrono::steady_clock::time_point lockWaitBegan;
    SQLUINTEGER getDataExtensions = 0;
    bool canPosition = false;
    // The driver gives texts as UTF-8 when asked for narrow characters: bound text columns
    // are read so and decoded here, instead of the driver converting each value to UTF-16.
    bool narrowUtf8 = false;
    QString odbcDriverName;
    QString dbmsName;

    // The native SQLite engine: chosen at connect, its connection and the driver's settings.
    bool native = false;
    sqlite3 *lite = nullptr;
    Sqlite::TTarget liteTarget;
    DatabaseInternal::TLiteStatementCache liteCache;
    int readHolds = 0;         // HoldReads without its ReleaseReads
    bool liteReadOpen = false; // the shared read transaction of the holds is open

    bool recording = false;
    QList<TRecordedStatement> recorded;
    QList<TScriptedResult> queue;
    TResultProvider provider;

    std::mutex mutex; // the query list (a reader thread may open queries)
    std::vector<TQuery *> queries;
    // Held by every call into the driver on this connection: a query's block fetched
    // ahead on another thread waits for the statements run meanwhile, and they for it.
    std::recursive_mutex callLock;

    // Commit and Rollback both end the running transaction; without one there is nothing to end.
    void enterTransactionEnd(const QString &step);
    // Raises the lost connection of a transaction that is dead (transactionLost).
    [[noreturn]] void raiseTransactionLost(const QString &step);

    QString connectionText(const QString &user, const QString &password) const;

    QString infoText(SQLUSMALLINT info) const;

    void setAutoCommit(bool on);

    void endTransaction(bool commit);
};

struct TQuery::Private
{
    using Column = DatabaseInternal::Column;
    using ParamBuffer = DatabaseInternal::ParamBuffer;
    using TReadAhead = DatabaseInternal::TReadAhead;

    // The parsed text.
    bool parsed = false;
    QString odbcText;
    QStringList paramNames;
    std::vector<int> markers; // the parameter index of each "?", in order

    SQLHSTMT stmt = SQL_NULL_HSTMT;
    bool prepared = false;
    int requestedBlockRows = 0;

    std::vector<Column> columns;
    std::vector<ParamBuffer> paramBuffers;
    int blockRows = 1;
    bool rowMode = false;
    bool forceRowMode = false;
    SQLULEN fetched = 0;
    int pos = 0;
    qint64 blockStart = 0;
    bool atEnd = false;
    qint64 rowsAffected = -1;
    // The driver's count of the rows of its last fetch.
    SQLULEN driverFetched = 0;
    // The buffers of the current block, and those the driver fetches into.
    int half = 0;
    int boundHalf = 0;
    // Fetch the next block while the current one is read.
    bool readAhead = false;
    std::recursive_mutex *callLock = nullptr;

    // The native SQLite engine: the statement, its columns, and a block of rows read from it
    // (the cells, their texts and binaries), so that the last row stays readable at the end.
    sqlite3_stmt *liteStmt = nullptr;
    // A statement taken from the connection's cache (or prepared for it) goes back there
    // under its text when the cursor ends; one of Prepare stays the query's own.
    TDatabase::Private *liteOwner = nullptr;
    QString liteKey;
    std::vector<DatabaseInternal::LiteColumn> liteColumns;
    // The columns of liteStmt as its last open described them; kept with it in the cache.
    DatabaseInternal::LiteDescription liteDescribed;
    // Open's step to the first row: 1 a row, 0 none, -1 taken by the first fetch
    int liteFirstRow = -1;
    // mutable: the text of a number is written into the block when it is first read
    mutable std::vector<DatabaseInternal::LiteCell> liteCells;
    mutable std::vector<char16_t> liteText;
    std::vector<char> liteBytes;
    int liteFetched = 0; // rows in the block
    int litePos = 0;
    qint64 liteBlockStart = 0;
    bool liteDone = false; // the statement has no more rows

    // Recording: the scripted rows of the open cursor.
    QList<TFieldDef> scriptedDefs;
    std::vector<QVariantList> scriptedRows;
    int scriptedPos = 0;

    // Last, so that it ends before the buffers its fetch writes into.
    std::unique_ptr<TReadAhead> ahead;

    // Waits for a block fetched ahead and drops it.
    void stopReadAhead();

    std::unique_lock<std::recursive_mutex> lockConnection() const;

    void parse(const QString &text);

    void freeStatement();
    // The native statement back into its connection's cache, or finalized.
    void dropLiteStatement();

    // Ends the cursor; the statement handle stays when prepared.
    void releaseCursor();

    // Closes the cursor and forgets bindings; frees a statement that is not kept prepared.
    static void endCursor(SQLHSTMT handle, bool keep);

    void allocStatement(TDatabase::Private &db);

    void bindParams(const TParams &params);

    SQLRETURN run();

    void execute(const TParams &params);

    // Reads the current row's value of a column with SQLGetData, whole.
    void getData(int index, bool &isNull, QString &text, QByteArray &bytes);

    void readUnbound();

    // Values longer than their bound buffer: read again whole where the driver allows,
    // else false (the caller then continues row by row).
    bool fixTruncations(const TDatabase::Private &db);

    void setBlockRows(int rows);

    // A text column of SQLite's driver whose declared type is a number: made one.
    void sqliteNumber(SQLUSMALLINT columnNo, Column &c) const;

    // The field type of a column the driver describes, how it is read, and the size of its
    // field (texts and binaries).
    static void classify(Column &c, int &size);

    QList<TFieldDef> describe(const TDatabase::Private &db);

    // The current row's value of a column, as the dataset layer reads it.
    void fieldData(int index, TFieldData &data) const;

    // The next block of rows; false at the end (the old block then stays current).
    bool fetchBlock(const TDatabase::Private &db, const TParams &params);

    // One fetch into a set of buffers, on whichever thread; the caller holds the
    // connection.
    SQLRETURN fetchInto(int into);
    // The narrow text columns of a fetched block into their UTF-16 buffers; true when a
    // value was too long for them (its indicator then says SQL_NO_TOTAL).
    bool decodeNarrow(int into);

    // Binds the bound columns to one set of their buffers.
    SQLRETURN bindHalf(int into);

    // A full block promises more: its successor is fetched while this one is read.
    void fetchNextAhead();

    // The driver cannot re-read a cut value inside a block: run the statement again
    // fetching one row at a time, skipping the rows already handed out.
    void restartRowByRow(const TDatabase::Private &db, const TParams &params);
};

namespace DatabaseInternal {

// What differs between a database that talks to its driver over ODBC and one in recording
// mode. TDatabase and TQuery call through TEngine and test no mode themselves; engineOf is
// the one place that chooses.
class TEngine
{
public:
    // Builds the statement to record (only the recording engine asks for it).
    using Record = std::function<TRecordedStatement(TRecordedStatement::Kind)>;

    virtual ~TEngine() = default;

    virtual void Connect(TDatabase &owner, TDatabase::Private &db) = 0;
    virtual void Disconnect(TDatabase::Private &db) = 0;
    virtual void Begin(TDatabase::Private &db) = 0;
    // On failure a commit leaves the transaction open for the rollback.
    virtual void End(TDatabase::Private &db, bool commit) = 0;
    virtual QList<TCatalogTable> Catalog(TDatabase::Private &db) = 0;

    virtual void Prepare(TQuery::Private &q, TDatabase::Private &db) = 0;
    // Runs the query; the fields of its result.
    virtual QList<TFieldDef> Open(TQuery::Private &q, TDatabase::Private &db, const TParams &params,
                                  const Record &record) = 0;
    // After Open: true when there is a first row.
    virtual bool FetchFirst(TQuery::Private &q, TDatabase::Private &db, const TParams &params) = 0;
    // Runs a statement without result; the rows affected (-1: unknown).
    virtual qint64 Exec(TQuery::Private &q, TDatabase::Private &db, const TParams &params,
                        const Record &record) = 0;
    // Back to the first row: whether there is one; nullopt when the cursor cannot go back
    // (the query then runs again).
    virtual std::optional<bool> First(TQuery::Private &q) = 0;
    virtual bool Next(TQuery::Private &q, TDatabase::Private &db, const TParams &params) = 0;
    virtual int RecordCount(const TQuery::Private &q) const = 0;
    virtual void FieldData(const TQuery::Private &q, int index, TFieldData &data) const = 0;
    // TDataSet::ReadNumbers of the query from its current row (query: its fields, for the
    // values read as AsFloat reads them): true at the end, false when Row stopped; nullopt
    // where the engine reads them as any dataset does (GetFieldData and Next).
    virtual std::optional<bool> ReadNumbers(TQuery::Private &, TDatabase::Private &, const TQuery &,
                                            std::span<const int>, std::span<double>,
                                            const std::function<bool()> &)
    {
        return std::nullopt;
    }
    // Ends the shared read transaction of TDatabase::HoldReads; raises nothing.
    virtual void EndReads(TDatabase::Private &) {}
};

TEngine &OdbcEngine();
TEngine &RecordingEngine();
TEngine &SqliteEngine();
TEngine &engineOf(const TDatabase::Private &db);

} // namespace DatabaseInternal

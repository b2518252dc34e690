#pragma once

#include "platform/DataSet.h"
#include "platform/Exception.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <thread>

// The database connection and queries, directly on the unixODBC C API (the ODBC
// handles live in Database.cpp). A database in recording mode talks to no engine: it
// keeps every statement with its parameters and answers with scripted rows; tests of
// the SQL texts for the servers we cannot run use it.

class TDatabaseLockWait;
class TDatabaseWait;
class TQuery;
namespace Platform {
class IProgressSink;
}
namespace DatabaseInternal {
struct TServerSession;
}

// An ODBC error, with the driver's own message (the diagnostic records, one a line).
class EODBCError : public EDBEngineError
{
public:
    EODBCError(QString message, QString sqlState, int nativeError,
               SourceLocation where = SourceLocation::current())
        : EDBEngineError(message, where), m_sqlState(std::move(sqlState)),
          m_nativeError(nativeError), m_driverMessage(std::move(message))
    {}
    EODBCError(QString message, QString driverMessage, QString sqlState, int nativeError,
               SourceLocation where)
        : EDBEngineError(std::move(message), where), m_sqlState(std::move(sqlState)),
          m_nativeError(nativeError), m_driverMessage(std::move(driverMessage))
    {}
    const char *ClassName() const override { return "EDBEngineError"; }
    // The first record's SQLSTATE ("42S02") and native error number.
    const QString &SqlState() const { return m_sqlState; }
    int NativeError() const { return m_nativeError; }
    // The driver's own text. The message is the same, except for a lost connection: there
    // it is the German text ConnectionLostMessage with the driver's text below it.
    const QString &DriverMessage() const { return m_driverMessage; }

private:
    QString m_sqlState;
    int m_nativeError;
    QString m_driverMessage;
};

// A commit whose connection was lost before its answer came: the server may have committed
// or not. The message is CommitUnknownMessage with the driver's text below it; a caller
// that can read back what it wrote finds out on a new connection.
class ECommitUnknown : public EODBCError
{
public:
    using EODBCError::EODBCError;
};

// What a statement that found its connection gone reports (before the driver's text).
extern const QString ConnectionLostMessage;
// What a commit reports whose answer was lost with the connection.
extern const QString CommitUnknownMessage;
// What a connection that cannot reach its server reports (before the driver's text).
extern const QString ServerUnreachableMessage;

// Whether an ODBC error says the connection itself is gone (SQLSTATE class 08, or the MariaDB
// and MySQL client errors for a server that went away, was lost or closed the session): the
// connection is then freed and the next statement connects anew.
bool IsConnectionLost(const QString &sqlState, int nativeError);
// Whether a failed connect found no server: a lost connection as above, or the MariaDB and
// MySQL client errors for a server that does not answer or a host that is not known.
bool IsServerUnreachable(const QString &sqlState, int nativeError);

// The waits of a connection to a MariaDB server (CONN_TIMEOUT, READ_TIMEOUT, WRITE_TIMEOUT of
// its ODBC driver), in seconds. A server that is frozen or a network path that is dead
// otherwise holds a statement for good; a read waits long enough for the largest evaluation.
struct TServerTimeouts
{
    int ConnectSeconds = 30;
    int ReadSeconds = 600;
    int WriteSeconds = 120;
    // The read wait of TDatabase::ShortWaits (our key SHORT_READ_TIMEOUT): a save or a
    // transfer the user waits on gives up on a silent server after a minute, not after the
    // read wait of the largest evaluation. A session that waits so short sets its lock wait to
    // a third of it, so that a lock wait ends in its own message first, and its idle wait to
    // it, so that a named lock held outside a transaction goes with a silent workstation.
    int ShortReadSeconds = 60;
};
// The attributes (";NAME=VALUE" each) that a connection text leading to MariaDB's ODBC driver
// (its DRIVER, or the Driver of its DSN in odbc.ini) gets for the timeouts it does not set
// itself, neither in the text nor in its data source; empty for any other driver.
QString ServerTimeoutAttributes(const QString &connectionText,
                                const TServerTimeouts &timeouts = TServerTimeouts());
// The waits a connection text gets: each key as the text or its data source sets it, else
// the default (SHORT_READ_TIMEOUT for ShortReadSeconds).
TServerTimeouts ServerTimeoutsOf(const QString &connectionText,
                                 const TServerTimeouts &defaults = TServerTimeouts());

// One statement a recording database saw (also the transaction steps).
struct TRecordedParam
{
    QString name;
    TFieldType type = ftUnknown;
    QVariant value; // invalid for NULL
};

struct TRecordedStatement
{
    enum Kind { Open, Exec, StartTransaction, Commit, Rollback };
    Kind kind = Exec;
    QStringList lines;            // the SQL as the caller built it, line by line
    QString text;                 // the lines joined as SQL.Text() gives them
    QList<TRecordedParam> params; // in order of first use in the text

    // The value of a parameter by name; invalid when missing or NULL.
    QVariant Param(const QString &name) const;
    bool HasParam(const QString &name) const;
};

// What a recording database answers to one statement.
struct TScriptedResult
{
    QList<TFieldDef> fields;
    QList<QVariantList> rows; // values as TMemDataSet::AppendRecord takes them
    qint64 rowsAffected = 0;  // for ExecSQL
    QString error;            // non-empty: the statement fails with this driver text

    static TScriptedResult Rows(QList<TFieldDef> fields, QList<QVariantList> rows);
    static TScriptedResult Affected(qint64 rows);
    static TScriptedResult Error(QString message);
};

// A table or view of a database's catalog.
struct TCatalogTable
{
    QString Schema; // empty where the engine has none
    QString Name;
};

// One ODBC connection, set up the way the class library's database component is:
// a data source (AliasName) or a driver (DriverName) and "NAME=VALUE" parameters.
class TDatabase
{
public:
    // Called before connecting when LoginPrompt is on: gets "USER NAME=" and
    // "PASSWORD=" lines to fill; raising EAbort cancels the connection.
    using TLoginEvent = std::function<void(TDatabase &db, QStringList &loginParams)>;
    // Called right after connecting, for session settings; raising disconnects.
    using TConnectEvent = std::function<void(TDatabase &db)>;
    using TResultProvider =
        std::function<std::optional<TScriptedResult>(const TRecordedStatement &)>;

    TDatabase();
    ~TDatabase();
    TDatabase(const TDatabase &) = delete;
    TDatabase &operator=(const TDatabase &) = delete;

    // The component's name (the program's name for the connection, used in messages).
    const QString &DatabaseName() const;
    void SetDatabaseName(const QString &name);
    // The ODBC data source; gives "DSN=<alias>".
    const QString &AliasName() const;
    void SetAliasName(const QString &alias);
    // An ODBC driver name used when no alias is set: "DRIVER={<driver>}" with
    // "SERVER NAME" and "DATABASE NAME" as SERVER= and DATABASE=.
    const QString &DriverName() const;
    void SetDriverName(const QString &driver);
    // "NAME=VALUE" lines. "USER NAME" and "PASSWORD" become UID and PWD; other names
    // with a blank (and "PATH") are the old engine's own settings and are not passed
    // on; names without a blank ("PORT", "StepAPI") go to the driver as they are.
    // Values with ";", "{", "}", "=", control characters or outer blanks are braced, so a
    // value can never add attributes of its own.
    QStringList &Params();
    const QStringList &Params() const;
    // The value of one "NAME=VALUE" line (name compared case-insensitively).
    QString ParamValue(const QString &name) const;
    // A complete ODBC connection string; when set it is used in place of alias and
    // driver (UID/PWD from Params are added when it has none).
    const QString &ConnectionString() const;
    void SetConnectionString(const QString &connectionString);
    // The string handed to the driver (secrets included: never trace it unmasked).
    QString BuildConnectionString() const;

    bool LoginPrompt() const;
    void SetLoginPrompt(bool on);
    void SetOnLogin(TLoginEvent handler);
    void SetAfterConnect(TConnectEvent handler);
    // Off: the connection closes when its last query closes (and opens on demand).
    bool KeepConnection() const;
    void SetKeepConnection(bool keep);

    bool Connected() const;
    void SetConnected(bool connected);
    // Raises EODBCError with the driver's message; traces the failure (kind 11, with
    // the masked connection string). Closing closes and unprepares its queries.
    void Open();
    void Close();

    // Transactions (autocommit off until Commit or Rollback). Starting a second one
    // raises EDatabaseError. A commit that loses its connection before the answer raises
    // ECommitUnknown; when only turning autocommit on again fails after the server has
    // committed, the connection is closed (the next statement connects anew) and Commit
    // returns normally. A transaction whose connection was lost stays open, dead: every
    // statement raises ConnectionLostMessage, Commit too, and Rollback ends it quietly (the
    // server has rolled it back); nothing runs on a new connection outside it meanwhile.
    //
    // A transaction whose first statement (or its start) finds the connection gone runs it
    // on a new connection, as a read outside a transaction does: nothing of it was done yet.
    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const;

    // A connection lost on a line that went silent may still live on the server: its
    // transaction open, its locks held, and a COMMIT sent before the loss may still arrive
    // and commit. So before anything is read back, the server ends the sessions of the
    // connections this database lost (KILL from the new connection), and the reads wait until
    // they are gone; a new connection does this at once when it opens. Only the lost session is
    // ended: one whose number, user and client address the server still lists as they were at
    // connect; after a restart of the server (its start differs) the note is dropped, since
    // the restart ended the session and its number may now be another client's.
    // The sessions of this process are noted in a file of the workstation (DatabaseSessions.cpp):
    // those that a program killed on this workstation left behind are ended the same way by the
    // next connection to that server as the same user, before anything is read.
    // EndLostSessions opens the connection when needed and raises nothing: true when no lost
    // session is left; false when one could not be ended (the server away, no right to end it,
    // a server whose sessions are not known by number, a session file of a program of this
    // workstation that cannot be read), and then what it did is not known.
    bool EndLostSessions();
    // Why the last end of lost sessions (EndLostSessions, or the one at connect) left one, in
    // German for the user: the server away, a session it would not end, a session file of a
    // program of this workstation that cannot be read; empty when it left none.
    QString LostSessionsFailure() const;
    // The server's number of the open connection's session (MariaDB); 0 when not known.
    qint64 SessionId() const;

    // The connection for the short statements of a step the user waits on (a save, a
    // transfer): a second connection with this one's settings whose reads wait only
    // TServerTimeouts::ShortReadSeconds, since the driver fixes a connection's read wait when
    // it connects. It has its own transactions and lost sessions, connects on demand, takes
    // this one's settings anew whenever it is not connected, and is closed with it. The server
    // ends its session once it has been idle for its read wait, so it is made anew before a
    // statement after such a pause. This database itself where its reads wait no longer
    // anyway (it is then such a session itself), and for any server but MariaDB.
    TDatabase &ShortWaits();

    // A run of many reads (a recalculation): on the native SQLite engine the reads share one
    // read transaction from the first read after HoldReads until the matching ReleaseReads
    // (holds nest), instead of each taking and dropping SQLite's shared lock. A write, a
    // transaction of its own or closing ends the shared read first. The other engines are not
    // affected. ReleaseReads raises nothing.
    void HoldReads();
    void ReleaseReads();
    // Whether a read transaction of HoldReads is open now.
    bool ReadsHeld() const;
    // How many statements the native SQLite engine keeps for the next query of the same text
    // (at most KeptStatementLimit; freed when the connection closes).
    int KeptStatementCount() const;
    static int KeptStatementLimit();

    // Runs one statement without a result; returns the rows affected. Traced as kind 6.
    qint64 Execute(const QString &sql);

    // The driver's and the server's own names (SQL_DRIVER_NAME, SQL_DBMS_NAME); empty
    // when not connected or recording.
    QString OdbcDriverName() const;
    QString DbmsName() const;

    // The tables and views of the connection's database (no system tables, none of other
    // databases on the server) as the driver's catalog lists them; empty when recording. Opens the
    // connection on demand; raises EODBCError with the driver's message.
    QList<TCatalogTable> CatalogTables();

    // Recording mode: no engine; Open always succeeds.
    void SetRecording(bool on);
    bool Recording() const;
    const QList<TRecordedStatement> &Recorded() const;
    void ClearRecorded();
    // Answers in this order: the provider (when it gives a result), then the queue;
    // without either a statement gives no rows and 0 rows affected. Transaction steps
    // are shown to the provider too and fail when it answers with an error.
    void QueueResult(const TScriptedResult &result);
    void SetResultProvider(TResultProvider provider);

    struct Private;

private:
    friend class TQuery;
    friend class TDatabaseWait;
    friend class TDatabaseLockWait;
    void attach(TQuery *query);
    void detach(TQuery *query);
    void queryClosed();
    // After an error: when it says the connection is gone, the connection is freed (its
    // queries closed, no transaction any more), so that the next statement connects anew.
    // True when it was freed.
    bool dropIfLost(const std::exception &error);
    // After dropIfLost freed the connection: connects anew, and a transaction that was lost
    // before its first statement finished starts again there.
    void reopenAfterLoss();
    // Ends the lost sessions (see EndLostSessions) on the open connection; the error of a
    // connection lost meanwhile is kept in failure.
    bool endLostSessions(std::exception_ptr &failure);
    // Ends one lost session on the open connection and waits until the server no longer lists
    // it; true when it is gone (a restart of the server since included), false when it does not
    // end or cannot be told.
    bool endSession(const DatabaseInternal::TServerSession &lost);
    // dropIfLost, and for a freed connection raises ConnectionLostMessage with the
    // driver's text as the detail; returns for any other error.
    void raiseIfLost(const std::exception &error);
    // A statement starts: the wait display of a step, when one waits on this connection.
    void statementStarts();
    std::unique_ptr<Private> d;
};

// The SQL text of a query, line by line; any change closes the query and re-reads
// its parameters (values of names that stay are kept).
class TSQLStrings
{
public:
    void Add(const QString &line);
    void Clear();
    // The lines, each followed by a line break (CR LF, as the class library joins
    // them).
    QString Text() const;
    // Splits at line breaks.
    void SetText(const QString &text);
    void Assign(const QStringList &lines);
    int Count() const { return int(m_lines.size()); }
    const QString &Strings(int index) const;
    const QString &operator[](int index) const { return Strings(index); }
    void SetStrings(int index, const QString &line);
    void Insert(int index, const QString &line);
    void Delete(int index);
    const QStringList &Lines() const { return m_lines; }

private:
    friend class TQuery;
    void changed();
    QStringList m_lines;
    std::function<void()> m_onChange;
};

// A query on a TDatabase. Parameters ":NAME" (outside quotes and comments; "::" is a
// literal colon) are always bound, never pasted into the text. Rows stream forward
// in blocks: memory does not grow with the row count.
class TQuery : public TDataSet
{
public:
    explicit TQuery(TDatabase *database = nullptr);
    ~TQuery() override;

    TDatabase *Database() const;
    void SetDatabase(TDatabase *database);
    QString DatabaseName() const override;

    TSQLStrings &SQL() { return m_sql; }
    const TSQLStrings &SQL() const { return m_sql; }

    TParams &Params();
    TParam &ParamByName(const QString &name);

    // Runs a statement without result set (or ignores its rows). Traced as kind 6.
    void ExecSQL();
    // Rows changed by the last ExecSQL; -1 when the driver does not know.
    qint64 RowsAffected() const;

    // Prepares once for several executions with other parameter values.
    void Prepare();
    void Unprepare();
    bool Prepared() const;

    // Rows per fetch block (default: as many as fit 1 MiB, at most 512); for tests.
    void SetFetchBlockSize(int rows);
    // For a query read to its end: while its rows are read, the driver already fetches
    // the next block on a thread of its own (the connection's other statements wait for
    // that fetch). Off by default.
    void SetReadAhead(bool on);

    int RecordCount() const override;

    // The text as sent to the driver (":NAME" replaced by "?", "::" by ":").
    QString OdbcText();

    struct Private;

protected:
    bool InternalOpen() override;
    void InternalClose() override;
    bool InternalFirst() override;
    bool InternalNext() override;
    void GetFieldData(int index, TFieldData &data) const override;
    bool InternalReadNumbers(std::span<const int> Columns, std::span<double> Values,
                             const std::function<bool()> &Row) override;

private:
    friend class TDatabase;
    void sqlChanged();
    void parseIfNeeded();
    TRecordedStatement makeRecord(TRecordedStatement::Kind kind) const;
    void checkParams() const;
    void detachDatabase();

    TDatabase *m_db = nullptr;
    TSQLStrings m_sql;
    TParams m_params;
    std::unique_ptr<Private> d;
};

// Holds the reads of a database (TDatabase::HoldReads) for its lifetime; nullptr holds nothing.
class TReadHold
{
public:
    explicit TReadHold(TDatabase *db);
    ~TReadHold();
    TReadHold(const TReadHold &) = delete;
    TReadHold &operator=(const TReadHold &) = delete;

private:
    TDatabase *m_db;
};

// A step the user waits on (a save, a transfer) shows while it lives that it waits for the
// database: the first statement of db.ShortWaits() that starts (connect, transaction step,
// open, exec) opens the wait display (Platform::CreateProgressSink of
// TProgressDisplay::DatabaseWait) with the status "<what> – warte auf die Datenbank …", so
// that it is up before the thread blocks in the driver; it stays up through the step's
// further statements and is taken away when the scope ends, on every way out. Statements of
// other connections show nothing. A scope inside another on the same connection shows nothing
// of its own: the outer one's text stays.
class TDatabaseWait
{
public:
    TDatabaseWait(TDatabase &db, QString what);
    ~TDatabaseWait();
    TDatabaseWait(const TDatabaseWait &) = delete;
    TDatabaseWait &operator=(const TDatabaseWait &) = delete;

    // The text the display shows for what waits.
    static QString Text(const QString &what);

private:
    friend class TDatabase;
    // A statement of the connection starts: shows the display once.
    void statementStarts();

    TDatabase &m_db;
    bool m_nested;
    QString m_what;
    bool m_shown = false;
    std::unique_ptr<Platform::IProgressSink> m_display;
};

// While it lives, a statement of the database that waits for a lock another connection holds
// takes a turn between the pauses of its wait, on the thread that made the watch (a statement
// of another thread only waits): Turn answers false to give the wait up, and the statement then
// fails as one whose wait ran out. The native SQLite engine waits so, up to its "Timeout"; an
// ODBC driver waits inside its call and gives no turn. A statement started on the database
// during a turn is refused (EDatabaseError): the waiting one holds the connection. A watch made
// while another lives takes its place until it ends; nullptr watches nothing.
class TDatabaseLockWait
{
public:
    TDatabaseLockWait(TDatabase *db, std::function<bool()> Turn);
    ~TDatabaseLockWait();
    TDatabaseLockWait(const TDatabaseLockWait &) = delete;
    TDatabaseLockWait &operator=(const TDatabaseLockWait &) = delete;

private:
    TDatabase *m_db;
    std::function<bool()> m_previousTurn;
    std::thread::id m_previousThread;
};

// Rolls back unless Commit was reached:
//   TTransaction tx(db); q1.ExecSQL(); q2.ExecSQL(); tx.Commit();
class TTransaction
{
public:
    explicit TTransaction(TDatabase &db);
    ~TTransaction();
    TTransaction(const TTransaction &) = delete;
    TTransaction &operator=(const TTransaction &) = delete;

    void Commit();
    void Rollback();
    bool Active() const { return m_active; }

private:
    TDatabase &m_db;
    bool m_active = false;
};

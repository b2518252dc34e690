#include "platform/Database.h"

#include "platform/OdbcEnvironment.h"
#include "platform/OwnedList.h"
#include "platform/PlatformHooks.h"
#include "platform/Secrets.h"
#include "platform/SysUtils.h"

#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <QtCore/QScopeGuard>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// Rows of one fetch block: as many as fit this many bytes, at most kMaxBlockRows.
constexpr qsizetype kBlockBytes = 1 << 20;
constexpr int kMaxBlockRows = 512;
// Longer texts (characters) and binaries (bytes) are read with SQLGetData row by row.
constexpr SQLULEN kMaxBoundText = 4000;
constexpr SQLULEN kMaxBoundBinary = 8000;

using Odbc::Environment;
using Odbc::FromWide;
using Odbc::Wide;

[[noreturn]] void raiseOdbc(SQLSMALLINT type, SQLHANDLE handle)
{
    const Odbc::TDiagnostics diag = Odbc::Diagnostics(type, handle);
    throw EODBCError(diag.message, diag.state, diag.native);
}

void trace(int kind, const QString &text, const QString &detail = QString())
{
    if (Platform::TraceWanted(kind))
        Platform::Trace(kind, MaskSecrets(text), MaskSecrets(detail));
}

// Line breaks become blanks, for one-line trace texts.
QString oneLine(const QString &text)
{
    QString result = text;
    for (QChar &c : result) {
        if (c.unicode() < 32)
            c = u' ';
    }
    return result.trimmed();
}

QString quoteAttribute(const QString &value)
{
    const bool control =
        std::any_of(value.begin(), value.end(), [](QChar c) { return c.unicode() < 32; });
    if (control || value.contains(u';') || value.contains(u'{') || value.contains(u'}') ||
        value.contains(u'=') || value != value.trimmed()) {
        QString v = value;
        v.replace(u"}"_s, u"}}"_s);
        return u'{' + v + u'}';
    }
    return value;
}

bool hasAttribute(const QString &connectionString, const QString &key)
{
    const QRegularExpression re(
        QStringLiteral("(^|;)\\s*%1\\s*=").arg(QRegularExpression::escape(key)),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(connectionString).hasMatch();
}

QString paramValue(const QStringList &params, const QString &name)
{
    for (const QString &line : params) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        if (line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return QString();
}

void decodeDateTime(TDateTime value, SQL_TIMESTAMP_STRUCT &ts)
{
    int y, m, d, h, n, s, ms;
    DecodeDate(value, y, m, d);
    DecodeTime(value, h, n, s, ms);
    ts.year = SQLSMALLINT(y);
    ts.month = SQLUSMALLINT(m);
    ts.day = SQLUSMALLINT(d);
    ts.hour = SQLUSMALLINT(h);
    ts.minute = SQLUSMALLINT(n);
    ts.second = SQLUSMALLINT(s);
    ts.fraction = SQLUINTEGER(ms) * 1000000u;
}

QString paramsDetail(const TParams &params)
{
    QStringList lines;
    for (int i = 0; i < params.Count(); ++i) {
        const TParam &p = params.Items(i);
        lines.append(p.Name() + u'=' +
                     (p.IsNull() ? u"NULL"_s : u'[' + MaskSecret(p.Name(), p.AsString()) + u']'));
    }
    return lines.join(u'\n');
}

} // namespace

// ---------------------------------------------------------------------------------------
// Recording types

QVariant TRecordedStatement::Param(const QString &name) const
{
    for (const TRecordedParam &p : params) {
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return p.value;
    }
    return QVariant();
}

bool TRecordedStatement::HasParam(const QString &name) const
{
    return std::any_of(params.begin(), params.end(), [&](const TRecordedParam &p) {
        return p.name.compare(name, Qt::CaseInsensitive) == 0;
    });
}

TScriptedResult TScriptedResult::Rows(QList<TFieldDef> fields, QList<QVariantList> rows)
{
    TScriptedResult r;
    r.fields = std::move(fields);
    r.rows = std::move(rows);
    return r;
}

TScriptedResult TScriptedResult::Affected(qint64 rows)
{
    TScriptedResult r;
    r.rowsAffected = rows;
    return r;
}

TScriptedResult TScriptedResult::Error(QString message)
{
    TScriptedResult r;
    r.error = std::move(message);
    return r;
}

// ---------------------------------------------------------------------------------------
// TDatabase

namespace {
class TEngine;
} // namespace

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
    bool opening = false; // the after-connect hook runs
    bool inTransaction = false;
    bool lost = false;          // the link is gone: freed without a rollback
    bool autoCommitOff = false; // as the driver was last told
    SQLUINTEGER getDataExtensions = 0;
    bool canPosition = false;
    QString odbcDriverName;
    QString dbmsName;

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
    void enterTransactionEnd(const QString &step)
    {
        if (!inTransaction)
            throw EDatabaseError(
                QStringLiteral("Auf der Datenbank '%1' läuft keine Transaktion").arg(databaseName));
        trace(6, step, databaseName);
    }

    QString connectionText(const QString &user, const QString &password) const
    {
        QString result;
        if (!connectionString.isEmpty()) {
            result = connectionString;
            while (result.endsWith(u';'))
                result.chop(1);
        } else if (!aliasName.isEmpty()) {
            result = u"DSN="_s + quoteAttribute(aliasName);
        } else if (!driverName.isEmpty()) {
            result = u"DRIVER={"_s + driverName + u'}';
            const QString server = paramValue(params, u"SERVER NAME"_s);
            const QString database = paramValue(params, u"DATABASE NAME"_s);
            if (!server.isEmpty())
                result += u";SERVER="_s + quoteAttribute(server);
            if (!database.isEmpty())
                result += u";DATABASE="_s + quoteAttribute(database);
        } else {
            throw EDatabaseError(QStringLiteral("Für die Datenbank '%1' ist weder eine Datenquelle "
                                                "noch ein Treiber angegeben")
                                     .arg(databaseName));
        }
        if (!user.isEmpty() && !hasAttribute(result, u"UID"_s))
            result += u";UID="_s + quoteAttribute(user);
        if (!password.isEmpty() && !hasAttribute(result, u"PWD"_s))
            result += u";PWD="_s + quoteAttribute(password);
        for (const QString &line : params) {
            const qsizetype eq = line.indexOf(u'=');
            if (eq <= 0)
                continue;
            const QString name = line.left(eq).trimmed();
            // Names with a blank, PASSWORD and PATH belong to the old engine.
            if (name.isEmpty() || name.contains(u' ') || hasAttribute(result, name) ||
                name.compare(u"PASSWORD"_s, Qt::CaseInsensitive) == 0 ||
                name.compare(u"PATH"_s, Qt::CaseInsensitive) == 0)
                continue;
            result += u';' + name + u'=' + quoteAttribute(line.mid(eq + 1));
        }
        return result;
    }

    QString infoText(SQLUSMALLINT info) const
    {
        SQLWCHAR buffer[256] = {};
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLGetInfoW(dbc, info, buffer, sizeof(buffer), &length)))
            return QString();
        return FromWide(buffer, std::min<qsizetype>(length / 2, 255));
    }

    void setAutoCommit(bool on)
    {
        const SQLRETURN rc = SQLSetConnectAttrW(
            dbc, SQL_ATTR_AUTOCOMMIT,
            reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF),
            SQL_IS_UINTEGER);
        if (!SQL_SUCCEEDED(rc))
            raiseOdbc(SQL_HANDLE_DBC, dbc);
        autoCommitOff = !on;
    }

    void endTransaction(bool commit)
    {
        const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc, commit ? SQL_COMMIT : SQL_ROLLBACK);
        if (!SQL_SUCCEEDED(rc))
            raiseOdbc(SQL_HANDLE_DBC, dbc);
    }
};

TDatabase::TDatabase() : d(std::make_unique<Private>()) {}

TDatabase::~TDatabase()
{
    try {
        Close();
    } catch (const std::exception &e) {
        trace(1, u"TDatabase.Close ["_s + d->databaseName + u"]: "_s + QString::fromUtf8(e.what()));
    }
    std::lock_guard lock(d->mutex);
    for (TQuery *q : d->queries)
        q->detachDatabase();
    d->queries.clear();
}

const QString &TDatabase::DatabaseName() const
{
    return d->databaseName;
}
void TDatabase::SetDatabaseName(const QString &name)
{
    d->databaseName = name;
}
const QString &TDatabase::AliasName() const
{
    return d->aliasName;
}
void TDatabase::SetAliasName(const QString &alias)
{
    d->aliasName = alias;
}
const QString &TDatabase::DriverName() const
{
    return d->driverName;
}
void TDatabase::SetDriverName(const QString &driver)
{
    d->driverName = driver;
}
QStringList &TDatabase::Params()
{
    return d->params;
}
const QStringList &TDatabase::Params() const
{
    return d->params;
}
QString TDatabase::ParamValue(const QString &name) const
{
    return paramValue(d->params, name);
}
const QString &TDatabase::ConnectionString() const
{
    return d->connectionString;
}
void TDatabase::SetConnectionString(const QString &s)
{
    d->connectionString = s;
}
bool TDatabase::LoginPrompt() const
{
    return d->loginPrompt;
}
void TDatabase::SetLoginPrompt(bool on)
{
    d->loginPrompt = on;
}
void TDatabase::SetOnLogin(TLoginEvent handler)
{
    d->onLogin = std::move(handler);
}
void TDatabase::SetAfterConnect(TConnectEvent handler)
{
    d->afterConnect = std::move(handler);
}
bool TDatabase::KeepConnection() const
{
    return d->keepConnection;
}
void TDatabase::SetKeepConnection(bool keep)
{
    d->keepConnection = keep;
}
bool TDatabase::Connected() const
{
    return d->connected;
}
bool TDatabase::InTransaction() const
{
    return d->inTransaction;
}
QString TDatabase::OdbcDriverName() const
{
    return d->odbcDriverName;
}
QString TDatabase::DbmsName() const
{
    return d->dbmsName;
}
bool TDatabase::Recording() const
{
    return d->recording;
}
const QList<TRecordedStatement> &TDatabase::Recorded() const
{
    return d->recorded;
}
void TDatabase::ClearRecorded()
{
    d->recorded.clear();
}
void TDatabase::QueueResult(const TScriptedResult &result)
{
    d->queue.append(result);
}
void TDatabase::SetResultProvider(TResultProvider provider)
{
    d->provider = std::move(provider);
}

QString TDatabase::BuildConnectionString() const
{
    return d->connectionText(ParamValue(u"USER NAME"_s), ParamValue(u"PASSWORD"_s));
}

void TDatabase::SetRecording(bool on)
{
    if (on == d->recording)
        return;
    Close();
    d->recording = on;
}

void TDatabase::SetConnected(bool connected)
{
    if (connected)
        Open();
    else
        Close();
}

qint64 TDatabase::Execute(const QString &sql)
{
    TQuery q(this);
    q.SQL().SetText(sql);
    q.ExecSQL();
    return q.RowsAffected();
}

void TDatabase::attach(TQuery *query)
{
    std::lock_guard lock(d->mutex);
    d->queries.push_back(query);
}

void TDatabase::detach(TQuery *query)
{
    std::lock_guard lock(d->mutex);
    d->queries.erase(std::remove(d->queries.begin(), d->queries.end(), query), d->queries.end());
}

void TDatabase::queryClosed()
{
    if (d->keepConnection || !d->connected || d->closing || d->opening || d->inTransaction)
        return;
    {
        std::lock_guard lock(d->mutex);
        for (TQuery *q : d->queries) {
            if (q->Active())
                return;
        }
    }
    Close();
}

// ---------------------------------------------------------------------------------------
// TSQLStrings

void TSQLStrings::changed()
{
    if (m_onChange)
        m_onChange();
}

void TSQLStrings::Add(const QString &line)
{
    m_lines.append(line);
    changed();
}

void TSQLStrings::Clear()
{
    m_lines.clear();
    changed();
}

QString TSQLStrings::Text() const
{
    QString text;
    for (const QString &line : m_lines) {
        text += line;
        text += u"\r\n";
    }
    return text;
}

void TSQLStrings::SetText(const QString &text)
{
    QString t = text;
    t.replace(u"\r\n"_s, u"\n"_s);
    t.replace(u'\r', u'\n');
    if (t.endsWith(u'\n'))
        t.chop(1);
    m_lines = t.isEmpty() ? QStringList() : t.split(u'\n');
    changed();
}

void TSQLStrings::Assign(const QStringList &lines)
{
    m_lines = lines;
    changed();
}

const QString &TSQLStrings::Strings(int index) const
{
    CheckListIndex(index, Count());
    return m_lines[index];
}

void TSQLStrings::SetStrings(int index, const QString &line)
{
    Strings(index);
    m_lines[index] = line;
    changed();
}

void TSQLStrings::Insert(int index, const QString &line)
{
    CheckListIndex(index, Count() + 1);
    m_lines.insert(index, line);
    changed();
}

void TSQLStrings::Delete(int index)
{
    Strings(index);
    m_lines.removeAt(index);
    changed();
}

// ---------------------------------------------------------------------------------------
// TQuery

namespace {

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

bool isIdentifierChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

} // namespace

struct TQuery::Private
{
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

    // Recording: the scripted rows of the open cursor.
    QList<TFieldDef> scriptedDefs;
    std::vector<QVariantList> scriptedRows;
    int scriptedPos = 0;

    // Last, so that it ends before the buffers its fetch writes into.
    std::unique_ptr<TReadAhead> ahead;

    // Waits for a block fetched ahead and drops it.
    void stopReadAhead()
    {
        if (ahead && ahead->Pending())
            ahead->Await();
    }

    std::unique_lock<std::recursive_mutex> lockConnection() const
    {
        return callLock ? std::unique_lock(*callLock) : std::unique_lock<std::recursive_mutex>();
    }

    void parse(const QString &text)
    {
        odbcText.clear();
        odbcText.reserve(text.size());
        paramNames.clear();
        markers.clear();
        const qsizetype n = text.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QChar c = text.at(i);
            if (c == u'\'' || c == u'"' || c == u'`') {
                qsizetype j = i + 1;
                while (j < n && text.at(j) != c)
                    ++j;
                odbcText += QStringView(text).mid(i, std::min(j + 1, n) - i);
                i = j;
            } else if (c == u'-' && i + 1 < n && text.at(i + 1) == u'-') {
                qsizetype j = i;
                while (j < n && text.at(j) != u'\n')
                    ++j;
                odbcText += QStringView(text).mid(i, j - i);
                i = j - 1;
            } else if (c == u'/' && i + 1 < n && text.at(i + 1) == u'*') {
                qsizetype j = text.indexOf(u"*/"_s, i + 2);
                j = j < 0 ? n : j + 2;
                odbcText += QStringView(text).mid(i, j - i);
                i = j - 1;
            } else if (c == u':') {
                if (i + 1 < n && text.at(i + 1) == u':') {
                    odbcText += u':';
                    ++i;
                } else if (i + 1 < n && isIdentifierChar(text.at(i + 1))) {
                    qsizetype j = i + 1;
                    while (j < n && isIdentifierChar(text.at(j)))
                        ++j;
                    const QString name = text.mid(i + 1, j - i - 1);
                    int index = -1;
                    for (int k = 0; k < paramNames.size(); ++k) {
                        if (paramNames[k].compare(name, Qt::CaseInsensitive) == 0) {
                            index = k;
                            break;
                        }
                    }
                    if (index < 0) {
                        index = int(paramNames.size());
                        paramNames.append(name);
                    }
                    markers.push_back(index);
                    odbcText += u'?';
                    i = j - 1;
                } else {
                    odbcText += c;
                }
            } else {
                odbcText += c;
            }
        }
        parsed = true;
    }

    void freeStatement()
    {
        stopReadAhead();
        if (stmt != SQL_NULL_HSTMT) {
            const auto busy = lockConnection();
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            stmt = SQL_NULL_HSTMT;
        }
        prepared = false;
        callLock = nullptr;
    }

    // Ends the cursor; the statement handle stays when prepared.
    void releaseCursor()
    {
        stopReadAhead();
        if (stmt != SQL_NULL_HSTMT) {
            const SQLHSTMT handle = stmt;
            const bool keep = prepared;
            if (ahead && readAhead && callLock) {
                // A long result is let go on the read-ahead thread (a driver may take its
                // time to free one it kept whole); the buffers stay until the statement is
                // reset.
                auto bound =
                    std::make_shared<std::pair<std::vector<Column>, std::vector<ParamBuffer>>>(
                        std::move(columns), std::move(paramBuffers));
                ahead->Launch([lock = callLock, handle, keep, bound] {
                    const std::lock_guard busy(*lock);
                    endCursor(handle, keep);
                    return SQLRETURN(SQL_SUCCESS);
                });
            } else {
                const auto busy = lockConnection();
                endCursor(handle, keep);
            }
            if (!keep) {
                stmt = SQL_NULL_HSTMT;
                callLock = nullptr;
            }
        }
        columns.clear();
        paramBuffers.clear();
        fetched = 0;
        pos = 0;
        blockStart = 0;
        atEnd = false;
        rowMode = false;
        forceRowMode = false;
        half = 0;
        boundHalf = 0;
        scriptedRows.clear();
        scriptedPos = 0;
    }

    // Closes the cursor and forgets bindings; frees a statement that is not kept prepared.
    static void endCursor(SQLHSTMT handle, bool keep)
    {
        SQLFreeStmt(handle, SQL_CLOSE);
        SQLFreeStmt(handle, SQL_UNBIND);
        SQLFreeStmt(handle, SQL_RESET_PARAMS);
        if (!keep)
            SQLFreeHandle(SQL_HANDLE_STMT, handle);
    }

    void allocStatement(TDatabase::Private &db)
    {
        if (stmt != SQL_NULL_HSTMT)
            return;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, db.dbc, &stmt))) {
            stmt = SQL_NULL_HSTMT;
            raiseOdbc(SQL_HANDLE_DBC, db.dbc);
        }
        callLock = &db.callLock;
    }

    void bindParams(const TParams &params)
    {
        paramBuffers.clear();
        paramBuffers.resize(size_t(params.Count()));
        for (int i = 0; i < params.Count(); ++i) {
            const TParam &p = params.Items(i);
            ParamBuffer &b = paramBuffers[size_t(i)];
            const bool null = p.IsNull();
            const auto stamp = [&p, null] {
                SQL_TIMESTAMP_STRUCT ts{};
                if (!null)
                    decodeDateTime(p.AsDateTime(), ts);
                return ts;
            };
            switch (p.DataType()) {
            case ftSmallint:
            case ftInteger:
            case ftWord:
            case ftAutoInc:
                b.bindFixed(SQL_C_SLONG, SQL_INTEGER, 10, b.v.i32, null ? 0 : p.AsInteger());
                break;
            case ftLargeint:
                b.bindFixed(SQL_C_SBIGINT, SQL_BIGINT, 19, b.v.i64, null ? 0 : p.AsLargeInt());
                break;
            case ftFloat:
            case ftCurrency:
            case ftBCD:
            case ftFMTBcd:
                b.bindFixed(SQL_C_DOUBLE, SQL_DOUBLE, 15, b.v.f, null ? 0 : p.AsFloat());
                break;
            case ftBoolean:
                b.bindFixed(SQL_C_BIT, SQL_BIT, 1, b.v.bit, !null && p.AsBoolean() ? 1 : 0);
                break;
            case ftDate: {
                const SQL_TIMESTAMP_STRUCT ts = stamp();
                b.bindFixed(SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, b.v.date,
                            SQL_DATE_STRUCT{ts.year, ts.month, ts.day});
                break;
            }
            case ftTime: {
                const SQL_TIMESTAMP_STRUCT ts = stamp();
                b.bindFixed(SQL_C_TYPE_TIME, SQL_TYPE_TIME, 8, b.v.time,
                            SQL_TIME_STRUCT{ts.hour, ts.minute, ts.second});
                break;
            }
            case ftDateTime:
            case ftTimeStamp:
                b.bindFixed(SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, b.v.ts, stamp());
                b.digits = 3;
                break;
            case ftBytes:
            case ftVarBytes:
            case ftBlob:
            case ftGraphic:
            case ftTypedBinary:
            case ftOraBlob:
                b.cType = SQL_C_BINARY;
                b.bytes = null ? QByteArray() : p.Value().toByteArray();
                b.sqlType =
                    SQLULEN(b.bytes.size()) > kMaxBoundBinary ? SQL_LONGVARBINARY : SQL_VARBINARY;
                b.columnSize = SQLULEN(std::max<qsizetype>(b.bytes.size(), 1));
                b.data = b.bytes.data();
                b.bufferLength = SQLLEN(b.bytes.size());
                break;
            default:
                b.cType = SQL_C_WCHAR;
                b.text = null ? QString() : p.AsString();
                b.sqlType =
                    SQLULEN(b.text.size()) > kMaxBoundText ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
                b.columnSize = SQLULEN(std::max<qsizetype>(b.text.size(), 1));
                b.data = Wide(b.text);
                b.bufferLength = SQLLEN(b.text.size() * 2);
                break;
            }
            if (null) {
                b.ind = SQL_NULL_DATA;
            } else if (b.cType == SQL_C_WCHAR || b.cType == SQL_C_BINARY) {
                b.ind = b.bufferLength;
            } else {
                b.ind = 0;
            }
        }
        for (size_t m = 0; m < markers.size(); ++m) {
            ParamBuffer &b = paramBuffers[size_t(markers[m])];
            const SQLRETURN rc =
                SQLBindParameter(stmt, SQLUSMALLINT(m + 1), SQL_PARAM_INPUT, b.cType, b.sqlType,
                                 b.columnSize, b.digits, b.data, b.bufferLength, &b.ind);
            if (!SQL_SUCCEEDED(rc))
                raiseOdbc(SQL_HANDLE_STMT, stmt);
        }
    }

    SQLRETURN run()
    {
        return prepared ? SQLExecute(stmt) : SQLExecDirectW(stmt, Wide(odbcText), SQL_NTS);
    }

    void execute(const TParams &params)
    {
        bindParams(params);
        const SQLRETURN rc = run();
        if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA)
            raiseOdbc(SQL_HANDLE_STMT, stmt);
    }

    // Reads the current row's value of a column with SQLGetData, whole.
    void getData(int index, bool &isNull, QString &text, QByteArray &bytes)
    {
        const Column &c = columns[size_t(index)];
        const SQLUSMALLINT colNo = SQLUSMALLINT(index + 1);
        isNull = false;
        text.clear();
        bytes.clear();
        const bool isText = c.isText();
        std::vector<char> buffer(isText ? 4096 : 8192);
        for (;;) {
            SQLLEN ind = 0;
            const SQLRETURN rc = SQLGetData(stmt, colNo, isText ? SQL_C_WCHAR : SQL_C_BINARY,
                                            buffer.data(), SQLLEN(buffer.size()), &ind);
            if (rc == SQL_NO_DATA)
                return;
            if (!SQL_SUCCEEDED(rc))
                raiseOdbc(SQL_HANDLE_STMT, stmt);
            if (ind == SQL_NULL_DATA) {
                isNull = true;
                return;
            }
            const SQLLEN room = SQLLEN(buffer.size()) - (isText ? SQLLEN(sizeof(SQLWCHAR)) : 0);
            const bool more = ind == SQL_NO_TOTAL || ind > room;
            const SQLLEN got = more ? room : ind;
            if (isText)
                text += FromWide(reinterpret_cast<const SQLWCHAR *>(buffer.data()), got / 2);
            else
                bytes.append(buffer.data(), got);
            if (!more)
                return;
            if (ind != SQL_NO_TOTAL && size_t(ind - got) + 2 > buffer.size())
                buffer.resize(size_t(ind - got) + 2); // the rest in one go
        }
    }

    void readUnbound()
    {
        for (size_t i = 0; i < columns.size(); ++i) {
            Column &c = columns[i];
            if (!c.bound)
                getData(int(i), c.unboundNull, c.unboundText, c.unboundBytes);
        }
    }

    // Values longer than their bound buffer: read again whole where the driver allows,
    // else false (the caller then continues row by row).
    bool fixTruncations(const TDatabase::Private &db)
    {
        const bool canGetBound = db.getDataExtensions & SQL_GD_BOUND;
        const bool canGetInBlock =
            canGetBound && (db.getDataExtensions & SQL_GD_BLOCK) && db.canPosition;
        for (size_t i = 0; i < columns.size(); ++i) {
            Column &c = columns[i];
            if (!c.bound || (c.cType != SQL_C_WCHAR && c.cType != SQL_C_BINARY))
                continue;
            for (int row = 0; row < int(fetched); ++row) {
                if (!c.truncated(row))
                    continue;
                if (blockRows > 1) {
                    if (!canGetInBlock)
                        return false;
                    if (!SQL_SUCCEEDED(SQLSetPos(stmt, SQLSETPOSIROW(row + 1), SQL_POSITION,
                                                 SQL_LOCK_NO_CHANGE)))
                        raiseOdbc(SQL_HANDLE_STMT, stmt);
                } else if (!canGetBound) {
                    throw EDatabaseError(QStringLiteral("Der Wert der Spalte %1 ist länger als die "
                                                        "vom Treiber gemeldete Breite (%2)")
                                             .arg(i + 1)
                                             .arg(c.size));
                }
                bool isNull = false;
                QString text;
                QByteArray bytes;
                getData(int(i), isNull, text, bytes);
                if (c.isText())
                    c.overflowText.insert(row, text);
                else
                    c.overflowBytes.insert(row, bytes);
            }
        }
        return true;
    }

    void setBlockRows(int rows)
    {
        blockRows = rows;
        if (!SQL_SUCCEEDED(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE,
                                          reinterpret_cast<SQLPOINTER>(SQLULEN(rows)), 0)))
            raiseOdbc(SQL_HANDLE_STMT, stmt);
        if (!SQL_SUCCEEDED(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &driverFetched, 0)))
            raiseOdbc(SQL_HANDLE_STMT, stmt);
    }

    QList<TFieldDef> describe(const TDatabase::Private &db)
    {
        SQLSMALLINT count = 0;
        if (!SQL_SUCCEEDED(SQLNumResultCols(stmt, &count)))
            raiseOdbc(SQL_HANDLE_STMT, stmt);
        if (count <= 0)
            throw EDatabaseError(QStringLiteral("Die SQL-Anweisung liefert keine Ergebnismenge"));
        QList<TFieldDef> defs;
        columns.clear();
        columns.resize(size_t(count));
        bool anyUnbound = false;
        const bool anyColumn = db.getDataExtensions & SQL_GD_ANY_COLUMN;
        for (SQLSMALLINT i = 0; i < count; ++i) {
            SQLWCHAR name[256] = {};
            SQLSMALLINT nameLength = 0, nullable = 0;
            Column &c = columns[size_t(i)];
            if (!SQL_SUCCEEDED(SQLDescribeColW(stmt, SQLUSMALLINT(i + 1), name, 256, &nameLength,
                                               &c.sqlType, &c.size, &c.digits, &nullable)))
                raiseOdbc(SQL_HANDLE_STMT, stmt);
            int size = 0;
            switch (c.sqlType) {
            case SQL_LONGVARCHAR:
            case SQL_WLONGVARCHAR:
                c.readAs(ftMemo, SQL_C_WCHAR, false);
                break;
            case SQL_GUID:
                c.readAs(ftGuid, SQL_C_WCHAR, true);
                c.size = 36;
                size = 38;
                break;
            case SQL_TINYINT:
            case SQL_SMALLINT:
                c.readAs(ftSmallint, SQL_C_SBIGINT, true);
                break;
            case SQL_INTEGER:
                c.readAs(ftInteger, SQL_C_SBIGINT, true);
                break;
            case SQL_BIGINT:
                c.readAs(ftLargeint, SQL_C_SBIGINT, true);
                break;
            case SQL_BIT:
                c.readAs(ftBoolean, SQL_C_BIT, true);
                break;
            case SQL_REAL:
            case SQL_FLOAT:
            case SQL_DOUBLE:
                c.readAs(ftFloat, SQL_C_DOUBLE, true);
                break;
            case SQL_DECIMAL:
            case SQL_NUMERIC:
                // Whole numbers as integers; others as double, exact to 15 digits.
                if (c.digits == 0 && c.size > 0 && c.size <= 18)
                    c.readAs(c.size <= 9 ? ftInteger : ftLargeint, SQL_C_SBIGINT, true);
                else
                    c.readAs(c.size > 15 ? ftFMTBcd : ftFloat, SQL_C_DOUBLE, true);
                break;
            case SQL_TYPE_DATE:
            case SQL_DATE:
                c.readAs(ftDate, SQL_C_TYPE_DATE, true);
                break;
            case SQL_TYPE_TIME:
            case SQL_TIME:
                c.readAs(ftTime, SQL_C_TYPE_TIME, true);
                break;
            case SQL_TYPE_TIMESTAMP:
            case SQL_TIMESTAMP:
                c.readAs(ftDateTime, SQL_C_TYPE_TIMESTAMP, true);
                break;
            case SQL_BINARY:
            case SQL_VARBINARY:
                c.readAs(c.sqlType == SQL_BINARY ? ftBytes : ftVarBytes, SQL_C_BINARY,
                         c.size > 0 && c.size <= kMaxBoundBinary);
                size = int(std::min<SQLULEN>(c.size, 0x7fffffff));
                break;
            case SQL_LONGVARBINARY:
                c.readAs(ftBlob, SQL_C_BINARY, false);
                break;
            case SQL_CHAR:
            case SQL_VARCHAR:
            case SQL_WCHAR:
            case SQL_WVARCHAR:
            default:
                c.readAs(ftString, SQL_C_WCHAR, c.size > 0 && c.size <= kMaxBoundText);
                size = int(std::min<SQLULEN>(c.size, 0x7fffffff));
                break;
            }
            if (!c.bound)
                anyUnbound = true;
            else if (anyUnbound && !anyColumn)
                c.bound = false; // SQLGetData only after the last bound column
            // SQLite's driver counts a name in UTF-8 bytes: an umlaut makes it look longer,
            // but the name ends at its terminator all the same
            SQLSMALLINT length = std::min<SQLSMALLINT>(nameLength, 255);
            for (SQLSMALLINT k = 0; k < length; ++k) {
                if (name[k] == 0) {
                    length = k;
                    break;
                }
            }
            defs.append(TFieldDef{FromWide(name, length), c.type, size});
        }
        rowMode = anyUnbound || forceRowMode;

        qsizetype rowBytes = 0;
        for (Column &c : columns) {
            if (!c.bound)
                continue;
            switch (c.cType) {
            case SQL_C_SBIGINT:
                c.elemSize = sizeof(SQLBIGINT);
                break;
            case SQL_C_DOUBLE:
                c.elemSize = sizeof(double);
                break;
            case SQL_C_BIT:
                c.elemSize = 1;
                break;
            case SQL_C_TYPE_DATE:
                c.elemSize = sizeof(SQL_DATE_STRUCT);
                break;
            case SQL_C_TYPE_TIME:
                c.elemSize = sizeof(SQL_TIME_STRUCT);
                break;
            case SQL_C_TYPE_TIMESTAMP:
                c.elemSize = sizeof(SQL_TIMESTAMP_STRUCT);
                break;
            case SQL_C_BINARY:
                c.elemSize = SQLLEN(c.size);
                break;
            default:
                c.elemSize = SQLLEN(c.size + 1) * SQLLEN(sizeof(SQLWCHAR));
                break;
            }
            // Column-wise binding steps fixed-size types by their C size, whatever buffer
            // length is given; only text and binary buffers may be padded for alignment.
            if (c.cType == SQL_C_BINARY || c.cType == SQL_C_WCHAR)
                c.elemSize = (c.elemSize + 7) & ~SQLLEN(7);
            rowBytes += c.elemSize + qsizetype(sizeof(SQLLEN));
        }
        int rows = 1;
        if (!rowMode) {
            rows = requestedBlockRows > 0
                       ? requestedBlockRows
                       : int(std::clamp<qsizetype>(kBlockBytes / std::max<qsizetype>(rowBytes, 1),
                                                   1, kMaxBlockRows));
        }
        setBlockRows(rows);
        for (size_t i = 0; i < columns.size(); ++i) {
            Column &c = columns[i];
            if (!c.bound)
                continue;
            c.allocate(0, rows);
            c.showHalf(0);
        }
        half = 0;
        if (!SQL_SUCCEEDED(bindHalf(0)))
            raiseOdbc(SQL_HANDLE_STMT, stmt);
        return defs;
    }

    // The next block of rows; false at the end (the old block then stays current).
    // The current row's value of a column, as the dataset layer reads it.
    void fieldData(int index, TFieldData &data) const
    {
        const Column &c = columns[size_t(index)];
        if (!c.bound) {
            if (c.unboundNull)
                return;
            if (c.isText()) {
                data.kind = TFieldData::Text;
                data.string = &c.unboundText;
            } else {
                data.kind = TFieldData::Bytes;
                data.bytes = c.unboundBytes.constData();
                data.length = c.unboundBytes.size();
            }
            return;
        }
        const int row = pos;
        // rows are read in order: the next rows' cells, written by the read-ahead thread,
        // are asked for early
        if (row + 8 < int(fetched)) {
            __builtin_prefetch(c.ind + row + 8);
            __builtin_prefetch(c.buffer + qsizetype(c.elemSize) * (row + 4));
        }
        const SQLLEN ind = c.ind[row];
        if (ind == SQL_NULL_DATA)
            return;
        const char *p = c.buffer + qsizetype(c.elemSize) * row;
        switch (c.cType) {
        case SQL_C_SBIGINT:
            data.kind = TFieldData::Integer;
            std::memcpy(&data.integer, p, sizeof(qint64));
            return;
        case SQL_C_DOUBLE:
            data.kind = TFieldData::Float;
            std::memcpy(&data.number, p, sizeof(double));
            return;
        case SQL_C_BIT:
            data.kind = TFieldData::Boolean;
            data.integer = *p ? 1 : 0;
            return;
        case SQL_C_WCHAR:
            data.kind = TFieldData::Text;
            if (c.truncated(row)) {
                const auto it = c.overflowText.constFind(row);
                if (it != c.overflowText.constEnd()) {
                    data.string = &it.value();
                    return;
                }
            }
            data.utf16 = reinterpret_cast<const char16_t *>(p);
            data.length = std::min<qsizetype>(ind, c.elemSize - 2) / 2;
            return;
        case SQL_C_BINARY:
            data.kind = TFieldData::Bytes;
            if (c.truncated(row)) {
                const auto it = c.overflowBytes.constFind(row);
                if (it != c.overflowBytes.constEnd()) {
                    data.bytes = it.value().constData();
                    data.length = it.value().size();
                    return;
                }
            }
            data.bytes = p;
            data.length = std::min<qsizetype>(ind, c.elemSize);
            return;
        case SQL_C_TYPE_DATE: {
            SQL_DATE_STRUCT v;
            std::memcpy(&v, p, sizeof(v));
            TDateTime t = 0;
            if (TryEncodeDate(v.year, v.month, v.day, t)) {
                data.kind = TFieldData::DateTime;
                data.number = t;
            }
            return;
        }
        case SQL_C_TYPE_TIME: {
            SQL_TIME_STRUCT v;
            std::memcpy(&v, p, sizeof(v));
            TDateTime t = 0;
            if (TryEncodeTime(v.hour, v.minute, v.second, 0, t)) {
                data.kind = TFieldData::DateTime;
                data.number = t;
            }
            return;
        }
        case SQL_C_TYPE_TIMESTAMP: {
            SQL_TIMESTAMP_STRUCT v;
            std::memcpy(&v, p, sizeof(v));
            TDateTime date = 0, time = 0;
            if (TryEncodeDate(v.year, v.month, v.day, date) &&
                TryEncodeTime(v.hour, v.minute, v.second, int(v.fraction / 1000000u), time)) {
                data.kind = TFieldData::DateTime;
                data.number = date >= 0 ? date + time : date - time;
            }
            return;
        }
        default:
            return;
        }
    }

    bool fetchBlock(const TDatabase::Private &db, const TParams &params)
    {
        if (atEnd)
            return false;
        for (Column &c : columns) {
            c.overflowText.clear();
            c.overflowBytes.clear();
        }
        // The block fetched ahead into the other buffers, else the next one into these.
        SQLRETURN rc = SQL_SUCCESS;
        int target = half;
        if (ahead && ahead->Pending()) {
            rc = ahead->Await();
            target = half ^ 1;
        }
        const auto busy = lockConnection();
        if (target == half)
            rc = fetchInto(half);
        if (rc == SQL_NO_DATA || (SQL_SUCCEEDED(rc) && driverFetched == 0)) {
            atEnd = true; // the old block stays current
            return false;
        }
        if (!SQL_SUCCEEDED(rc))
            raiseOdbc(SQL_HANDLE_STMT, stmt);
        if (target != half) {
            half = target;
            for (Column &c : columns) {
                if (c.bound)
                    c.showHalf(half);
            }
        }
        blockStart += qint64(fetched);
        fetched = driverFetched;
        pos = 0;
        if (rc == SQL_SUCCESS_WITH_INFO && !fixTruncations(db)) {
            restartRowByRow(db, params);
            return fetchBlock(db, params);
        }
        if (rowMode)
            readUnbound();
        else
            fetchNextAhead();
        return true;
    }

    // One fetch into a set of buffers, on whichever thread; the caller holds the
    // connection.
    SQLRETURN fetchInto(int into)
    {
        if (boundHalf != into) {
            const SQLRETURN rc = bindHalf(into);
            if (!SQL_SUCCEEDED(rc))
                return rc;
        }
        driverFetched = 0;
        return SQLFetch(stmt);
    }

    // Binds the bound columns to one set of their buffers.
    SQLRETURN bindHalf(int into)
    {
        for (size_t i = 0; i < columns.size(); ++i) {
            const Column &c = columns[i];
            if (!c.bound)
                continue;
            const SQLRETURN rc = SQLBindCol(stmt, SQLUSMALLINT(i + 1), c.cType, c.store[into].get(),
                                            c.elemSize, c.indStore[into].get());
            if (!SQL_SUCCEEDED(rc))
                return rc;
        }
        boundHalf = into;
        return SQL_SUCCESS;
    }

    // A full block promises more: its successor is fetched while this one is read.
    void fetchNextAhead()
    {
        if (!readAhead || !callLock || blockRows <= 1 || fetched < SQLULEN(blockRows))
            return;
        const int into = half ^ 1;
        for (Column &c : columns) {
            if (c.bound && !c.store[into])
                c.allocate(into, blockRows);
        }
        if (!ahead)
            ahead = std::make_unique<TReadAhead>();
        ahead->Launch([this, into] {
            const auto busy = lockConnection();
            return fetchInto(into);
        });
    }

    // The driver cannot re-read a cut value inside a block: run the statement again
    // fetching one row at a time, skipping the rows already handed out.
    void restartRowByRow(const TDatabase::Private &db, const TParams &params)
    {
        const qint64 skip = blockStart;
        trace(0,
              QStringLiteral("TQuery: Wert länger als die gemeldete Spaltenbreite, "
                             "lese zeilenweise ab Zeile %1")
                  .arg(skip + 1),
              odbcText);
        SQLFreeStmt(stmt, SQL_CLOSE);
        forceRowMode = true;
        rowMode = true;
        setBlockRows(1);
        const SQLRETURN rc = run();
        if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA)
            raiseOdbc(SQL_HANDLE_STMT, stmt);
        Q_UNUSED(params);
        Q_UNUSED(db);
        for (qint64 i = 0; i < skip; ++i) {
            const SQLRETURN f = SQLFetch(stmt);
            if (f == SQL_NO_DATA)
                break;
            if (!SQL_SUCCEEDED(f))
                raiseOdbc(SQL_HANDLE_STMT, stmt);
        }
        blockStart = skip;
        fetched = 0;
    }
};

// ---------------------------------------------------------------------------------------
// The engines: what differs between a database that talks to its driver over ODBC and one
// in recording mode. TDatabase and TQuery call through TEngine and test no mode themselves;
// engineOf is the one place that chooses.

namespace {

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
};

class TOdbcEngine final : public TEngine
{
public:
    void Connect(TDatabase &owner, TDatabase::Private &d) override
    {
        QString user = owner.ParamValue(u"USER NAME"_s);
        QString password = owner.ParamValue(u"PASSWORD"_s);
        if (d.loginPrompt && d.onLogin) {
            QStringList login{u"USER NAME="_s + user, u"PASSWORD="_s + password};
            d.onLogin(owner, login);
            user = paramValue(login, u"USER NAME"_s);
            password = paramValue(login, u"PASSWORD"_s);
        }
        const QString connection = d.connectionText(user, password);
        const std::lock_guard busy(d.callLock);
        const SQLHENV env = Environment();
        if (env == SQL_NULL_HENV)
            throw EDBEngineError(QStringLiteral("Die ODBC-Umgebung konnte nicht angelegt werden"));
        SQLHDBC dbc = SQL_NULL_HDBC;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc)))
            raiseOdbc(SQL_HANDLE_ENV, env);
        // The narrow call with UTF-8: unixODBC's wide connect does not convert a data-source
        // name with umlauts before looking it up in odbc.ini.
        QByteArray utf8 = connection.toUtf8();
        const SQLRETURN rc =
            SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR *>(utf8.data()), SQL_NTS,
                             nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
        if (!SQL_SUCCEEDED(rc)) {
            Odbc::TDiagnostics diag = Odbc::Diagnostics(SQL_HANDLE_DBC, dbc);
            if (diag.message.isEmpty())
                diag.message = u"Die Verbindung zur Datenquelle konnte nicht hergestellt werden."_s;
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
            trace(11, u"TDatabase.Open ["_s + d.databaseName + u"]: "_s + diag.message, connection);
            throw EODBCError(diag.message, diag.state, diag.native);
        }
        d.dbc = dbc;
        SQLUINTEGER value = 0;
        if (SQL_SUCCEEDED(SQLGetInfoW(dbc, SQL_GETDATA_EXTENSIONS, &value, sizeof(value), nullptr)))
            d.getDataExtensions = value;
        value = 0;
        if (SQL_SUCCEEDED(SQLGetInfoW(dbc, SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1, &value,
                                      sizeof(value), nullptr)))
            d.canPosition = (value & SQL_CA1_POS_POSITION) != 0;
        d.odbcDriverName = d.infoText(SQL_DRIVER_NAME);
        d.dbmsName = d.infoText(SQL_DBMS_NAME);
    }

    void Disconnect(TDatabase::Private &d) override
    {
        if (d.dbc == SQL_NULL_HDBC)
            return;
        const std::lock_guard busy(d.callLock);
        if (d.inTransaction && !d.lost) {
            SQLEndTran(SQL_HANDLE_DBC, d.dbc, SQL_ROLLBACK);
            trace(1, u"TDatabase.Close ["_s + d.databaseName +
                         u"]: offene Transaktion zurückgesetzt"_s);
        }
        SQLDisconnect(d.dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, d.dbc);
        d.dbc = SQL_NULL_HDBC;
        d.autoCommitOff = false;
    }

    void Begin(TDatabase::Private &d) override
    {
        const std::lock_guard busy(d.callLock);
        d.setAutoCommit(false);
    }

    void End(TDatabase::Private &d, bool commit) override
    {
        const std::lock_guard busy(d.callLock);
        if (commit) {
            d.endTransaction(true); // on failure the transaction stays open for the rollback
            d.setAutoCommit(true);
            return;
        }
        d.inTransaction = false;
        // Autocommit comes back even when the rollback failed; the rollback's error wins.
        std::exception_ptr failure;
        try {
            d.endTransaction(false);
        } catch (const std::exception &) {
            failure = std::current_exception();
        }
        try {
            d.setAutoCommit(true);
        } catch (const std::exception &) {
            if (!failure)
                failure = std::current_exception();
        }
        if (failure)
            std::rethrow_exception(failure);
    }

    QList<TCatalogTable> Catalog(TDatabase::Private &d) override
    {
        QList<TCatalogTable> tables;
        const std::lock_guard busy(d.callLock);
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, d.dbc, &stmt)))
            raiseOdbc(SQL_HANDLE_DBC, d.dbc);
        const auto freeStatement = qScopeGuard([stmt] { SQLFreeHandle(SQL_HANDLE_STMT, stmt); });
        // Only the connection's own database: a server lists those of every database otherwise.
        SQLWCHAR catalogBuffer[256] = {};
        SQLINTEGER catalogLength = 0;
        QString catalog;
        if (SQL_SUCCEEDED(SQLGetConnectAttrW(d.dbc, SQL_ATTR_CURRENT_CATALOG, catalogBuffer,
                                             sizeof catalogBuffer - sizeof(SQLWCHAR),
                                             &catalogLength)))
            catalog = QString::fromUtf16(reinterpret_cast<const char16_t *>(catalogBuffer));
        const QString pattern = u"%"_s;
        const QString types = u"TABLE,VIEW"_s;
        if (!SQL_SUCCEEDED(SQLTablesW(stmt, catalog.isEmpty() ? nullptr : Wide(catalog),
                                      catalog.isEmpty() ? 0 : SQL_NTS, nullptr, 0, Wide(pattern),
                                      SQL_NTS, Wide(types), SQL_NTS)))
            raiseOdbc(SQL_HANDLE_STMT, stmt);
        const auto text = [stmt](SQLUSMALLINT column) {
            SQLWCHAR buffer[512] = {};
            SQLLEN indicator = 0;
            if (!SQL_SUCCEEDED(
                    SQLGetData(stmt, column, SQL_C_WCHAR, buffer, sizeof buffer, &indicator)) ||
                indicator == SQL_NULL_DATA)
                return QString();
            return QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer));
        };
        while (SQL_SUCCEEDED(SQLFetch(stmt))) {
            TCatalogTable table{text(2), text(3)};
            if (!table.Name.isEmpty())
                tables << table;
        }
        return tables;
    }

    void Prepare(TQuery::Private &q, TDatabase::Private &db) override
    {
        q.stopReadAhead();
        const std::lock_guard busy(db.callLock);
        q.allocStatement(db);
        if (!SQL_SUCCEEDED(SQLPrepareW(q.stmt, Wide(q.odbcText), SQL_NTS))) {
            const Odbc::TDiagnostics diag = Odbc::Diagnostics(SQL_HANDLE_STMT, q.stmt);
            q.freeStatement();
            throw EODBCError(diag.message, diag.state, diag.native);
        }
    }

    QList<TFieldDef> Open(TQuery::Private &q, TDatabase::Private &db, const TParams &params,
                          const Record &) override
    {
        q.stopReadAhead();
        const std::lock_guard busy(db.callLock);
        q.allocStatement(db);
        q.execute(params);
        return q.describe(db);
    }

    bool FetchFirst(TQuery::Private &q, TDatabase::Private &db, const TParams &params) override
    {
        return q.fetchBlock(db, params);
    }

    qint64 Exec(TQuery::Private &q, TDatabase::Private &db, const TParams &params,
                const Record &) override
    {
        q.stopReadAhead();
        const std::lock_guard busy(db.callLock);
        q.allocStatement(db);
        q.execute(params);
        SQLLEN count = -1;
        const qint64 rows = SQL_SUCCEEDED(SQLRowCount(q.stmt, &count)) ? qint64(count) : -1;
        q.releaseCursor();
        return rows;
    }

    std::optional<bool> First(TQuery::Private &q) override
    {
        if (q.blockStart == 0 && !q.forceRowMode) {
            q.pos = 0;
            return q.fetched > 0;
        }
        return std::nullopt; // forward-only
    }

    bool Next(TQuery::Private &q, TDatabase::Private &db, const TParams &params) override
    {
        if (SQLULEN(q.pos + 1) < q.fetched) {
            ++q.pos;
            return true;
        }
        return q.fetchBlock(db, params);
    }

    int RecordCount(const TQuery::Private &q) const override
    {
        return int(q.blockStart + qint64(q.fetched));
    }

    void FieldData(const TQuery::Private &q, int index, TFieldData &data) const override
    {
        q.fieldData(index, data);
    }
};

// Talks to no engine: keeps every statement with its parameters and answers from the
// provider or the queue (scripted rows, rows affected or an error).
class TRecordingEngine final : public TEngine
{
public:
    void Connect(TDatabase &, TDatabase::Private &) override {}
    void Disconnect(TDatabase::Private &) override {}
    // Each transaction step is kept as a statement of its own.
    void Begin(TDatabase::Private &db) override { step(db, TRecordedStatement::StartTransaction); }
    void End(TDatabase::Private &db, bool commit) override
    {
        step(db, commit ? TRecordedStatement::Commit : TRecordedStatement::Rollback);
        db.inTransaction = false;
    }
    QList<TCatalogTable> Catalog(TDatabase::Private &) override { return {}; }

    void Prepare(TQuery::Private &, TDatabase::Private &) override {}

    QList<TFieldDef> Open(TQuery::Private &q, TDatabase::Private &db, const TParams &,
                          const Record &record) override
    {
        const TScriptedResult result = answer(db, record(TRecordedStatement::Open));
        q.scriptedDefs = result.fields;
        q.scriptedRows.clear();
        for (const QVariantList &row : result.rows) {
            QVariantList values;
            for (int i = 0; i < result.fields.size(); ++i)
                values.append(TDataSet::NormalizeValue(i < row.size() ? row[i] : QVariant(),
                                                       result.fields[i].type));
            q.scriptedRows.push_back(values);
        }
        q.scriptedPos = 0;
        return result.fields;
    }

    bool FetchFirst(TQuery::Private &q, TDatabase::Private &, const TParams &) override
    {
        return !q.scriptedRows.empty();
    }

    qint64 Exec(TQuery::Private &, TDatabase::Private &db, const TParams &,
                const Record &record) override
    {
        return answer(db, record(TRecordedStatement::Exec)).rowsAffected;
    }

    std::optional<bool> First(TQuery::Private &q) override
    {
        q.scriptedPos = 0;
        return !q.scriptedRows.empty();
    }

    bool Next(TQuery::Private &q, TDatabase::Private &, const TParams &) override
    {
        if (q.scriptedPos + 1 >= int(q.scriptedRows.size()))
            return false;
        ++q.scriptedPos;
        return true;
    }

    int RecordCount(const TQuery::Private &q) const override { return int(q.scriptedRows.size()); }

    void FieldData(const TQuery::Private &q, int index, TFieldData &data) const override
    {
        TDataSet::VariantToFieldData(q.scriptedRows[size_t(q.scriptedPos)][index],
                                     q.scriptedDefs[index].type, data);
    }

private:
    // A transaction step fails only when the provider answers it with an error.
    static void step(TDatabase::Private &db, TRecordedStatement::Kind kind)
    {
        TRecordedStatement st;
        st.kind = kind;
        db.recorded.append(st);
        if (db.provider) {
            if (const std::optional<TScriptedResult> r = db.provider(st); r && !r->error.isEmpty())
                throw EDBEngineError(r->error);
        }
    }

    // Records the statement and gives its answer; a scripted error raises.
    static TScriptedResult answer(TDatabase::Private &db, const TRecordedStatement &statement)
    {
        db.recorded.append(statement);
        TScriptedResult result;
        bool given = false;
        if (db.provider) {
            if (std::optional<TScriptedResult> r = db.provider(statement)) {
                result = *r;
                given = true;
            }
        }
        if (!given && !db.queue.isEmpty())
            result = db.queue.takeFirst();
        if (!result.error.isEmpty())
            throw EDBEngineError(result.error);
        return result;
    }
};

TEngine &engineOf(const TDatabase::Private &db)
{
    static TOdbcEngine odbc;
    static TRecordingEngine recording;
    if (db.recording)
        return recording;
    return odbc;
}

} // namespace

bool IsConnectionLost(const QString &sqlState, int nativeError)
{
    if (sqlState.startsWith(u"08"_s))
        return true;
    switch (nativeError) {
    case 1053: // server shutdown in progress
    case 1927: // connection was killed
    case 2006: // server has gone away
    case 2013: // lost connection during query
    case 2055: // lost connection (system error)
    case 4031: // disconnected by the server because of inactivity
    case 5013: // read error on the link (MariaDB client)
    case 5014: // write error on the link (MariaDB client)
        return true;
    default:
        return false;
    }
}

const QString ConnectionLostMessage =
    u"Die Verbindung zur Datenbank ist abgebrochen. Der letzte Schritt wurde nicht ausgeführt "
    "und nichts davon gespeichert; bitte wiederholen Sie ihn."_s;

namespace {

// A lost connection as the caller sees it: the German text, the driver's below it.
[[noreturn]] void raiseConnectionLost(const std::exception &error)
{
    const auto &odbc = dynamic_cast<const EODBCError &>(error);
    throw EODBCError(ConnectionLostMessage + u"\n\n"_s + odbc.DriverMessage(), odbc.DriverMessage(),
                     odbc.SqlState(), odbc.NativeError(), odbc.Where());
}

} // namespace

void TDatabase::raiseIfLost(const std::exception &error)
{
    if (dropIfLost(error))
        raiseConnectionLost(error);
}

bool TDatabase::dropIfLost(const std::exception &error)
{
    const auto *odbc = dynamic_cast<const EODBCError *>(&error);
    if (!odbc || !d->connected || d->closing || d->recording ||
        !IsConnectionLost(odbc->SqlState(), odbc->NativeError()))
        return false;
    trace(1, u"TDatabase ["_s + d->databaseName + u"]: Verbindung verloren ("_s + odbc->SqlState() +
                 u'/' + QString::number(odbc->NativeError()) +
                 (d->inTransaction ? u"), die offene Transaktion ist verloren"_s : u")"_s));
    d->lost = true;
    try {
        Close();
    } catch (const std::exception &e) {
        trace(1, u"TDatabase.Close ["_s + d->databaseName + u"]: "_s + QString::fromUtf8(e.what()));
    }
    d->lost = false;
    return true;
}

// ---------------------------------------------------------------------------------------
// TDatabase: connecting and transactions

void TDatabase::Open()
{
    if (d->connected)
        return;
    engineOf(*d).Connect(*this, *d);
    d->connected = true;
    if (d->afterConnect) {
        d->opening = true;
        auto closeOnFailure = qScopeGuard([this] {
            d->opening = false;
            Close();
        });
        d->afterConnect(*this);
        closeOnFailure.dismiss();
        d->opening = false;
    }
}

void TDatabase::Close()
{
    if (!d->connected || d->closing)
        return;
    d->closing = true;
    std::vector<TQuery *> queries;
    {
        std::lock_guard lock(d->mutex);
        queries = d->queries;
    }
    for (TQuery *q : queries) {
        try {
            q->Close();
            q->Unprepare();
        } catch (const std::exception &e) {
            trace(1, u"TDatabase.Close: "_s + QString::fromUtf8(e.what()));
        }
    }
    engineOf(*d).Disconnect(*d);
    d->inTransaction = false;
    d->connected = false;
    d->closing = false;
    d->odbcDriverName.clear();
    d->dbmsName.clear();
}

void TDatabase::StartTransaction()
{
    if (!d->connected)
        Open();
    if (d->inTransaction)
        throw EDatabaseError(QStringLiteral("Auf der Datenbank '%1' läuft bereits eine Transaktion")
                                 .arg(d->databaseName));
    trace(6, u"StartTransaction"_s, d->databaseName);
    try {
        engineOf(*d).Begin(*d);
    } catch (const std::exception &e) {
        raiseIfLost(e);
        throw;
    }
    d->inTransaction = true;
}

void TDatabase::Commit()
{
    d->enterTransactionEnd(u"Commit"_s);
    try {
        engineOf(*d).End(*d, true);
    } catch (const std::exception &e) {
        raiseIfLost(e);
        throw;
    }
    d->inTransaction = false;
}

void TDatabase::Rollback()
{
    d->enterTransactionEnd(u"Rollback"_s);
    try {
        engineOf(*d).End(*d, false);
    } catch (const std::exception &e) {
        trace(1,
              u"TDatabase.Rollback ["_s + d->databaseName + u"]: "_s + QString::fromUtf8(e.what()));
        d->inTransaction = false; // whatever the server kept, this transaction is over
        const bool lost = dropIfLost(e);
        // A connection left without autocommit would keep every later change in a
        // transaction nobody ends: it is closed, the next statement connects anew.
        if (d->connected && d->autoCommitOff) {
            trace(1, u"TDatabase.Rollback ["_s + d->databaseName +
                         u"]: Autocommit nicht wiederhergestellt, Verbindung geschlossen"_s);
            try {
                Close();
            } catch (const std::exception &) {
                // the rollback's error is the one to report
            }
        }
        if (lost)
            raiseConnectionLost(e);
        throw;
    }
    d->inTransaction = false;
}

QList<TCatalogTable> TDatabase::CatalogTables()
{
    if (!d->connected)
        Open();
    try {
        return engineOf(*d).Catalog(*d);
    } catch (const std::exception &e) {
        raiseIfLost(e);
        throw;
    }
}

TQuery::TQuery(TDatabase *database) : d(std::make_unique<Private>())
{
    m_sql.m_onChange = [this] { sqlChanged(); };
    SetDatabase(database);
}

TQuery::~TQuery()
{
    try {
        Close();
        Unprepare();
    } catch (const std::exception &e) {
        trace(1, u"TQuery.Close: "_s + QString::fromUtf8(e.what()));
    }
    if (m_db)
        m_db->detach(this);
}

TDatabase *TQuery::Database() const
{
    return m_db;
}

void TQuery::SetDatabase(TDatabase *database)
{
    if (database == m_db)
        return;
    Close();
    Unprepare();
    if (m_db)
        m_db->detach(this);
    m_db = database;
    if (m_db)
        m_db->attach(this);
}

void TQuery::detachDatabase()
{
    m_db = nullptr;
}

QString TQuery::DatabaseName() const
{
    return m_db ? m_db->DatabaseName() : QString();
}

void TQuery::sqlChanged()
{
    Close();
    Unprepare();
    d->parsed = false;
}

void TQuery::parseIfNeeded()
{
    if (d->parsed)
        return;
    d->parse(m_sql.Text());
    m_params.Rebuild(d->paramNames);
}

TParams &TQuery::Params()
{
    parseIfNeeded();
    return m_params;
}

TParam &TQuery::ParamByName(const QString &name)
{
    parseIfNeeded();
    if (TParam *p = m_params.FindParam(name))
        return *p;
    throw EDatabaseError((Name().isEmpty() ? QString() : Name() + u": "_s) +
                         QStringLiteral("Parameter '%1' nicht gefunden").arg(name));
}

QString TQuery::OdbcText()
{
    parseIfNeeded();
    return d->odbcText;
}

qint64 TQuery::RowsAffected() const
{
    return d->rowsAffected;
}
bool TQuery::Prepared() const
{
    return d->prepared;
}
void TQuery::SetFetchBlockSize(int rows)
{
    d->requestedBlockRows = std::max(0, rows);
}
void TQuery::SetReadAhead(bool on)
{
    d->readAhead = on;
}

void TQuery::checkParams() const
{
    for (int i = 0; i < m_params.Count(); ++i) {
        const TParam &p = m_params.Items(i);
        if (!p.Bound())
            throw EDatabaseError((Name().isEmpty() ? QString() : Name() + u": "_s) +
                                 QStringLiteral("Kein Wert für Parameter '%1'").arg(p.Name()));
    }
}

TRecordedStatement TQuery::makeRecord(TRecordedStatement::Kind kind) const
{
    TRecordedStatement st;
    st.kind = kind;
    st.lines = m_sql.Lines();
    st.text = m_sql.Text();
    for (int i = 0; i < m_params.Count(); ++i) {
        const TParam &p = m_params.Items(i);
        st.params.append(TRecordedParam{p.Name(), p.DataType(), p.Value()});
    }
    return st;
}

void TQuery::Prepare()
{
    if (d->prepared)
        return;
    parseIfNeeded();
    if (!m_db)
        throw EDatabaseError(QStringLiteral("TQuery: Keine Datenbank zugewiesen"));
    if (!m_db->Connected())
        m_db->Open();
    try {
        engineOf(*m_db->d).Prepare(*d, *m_db->d);
    } catch (const Exception &e) {
        trace(11, u"TQuery.Prepare (DB: "_s + DatabaseName() + u"): "_s + e.Message(),
              m_sql.Text());
        m_db->raiseIfLost(e);
        throw;
    }
    d->prepared = true;
}

void TQuery::Unprepare()
{
    Close();
    d->freeStatement();
}

bool TQuery::InternalOpen()
{
    parseIfNeeded();
    checkParams();
    if (!m_db)
        throw EDatabaseError(QStringLiteral("TQuery: Keine Datenbank zugewiesen"));
    if (!m_db->Connected())
        m_db->Open();
    TDatabase::Private &db = *m_db->d;
    TEngine &engine = engineOf(db);
    if (Platform::TraceWanted(7)) // the text with its parameters costs more than a short read
        trace(7, oneLine(m_sql.Text()), paramsDetail(m_params));
    // A read outside a transaction that finds the connection gone (the server's idle
    // timeout, a restart) runs once more on a new one; it changes nothing, so it is safe.
    for (bool again = !db.inTransaction;; again = false) {
        try {
            SetFields(engine.Open(*d, db, m_params, [this](TRecordedStatement::Kind kind) {
                return makeRecord(kind);
            }));
            return engine.FetchFirst(*d, db, m_params);
        } catch (const Exception &e) {
            d->releaseCursor();
            trace(11, u"TQuery.Open (DB: "_s + DatabaseName() + u"): "_s + e.Message(),
                  m_sql.Text() + paramsDetail(m_params));
            if (!m_db->dropIfLost(e))
                throw;
            if (!again)
                raiseConnectionLost(e);
        }
        m_db->Open();
    }
}

void TQuery::InternalClose()
{
    d->releaseCursor();
    if (m_db)
        m_db->queryClosed();
}

bool TQuery::InternalFirst()
{
    if (const std::optional<bool> first = engineOf(*m_db->d).First(*d))
        return *first;
    // Forward-only: run the statement again.
    Close();
    Open();
    return !Eof();
}

bool TQuery::InternalNext()
{
    try {
        return engineOf(*m_db->d).Next(*d, *m_db->d, m_params);
    } catch (const Exception &e) {
        trace(11, u"TQuery.Next (DB: "_s + DatabaseName() + u"): "_s + e.Message(), m_sql.Text());
        m_db->raiseIfLost(e);
        throw;
    }
}

int TQuery::RecordCount() const
{
    if (!Active())
        return 0;
    return engineOf(*m_db->d).RecordCount(*d);
}

void TQuery::GetFieldData(int index, TFieldData &data) const
{
    engineOf(*m_db->d).FieldData(*d, index, data);
}

void TQuery::ExecSQL()
{
    Close();
    parseIfNeeded();
    checkParams();
    if (!m_db)
        throw EDatabaseError(QStringLiteral("TQuery: Keine Datenbank zugewiesen"));
    if (!m_db->Connected())
        m_db->Open();
    TDatabase::Private &db = *m_db->d;
    if (Platform::TraceWanted(6))
        trace(6, oneLine(m_sql.Text()), paramsDetail(m_params));
    d->rowsAffected = -1;
    try {
        d->rowsAffected = engineOf(db).Exec(
            *d, db, m_params, [this](TRecordedStatement::Kind kind) { return makeRecord(kind); });
    } catch (const Exception &e) {
        d->releaseCursor();
        trace(11, u"TQuery.ExecSQL (DB: "_s + DatabaseName() + u"): "_s + e.Message(),
              m_sql.Text() + paramsDetail(m_params));
        const bool lost = m_db->dropIfLost(e);
        m_db->queryClosed();
        if (lost)
            raiseConnectionLost(e);
        throw;
    }
    m_db->queryClosed();
}

// ---------------------------------------------------------------------------------------
// TTransaction

TTransaction::TTransaction(TDatabase &db) : m_db(db)
{
    m_db.StartTransaction();
    m_active = true;
}

TTransaction::~TTransaction()
{
    if (!m_active)
        return;
    trace(1, u"TTransaction: Commit nicht erreicht, Rollback auf ["_s + m_db.DatabaseName() + u']');
    try {
        if (m_db.InTransaction())
            m_db.Rollback();
    } catch (const std::exception &e) {
        trace(1, u"TTransaction: Rollback fehlgeschlagen: "_s + QString::fromUtf8(e.what()));
    }
}

void TTransaction::Commit()
{
    m_db.Commit();
    m_active = false;
}

void TTransaction::Rollback()
{
    m_active = false;
    m_db.Rollback();
}

/*
 * Connects to a database through one of three engines (recording, native SQLite or ODBC) and runs
 * transactions on it, with the connection text assembled from a connection string, a data source
 * or a driver name plus parameters. Open picks the engine and connects, and Close shuts the
 * attached queries before the engine disconnects; both work on the state in TDatabase::Private.
 * Errors of an engine pass through dropIfLost, which tells a dead connection from an ordinary
 * failure, closes it and remembers what was lost: the server session still to be ended and, if
 * there was one, the open transaction. A transaction lost this way stays open for the caller until
 * Commit, Rollback or Close, so that its later statements cannot run outside it. The small classes
 * at the end tie shared reads, wait displays, lock waits and transactions to a scope.
 */
#include "platform/Database.h"

#include "platform/DatabaseInternal.h"
#include "platform/ExceptionText.h"
#include "platform/PlatformHooks.h"
#include "platform/ProgressSink.h"
#include "platform/Secrets.h"
#include "platform/SysUtils.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QScopeGuard>

#include <odbcinst.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <thread>

using namespace Qt::Literals::StringLiterals;
using namespace DatabaseInternal;

namespace DatabaseInternal {

// Call it directly after the failing ODBC call: the next call on the same handle replaces the
// diagnostics read here.
[[noreturn]] void raiseOdbc(SQLSMALLINT type, SQLHANDLE handle)
{
    const Odbc::TDiagnostics diag = Odbc::Diagnostics(type, handle);
    throw EODBCError(diag.message, diag.state, diag.native);
}

void trace(int kind, const QString &text, const QString &detail)
{
    // Asked first, so that the masking is not paid for when nobody listens to this kind of trace.
    if (Platform::TraceWanted(kind))
        Platform::Trace(kind, MaskSecrets(text), MaskSecrets(detail));
}

// Looks up NAME=value in the lines: the first match wins, case and blanks around the name do not
// count, but the value is kept as it stands ("SERVER NAME = db1" gives " db1"). A missing name and
// an empty value both give an empty text.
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

} // namespace DatabaseInternal

namespace {

// Puts a value into braces where the connection text would otherwise be cut or misread, doubling
// closing braces inside it: a;b}c becomes {a;b}}c}. attributeValue undoes this.
QString quoteAttribute(const QString &value)
{
    const bool control =
        std::any_of(value.begin(), value.end(), [](QChar c) { return c.unicode() < 32; });
    // Blanks at either end count as well, since a reader of the text may trim a value that has no
    // braces.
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
    // The key has to stand at the start or behind a semicolon, so that looking for READ_TIMEOUT
    // does not find SHORT_READ_TIMEOUT.
    const QRegularExpression re(
        QStringLiteral("(^|;)\\s*%1\\s*=").arg(QRegularExpression::escape(key)),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(connectionString).hasMatch();
}

// The value of the first attribute key of a connection text (braces taken off); nullopt
// when it has none.
std::optional<QString> attributeValue(const QString &connectionString, const QString &key)
{
    // The value is either a braced text, in which a doubled closing brace does not end it, or
    // everything up to the next semicolon. From DSN={a}}b;c} the capture is {a}}b;c} and the
    // result a}b;c.
    const QRegularExpression re(
        QStringLiteral("(?:^|;)\\s*%1\\s*=\\s*(\\{(?:[^}]|\\}\\})*\\}|[^;]*)")
            .arg(QRegularExpression::escape(key)),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(connectionString);
    if (!m.hasMatch())
        return std::nullopt;
    QString value = m.captured(1).trimmed();
    if (value.startsWith(u'{') && value.endsWith(u'}'))
        value = value.mid(1, value.size() - 2).replace(u"}}"_s, u"}"_s);
    return value;
}

// Reads one entry of an ODBC ini file. A missing section, a missing key and an empty value all
// come back as an empty text, so callers cannot tell them apart.
QString odbcIniValue(const QString &section, const char *key, const char *file)
{
    char buffer[1024] = {};
    const QByteArray name = section.toUtf8();
    if (SQLGetPrivateProfileString(name.constData(), key, "", buffer, sizeof buffer - 1, file) <= 0)
        return QString();
    return QString::fromUtf8(buffer).trimmed();
}

// The driver may be given as the path of a library or as a name registered in odbcinst.ini. Only a
// name, which has no slash, is looked up there for the library behind it.
bool isMariaDbDriver(const QString &driver)
{
    const auto mariaDb = [](const QString &text) {
        return text.contains(u"mariadb"_s, Qt::CaseInsensitive) ||
               text.contains(u"maodbc"_s, Qt::CaseInsensitive);
    };
    return mariaDb(driver) ||
           (!driver.contains(u'/') && mariaDb(odbcIniValue(driver, "Driver", "odbcinst.ini")));
}

// Whether a connection text leads to MariaDB's ODBC driver (its DRIVER, or the Driver of its
// DSN in odbc.ini).
bool leadsToMariaDb(const QString &connectionText)
{
    const QString dsn = attributeValue(connectionText, u"DSN"_s).value_or(QString());
    QString driver = attributeValue(connectionText, u"DRIVER"_s).value_or(QString());
    // The ini file is asked only when the text names no driver itself, so a DRIVER in the text
    // outranks that of its DSN.
    if (driver.isEmpty() && !dsn.isEmpty())
        driver = odbcIniValue(dsn, "Driver", "odbc.ini");
    return !driver.isEmpty() && isMariaDbDriver(driver);
}

// The read wait of a ShortWaits connection; 0 when it would wait no shorter than the text's
// own connection.
int shortReadSeconds(const QString &connectionText)
{
    // With READ_TIMEOUT 30 and SHORT_READ_TIMEOUT 5 this gives 5; with READ_TIMEOUT 5 or less it
    // gives 0. A READ_TIMEOUT of 0 does not count as the shorter one, so the 5 is used then too.
    const TServerTimeouts t = ServerTimeoutsOf(connectionText);
    if (t.ShortReadSeconds <= 0 || (t.ReadSeconds > 0 && t.ReadSeconds <= t.ShortReadSeconds))
        return 0;
    return t.ShortReadSeconds;
}

// Closes a connection the server no longer holds: the engine does not end its transaction, and
// a close that fails as well is only traced.
void closeAsLost(TDatabase &db, TDatabase::Private &p)
{
    // Besides the engine, Close reads this flag: it then leaves the separate ShortWaits connection
    // open, which may be unharmed. It has to be reset below even when Close fails, or the next
    // ordinary close would be taken for a loss.
    p.lost = true;
    try {
        db.Close();
    } catch (const std::exception &e) {
        trace(1, u"TDatabase.Close ["_s + p.databaseName + u"]: "_s + ExceptionText(e));
    }
    p.lost = false;
}

} // namespace

// Each wait is looked up in the connection text, then in the odbc.ini section of its DSN, then
// taken from the defaults.
TServerTimeouts ServerTimeoutsOf(const QString &connectionText, const TServerTimeouts &defaults)
{
    const QString dsn = attributeValue(connectionText, u"DSN"_s).value_or(QString());
    const auto seconds = [&](const char *key, int fallback) {
        std::optional<QString> value = attributeValue(connectionText, QString::fromLatin1(key));
        // An attribute present in the text settles the matter even if it is unreadable:
        // READ_TIMEOUT=abc leads to the default, not to the entry in odbc.ini.
        if (!value && !dsn.isEmpty())
            value = odbcIniValue(dsn, key, "odbc.ini");
        bool ok = false;
        const int n = value ? value->trimmed().toInt(&ok) : 0;
        // Zero is accepted as a setting; a negative number, an empty value or a text that is no
        // number gives the fallback.
        return ok && n >= 0 ? n : fallback;
    };
    TServerTimeouts result;
    result.ConnectSeconds = seconds("CONN_TIMEOUT", defaults.ConnectSeconds);
    result.ReadSeconds = seconds("READ_TIMEOUT", defaults.ReadSeconds);
    result.WriteSeconds = seconds("WRITE_TIMEOUT", defaults.WriteSeconds);
    result.ShortReadSeconds = seconds("SHORT_READ_TIMEOUT", defaults.ShortReadSeconds);
    return result;
}

// Gives the attributes to append to the connection text, each with its leading semicolon, or
// nothing for other drivers, which may not know these keys. For DRIVER={MariaDB};READ_TIMEOUT=60
// with waits of 10, 30 and 30 seconds the result is ;CONN_TIMEOUT=10;WRITE_TIMEOUT=30.
QString ServerTimeoutAttributes(const QString &connectionText, const TServerTimeouts &timeouts)
{
    if (!leadsToMariaDb(connectionText))
        return QString();
    const QString dsn = attributeValue(connectionText, u"DSN"_s).value_or(QString());
    QString result;
    const std::pair<const char *, int> keys[] = {{"CONN_TIMEOUT", timeouts.ConnectSeconds},
                                                 {"READ_TIMEOUT", timeouts.ReadSeconds},
                                                 {"WRITE_TIMEOUT", timeouts.WriteSeconds}};
    for (const auto &[key, seconds] : keys) {
        const QString name = QString::fromLatin1(key);
        // A wait set explicitly, in the text or for the DSN, is left alone. Adding it again would
        // give the driver the same key twice or override the data source.
        if (hasAttribute(connectionText, name) ||
            (!dsn.isEmpty() && !odbcIniValue(dsn, key, "odbc.ini").isEmpty()))
            continue;
        result += u';' + name + u'=' + QString::number(seconds);
    }
    return result;
}

// Swaps the read wait for the short one: READ_TIMEOUT=60;DSN=x;SHORT_READ_TIMEOUT=5 becomes
// DSN=x;SHORT_READ_TIMEOUT=5;READ_TIMEOUT=5. The text comes back unchanged when the short wait
// would gain nothing.
QString DatabaseInternal::withShortReadTimeout(const QString &connectionText)
{
    const int seconds = shortReadSeconds(connectionText);
    if (seconds <= 0)
        return connectionText;
    static const QRegularExpression readTimeout(
        u"(?:^|;)\\s*READ_TIMEOUT\\s*=\\s*(?:\\{(?:[^}]|\\}\\})*\\}|[^;]*)"_s,
        QRegularExpression::CaseInsensitiveOption);
    QString result = connectionText;
    result.remove(readTimeout);
    // If the removed attribute was the first, the semicolon that followed it now leads the text.
    if (result.startsWith(u';'))
        result.remove(0, 1);
    return result + u";READ_TIMEOUT="_s + QString::number(seconds);
}

// ---------------------------------------------------------------------------------------
// TDatabase

void TDatabase::Private::enterTransactionEnd(const QString &step)
{
    // A transaction whose connection was lost still counts as running here, so Commit and Rollback
    // get past this check and deal with the loss themselves.
    if (!inTransaction)
        throw EDatabaseError(
            QStringLiteral("Auf der Datenbank '%1' läuft keine Transaktion").arg(databaseName));
    trace(6, step, databaseName);
}

QString TDatabase::Private::connectionText(const QString &user, const QString &password) const
{
    QString result;
    // The sources exclude one another in this order: a complete connection string, then a data
    // source name, then a driver with server and database from the parameters.
    if (!connectionString.isEmpty()) {
        result = connectionString;
        // The parts added below bring their own semicolon, so those at the end are taken off
        // first.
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
    // A user or password already in the text wins over the one passed in.
    if (!user.isEmpty() && !hasAttribute(result, u"UID"_s))
        result += u";UID="_s + quoteAttribute(user);
    if (!password.isEmpty() && !hasAttribute(result, u"PWD"_s))
        result += u";PWD="_s + quoteAttribute(password);
    for (const QString &line : params) {
        const qsizetype eq = line.indexOf(u'=');
        // Lines without an equals sign or without a name before it are no attributes.
        if (eq <= 0)
            continue;
        const QString name = line.left(eq).trimmed();
        // Names with a blank, PASSWORD and PATH belong to the old engine.
        if (name.isEmpty() || name.contains(u' ') || hasAttribute(result, name) ||
            name.compare(u"PASSWORD"_s, Qt::CaseInsensitive) == 0 ||
            name.compare(u"PATH"_s, Qt::CaseInsensitive) == 0)
            continue;
        // Since each name is checked against the result built so far, an attribute already set is
        // not repeated, and of two parameter lines with the same name the first one counts.
        result += u';' + name + u'=' + quoteAttribute(line.mid(eq + 1));
    }
    return result;
}

QString TDatabase::Private::infoText(SQLUSMALLINT info) const
{
    SQLWCHAR buffer[256] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetInfoW(dbc, info, buffer, sizeof(buffer), &length)))
        return QString();
    // The driver reports the length in bytes, two per character, and reports the full length even
    // when it had to cut the text. The bound of 255 keeps the read inside the buffer.
    return FromWide(buffer, std::min<qsizetype>(length / 2, 255));
}

void TDatabase::Private::setAutoCommit(bool on)
{
    const SQLRETURN rc = SQLSetConnectAttrW(
        dbc, SQL_ATTR_AUTOCOMMIT,
        reinterpret_cast<SQLPOINTER>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER);
    if (!SQL_SUCCEEDED(rc))
        raiseOdbc(SQL_HANDLE_DBC, dbc);
    // Noted only once the driver has agreed. If switching autocommit back on fails, the flag stays
    // set, and Commit and Rollback close the connection because of it.
    autoCommitOff = !on;
}

void TDatabase::Private::endTransaction(bool commit)
{
    const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc, commit ? SQL_COMMIT : SQL_ROLLBACK);
    if (!SQL_SUCCEEDED(rc))
        raiseOdbc(SQL_HANDLE_DBC, dbc);
}

TDatabase::TDatabase() : d(std::make_unique<Private>()) {}

TDatabase::~TDatabase()
{
    // An exception must not leave a destructor, so a failed close is only traced and the queries
    // below are detached all the same.
    try {
        Close();
    } catch (const std::exception &e) {
        trace(1, u"TDatabase.Close ["_s + d->databaseName + u"]: "_s + ExceptionText(e));
    }
    std::lock_guard lock(d->mutex);
    // Queries may outlive the database; without this they would keep a pointer to a destroyed
    // object.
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
    // Hands out the list itself for editing in place. An open connection is not renewed by such a
    // change.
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
    // Stays true after the connection was lost in a transaction, until the caller ends it with
    // Commit, Rollback or Close.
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
    // The result holds the password in clear, so it has to be masked wherever it is shown or
    // logged.
    return d->connectionText(ParamValue(u"USER NAME"_s), ParamValue(u"PASSWORD"_s));
}

void TDatabase::SetRecording(bool on)
{
    if (on == d->recording)
        return;
    // Closed before the flag changes, because engineOf chooses by it: the engine that opened the
    // connection must also be the one to close it.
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

// Called when a query has closed; without KeepConnection the connection ends with its last active
// query.
void TDatabase::queryClosed()
{
    // While closing, Close is shutting the queries itself and must not be entered again. While
    // opening, the statements of the AfterConnect handler and those that end lost sessions still
    // need the connection, and a transaction would be lost with it.
    if (d->keepConnection || !d->connected || d->closing || d->opening || d->inTransaction)
        return;
    {
        // The lock covers only this block, because Close takes the same mutex.
        std::lock_guard lock(d->mutex);
        for (TQuery *q : d->queries) {
            if (q->Active())
                return;
        }
    }
    Close();
}

// Recording outranks the native engine. Both flags must stay as they are while connected, or
// Disconnect would go to an engine that never connected.
TEngine &DatabaseInternal::engineOf(const TDatabase::Private &db)
{
    if (db.recording)
        return RecordingEngine();
    return db.native ? SqliteEngine() : OdbcEngine();
}

// Tells a dead connection from a failed statement. SQLSTATE class 08 stands for connection errors
// and suffices alone, as in 08S01; the numbers catch losses reported under a general state, so
// HY000 with 2013 is a loss and HY000 with 1064 is not.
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

// Wider than IsConnectionLost: it adds the errors of a connection that never came about, after
// which there is no session or transaction to clean up.
bool IsServerUnreachable(const QString &sqlState, int nativeError)
{
    switch (nativeError) {
    case 2002: // no server at the socket
    case 2003: // no server at the host and port (refused or timed out)
    case 2005: // unknown host
        return true;
    default:
        return IsConnectionLost(sqlState, nativeError);
    }
}

// This text promises that nothing was saved, so it must not be used for a loss during a commit,
// where the outcome is open; CommitUnknownMessage is for that.
const QString ConnectionLostMessage =
    u"Die Verbindung zur Datenbank ist abgebrochen. Der letzte Schritt wurde nicht ausgeführt "
    "und nichts davon gespeichert; bitte wiederholen Sie ihn."_s;

const QString CommitUnknownMessage =
    u"Die Verbindung zur Datenbank ist beim Abschließen des letzten Schritts abgebrochen. Ob "
    "die Datenbank ihn noch gespeichert hat, ist nicht bekannt."_s;

const QString ServerUnreachableMessage =
    u"Die Datenbank ist nicht erreichbar: der Datenbankserver antwortet nicht, oder die "
    "Verbindung zu ihm ist unterbrochen."_s;

[[noreturn]] void DatabaseInternal::raiseConnectionLost(const std::exception &error)
{
    // The cast throws std::bad_cast for any other exception. Callers come here only after
    // dropIfLost has answered true, which it does for an EODBCError alone.
    const auto &odbc = dynamic_cast<const EODBCError &>(error);
    throw EODBCError(ConnectionLostMessage + u"\n\n"_s + odbc.DriverMessage(), odbc.DriverMessage(),
                     odbc.SqlState(), odbc.NativeError(), odbc.Where());
}

void TDatabase::raiseIfLost(const std::exception &error)
{
    // Returns normally when the connection is still there; the caller then rethrows the original
    // error with its own throw.
    if (dropIfLost(error))
        raiseConnectionLost(error);
}

// Answers whether the error means a lost connection and, if so, closes it and records the loss.
// False leaves everything as it was, also while Close is running, whose errors need no second
// close.
bool TDatabase::dropIfLost(const std::exception &error)
{
    const auto *odbc = dynamic_cast<const EODBCError *>(&error);
    if (!odbc || !d->connected || d->closing || d->recording ||
        !IsConnectionLost(odbc->SqlState(), odbc->NativeError()))
        return false;
    trace(1, u"TDatabase ["_s + d->databaseName + u"]: Verbindung verloren ("_s + odbc->SqlState() +
                 u'/' + QString::number(odbc->NativeError()) +
                 (d->inTransaction ? u"), die offene Transaktion ist verloren"_s : u")"_s));
    // Kept aside because closing the connection clears the flag.
    const bool hadTransaction = d->inTransaction;
    d->freshTransaction = false;
    // the session may live on behind a silent line: it is ended before anything is read back
    if (d->session.id != 0)
        d->lostSessions.append(d->session);
    else if (!d->native)
        d->lostSessionUnknown = true;
    closeAsLost(*this, *d);
    // Set after the close, which would clear both flags again. Open then refuses to connect, so
    // the remaining statements of the transaction do not run one by one on a new connection, each
    // committed at once. The error details are kept for raiseTransactionLost.
    if (hadTransaction) {
        d->inTransaction = true;
        d->transactionLost = true;
        d->lostState = odbc->SqlState();
        d->lostNative = odbc->NativeError();
        d->lostDriverMessage = odbc->DriverMessage();
    }
    return true;
}

void TDatabase::Private::raiseTransactionLost(const QString &step)
{
    trace(1, u"TDatabase ["_s + databaseName + u"]: "_s + step +
                 u" in einer Transaktion, deren Verbindung verloren ist"_s);
    // Repeats the driver's message and codes from the moment of the loss, so callers can recognise
    // the lost connection by its codes here too.
    throw EODBCError(ConnectionLostMessage + u"\n\n"_s + lostDriverMessage, lostDriverMessage,
                     lostState, lostNative, SourceLocation::current());
}

// ---------------------------------------------------------------------------------------
// TDatabase: connecting and transactions

void TDatabase::Open()
{
    if (d->connected)
        return;
    // Connecting anew here would let the caller carry on with half a transaction whose first half
    // is gone.
    if (d->transactionLost)
        d->raiseTransactionLost(u"Anweisung"_s);
    statementStarts();
    d->native = false;
    if (!d->recording && Sqlite::NativeWanted(ParamValue(u"SQLITE ENGINE"_s))) {
        QString text;
        try {
            // User and password are left out: the text serves only to find out whether it points
            // to an SQLite file the native engine can open.
            text = d->connectionText(QString(), QString());
        } catch (const Exception &) {
            // neither data source nor driver: the ODBC engine says so
        }
        if (const std::optional<Sqlite::TTarget> target = Sqlite::TargetOf(text)) {
            d->liteTarget = *target;
            // Set before engineOf is asked below, which picks the engine by this flag.
            d->native = true;
            // a login prompt asks as it does for the driver (which ignores what it is told)
            if (d->loginPrompt && d->onLogin) {
                QStringList login{u"USER NAME="_s + ParamValue(u"USER NAME"_s),
                                  u"PASSWORD="_s + ParamValue(u"PASSWORD"_s)};
                d->onLogin(*this, login);
            }
        }
    }
    // If connecting fails, the exception leaves with the connected flag still false, so the next
    // statement may try again.
    engineOf(*d).Connect(*this, *d);
    d->connected = true;
    if (d->session.id != 0)
        NoteSession(d->session);
    if (d->afterConnect) {
        // Keeps the connection open between the handler's statements, even without KeepConnection:
        // queryClosed and the idle check both respect this flag.
        d->opening = true;
        // If the handler throws, the half prepared connection is closed again, so that a later
        // Open runs the handler anew instead of finding a connection it never finished.
        auto closeOnFailure = qScopeGuard([this] {
            d->opening = false;
            Close();
        });
        d->afterConnect(*this);
        closeOnFailure.dismiss();
        d->opening = false;
    }
    d->sessionsSettled = true;
    // Needed also when this object has lost nothing: with a known session of its own it can end
    // those left by other programs of this workstation.
    if (!d->lostSessions.isEmpty() || d->session.id != 0) {
        // their locks go at once, before anything is read; one that cannot be ended is tried
        // again by EndLostSessions
        std::exception_ptr failure;
        // A failure comes back only if this connection was itself lost meanwhile; then Open has
        // not succeeded and says so. Otherwise the connection is usable and the unsettled sessions
        // can be tried again later.
        endLostSessions(failure);
        if (failure)
            std::rethrow_exception(failure);
    }
}

namespace {

const QString kSessionsUnknown =
    u"Der Datenbankserver nennt die Nummer der Sitzung einer verlorenen Verbindung nicht; sie "
    u"lässt sich nicht gezielt beenden."_s;

} // namespace

// True means that the session is gone or does not concern this server; false that its end could
// not be established, with the reason in sessionsFailure. Errors of its statements are thrown, and
// endLostSessions handles them.
bool TDatabase::endSession(const TServerSession &lost)
{
    // Long enough for a session to roll back what a save or a transfer wrote.
    constexpr auto kWait = std::chrono::seconds(20);
    const TServerSession &now = d->session;
    const QString id = QString::number(lost.id);
    const auto said = [this, &id](const QString &what) {
        trace(1, u"TDatabase ["_s + d->databaseName + u"]: die Sitzung "_s + id + u' ' + what);
    };
    if (now.id == 0) {
        d->sessionsFailure = kSessionsUnknown;
        return false; // the server's sessions are not known here
    }
    if (lost.server != now.server) {
        // the connection goes to another server now: nothing of that session is read here
        said(u"liegt auf einem anderen Server ("_s + lost.server + u')');
        return true;
    }
    if (lost.serverStart != now.serverStart) {
        // a restart ended every session; a number given since is another session's
        said(u"ist mit dem Neustart des Servers beendet"_s);
        return true;
    }
    if (lost.id == now.id)
        return true; // this connection's own number: that session is gone
    {
        // only the lost session: the number with its user and client address, compared here
        // (MariaDB 10.11 crashed on a read of the process list with parameters)
        TQuery listed(this);
        listed.SQL().Add(u"SELECT USER, HOST FROM information_schema.PROCESSLIST WHERE ID = "_s +
                         id);
        listed.Open();
        // The server may have given the number to someone else, so user and client address must
        // match before anything is ended. Eof is tested first, since without a row there are no
        // values to compare.
        if (listed.Eof() || listed.Fields(0).AsString() != lost.user ||
            listed.Fields(1).AsString() != lost.host) {
            said(u"besteht nicht mehr"_s);
            return true;
        }
    }
    try {
        Execute(u"KILL CONNECTION "_s + id);
    } catch (const EODBCError &e) {
        if (e.NativeError() != 1094) { // no such session: it is gone already
            // Set before rethrowing, so that endLostSessions keeps this more telling text instead
            // of the plain exception text.
            d->sessionsFailure = u"Die Sitzung "_s + id +
                                 u" auf dem Datenbankserver lässt sich nicht beenden: "_s +
                                 e.DriverMessage();
            throw;
        }
    }
    // KILL returns before the session has ended: it stays listed, and keeps its locks, while its
    // changes are rolled back. Only its absence from the list shows that reading is no longer
    // affected by it.
    TQuery listed(this);
    listed.SQL().Add(u"SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = "_s + id);
    const auto end = std::chrono::steady_clock::now() + kWait;
    for (;;) {
        // Opened and closed in each round, because an open result would show the same count again.
        listed.Open();
        const bool gone = listed.Fields(0).AsInteger() == 0;
        listed.Close();
        if (gone)
            break;
        // Checked after a look at the list, so the session is looked for at least once however
        // slow the server is. With pauses of 20 ms the 20 seconds allow at most about 1000 rounds.
        if (std::chrono::steady_clock::now() > end) {
            said(u"endet nicht"_s);
            d->sessionsFailure = u"Die Sitzung "_s + id +
                                 u" auf dem Datenbankserver endet nicht, obwohl sie "
                                 u"beendet wurde."_s;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    said(u"ist beendet"_s);
    return true;
}

// Ends the sessions noted in lostSessions, then those left by other programs, and answers whether
// all is settled. Problems are not thrown: the reason goes to sessionsFailure, and failure is
// filled only when this connection itself was lost on the way.
bool TDatabase::endLostSessions(std::exception_ptr &failure)
{
    // a connection without KeepConnection stays open between these statements
    const bool wasOpening = std::exchange(d->opening, true);
    const auto restore = qScopeGuard([this, wasOpening] { d->opening = wasOpening; });
    d->sessionsFailure.clear();
    try {
        while (!d->lostSessions.isEmpty()) {
            // by value: a connection lost in here ends the sessions again from its successor
            const TServerSession lost = d->lostSessions.first();
            // The session stays in the list, so that the next call tries it again.
            if (!endSession(lost))
                return d->sessionsSettled = false;
            // Removed by value, not by position: if the list changed during the call, no other
            // entry is hit.
            d->lostSessions.removeOne(lost);
            ForgetSession(lost);
        }
        // those that programs of this workstation left when they ended: a COMMIT of theirs
        // may still be on its way
        if (d->session.id != 0 &&
            !SettleLeftSessions(
                d->session, [this](const TServerSession &left) { return endSession(left); },
                d->sessionsFailure))
            return d->sessionsSettled = false;
    } catch (const std::exception &e) {
        trace(1, u"TDatabase ["_s + d->databaseName +
                     u"]: die Sitzung einer verlorenen Verbindung ist nicht zu beenden: "_s +
                     ExceptionText(e));
        // A reason already noted by endSession is more precise and is kept.
        if (d->sessionsFailure.isEmpty())
            d->sessionsFailure = ExceptionText(e);
        if (!d->connected)
            failure = std::current_exception();
        return d->sessionsSettled = false;
    }
    // A session whose number was never known cannot be ended, so the answer stays false although
    // the list is empty.
    if (d->lostSessionUnknown)
        d->sessionsFailure = kSessionsUnknown;
    return d->sessionsSettled = !d->lostSessionUnknown;
}

bool TDatabase::EndLostSessions()
{
    // Neither the recording nor the native SQLite engine has sessions on a server.
    if (d->recording || d->native)
        return true;
    d->sessionsFailure.clear();
    try {
        if (!d->connected) {
            Open(); // ends them
            // Open does not throw for every unsettled session, so its outcome is read from the
            // state it leaves.
            const bool settled =
                d->sessionsSettled && d->lostSessions.isEmpty() && !d->lostSessionUnknown;
            if (!settled && d->sessionsFailure.isEmpty())
                d->sessionsFailure = kSessionsUnknown;
            return settled;
        }
        std::exception_ptr failure;
        // The exception itself is dropped; callers get false and find the reason in
        // LostSessionsFailure.
        return endLostSessions(failure);
    } catch (const std::exception &e) {
        trace(1, u"TDatabase ["_s + d->databaseName + u"]: "_s + ExceptionText(e));
        d->sessionsFailure = ExceptionText(e);
        return false;
    }
}

QString TDatabase::LostSessionsFailure() const
{
    return d->sessionsFailure;
}

qint64 TDatabase::SessionId() const
{
    // 0 when the number of the session is not known.
    return d->session.id;
}

// Gives a second connection with the same settings but a shorter read wait, or this one where that
// is impossible or pointless. Callers must therefore send their statements to the returned object
// and not assume it is a different one.
TDatabase &TDatabase::ShortWaits()
{
    if (d->recording || d->shortReads)
        return *this;
    QString text;
    try {
        text = BuildConnectionString();
    } catch (const Exception &) {
        return *this; // its statements say what is missing
    }
    if (!leadsToMariaDb(text) || shortReadSeconds(text) <= 0)
        return *this;
    if (!d->shortWaits) {
        d->shortWaits = std::make_unique<TDatabase>();
        // Marks the second connection, so that its own ShortWaits returns itself and no third one
        // is made.
        d->shortWaits->d->shortReads = true;
    }
    TDatabase &s = *d->shortWaits;
    Private &p = *s.d;
    // Inside a transaction the second connection is left entirely alone, since closing it for new
    // settings would lose the work begun there.
    if (!p.inTransaction && !p.transactionLost) {
        // settings changed meanwhile (another client): the old connection goes
        if (p.connected && s.BuildConnectionString() != text)
            s.Close();
        // Copied before each connect, as the settings take effect only then. The handlers are
        // shared, but they get the second database as their argument, not this one.
        if (!p.connected) {
            p.databaseName = d->databaseName;
            p.aliasName = d->aliasName;
            p.driverName = d->driverName;
            p.connectionString = d->connectionString;
            p.params = d->params;
            p.loginPrompt = d->loginPrompt;
            p.keepConnection = d->keepConnection;
            p.onLogin = d->onLogin;
            p.afterConnect = d->afterConnect;
        }
    }
    return s;
}

// For a caller whose connection died before anything was done on it. A lost transaction is begun
// anew; both flags have to go first, since Open refuses a lost transaction and StartTransaction a
// running one.
void TDatabase::reopenAfterLoss()
{
    if (!d->transactionLost) {
        Open();
        return;
    }
    // lost before its first statement was done: nothing of it is on the server
    d->transactionLost = false;
    d->inTransaction = false;
    StartTransaction();
}

void TDatabase::Close()
{
    // The second connection goes along with this one, except when this one was lost or the second
    // is in a transaction of its own.
    if (d->shortWaits && !d->lost && !d->shortWaits->InTransaction())
        d->shortWaits->Close();
    // Comes before the test for a connection, because after a loss there is none any more and the
    // flags would otherwise survive the Close.
    if (d->transactionLost && !d->closing) {
        // closed on purpose: the dead transaction is given up with the connection
        d->transactionLost = false;
        d->inTransaction = false;
    }
    // The second condition stops re-entry: closing a query below can lead back here.
    if (!d->connected || d->closing)
        return;
    d->closing = true;
    // a lost session stays noted until the server has ended it
    if (d->session.id != 0 && !d->lostSessions.contains(d->session))
        ForgetSession(d->session);
    std::vector<TQuery *> queries;
    {
        std::lock_guard lock(d->mutex);
        // Worked through from a copy, so the mutex is not held while the queries close.
        queries = d->queries;
    }
    for (TQuery *q : queries) {
        // One query that fails to close must not keep the others open or prevent the disconnect.
        try {
            q->Close();
            q->Unprepare();
        } catch (const std::exception &e) {
            trace(1, u"TDatabase.Close: "_s + ExceptionText(e));
        }
    }
    // The native flag is reset only after this, since engineOf needs it to find the right engine.
    engineOf(*d).Disconnect(*d);
    d->native = false;
    d->inTransaction = false;
    d->connected = false;
    d->closing = false;
    d->odbcDriverName.clear();
    d->dbmsName.clear();
}

void TDatabase::StartTransaction()
{
    statementStarts();
    // If the previous transaction was lost, Open raises here, so a new one cannot begin before the
    // old has been ended.
    if (!d->connected)
        Open();
    if (d->inTransaction)
        throw EDatabaseError(QStringLiteral("Auf der Datenbank '%1' läuft bereits eine Transaktion")
                                 .arg(d->databaseName));
    trace(6, u"StartTransaction"_s, d->databaseName);
    try {
        engineOf(*d).Begin(*d);
    } catch (const std::exception &e) {
        // Nothing was running yet, so dropIfLost leaves no lost transaction behind and Open may
        // connect again. One retry only: a second loss is reported.
        if (!dropIfLost(e))
            throw;
        // a connection that died while idle: nothing of the transaction was done yet
        Open();
        try {
            engineOf(*d).Begin(*d);
        } catch (const std::exception &again) {
            raiseIfLost(again);
            throw;
        }
    }
    // Set only after the engine has begun, so a failed start leaves nothing for Commit or Rollback
    // to end.
    d->inTransaction = true;
    d->freshTransaction = true;
}

void TDatabase::Commit()
{
    statementStarts();
    d->enterTransactionEnd(u"Commit"_s);
    if (d->transactionLost) {
        // lost before the commit: the server has rolled it back
        d->transactionLost = false;
        // Cleared before raising: the caller gets the error once, and a Rollback after it would
        // find no transaction.
        d->inTransaction = false;
        d->raiseTransactionLost(u"Commit"_s);
    }
    try {
        engineOf(*d).End(*d, true);
    } catch (const std::exception &e) {
        if (dropIfLost(e)) {
            // the commit ends the transaction, whatever became of it
            d->transactionLost = false;
            // dropIfLost marked the transaction as lost because it was still running. Both marks
            // are taken back, or the next Open would refuse to connect.
            d->inTransaction = false;
            const auto &odbc = dynamic_cast<const EODBCError &>(e);
            // A type of its own, as callers must not simply repeat the step: it may have been
            // saved already.
            throw ECommitUnknown(CommitUnknownMessage + u"\n\n"_s + odbc.DriverMessage(),
                                 odbc.DriverMessage(), odbc.SqlState(), odbc.NativeError(),
                                 odbc.Where());
        }
        // With the connection intact the transaction stays open, so the caller can still roll it
        // back.
        throw;
    }
    d->inTransaction = false;
    // Committed, but autocommit did not come back: a connection left so would keep every
    // later change in a transaction nobody ends.
    if (d->connected && d->autoCommitOff) {
        trace(1, u"TDatabase.Commit ["_s + d->databaseName +
                     u"]: Autocommit nicht wiederhergestellt, Verbindung geschlossen"_s);
        // The changes are stored by now, so a failure to close is only traced and does not look
        // like a failed commit.
        closeAsLost(*this, *d);
    }
}

void TDatabase::Rollback()
{
    statementStarts();
    d->enterTransactionEnd(u"Rollback"_s);
    if (d->transactionLost) {
        // the server rolled it back when the connection went
        d->transactionLost = false;
        d->inTransaction = false;
        return;
    }
    try {
        engineOf(*d).End(*d, false);
    } catch (const std::exception &e) {
        trace(1, u"TDatabase.Rollback ["_s + d->databaseName + u"]: "_s + ExceptionText(e));
        // Cleared before dropIfLost, which would otherwise keep a lost transaction for the caller
        // to end a second time.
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
        // Rethrows the error of the rollback; that of the inner Close has been dealt with by its
        // own handler.
        throw;
    }
    d->inTransaction = false;
}

QList<TCatalogTable> TDatabase::CatalogTables()
{
    statementStarts();
    if (!d->connected)
        Open();
    try {
        return engineOf(*d).Catalog(*d);
    } catch (const std::exception &e) {
        // Unlike in StartTransaction, a loss is reported and the read is not repeated.
        raiseIfLost(e);
        throw;
    }
}

// ---------------------------------------------------------------------------------------
// Shared reads

void TDatabase::HoldReads()
{
    ++d->readHolds;
}

void TDatabase::ReleaseReads()
{
    // Holds may be nested and only the last release ends the shared read: after two holds the
    // count goes from 2 to 1 and nothing happens, then from 1 to 0. A release without a hold is
    // ignored.
    if (d->readHolds <= 0 || --d->readHolds > 0)
        return;
    if (d->connected)
        engineOf(*d).EndReads(*d);
}

bool TDatabase::ReadsHeld() const
{
    // Tells whether a shared read is really open, which is not the same as having holds counted.
    return d->liteReadOpen;
}

int TDatabase::KeptStatementCount() const
{
    return d->liteCache.Count();
}

int TDatabase::KeptStatementLimit()
{
    return TLiteStatementCache::kCapacity;
}

TReadHold::TReadHold(TDatabase *db) : m_db(db)
{
    // A null database is allowed and makes the hold do nothing; any other must outlive this
    // object.
    if (m_db)
        m_db->HoldReads();
}

TReadHold::~TReadHold()
{
    if (m_db)
        m_db->ReleaseReads();
}

// ---------------------------------------------------------------------------------
// TDatabaseWait

void TDatabase::statementStarts()
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point now = Clock::now();
    if (d->idleLimitSeconds > 0 && d->connected && !d->inTransaction && !d->opening &&
        !d->closing) {
        // The server ends this session once it has been idle that long: made anew before,
        // so that no statement goes to a session the server is ending (a write outside a
        // transaction would then be reported lost, though it never ran). The server reckons
        // the pause from its last answer, later than the start of the statement here; the
        // margin is for the way of the next one.
        const qint64 limitMs = qint64(d->idleLimitSeconds) * 1000;
        // The margin is a twentieth of the limit, but at least half a second: a limit of 60 s
        // closes after a pause of 57 s, one of 5 s after 4.5 s.
        const auto threshold =
            std::chrono::milliseconds(limitMs - std::max<qint64>(500, limitMs / 20));
        const bool idle = now - d->lastStatement >= threshold;
        bool reading = false;
        if (idle) {
            std::lock_guard lock(d->mutex);
            // A query still being read shows that the connection is in use, and closing it would
            // take away its remaining rows.
            reading = std::any_of(d->queries.begin(), d->queries.end(),
                                  [](const TQuery *q) { return q->Active(); });
        }
        // Only closes; connecting again is left to the caller, which tests for a connection after
        // this call.
        if (idle && !reading)
            Close();
    }
    // Noted after the check above, which needs the time of the previous statement.
    d->lastStatement = now;
    // While the connection waits for a lock it is busy with that statement, so one sent from
    // within the wait is refused.
    if (d->inLockWaitTurn)
        throw EDatabaseError(u"Die Verbindung [%1] wartet auf eine Sperre der Datenbank: Eine "
                             u"weitere Anweisung ist erst danach möglich."_s.arg(d->databaseName));
    if (d->wait)
        d->wait->statementStarts();
}

// Registers with the connection that ShortWaits returns, so only statements sent there bring up
// the display. Of nested waits the outermost one registers and the inner ones do nothing.
TDatabaseWait::TDatabaseWait(TDatabase &db, QString what)
    : m_db(db.ShortWaits()), m_nested(m_db.d->wait != nullptr), m_what(std::move(what))
{
    if (!m_nested)
        m_db.d->wait = this;
}

TDatabaseWait::~TDatabaseWait()
{
    // Only the one that registered may take the entry away, or an inner wait would silence the
    // outer one.
    if (!m_nested)
        m_db.d->wait = nullptr;
    if (m_display)
        m_display->Finish();
}

QString TDatabaseWait::Text(const QString &what)
{
    return what + u" – warte auf die Datenbank …"_s;
}

void TDatabaseWait::statementStarts()
{
    // shown once: the save's statements are many and fast
    if (m_shown)
        return;
    // Set before the display is created, so if there is none to be had, it is not asked for again
    // with every statement.
    m_shown = true;
    m_display = Platform::CreateProgressSink(Platform::TProgressDisplay::DatabaseWait);
    if (m_display)
        m_display->SetStatus(Text(m_what));
}

// ---------------------------------------------------------------------------------
// TDatabaseLockWait

TDatabaseLockWait::TDatabaseLockWait(TDatabase *db, std::function<bool()> Turn) : m_db(db)
{
    if (!m_db)
        return;
    // The previous callback and thread are kept and put back by the destructor, so nested waits
    // must end in the reverse order of their start.
    m_previousTurn = std::exchange(m_db->d->lockWaitTurn, std::move(Turn));
    m_previousThread = std::exchange(m_db->d->lockWaitThread, std::this_thread::get_id());
}

TDatabaseLockWait::~TDatabaseLockWait()
{
    if (!m_db)
        return;
    m_db->d->lockWaitTurn = std::move(m_previousTurn);
    m_db->d->lockWaitThread = m_previousThread;
}

// ---------------------------------------------------------------------------------
// TTransaction

TTransaction::TTransaction(TDatabase &db) : m_db(db)
{
    // If this throws, the object never comes into being and its destructor does not run, so no
    // rollback is attempted for a transaction that did not start.
    m_db.StartTransaction();
    m_active = true;
}

TTransaction::~TTransaction()
{
    if (!m_active)
        return;
    trace(1, u"TTransaction: Commit nicht erreicht, Rollback auf ["_s + m_db.DatabaseName() + u']');
    try {
        // The transaction may be over already, for example after a commit during which the
        // connection was lost; a Rollback would then raise.
        if (m_db.InTransaction())
            m_db.Rollback();
    } catch (const std::exception &e) {
        // Only traced, because the destructor may be running while another exception is on its
        // way, and a second one would end the program.
        trace(1, u"TTransaction: Rollback fehlgeschlagen: "_s + ExceptionText(e));
    }
}

void TTransaction::Commit()
{
    m_db.Commit();
    // Reached only when the commit succeeded. After a failed one the destructor still rolls back
    // whatever is open.
    m_active = false;
}

void TTransaction::Rollback()
{
    // Cleared first, so that the destructor does not try again if the rollback throws.
    m_active = false;
    if (m_db.InTransaction())
        m_db.Rollback();
}

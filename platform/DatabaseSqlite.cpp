// The native SQLite engine: an SQLite database file read and written through SQLite's C API
// in place of SQLite's ODBC driver, with the driver's file, settings, column types and value
// forms.

#include "platform/Database.h"

#include "platform/DatabaseInternal.h"
#include "platform/DateTime.h"
#include "platform/ExceptionText.h"
#include "platform/SqliteEngine.h"
#include "platform/SysUtils.h"

#include <QtCore/QScopeGuard>

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

using namespace Qt::Literals::StringLiterals;
using namespace DatabaseInternal;

namespace {

// Rows the cells of a block have room for before they grow towards the whole block.
constexpr size_t kLiteFirstRows = 16;

// Room for the longest text SQLite writes for a number ("%!.15g" of a double, "%lld" of an
// integer) with its end.
constexpr size_t kNumberTextRoom = 32;

// The text SQLite gives for a number in a text column, written by SQLite's own formatting
// as it writes it there; returns its length.
int numberText(const LiteCell &cell, char (&buffer)[kNumberTextRoom])
{
    if (cell.textNumber == TFieldData::IntegerNumber)
        sqlite3_snprintf(int(kNumberTextRoom), buffer, "%lld", sqlite3_int64(cell.integer));
    else
        sqlite3_snprintf(int(kNumberTextRoom), buffer, "%!.15g", cell.number);
    return int(std::char_traits<char>::length(buffer));
}

// Whether SQLite's text of a double (fifteen digits) reads back as the double itself: when
// its shortest exact form has at most fifteen digits. Zero and normal numbers only (SQLite
// writes a negative zero as "0.0", a subnormal number's text may not read back at all).
bool readsBackAsItself(double v)
{
    if (v == 0 ? std::signbit(v) : std::fpclassify(v) != FP_NORMAL)
        return false;
    // Most sums are whole cents: v is the double nearest to n / 100 with n of at most fifteen
    // digits, so its shortest form has no more (the division is exact to the last bit), and
    // the digits need not be counted. Any other value is counted.
    if (std::fabs(v) < 1e13) {
        const double cents = std::nearbyint(v * 100);
        if (cents / 100 == v)
            return true;
    }
    char buffer[kNumberTextRoom];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific);
    if (end.ec != std::errc())
        return false;
    int digits = 0;
    for (const char *p = buffer; p < end.ptr && *p != 'e'; ++p)
        digits += *p >= '0' && *p <= '9';
    return digits <= 15;
}

// SQLite's busy wait (what sqlite3_busy_timeout sets up) for another connection's lock, up
// to the connection's "Timeout", with the turn of its lock-wait watch (TDatabaseLockWait)
// between the pauses: pauses of at most 20 ms, so that the turn comes often while the
// statement waits. The turn must not raise through SQLite: a failing one gives the wait up.
int busyWait(void *context, int count)
{
    auto &d = *static_cast<TDatabase::Private *>(context);
    using Clock = std::chrono::steady_clock;
    if (count == 0)
        d.lockWaitBegan = Clock::now();
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - d.lockWaitBegan)
            .count();
    const qint64 timeout = d.liteTarget.busyTimeoutMs;
    if (waited >= timeout)
        return 0;
    if (d.lockWaitTurn && !d.inLockWaitTurn && d.lockWaitThread == std::this_thread::get_id()) {
        d.inLockWaitTurn = true;
        const auto turned = qScopeGuard([&d] { d.inLockWaitTurn = false; });
        try {
            if (!d.lockWaitTurn())
                return 0;
        } catch (const std::exception &e) {
            trace(1, u"TDatabase ["_s + d.databaseName +
                         u"]: Warten auf eine Sperre abgebrochen: "_s + ExceptionText(e));
            return 0;
        }
    }
    constexpr int kPauses[] = {1, 2, 5, 10, 15, 20};
    const int pause = count < int(std::size(kPauses)) ? kPauses[count] : 20;
    sqlite3_sleep(int(std::min<qint64>(pause, timeout - waited)));
    return 1;
}

// Reads and writes an SQLite database file through SQLite's own C API, in place of SQLite's
// ODBC driver: the same file, settings and column types, the values as the driver gives
// them, parameters bound natively.
class TSqliteEngine final : public TEngine
{
public:
    void Connect(TDatabase &, TDatabase::Private &d) override
    {
        const std::lock_guard busy(d.callLock);
        const Sqlite::TTarget &target = d.liteTarget;
        if (target.file.isEmpty())
            throw EODBCError(u"[SQLite]connect failed: keine Datenbankdatei angegeben"_s,
                             u"HY000"_s, SQLITE_CANTOPEN);
        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
        if (!target.noCreate)
            flags |= SQLITE_OPEN_CREATE;
        sqlite3 *lite = nullptr;
        const QByteArray file = target.file.toUtf8();
        const int rc = sqlite3_open_v2(file.constData(), &lite, flags, nullptr);
        if (rc != SQLITE_OK) {
            const QString reason = lite ? QString::fromUtf8(sqlite3_errmsg(lite))
                                        : QString::fromUtf8(sqlite3_errstr(rc));
            sqlite3_close_v2(lite);
            const QString message =
                u"[SQLite]connect failed: "_s + reason + u" ("_s + target.file + u')';
            trace(11, u"TDatabase.Open ["_s + d.databaseName + u"]: "_s + message, target.file);
            throw EODBCError(message, u"HY000"_s, rc & 0xff);
        }
        sqlite3_busy_handler(lite, &busyWait, &d);
        sqlite3_extended_result_codes(lite, 0);
        d.lite = lite;
        d.odbcDriverName = Sqlite::NativeDriverName;
        d.dbmsName = u"SQLite"_s;
    }

    void Disconnect(TDatabase::Private &d) override
    {
        if (!d.lite)
            return;
        const std::lock_guard busy(d.callLock);
        d.liteCache.Clear();
        d.liteReadOpen = false;
        if (d.inTransaction && !d.lost && !sqlite3_get_autocommit(d.lite)) {
            sqlite3_exec(d.lite, "ROLLBACK", nullptr, nullptr, nullptr);
            trace(1, u"TDatabase.Close ["_s + d.databaseName +
                         u"]: offene Transaktion zurückgesetzt"_s);
        }
        sqlite3_close_v2(d.lite);
        d.lite = nullptr;
        d.autoCommitOff = false;
    }

    void Begin(TDatabase::Private &d) override
    {
        const std::lock_guard busy(d.callLock);
        endReads(d);
        run(d, "BEGIN");
        d.autoCommitOff = true;
    }

    void End(TDatabase::Private &d, bool commit) override
    {
        const std::lock_guard busy(d.callLock);
        if (commit) {
            run(d, "COMMIT"); // on failure the transaction stays open for the rollback
            d.autoCommitOff = false;
            return;
        }
        d.inTransaction = false;
        d.autoCommitOff = false;
        // SQLite may have ended the transaction itself (an error that rolls back)
        if (!sqlite3_get_autocommit(d.lite))
            run(d, "ROLLBACK");
    }

    QList<TCatalogTable> Catalog(TDatabase::Private &d) override
    {
        const std::lock_guard busy(d.callLock);
        QList<TCatalogTable> tables;
        sqlite3_stmt *st = prepareOne(d, "SELECT name FROM sqlite_master WHERE type IN "
                                         "('table', 'view') AND name NOT LIKE 'sqlite\\_%' "
                                         "ESCAPE '\\'");
        const auto done = qScopeGuard([st] { sqlite3_finalize(st); });
        for (;;) {
            const int rc = sqlite3_step(st);
            if (rc == SQLITE_DONE)
                break;
            if (rc != SQLITE_ROW)
                raise(d.lite);
            tables << TCatalogTable{QString(), text16(st, 0)};
        }
        return tables;
    }

    void Prepare(TQuery::Private &q, TDatabase::Private &db) override
    {
        const std::lock_guard busy(db.callLock);
        if (q.liteStmt)
            return;
        q.callLock = &db.callLock;
        q.liteStmt = prepareText(db, q.odbcText);
        q.liteDescribed = LiteDescription();
    }

    QList<TFieldDef> Open(TQuery::Private &q, TDatabase::Private &db, const TParams &params,
                          const Record &) override
    {
        const std::lock_guard busy(db.callLock);
        q.callLock = &db.callLock;
        if (!q.liteStmt) {
            // a statement of the same text run before is bound anew instead of parsed again
            q.liteStmt = db.liteCache.Take(q.odbcText, q.liteDescribed);
            if (!q.liteStmt)
                q.liteStmt = prepareText(db, q.odbcText);
            q.liteOwner = &db;
            q.liteKey = q.odbcText;
        }
        beginReads(db);
        sqlite3_stmt *st = q.liteStmt;
        bindParams(db, st, q, params, 0);
        // the first step comes before the columns are described: a statement kept from before
        // a change of its tables is made anew by it and has the columns of the tables as they
        // are now (the driver runs it before it looks, too)
        q.liteFetched = 0;
        q.litePos = 0;
        q.liteBlockStart = 0;
        q.liteDone = false;
        q.liteFirstRow = step(db, st) ? 1 : 0;
        const int count = sqlite3_column_count(st);
        if (count <= 0)
            throw EDatabaseError(QStringLiteral("Die SQL-Anweisung liefert keine Ergebnismenge"));
        // the same statement run again with other values has the columns it had
        LiteDescription &described = q.liteDescribed;
        const int reprepared = sqlite3_stmt_status(st, SQLITE_STMTSTATUS_REPREPARE, 0);
        if (described.stmt == st && described.reprepared == reprepared &&
            int(described.columns.size()) == count) {
            q.liteColumns = described.columns;
            return described.defs;
        }
        QList<TFieldDef> defs;
        q.liteColumns.assign(size_t(count), LiteColumn());
        for (int i = 0; i < count; ++i) {
            const Sqlite::TColumnType type = Sqlite::ColumnTypeOf(sqlite3_column_decltype(st, i));
            Column c;
            c.sqlType = SQLSMALLINT(type.sqlType);
            c.size = SQLULEN(type.size);
            int size = 0;
            TQuery::Private::classify(c, size);
            LiteColumn &lc = q.liteColumns[size_t(i)];
            switch (c.cType) {
            case SQL_C_SBIGINT:
                lc.read = LiteColumn::Integer;
                break;
            case SQL_C_DOUBLE:
                lc.read = LiteColumn::Float;
                break;
            case SQL_C_BIT:
                lc.read = LiteColumn::Bit;
                break;
            case SQL_C_TYPE_DATE:
                lc.read = LiteColumn::Date;
                break;
            case SQL_C_TYPE_TIME:
                lc.read = LiteColumn::Time;
                break;
            case SQL_C_TYPE_TIMESTAMP:
                lc.read = LiteColumn::Stamp;
                break;
            case SQL_C_BINARY:
                lc.read = LiteColumn::Bytes;
                break;
            default:
                lc.read = LiteColumn::Text;
                break;
            }
            defs.append(TFieldDef{text16Name(st, i), c.type, size});
        }
        described = LiteDescription{st, reprepared, q.liteColumns, defs};
        return defs;
    }

    bool FetchFirst(TQuery::Private &q, TDatabase::Private &db, const TParams &) override
    {
        return fetchBlock(q, db);
    }

    qint64 Exec(TQuery::Private &q, TDatabase::Private &db, const TParams &params,
                const Record &) override
    {
        const std::lock_guard busy(db.callLock);
        // a write is not held back until the reads end
        endReads(db);
        const sqlite3_int64 before = sqlite3_total_changes64(db.lite);
        if (q.liteStmt) {
            // prepared: one statement, run again with the current values
            q.callLock = &db.callLock;
            sqlite3_reset(q.liteStmt);
            bindParams(db, q.liteStmt, q, params, 0);
            while (step(db, q.liteStmt)) {
            }
            sqlite3_reset(q.liteStmt);
            sqlite3_clear_bindings(q.liteStmt);
        } else {
            // the text may hold several statements; the markers count on through them
            const QByteArray sql = q.odbcText.toUtf8();
            const char *rest = sql.constData();
            size_t marker = 0;
            while (rest && *rest) {
                const char *tail = nullptr;
                sqlite3_stmt *st = nullptr;
                if (sqlite3_prepare_v2(db.lite, rest, -1, &st, &tail) != SQLITE_OK)
                    raise(db.lite);
                rest = tail;
                if (!st)
                    continue; // blank or a comment
                const auto done = qScopeGuard([st] { sqlite3_finalize(st); });
                marker = bindParams(db, st, q, params, marker);
                while (step(db, st)) {
                }
            }
        }
        return qint64(sqlite3_total_changes64(db.lite) - before);
    }

    std::optional<bool> First(TQuery::Private &q) override
    {
        if (q.liteBlockStart == 0) {
            q.litePos = 0;
            return q.liteFetched > 0;
        }
        return std::nullopt; // forward-only
    }

    bool Next(TQuery::Private &q, TDatabase::Private &db, const TParams &) override
    {
        if (q.litePos + 1 < q.liteFetched) {
            ++q.litePos;
            return true;
        }
        return fetchBlock(q, db);
    }

    int RecordCount(const TQuery::Private &q) const override
    {
        return int(q.liteBlockStart + q.liteFetched);
    }

    void FieldData(const TQuery::Private &q, int index, TFieldData &data) const override
    {
        if (q.liteFetched == 0)
            return;
        cellData(q, q.liteCells[size_t(q.litePos) * q.liteColumns.size() + size_t(index)], data);
    }

    // The rows of the block from the current one, then the statement's rows straight from
    // it, without a block: a row stopped at becomes the block's one row; at the end the block
    // is empty (the fields read nothing).
    std::optional<bool> ReadNumbers(TQuery::Private &q, TDatabase::Private &db, const TQuery &query,
                                    std::span<const int> read, std::span<double> values,
                                    const std::function<bool()> &row) override
    {
        if (q.liteFetched == 0 || !q.liteStmt)
            return std::nullopt;
        const size_t columns = q.liteColumns.size();
        for (;;) {
            LiteCell *cells = q.liteCells.data() + size_t(q.litePos) * columns;
            for (size_t i = 0; i < read.size(); ++i)
                values[i] = cellNumber(q, query, read[i], cells[size_t(read[i])]);
            if (!row())
                return false;
            if (q.litePos + 1 >= q.liteFetched)
                break;
            ++q.litePos;
        }
        // the block is read: the rows that follow are counted past it
        q.liteBlockStart += q.liteFetched;
        q.liteFetched = 0;
        q.litePos = 0;
        if (q.liteDone)
            return true;
        sqlite3_stmt *st = q.liteStmt;
        for (;;) {
            {
                const auto busy = q.lockConnection();
                if (!step(db, st)) {
                    q.liteDone = true;
                    return true;
                }
                for (size_t i = 0; i < read.size(); ++i)
                    values[i] = straightNumber(q, query, st, read[i]);
            }
            if (!row()) {
                // the cursor stays on this row: the block's one row
                const auto busy = q.lockConnection();
                q.liteText.clear();
                q.liteBytes.clear();
                if (q.liteCells.size() < columns)
                    q.liteCells.resize(columns);
                size_t numbers = 0;
                for (size_t i = 0; i < columns; ++i)
                    readCell(q, st, int(i), q.liteCells[i], numbers);
                q.liteText.reserve(q.liteText.size() + numbers * kNumberTextRoom);
                q.liteFetched = 1;
                return false;
            }
            ++q.liteBlockStart;
        }
    }

    // A cell of the block as TFieldData (a number's text written when it is wanted).
    static void cellData(const TQuery::Private &q, LiteCell &cell, TFieldData &data)
    {
        data.kind = cell.kind;
        switch (cell.kind) {
        case TFieldData::Integer:
        case TFieldData::Boolean:
            data.integer = cell.integer;
            return;
        case TFieldData::Float:
        case TFieldData::DateTime:
            data.number = cell.number;
            return;
        case TFieldData::Text:
            if (cell.textNumber != TFieldData::NoNumber) {
                data.textNumber = cell.textNumber;
                data.integer = cell.integer;
                data.number = cell.number;
                if (!data.textWanted)
                    return;
                if (cell.length < 0)
                    writeNumberText(q, cell);
            }
            data.utf16 = q.liteText.data() + cell.offset;
            data.length = cell.length;
            return;
        case TFieldData::Bytes:
            data.bytes = q.liteBytes.data() + cell.offset;
            data.length = cell.length;
            return;
        case TFieldData::Null:
            return;
        }
    }

    // A cell of the block as Fields(index).AsFloat() reads it (a number's text not made).
    static double cellNumber(const TQuery::Private &q, const TQuery &query, int index,
                             LiteCell &cell)
    {
        TFieldData data;
        data.textWanted = false;
        cellData(q, cell, data);
        return query.Fields(index).NumberOf(data);
    }

    // The statement's current value of a column as Fields(index).AsFloat() reads it after
    // readCell: numbers straight from SQLite, the rest through a cell of their own.
    static double straightNumber(TQuery::Private &q, const TQuery &query, sqlite3_stmt *st,
                                 int index)
    {
        const int type = sqlite3_column_type(st, index);
        if (type == SQLITE_NULL)
            return 0;
        switch (q.liteColumns[size_t(index)].read) {
        case LiteColumn::Integer:
            if (type == SQLITE_INTEGER)
                return double(sqlite3_column_int64(st, index));
            break;
        case LiteColumn::Float:
            if (type == SQLITE_FLOAT || type == SQLITE_INTEGER)
                return sqlite3_column_double(st, index);
            break;
        case LiteColumn::Text:
            if (type == SQLITE_INTEGER)
                return double(sqlite3_column_int64(st, index));
            if (type == SQLITE_FLOAT) {
                const double v = sqlite3_column_double(st, index);
                if (readsBackAsItself(v))
                    return v;
            }
            break;
        default:
            break;
        }
        // a text, a date, a truth value: read as the block reads it, into texts of its own
        q.liteText.clear();
        q.liteBytes.clear();
        LiteCell cell;
        size_t numbers = 0;
        readCell(q, st, index, cell, numbers);
        q.liteText.reserve(q.liteText.size() + numbers * kNumberTextRoom);
        return cellNumber(q, query, index, cell);
    }

    void EndReads(TDatabase::Private &d) override
    {
        if (!d.lite)
            return;
        const std::lock_guard busy(d.callLock);
        endReads(d);
    }

private:
    // The reads of TDatabase::HoldReads share one transaction, begun by the first of them.
    static void beginReads(TDatabase::Private &d)
    {
        if (d.readHolds <= 0 || d.liteReadOpen || d.inTransaction ||
            !sqlite3_get_autocommit(d.lite))
            return;
        run(d, "BEGIN");
        d.liteReadOpen = true;
    }

    // Ends the shared read transaction (it changed nothing); raises nothing.
    static void endReads(TDatabase::Private &d)
    {
        if (!d.liteReadOpen)
            return;
        d.liteReadOpen = false;
        if (sqlite3_get_autocommit(d.lite))
            return; // SQLite ended it itself
        if (sqlite3_exec(d.lite, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            trace(1, u"TDatabase.ReleaseReads ["_s + d.databaseName + u"]: "_s +
                         QString::fromUtf8(sqlite3_errmsg(d.lite)));
            sqlite3_exec(d.lite, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }

    // The next block of rows; false at the end (the old block then stays current).
    static bool fetchBlock(TQuery::Private &q, TDatabase::Private &db)
    {
        if (q.liteDone || !q.liteStmt)
            return false;
        const auto busy = q.lockConnection();
        sqlite3_stmt *st = q.liteStmt;
        // the first row was stepped to by Open
        const int firstRow = std::exchange(q.liteFirstRow, -1);
        if (firstRow >= 0 ? firstRow == 0 : !step(db, st)) {
            q.liteDone = true;
            return false;
        }
        const size_t columns = q.liteColumns.size();
        const int blockRows = q.requestedBlockRows > 0 ? q.requestedBlockRows : kLiteBlockRows;
        // the cells grow with the rows that come: a statement of a few rows (a balance of one
        // account) does not pay for a whole block of fresh memory
        const size_t blockCells = size_t(blockRows) * columns;
        if (q.liteCells.size() < std::min(blockCells, kLiteFirstRows * columns))
            q.liteCells.resize(std::min(blockCells, kLiteFirstRows * columns));
        q.liteText.clear();
        q.liteBytes.clear();
        q.liteBlockStart += q.liteFetched;
        q.liteFetched = 0;
        q.litePos = 0;
        size_t numbers = 0;
        for (;;) {
            const size_t end = size_t(q.liteFetched + 1) * columns;
            if (q.liteCells.size() < end)
                q.liteCells.resize(std::min(blockCells, std::max(end, q.liteCells.size() * 2)));
            LiteCell *row = q.liteCells.data() + size_t(q.liteFetched) * columns;
            for (size_t i = 0; i < columns; ++i)
                readCell(q, st, int(i), row[i], numbers);
            if (++q.liteFetched == blockRows)
                break;
            if (!step(db, st)) {
                q.liteDone = true;
                break;
            }
        }
        // room for the texts of the numbers, so that writing one moves no text given before
        q.liteText.reserve(q.liteText.size() + numbers * kNumberTextRoom);
        return true;
    }

    // Writes the text of a number cell at the end of the block's texts (within their room).
    static void writeNumberText(const TQuery::Private &q, LiteCell &cell)
    {
        char buffer[kNumberTextRoom];
        const int length = numberText(cell, buffer);
        Q_ASSERT(q.liteText.capacity() - q.liteText.size() >= size_t(length));
        cell.offset = qsizetype(q.liteText.size());
        cell.length = length;
        for (int i = 0; i < length; ++i)
            q.liteText.push_back(char16_t(uchar(buffer[i])));
    }

    // The current row's value of a column, read as the driver reads it for the column's SQL
    // type; counts in `numbers` the numbers of text columns whose text is made when read.
    static void readCell(TQuery::Private &q, sqlite3_stmt *st, int index, LiteCell &cell,
                         size_t &numbers)
    {
        cell.kind = TFieldData::Null;
        cell.textNumber = TFieldData::NoNumber;
        const int type = sqlite3_column_type(st, index);
        if (type == SQLITE_NULL)
            return;
        const auto text = [st, index] {
            return reinterpret_cast<const char *>(sqlite3_column_text(st, index));
        };
        const auto keepText = [&q, &cell](const char16_t *p, qsizetype length) {
            cell.kind = TFieldData::Text;
            cell.offset = qsizetype(q.liteText.size());
            cell.length = length;
            q.liteText.insert(q.liteText.end(), p, p + length);
        };
        switch (q.liteColumns[size_t(index)].read) {
        case LiteColumn::Integer:
            if (type == SQLITE_INTEGER) {
                cell.kind = TFieldData::Integer;
                cell.integer = sqlite3_column_int64(st, index);
            } else if (const std::optional<qint64> v = Sqlite::TextToInteger(text())) {
                cell.kind = TFieldData::Integer;
                cell.integer = *v;
            }
            return;
        case LiteColumn::Float:
            if (type == SQLITE_FLOAT || type == SQLITE_INTEGER) {
                cell.kind = TFieldData::Float;
                cell.number = sqlite3_column_double(st, index);
            } else if (const std::optional<double> v = Sqlite::TextToFloat(text())) {
                cell.kind = TFieldData::Float;
                cell.number = *v;
            }
            return;
        case LiteColumn::Bit:
            cell.kind = TFieldData::Boolean;
            cell.integer = type == SQLITE_INTEGER ? sqlite3_column_int64(st, index) > 0
                                                  : Sqlite::TextToBoolean(text());
            return;
        case LiteColumn::Date: {
            Sqlite::TStamp s;
            TDateTime t = 0;
            if (Sqlite::TextToDate(text(), s) && TryEncodeDate(s.year, s.month, s.day, t)) {
                cell.kind = TFieldData::DateTime;
                cell.number = t;
            }
            return;
        }
        case LiteColumn::Time: {
            Sqlite::TStamp s;
            TDateTime t = 0;
            if (Sqlite::TextToTime(text(), s) && TryEncodeTime(s.hour, s.minute, s.second, 0, t)) {
                cell.kind = TFieldData::DateTime;
                cell.number = t;
            }
            return;
        }
        case LiteColumn::Stamp: {
            Sqlite::TStamp s;
            TDateTime date = 0, time = 0;
            if (Sqlite::TextToTimestamp(text(), s) && TryEncodeDate(s.year, s.month, s.day, date) &&
                TryEncodeTime(s.hour, s.minute, s.second, s.msec, time)) {
                cell.kind = TFieldData::DateTime;
                cell.number = date >= 0 ? date + time : date - time;
            }
            return;
        }
        case LiteColumn::Bytes: {
            const char *p = static_cast<const char *>(sqlite3_column_blob(st, index));
            const int length = p ? sqlite3_column_bytes(st, index) : 0;
            cell.kind = TFieldData::Bytes;
            cell.offset = qsizetype(q.liteBytes.size());
            cell.length = length;
            q.liteBytes.insert(q.liteBytes.end(), p, p + length);
            return;
        }
        case LiteColumn::Text:
            if (type == SQLITE_INTEGER) {
                // the number as SQLite gives it; its text ("%lld") when it is read as text
                cell.kind = TFieldData::Text;
                cell.textNumber = TFieldData::IntegerNumber;
                cell.integer = sqlite3_column_int64(st, index);
                cell.length = -1;
                ++numbers;
                return;
            }
            if (type == SQLITE_FLOAT) {
                // a double whose text reads back as itself is kept as the number; its text
                // is made when it is read as text
                const double v = sqlite3_column_double(st, index);
                if (readsBackAsItself(v)) {
                    cell.kind = TFieldData::Text;
                    cell.textNumber = TFieldData::FloatNumber;
                    cell.number = v;
                    cell.length = -1;
                    ++numbers;
                    return;
                }
            }
            if (type == SQLITE_BLOB) {
                // the driver shows a binary value in a text column as a literal
                const QString literal = Sqlite::BlobAsText(sqlite3_column_blob(st, index),
                                                           sqlite3_column_bytes(st, index));
                keepText(reinterpret_cast<const char16_t *>(literal.utf16()), literal.size());
                return;
            }
            // up to a NUL character, where the driver's texts end
            const auto *p = static_cast<const char16_t *>(sqlite3_column_text16(st, index));
            if (!p)
                p = u"";
            keepText(p, qsizetype(std::char_traits<char16_t>::length(p)));
            return;
        }
    }

    // SQLite's error as the driver words it: "[SQLite]<message> (<code>)".
    [[noreturn]] static void raise(sqlite3 *lite)
    {
        const int code = sqlite3_errcode(lite) & 0xff;
        const QString message =
            u"[SQLite]"_s +
            QString::fromUtf16(static_cast<const char16_t *>(sqlite3_errmsg16(lite))) + u" ("_s +
            QString::number(code) + u')';
        throw EODBCError(message, code == SQLITE_CONSTRAINT ? u"23000"_s : u"HY000"_s, code);
    }

    static void run(TDatabase::Private &d, const char *sql)
    {
        if (sqlite3_exec(d.lite, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            raise(d.lite);
    }

    static sqlite3_stmt *prepareOne(TDatabase::Private &d, const char *sql)
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(d.lite, sql, -1, &st, nullptr) != SQLITE_OK)
            raise(d.lite);
        return st;
    }

    // The first statement of the text (a text without one is an error). Given to SQLite in
    // UTF-8, its own form: a text in UTF-16 is converted by SQLite first.
    static sqlite3_stmt *prepareText(TDatabase::Private &d, const QString &text)
    {
        sqlite3_stmt *st = nullptr;
        const QByteArray utf8 = text.toUtf8();
        if (sqlite3_prepare_v2(d.lite, utf8.constData(), int(utf8.size()), &st, nullptr) !=
            SQLITE_OK)
            raise(d.lite);
        if (!st)
            throw EODBCError(u"[SQLite]not an error: keine SQL-Anweisung (21)"_s, u"HY000"_s,
                             SQLITE_MISUSE);
        return st;
    }

    // One step: true for a row, false when done; errors raise (and reset the statement).
    static bool step(TDatabase::Private &d, sqlite3_stmt *st)
    {
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        sqlite3_reset(st);
        raise(d.lite);
    }

    // Binds the statement's markers from the parameters, starting at the query's marker
    // "first"; the next marker after them.
    static size_t bindParams(TDatabase::Private &d, sqlite3_stmt *st, const TQuery::Private &q,
                             const TParams &params, size_t first)
    {
        const int count = sqlite3_bind_parameter_count(st);
        for (int k = 0; k < count; ++k) {
            const size_t m = first + size_t(k);
            if (m >= q.markers.size())
                break;
            const TParam &p = params.Items(q.markers[m]);
            if (bindOne(st, k + 1, p) != SQLITE_OK)
                raise(d.lite);
        }
        return first + size_t(count);
    }

    // Values in the forms the driver stores: whole numbers, doubles to 15 digits, dates and
    // times as "YYYY-MM-DD HH:MM:SS.ZZZ" texts, truth values as 0 and 1.
    static int bindOne(sqlite3_stmt *st, int at, const TParam &p)
    {
        if (p.IsNull())
            return sqlite3_bind_null(st, at);
        const auto textValue = [st, at](const QString &value) {
            return sqlite3_bind_text16(st, at, value.utf16(), int(value.size() * 2),
                                       SQLITE_TRANSIENT);
        };
        switch (p.DataType()) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
            return sqlite3_bind_int64(st, at, p.AsInteger());
        case ftLargeint:
            return sqlite3_bind_int64(st, at, p.AsLargeInt());
        case ftFloat:
        case ftCurrency:
        case ftBCD:
        case ftFMTBcd: {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%.15g", p.AsFloat());
            return sqlite3_bind_double(st, at, Sqlite::TextToFloat(buffer).value_or(0));
        }
        case ftBoolean:
            return sqlite3_bind_int64(st, at, p.AsBoolean() ? 1 : 0);
        case ftDate:
        case ftTime:
        case ftDateTime:
        case ftTimeStamp: {
            int y, m, d, h, n, s, ms;
            const TDateTime value = p.AsDateTime();
            DecodeDate(value, y, m, d);
            DecodeTime(value, h, n, s, ms);
            QString text;
            if (p.DataType() == ftDate)
                text = QString::asprintf("%04d-%02d-%02d", y, m, d);
            else if (p.DataType() == ftTime)
                text = QString::asprintf("%02d:%02d:%02d", h, n, s);
            else
                text =
                    QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d.%03d", y, m, d, h, n, s, ms);
            return textValue(text);
        }
        case ftBytes:
        case ftVarBytes:
        case ftBlob:
        case ftGraphic:
        case ftTypedBinary:
        case ftOraBlob: {
            const QByteArray bytes = p.Value().toByteArray();
            return sqlite3_bind_blob(st, at, bytes.constData(), int(bytes.size()),
                                     SQLITE_TRANSIENT);
        }
        default:
            return textValue(p.AsString());
        }
    }

    static QString text16(sqlite3_stmt *st, int index)
    {
        const auto *p = static_cast<const char16_t *>(sqlite3_column_text16(st, index));
        return p ? QString::fromUtf16(p, sqlite3_column_bytes16(st, index) / 2) : QString();
    }

    // The driver names a column by what follows the last dot of SQLite's name ("t.a + 1"
    // is "a + 1", an alias "p.q" is "q").
    static QString text16Name(sqlite3_stmt *st, int index)
    {
        const auto *p = static_cast<const char16_t *>(sqlite3_column_name16(st, index));
        if (!p)
            return QString();
        QString name = QString::fromUtf16(p);
        const qsizetype dot = name.lastIndexOf(u'.');
        return dot < 0 ? name : name.mid(dot + 1);
    }
};

} // namespace

sqlite3_stmt *DatabaseInternal::TLiteStatementCache::Take(const QString &text,
                                                          LiteDescription &described)
{
    described = LiteDescription();
    const auto it = m_items.find(text);
    if (it == m_items.end())
        return nullptr;
    sqlite3_stmt *st = it->st;
    described = std::move(it->described);
    m_items.erase(it);
    return st;
}

void DatabaseInternal::TLiteStatementCache::Give(const QString &text, sqlite3_stmt *st,
                                                 LiteDescription described)
{
    if (!st)
        return;
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    if (described.stmt != st)
        described = LiteDescription();
    if (const auto it = m_items.find(text); it != m_items.end()) {
        // two queries of one text were open at once: one statement is kept
        sqlite3_finalize(it->st);
        it->st = st;
        it->used = ++m_clock;
        it->described = std::move(described);
        return;
    }
    if (m_items.size() >= kCapacity) {
        auto oldest = m_items.begin();
        for (auto it = m_items.begin(); it != m_items.end(); ++it)
            if (it->used < oldest->used)
                oldest = it;
        sqlite3_finalize(oldest->st);
        m_items.erase(oldest);
    }
    m_items.insert(text, Item{st, ++m_clock, std::move(described)});
}

void DatabaseInternal::TLiteStatementCache::Clear()
{
    for (const Item &item : std::as_const(m_items))
        sqlite3_finalize(item.st);
    m_items.clear();
}

TEngine &DatabaseInternal::SqliteEngine()
{
    static TSqliteEngine engine;
    return engine;
}

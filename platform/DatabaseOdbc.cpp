// The ODBC engine: a statement on the driver, its parameters and bound buffers, the block
// fetch with its read-ahead thread, and the engine over them.

#include "platform/Database.h"

#include "platform/DatabaseInternal.h"
#include "platform/ExceptionText.h"
#include "platform/SysUtils.h"

#include <QtCore/QScopeGuard>
#include <QtCore/QStringDecoder>

#include <algorithm>
#include <cstring>

using namespace Qt::Literals::StringLiterals;
using namespace DatabaseInternal;

namespace {

// Letters of any script and digits count, so a name may hold an umlaut and may even start with a
// digit: parse takes :1 as a parameter named 1.
bool isIdentifierChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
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
    // ODBC counts the fraction in nanoseconds: 250 ms become 250000000. fieldData divides by the
    // same factor on the way back.
    ts.fraction = SQLUINTEGER(ms) * 1000000u;
}

} // namespace

// ---------------------------------------------------------------------------------------
// The statement

void TQuery::Private::stopReadAhead()
{
    // The result of the awaited fetch is dropped. Waiting comes before any use of the statement or
    // its buffers on this thread, since the fetch writes into both.
    if (ahead && ahead->Pending())
        ahead->Await();
}

std::unique_lock<std::recursive_mutex> TQuery::Private::lockConnection() const
{
    // Without a statement's connection there is nothing to lock and the returned lock is empty.
    // The mutex is recursive, so an engine method that holds it may call helpers that lock again
    // on the same thread.
    return callLock ? std::unique_lock(*callLock) : std::unique_lock<std::recursive_mutex>();
}

// Turns named parameters into the question marks ODBC knows. "a = :x or b = :X or c = :y" becomes
// "a = ? or b = ? or c = ?", with paramNames {x, y} and markers {0, 0, 1}: markers holds, for each
// question mark in order, the index of its parameter.
void TQuery::Private::parse(const QString &text)
{
    odbcText.clear();
    odbcText.reserve(text.size());
    paramNames.clear();
    markers.clear();
    const qsizetype n = text.size();
    // plain characters are copied in runs, up to the next quote, comment or colon
    qsizetype plain = 0;
    // The helper does not move the start of the run itself; the end of the loop body does that
    // once the special character has been dealt with.
    const auto flushPlain = [&](qsizetype end) {
        if (end > plain)
            odbcText += QStringView(text).mid(plain, end - plain);
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != u'\'' && c != u'"' && c != u'`' && c != u'-' && c != u'/' && c != u':')
            continue;
        flushPlain(i);
        if (c == u'\'' || c == u'"' || c == u'`') {
            // Quoted text is copied untouched, so a colon inside it starts no parameter. A doubled
            // quote needs no case of its own: 'it''s' is read as two quoted pieces side by side. A
            // quote that is never closed runs to the end of the text, hence the bound by n.
            qsizetype j = i + 1;
            while (j < n && text.at(j) != c)
                ++j;
            odbcText += QStringView(text).mid(i, std::min(j + 1, n) - i);
            i = j;
        } else if (c == u'-' && i + 1 < n && text.at(i + 1) == u'-') {
            // Comments are copied as they stand, so that a colon or an apostrophe in them is not
            // taken for a parameter or the start of a text. The line break stays outside and is
            // copied with the next plain run.
            qsizetype j = i;
            while (j < n && text.at(j) != u'\n')
                ++j;
            odbcText += QStringView(text).mid(i, j - i);
            i = j - 1;
        } else if (c == u'/' && i + 1 < n && text.at(i + 1) == u'*') {
            qsizetype j = text.indexOf(u"*/"_s, i + 2);
            // A block comment without its end takes the rest of the text.
            j = j < 0 ? n : j + 2;
            odbcText += QStringView(text).mid(i, j - i);
            i = j - 1;
        } else if (c == u':') {
            if (i + 1 < n && text.at(i + 1) == u':') {
                // A doubled colon stands for one literal colon and starts no parameter: a::b is
                // sent as a:b.
                odbcText += u':';
                ++i;
            } else if (i + 1 < n && isIdentifierChar(text.at(i + 1))) {
                qsizetype j = i + 1;
                while (j < n && isIdentifierChar(text.at(j)))
                    ++j;
                const QString name = text.mid(i + 1, j - i - 1);
                int index = -1;
                for (int k = 0; k < paramNames.size(); ++k) {
                    // Names are compared without regard to case, and the first spelling is the one
                    // kept. A repeated name gets another marker but no second parameter.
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
                // The loop's own step then lands on the first character after the name, which is
                // also where the next plain run starts.
                i = j - 1;
            } else {
                // A colon with no name behind it, as in :=, belongs to the SQL and is kept.
                odbcText += c;
            }
        } else {
            odbcText += c;
        }
        plain = i + 1;
    }
    flushPlain(n);
    parsed = true;
}

void TQuery::Private::freeStatement()
{
    // The wait has to come before the lock is taken and the handle freed: the read-ahead thread
    // needs the same lock to finish and is still using the handle.
    stopReadAhead();
    if (liteStmt) {
        const auto busy = lockConnection();
        dropLiteStatement();
    }
    if (stmt != SQL_NULL_HSTMT) {
        const auto busy = lockConnection();
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        stmt = SQL_NULL_HSTMT;
    }
    prepared = false;
    // Cleared last, because lockConnection above still needs it.
    callLock = nullptr;
}

// Ends this query's ownership of the SQLite statement: it goes to the cache of its connection
// together with its key and description, or is finalized. The members are emptied first, so no
// second call can give the same statement away twice. The caller holds the connection's lock.
void TQuery::Private::dropLiteStatement()
{
    TDatabase::Private *owner = std::exchange(liteOwner, nullptr);
    sqlite3_stmt *st = std::exchange(liteStmt, nullptr);
    // a statement of a connection closed meanwhile is only finalized
    if (owner && owner->lite && sqlite3_db_handle(st) == owner->lite)
        owner->liteCache.Give(std::exchange(liteKey, QString()), st,
                              std::exchange(liteDescribed, {}));
    else
        sqlite3_finalize(st);
    liteDescribed = DatabaseInternal::LiteDescription();
}

// Ends the current result and brings the fetch state back to its start. A prepared statement keeps
// its handle for the next run; any other gives it up here, and with it the pointer to the
// connection's lock.
void TQuery::Private::releaseCursor()
{
    stopReadAhead();
    if (liteStmt) {
        const auto busy = lockConnection();
        if (prepared) {
            // Resetting a SQLite statement leaves its bound values in place, so they are cleared
            // separately; otherwise the next run could see values of this one.
            sqlite3_reset(liteStmt);
            sqlite3_clear_bindings(liteStmt);
        } else {
            dropLiteStatement();
            // The lock held in this block keeps its own pointer to the mutex and is still released
            // properly at the end of the block.
            callLock = nullptr;
        }
    }
    liteColumns.clear();
    liteCells.clear();
    liteText.clear();
    liteBytes.clear();
    liteFetched = 0;
    litePos = 0;
    liteBlockStart = 0;
    liteDone = false;
    liteFirstRow = -1;
    if (stmt != SQL_NULL_HSTMT) {
        // Handle and flag are copied because stmt may be emptied below while the other thread is
        // still closing the cursor.
        const SQLHSTMT handle = stmt;
        const bool keep = prepared;
        // The thread object exists once fetchNextAhead has launched a first fetch; until then, the
        // cursor is closed on the calling thread.
        if (ahead && readAhead && callLock) {
            // A long result is let go on the read-ahead thread (a driver may take its
            // time to free one it kept whole); the buffers stay until the statement is
            // reset.
            auto bound = std::make_shared<std::pair<std::vector<Column>, std::vector<ParamBuffer>>>(
                std::move(columns), std::move(paramBuffers));
            // Nothing of the query itself is captured, so its members can be reset at once. Moving
            // the vectors leaves their elements at the same addresses, so what the driver was
            // given stays valid until endCursor has unbound it. Later uses of the statement first
            // wait in stopReadAhead.
            ahead->Launch([lock = callLock, handle, keep, bound] {
                const std::lock_guard busy(*lock);
                endCursor(handle, keep);
                return SQLRETURN(SQL_SUCCESS);
            });
        } else {
            const auto busy = lockConnection();
            endCursor(handle, keep);
        }
        // The handle now belongs to endCursor, which frees it; the member must not refer to it any
        // longer.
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
    // A restart row by row holds for one result; the next one starts with blocks again.
    forceRowMode = false;
    half = 0;
    boundHalf = 0;
    scriptedRows.clear();
    scriptedPos = 0;
}

// Takes the driver's pointers to column and parameter buffers away before those buffers go. It
// works on its arguments alone, which lets releaseCursor run it on the other thread after the
// members have been reset.
void TQuery::Private::endCursor(SQLHSTMT handle, bool keep)
{
    SQLFreeStmt(handle, SQL_CLOSE);
    SQLFreeStmt(handle, SQL_UNBIND);
    SQLFreeStmt(handle, SQL_RESET_PARAMS);
    if (!keep)
        SQLFreeHandle(SQL_HANDLE_STMT, handle);
}

// Keeps an existing handle, so a prepared statement is executed again on the same one. The caller
// must hold the connection's lock, since the call to the driver is made without taking it here.
void TQuery::Private::allocStatement(TDatabase::Private &db)
{
    if (stmt != SQL_NULL_HSTMT)
        return;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, db.dbc, &stmt))) {
        stmt = SQL_NULL_HSTMT;
        // There is no statement to ask after a failed allocation, so the error is read from the
        // connection.
        raiseOdbc(SQL_HANDLE_DBC, db.dbc);
    }
    callLock = &db.callLock;
}

// Fills one buffer per parameter and then binds each marker to the buffer of its parameter. The
// driver keeps the addresses and reads the values when the statement runs, so paramBuffers must
// not be resized or cleared between here and the end of the cursor.
void TQuery::Private::bindParams(const TParams &params)
{
    paramBuffers.clear();
    paramBuffers.resize(size_t(params.Count()));
    for (int i = 0; i < params.Count(); ++i) {
        const TParam &p = params.Items(i);
        ParamBuffer &b = paramBuffers[size_t(i)];
        const bool null = p.IsNull();
        // A NULL gives a zeroed structure; its content does not matter, since the indicator set
        // below is what marks the NULL.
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
            // A NULL is bound with its type as well, with 0 as a filler. Ten is the number of
            // digits of a 32-bit integer, 19 that of a 64-bit one below.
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
            // Width 23 is the length of yyyy-mm-dd hh:mm:ss.fff, and three decimal digits match
            // the milliseconds decodeDateTime supplies.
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
            // A value longer than the limit is declared as a long type, a shorter one as a
            // variable type of just its length.
            b.sqlType =
                SQLULEN(b.bytes.size()) > kMaxBoundBinary ? SQL_LONGVARBINARY : SQL_VARBINARY;
            // An empty value declares a width of 1, while its true length of 0 goes through the
            // buffer length and the indicator.
            b.columnSize = SQLULEN(std::max<qsizetype>(b.bytes.size(), 1));
            b.data = b.bytes.data();
            b.bufferLength = SQLLEN(b.bytes.size());
            break;
        default:
            b.cType = SQL_C_WCHAR;
            // Every type without a case of its own is sent as text. The column width counts UTF-16
            // units and the buffer length bytes: "abc" gives 3 and 6.
            b.text = null ? QString() : p.AsString();
            b.sqlType = SQLULEN(b.text.size()) > kMaxBoundText ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
            b.columnSize = SQLULEN(std::max<qsizetype>(b.text.size(), 1));
            b.data = Wide(b.text);
            b.bufferLength = SQLLEN(b.text.size() * 2);
            break;
        }
        // The indicator tells the driver NULL or the length in bytes. A fixed-size type has its
        // length from the C type, so 0 is enough there.
        if (null) {
            b.ind = SQL_NULL_DATA;
        } else if (b.cType == SQL_C_WCHAR || b.cType == SQL_C_BINARY) {
            b.ind = b.bufferLength;
        } else {
            b.ind = 0;
        }
    }
    // Marker numbers start at 1. A parameter used twice has two markers on the same buffer, so its
    // value is held once.
    for (size_t m = 0; m < markers.size(); ++m) {
        ParamBuffer &b = paramBuffers[size_t(markers[m])];
        const SQLRETURN rc =
            SQLBindParameter(stmt, SQLUSMALLINT(m + 1), SQL_PARAM_INPUT, b.cType, b.sqlType,
                             b.columnSize, b.digits, b.data, b.bufferLength, &b.ind);
        if (!SQL_SUCCEEDED(rc))
            raiseOdbc(SQL_HANDLE_STMT, stmt);
    }
}

// Runs the statement with the parameters already bound. restartRowByRow relies on that to run it a
// second time without binding again.
SQLRETURN TQuery::Private::run()
{
    return prepared ? SQLExecute(stmt) : SQLExecDirectW(stmt, Wide(odbcText), SQL_NTS);
}

void TQuery::Private::execute(const TParams &params)
{
    bindParams(params);
    const SQLRETURN rc = run();
    // SQL_NO_DATA is no error here: an UPDATE or DELETE that touches no row reports it.
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA)
        raiseOdbc(SQL_HANDLE_STMT, stmt);
}

// Reads one value of the current row in pieces until the driver has given all of it. A NULL leaves
// text and bytes empty and sets isNull; a driver error raises.
void TQuery::Private::getData(int index, bool &isNull, QString &text, QByteArray &bytes)
{
    const Column &c = columns[size_t(index)];
    const SQLUSMALLINT colNo = SQLUSMALLINT(index + 1);
    isNull = false;
    text.clear();
    bytes.clear();
    const bool isText = c.isText();
    // a narrow text in UTF-8 is gathered whole and decoded at the end: a piece may end
    // inside a character
    const bool narrow = isText && c.narrow;
    const SQLSMALLINT cType = narrow ? SQL_C_CHAR : isText ? SQL_C_WCHAR : SQL_C_BINARY;
    // The driver ends each piece of text with a terminator inside the buffer, so that much less is
    // usable: 4094 of 4096 bytes for UTF-16, 4095 for narrow text, all 8192 for binary data.
    const SQLLEN terminator = narrow ? 1 : isText ? SQLLEN(sizeof(SQLWCHAR)) : 0;
    std::vector<char> buffer(isText ? 4096 : 8192);
    // The guard decodes the collected bytes on every way out of the loop, so none of the returns
    // below has to think of it.
    const auto finish = qScopeGuard([&] {
        if (narrow) {
            text = QString::fromUtf8(bytes);
            bytes.clear();
        }
    });
    for (;;) {
        SQLLEN ind = 0;
        const SQLRETURN rc =
            SQLGetData(stmt, colNo, cType, buffer.data(), SQLLEN(buffer.size()), &ind);
        // Nothing is left to read; what has been gathered so far is the whole value.
        if (rc == SQL_NO_DATA)
            return;
        if (!SQL_SUCCEEDED(rc))
            raiseOdbc(SQL_HANDLE_STMT, stmt);
        if (ind == SQL_NULL_DATA) {
            isNull = true;
            return;
        }
        const SQLLEN room = SQLLEN(buffer.size()) - terminator;
        // The indicator gives the length that was left before this call, or SQL_NO_TOTAL when the
        // driver does not know it. In both cases of more to come, the buffer has been filled up to
        // its usable size.
        const bool more = ind == SQL_NO_TOTAL || ind > room;
        const SQLLEN got = more ? room : ind;
        if (isText && !narrow)
            text += FromWide(reinterpret_cast<const SQLWCHAR *>(buffer.data()), got / 2);
        else
            bytes.append(buffer.data(), got);
        if (!more)
            return;
        // With 10000 bytes of UTF-16 the first call takes 4094; 5906 are left, the buffer grows to
        // 5908, and the second call gets the rest with its terminator.
        if (ind != SQL_NO_TOTAL && size_t(ind - got) + 2 > buffer.size())
            buffer.resize(size_t(ind - got) + 2); // the rest in one go
    }
}

// Goes through the columns in ascending order, as SQLGetData asks unless the driver offers more.
// describe has seen to it that the unbound ones then come after the last bound one.
void TQuery::Private::readUnbound()
{
    for (size_t i = 0; i < columns.size(); ++i) {
        Column &c = columns[i];
        if (!c.bound)
            getData(int(i), c.unboundNull, c.unboundText, c.unboundBytes);
    }
}

// Reads again, in full, each text or binary value that was cut to fit its buffer. False means that
// this cannot be done within a block, and the caller has to go on row by row; with a block of one
// row it never returns false, but finishes or throws.
bool TQuery::Private::fixTruncations(const TDatabase::Private &db)
{
    const bool canGetBound = db.getDataExtensions & SQL_GD_BOUND;
    // Three abilities are needed together: reading a column that is also bound, doing so within a
    // block, and placing the cursor on one row of it.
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
                // SQLGetData reads the row the cursor stands on, so it is first moved to the row
                // of the cut value. Rows of a block count from 1 here.
                if (!SQL_SUCCEEDED(
                        SQLSetPos(stmt, SQLSETPOSIROW(row + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE)))
                    raiseOdbc(SQL_HANDLE_STMT, stmt);
            } else if (!canGetBound) {
                // With single rows there is no slower way left to fall back on, so the value is
                // refused instead of being given cut short.
                throw EDatabaseError(QStringLiteral("Der Wert der Spalte %1 ist länger als die "
                                                    "vom Treiber gemeldete Breite (%2)")
                                         .arg(i + 1)
                                         .arg(c.size));
            }
            bool isNull = false;
            QString text;
            QByteArray bytes;
            getData(int(i), isNull, text, bytes);
            // Kept under the row's number within the block, where fieldData looks for it.
            // fetchBlock empties these lists before the next block.
            if (c.isText())
                c.overflowText.insert(row, text);
            else
                c.overflowBytes.insert(row, bytes);
        }
    }
    return true;
}

void TQuery::Private::setBlockRows(int rows)
{
    // Tells the driver how many rows one fetch brings and where to write how many came. That count
    // is separate from fetched, since a fetch ahead changes it while the current block is still
    // being read.
    blockRows = rows;
    if (!SQL_SUCCEEDED(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE,
                                      reinterpret_cast<SQLPOINTER>(SQLULEN(rows)), 0)))
        raiseOdbc(SQL_HANDLE_STMT, stmt);
    if (!SQL_SUCCEEDED(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &driverFetched, 0)))
        raiseOdbc(SQL_HANDLE_STMT, stmt);
}

// Chooses for a column its field type, the C type it is read as, and whether it can be bound to a
// buffer. Long types and those without a usable width are not bound, which makes describe read the
// result row by row. size is set just where the field definition needs one.
void TQuery::Private::classify(Column &c, int &size)
{
    switch (c.sqlType) {
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
        c.readAs(ftMemo, SQL_C_WCHAR, false);
        break;
    case SQL_GUID:
        c.readAs(ftGuid, SQL_C_WCHAR, true);
        // The text form of a GUID has 36 characters with its hyphens; that is the width its buffer
        // is made for.
        c.size = 36;
        size = 38;
        break;
    case SQL_TINYINT:
    case SQL_SMALLINT:
        // Whole numbers of every width are read as 64 bits, so fieldData needs a single case for
        // them.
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
    // By example: DECIMAL(9,0) becomes ftInteger and DECIMAL(18,0) ftLargeint, since 9 and 18
    // digits fit into 32 and 64 bits. DECIMAL(10,2) becomes ftFloat and DECIMAL(20,0) ftFMTBcd,
    // both read as double.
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
        // The driver's width is unsigned and may be larger than an int holds, so it is capped
        // before the conversion.
        size = int(std::min<SQLULEN>(c.size, 0x7fffffff));
        break;
    case SQL_LONGVARBINARY:
        c.readAs(ftBlob, SQL_C_BINARY, false);
        break;
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    // A type not known here is read as text, which a driver can generally convert to.
    default:
        c.readAs(ftString, SQL_C_WCHAR, c.size > 0 && c.size <= kMaxBoundText);
        size = int(std::min<SQLULEN>(c.size, 0x7fffffff));
        break;
    }
}

// SQLite's driver gives a column of a number type it does not know by name (DECIMAL, DEC,
// NUMBER, UNSIGNED INT) as a text, though SQLite stores its values as numbers: it is read
// as the native engine reads it, a number.
void TQuery::Private::sqliteNumber(SQLUSMALLINT columnNo, Column &c) const
{
    SQLCHAR declared[128] = {};
    SQLSMALLINT length = 0;
    // Has to run before classify, which goes by the type set here. If the driver does not give the
    // declared type, the column simply stays a text.
    if (!SQL_SUCCEEDED(SQLColAttribute(stmt, columnNo, SQL_DESC_TYPE_NAME, declared,
                                       sizeof declared, &length, nullptr)))
        return;
    const Sqlite::TColumnType type = Sqlite::ColumnTypeOf(reinterpret_cast<const char *>(declared));
    if (type.sqlType == SQL_DOUBLE || type.sqlType == SQL_BIGINT) {
        c.sqlType = SQLSMALLINT(type.sqlType);
        c.size = SQLULEN(type.size);
        c.digits = 0;
    }
}

// Called after the statement has run: finds out the columns, decides how each is read, sizes the
// block and binds the first set of buffers. No row is fetched yet.
QList<TFieldDef> TQuery::Private::describe(const TDatabase::Private &db)
{
    SQLSMALLINT count = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(stmt, &count)))
        raiseOdbc(SQL_HANDLE_STMT, stmt);
    // A statement without columns, such as an UPDATE, has nothing to open.
    if (count <= 0)
        throw EDatabaseError(QStringLiteral("Die SQL-Anweisung liefert keine Ergebnismenge"));
    QList<TFieldDef> defs;
    columns.clear();
    columns.resize(size_t(count));
    bool anyUnbound = false;
    const bool anyColumn = db.getDataExtensions & SQL_GD_ANY_COLUMN;
    const bool sqlite = db.dbmsName.startsWith(u"SQLite"_s, Qt::CaseInsensitive);
    for (SQLSMALLINT i = 0; i < count; ++i) {
        SQLWCHAR name[256] = {};
        SQLSMALLINT nameLength = 0, nullable = 0;
        Column &c = columns[size_t(i)];
        if (!SQL_SUCCEEDED(SQLDescribeColW(stmt, SQLUSMALLINT(i + 1), name, 256, &nameLength,
                                           &c.sqlType, &c.size, &c.digits, &nullable)))
            raiseOdbc(SQL_HANDLE_STMT, stmt);
        if (sqlite && (c.sqlType == SQL_VARCHAR || c.sqlType == SQL_CHAR))
            sqliteNumber(SQLUSMALLINT(i + 1), c);
        int size = 0;
        classify(c, size);
        // Only the transfer from the driver is narrow. cType stays SQL_C_WCHAR, because
        // decodeNarrow puts UTF-16 into the column's store and readers see nothing else.
        c.narrow = db.narrowUtf8 && c.cType == SQL_C_WCHAR;
        // Once one column is unbound, the later ones become so too, unless the driver can read
        // columns in any order. With an integer, a memo and another integer, the second integer is
        // then read by SQLGetData as well.
        if (!c.bound)
            anyUnbound = true;
        else if (anyUnbound && !anyColumn)
            c.bound = false; // SQLGetData only after the last bound column
        // SQLite's driver counts a name in UTF-8 bytes: an umlaut makes it look longer,
        // but the name ends at its terminator all the same
        SQLSMALLINT length = std::min<SQLSMALLINT>(nameLength, 255);
        // The reported length may also exceed the buffer, which holds 255 characters and a
        // terminator; it has been capped above for that.
        for (SQLSMALLINT k = 0; k < length; ++k) {
            if (name[k] == 0) {
                length = k;
                break;
            }
        }
        defs.append(TFieldDef{FromWide(name, length), c.type, size});
    }
    // SQLGetData works on a current row, so a single unbound column makes the whole result come
    // one row at a time.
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
            // A narrow column's width counts characters: in UTF-8 up to four bytes each, in
            // UTF-16 up to two units. Its buffers take any value of that width, so that the
            // driver's own reading of a value cut short is left for wider ones.
            c.elemSize = SQLLEN((c.narrow ? 2 * c.size : c.size) + 1) * SQLLEN(sizeof(SQLWCHAR));
            // Four bytes for each character and one for the terminator, rounded up to a multiple
            // of 8: a width of 10 gives 48 bytes. The UTF-16 side of the same column needs 21
            // units or 42 bytes, which also become 48.
            if (c.narrow)
                c.narrowSize = (SQLLEN(c.size) * 4 + 1 + 7) & ~SQLLEN(7);
            break;
        }
        // Column-wise binding steps fixed-size types by their C size, whatever buffer
        // length is given; only text and binary buffers may be padded for alignment.
        if (c.cType == SQL_C_BINARY || c.cType == SQL_C_WCHAR)
            c.elemSize = (c.elemSize + 7) & ~SQLLEN(7);
        // The indicator belongs to the memory of a row, too.
        rowBytes += c.elemSize + c.narrowSize + qsizetype(sizeof(SQLLEN));
    }
    int rows = 1;
    // A requested number of rows wins. Otherwise as many rows are taken as fit into kBlockBytes,
    // at least one and at most kMaxBlockRows, so wide rows come in smaller blocks.
    if (!rowMode) {
        rows = requestedBlockRows > 0
                   ? requestedBlockRows
                   : int(std::clamp<qsizetype>(kBlockBytes / std::max<qsizetype>(rowBytes, 1), 1,
                                               kMaxBlockRows));
    }
    setBlockRows(rows);
    for (size_t i = 0; i < columns.size(); ++i) {
        Column &c = columns[i];
        if (!c.bound)
            continue;
        // One set of buffers is enough to begin with; the second is allocated by fetchNextAhead
        // when a result turns out to fill its first block.
        c.allocate(0, rows);
        c.showHalf(0);
    }
    half = 0;
    if (!SQL_SUCCEEDED(bindHalf(0)))
        raiseOdbc(SQL_HANDLE_STMT, stmt);
    return defs;
}

// Gives the value of the current row without copying text or bytes: data points into the column's
// buffers or its stored strings, so it holds until the next fetch or the end of the cursor. For a
// NULL, data is left as the caller passed it.
void TQuery::Private::fieldData(int index, TFieldData &data) const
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
        // The buffer is plain bytes, so values are copied out of it instead of being read through
        // a pointer of another type.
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
        // fixTruncations has stored the whole of a cut value under this row; it takes the place of
        // what is in the buffer.
        if (c.truncated(row)) {
            const auto it = c.overflowText.constFind(row);
            if (it != c.overflowText.constEnd()) {
                data.string = &it.value();
                return;
            }
        }
        data.utf16 = reinterpret_cast<const char16_t *>(p);
        // The indicator counts bytes and the length UTF-16 units. The bound leaves out the
        // terminator's two bytes, so no read goes past the cell.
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
        // A date that TryEncodeDate refuses leaves data untouched, so it reads like a NULL. Times
        // and timestamps below do the same.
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
            // In a TDateTime before day zero the time still counts away from zero: day -1 at six
            // in the morning is -1.25, not -0.75.
            data.number = date >= 0 ? date + time : date - time;
        }
        return;
    }
    default:
        return;
    }
}

// Moves on to the next block and puts the position on its first row. False means the end; atEnd
// then answers every later call without asking the driver again.
bool TQuery::Private::fetchBlock(const TDatabase::Private &db, const TParams &params)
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
        // Waiting comes before taking the lock below: the read-ahead thread needs that lock for
        // its fetch, and a recursive mutex helps only within one thread. The rows are in the other
        // set of buffers, hence the switch of target.
        rc = ahead->Await();
        target = half ^ 1;
    }
    const auto busy = lockConnection();
    // Nothing was fetched ahead, so the fetch happens here and may overwrite the current buffers.
    if (target == half)
        rc = fetchInto(half);
    if (rc == SQL_NO_DATA || (SQL_SUCCEEDED(rc) && driverFetched == 0)) {
        atEnd = true; // the old block stays current
        return false;
    }
    if (!SQL_SUCCEEDED(rc))
        raiseOdbc(SQL_HANDLE_STMT, stmt);
    // The readers' pointers move to the other buffers only after the fetch is known to have
    // brought rows.
    if (target != half) {
        half = target;
        for (Column &c : columns) {
            if (c.bound)
                c.showHalf(half);
        }
    }
    // Adds the size of the block being left, before fetched is replaced: with blocks of 100 rows
    // it goes 0, 100, 200. At the first block fetched is still 0.
    blockStart += qint64(fetched);
    fetched = driverFetched;
    pos = 0;
    // Cut values are reported as success with information. If they cannot be read within the
    // block, the query is run again by rows and the fetch repeated; that repeats once at most,
    // since fixTruncations does not return false for single rows.
    if (rc == SQL_SUCCESS_WITH_INFO && !fixTruncations(db)) {
        restartRowByRow(db, params);
        return fetchBlock(db, params);
    }
    // Both steps come after the truncations are dealt with: a new fetch would move the cursor off
    // the block whose values have to be read again.
    if (rowMode)
        readUnbound();
    else
        fetchNextAhead();
    return true;
}

// Fetches the next block into the given set of buffers, on the calling thread or the read-ahead
// thread. The connection's lock must be held, and the other set is not touched, so its rows can be
// read meanwhile.
SQLRETURN TQuery::Private::fetchInto(int into)
{
    if (boundHalf != into) {
        const SQLRETURN rc = bindHalf(into);
        if (!SQL_SUCCEEDED(rc))
            return rc;
    }
    // If the driver does not write the count, no number of an earlier block is left standing.
    driverFetched = 0;
    // MariaDB's driver leaves the indicator of a BIT that is not NULL unwritten: a NULL of an
    // earlier row would stand for every later one
    for (const Column &c : columns) {
        if (c.bound)
            std::fill_n(c.indStore[into].get(), blockRows, SQLLEN(0));
    }
    const SQLRETURN rc = SQLFetch(stmt);
    // a value too long for its column's buffers is then read as the driver's truncations are
    if (SQL_SUCCEEDED(rc) && decodeNarrow(into))
        return SQL_SUCCESS_WITH_INFO;
    return rc;
}

// Turns the UTF-8 the driver wrote into UTF-16 in the column's store and rewrites each indicator
// to match: "für" comes in with 4 bytes and leaves with 3 units and an indicator of 6. A value
// that does not fit gets SQL_NO_TOTAL and makes the result true.
bool TQuery::Private::decodeNarrow(int into)
{
    bool cut = false;
    std::vector<char16_t> scratch;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    for (Column &c : columns) {
        if (!c.bound || !c.narrow)
            continue;
        SQLLEN *ind = c.indStore[into].get();
        const char *narrow = c.narrowStore[into].get();
        char *wide = c.store[into].get();
        const SQLLEN room = c.elemSize / SQLLEN(sizeof(char16_t)) - 1; // without the terminator
        for (SQLULEN row = 0; row < driverFetched; ++row) {
            const SQLLEN n = ind[row];
            if (n == SQL_NULL_DATA)
                continue;
            // The buffer also holds a terminator, so a value of narrowSize bytes or more has been
            // cut. A cut value is not decoded, since it may end inside a character.
            if (n == SQL_NO_TOTAL || n < 0 || n > c.narrowSize - 1) {
                ind[row] = SQL_NO_TOTAL;
                cut = true;
                continue;
            }
            const auto *in =
                reinterpret_cast<const unsigned char *>(narrow + c.narrowSize * SQLLEN(row));
            auto *out = reinterpret_cast<char16_t *>(wide + c.elemSize * SQLLEN(row));
            SQLLEN k = 0;
            // Counts the leading ASCII bytes. If that is the whole value and it fits, each byte is
            // one unit and the decoder is not needed.
            while (k < n && in[k] < 0x80)
                ++k;
            SQLLEN length = n;
            if (k == n && n <= room) {
                for (SQLLEN i = 0; i < n; ++i)
                    out[i] = char16_t(in[i]);
            } else {
                // UTF-16 takes at most as many units as UTF-8 bytes
                scratch.resize(size_t(n));
                const QChar *end = utf8.appendToBuffer(
                    reinterpret_cast<QChar *>(scratch.data()),
                    QByteArrayView(reinterpret_cast<const char *>(in), qsizetype(n)));
                length = SQLLEN(end - reinterpret_cast<const QChar *>(scratch.data()));
                if (length > room) {
                    ind[row] = SQL_NO_TOTAL;
                    cut = true;
                    continue;
                }
                std::memcpy(out, scratch.data(), size_t(length) * sizeof(char16_t));
            }
            out[length] = 0;
            ind[row] = length * SQLLEN(sizeof(char16_t));
        }
    }
    return cut;
}

// Points the driver at one set of buffers. Narrow columns are bound to their byte buffers, the
// others directly to the store that readers use; both share the same indicators.
SQLRETURN TQuery::Private::bindHalf(int into)
{
    for (size_t i = 0; i < columns.size(); ++i) {
        const Column &c = columns[i];
        if (!c.bound)
            continue;
        const SQLRETURN rc =
            c.narrow ? SQLBindCol(stmt, SQLUSMALLINT(i + 1), SQL_C_CHAR, c.narrowStore[into].get(),
                                  c.narrowSize, c.indStore[into].get())
                     : SQLBindCol(stmt, SQLUSMALLINT(i + 1), c.cType, c.store[into].get(),
                                  c.elemSize, c.indStore[into].get());
        if (!SQL_SUCCEEDED(rc))
            return rc;
    }
    // Set only after all bound columns have been accepted; fetchInto skips the binding when it
    // finds its set here.
    boundHalf = into;
    return SQL_SUCCESS;
}

void TQuery::Private::fetchNextAhead()
{
    // A block that is not full was the last one, so there is nothing worth fetching ahead: 20 rows
    // with a block size of 100 never start the thread. Single rows are not fetched ahead either.
    if (!readAhead || !callLock || blockRows <= 1 || fetched < SQLULEN(blockRows))
        return;
    // Switches between 0 and 1, the two sets of buffers.
    const int into = half ^ 1;
    for (Column &c : columns) {
        if (c.bound && !c.store[into])
            c.allocate(into, blockRows);
    }
    if (!ahead)
        ahead = std::make_unique<TReadAhead>();
    // The job uses the query itself, so anything that changes or frees columns, buffers or the
    // handle must first wait through stopReadAhead. The reader goes on with half and fetched,
    // which the job leaves alone.
    ahead->Launch([this, into] {
        const auto busy = lockConnection();
        return fetchInto(into);
    });
}

// Runs the query again with blocks of one row and counts forward to where the current block began.
// If that was after 200 rows, 200 are skipped and the next fetch brings row 201.
void TQuery::Private::restartRowByRow(const TDatabase::Private &db, const TParams &params)
{
    const qint64 skip = blockStart;
    trace(0,
          QStringLiteral("TQuery: Wert länger als die gemeldete Spaltenbreite, "
                         "lese zeilenweise ab Zeile %1")
              .arg(skip + 1),
          odbcText);
    // Closes the cursor alone: parameters and column buffers stay bound and serve the second run.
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
    // With fetched at 0, the addition in the following fetchBlock leaves blockStart at the rows
    // skipped.
    fetched = 0;
}

// ---------------------------------------------------------------------------------------
// The engine

namespace {

// Holds no state of its own: everything lives in the Private objects of query and database, so a
// single instance serves all connections. Methods that call the driver do so under the
// connection's lock, and those that use a statement wait for its read-ahead first.
class TOdbcEngine final : public TEngine
{
public:
    void Connect(TDatabase &owner, TDatabase::Private &d) override
    {
        QString user = owner.ParamValue(u"USER NAME"_s);
        QString password = owner.ParamValue(u"PASSWORD"_s);
        if (d.loginPrompt && d.onLogin) {
            // The handler gets the values known so far as a list of NAME=value and may change it;
            // what it leaves there is used.
            QStringList login{u"USER NAME="_s + user, u"PASSWORD="_s + password};
            d.onLogin(owner, login);
            user = paramValue(login, u"USER NAME"_s);
            password = paramValue(login, u"PASSWORD"_s);
        }
        const QString given = d.connectionText(user, password);
        QString connection = given + ServerTimeoutAttributes(given);
        if (d.shortReads)
            connection = withShortReadTimeout(connection);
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
            // Diagnostics belong to the handle and are gone once it is freed, so they are read
            // first.
            Odbc::TDiagnostics diag = Odbc::Diagnostics(SQL_HANDLE_DBC, dbc);
            if (diag.message.isEmpty())
                diag.message = u"Die Verbindung zur Datenquelle konnte nicht hergestellt werden."_s;
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
            trace(11, u"TDatabase.Open ["_s + d.databaseName + u"]: "_s + diag.message, connection);
            // An unreachable server gets a general explanation in front, with the driver's own
            // message passed along separately.
            if (IsServerUnreachable(diag.state, diag.native))
                throw EODBCError(ServerUnreachableMessage + u"\n\n"_s + diag.message, diag.message,
                                 diag.state, diag.native, SourceLocation::current());
            throw EODBCError(diag.message, diag.state, diag.native);
        }
        // Stored only after the connection stands; after a failure d.dbc keeps the value it had.
        d.dbc = dbc;
        SQLUINTEGER value = 0;
        // These abilities decide later whether describe may bind columns after an unbound one and
        // whether fixTruncations can read again within a block.
        if (SQL_SUCCEEDED(SQLGetInfoW(dbc, SQL_GETDATA_EXTENSIONS, &value, sizeof(value), nullptr)))
            d.getDataExtensions = value;
        value = 0;
        if (SQL_SUCCEEDED(SQLGetInfoW(dbc, SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1, &value,
                                      sizeof(value), nullptr)))
            d.canPosition = (value & SQL_CA1_POS_POSITION) != 0;
        d.odbcDriverName = d.infoText(SQL_DRIVER_NAME);
        d.dbmsName = d.infoText(SQL_DBMS_NAME);
        const bool mariaDb = d.odbcDriverName.contains(u"maodbc"_s, Qt::CaseInsensitive);
        d.narrowUtf8 = mariaDb && givesUtf8(dbc);
        // Taken from the complete connection text, so the waits are those this connection really
        // asked for, short ones included.
        const TServerTimeouts waits = ServerTimeoutsOf(connection);
        d.session = mariaDb ? startMariaDbSession(dbc, waits, d) : TServerSession();
        d.idleLimitSeconds = mariaDb ? shortSessionSeconds(waits) : 0;
    }

    // The read wait of a session of short waits (no longer than the short one: the
    // statements of a save or a transfer); 0 for any other.
    static int shortSessionSeconds(const TServerTimeouts &waits)
    {
        // A read wait of 20 seconds with a short one of 30 gives 20; a read wait of 60 gives 0, an
        // ordinary session.
        const int read = waits.ReadSeconds;
        return read > 0 && waits.ShortReadSeconds > 0 && read <= waits.ShortReadSeconds ? read : 0;
    }

    // The server ends a transaction whose client has been silent about as long as the client
    // waits for an answer (a workstation that died or lost its line would otherwise hold its
    // locks for the server's hours). A session of short waits (its read wait no longer than the
    // short one: the statements of a save or a transfer) also ends when it has been idle that
    // long outside a transaction (a transfer holds its named lock outside one, and the
    // connection is made anew on demand), and waits a third of it for a row lock, so that a lock
    // wait ends in its own message, three of them within about one read wait, whatever the
    // server's setting. Then the session as the server lists it, so that a lost connection's
    // session can be ended and no other; an empty one when it cannot be read.
    static TServerSession startMariaDbSession(SQLHDBC dbc, const TServerTimeouts &waits,
                                              const TDatabase::Private &d)
    {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt)))
            return {};
        const auto freeStatement = qScopeGuard([stmt] { SQLFreeHandle(SQL_HANDLE_STMT, stmt); });
        const int read = waits.ReadSeconds;
        QStringList settings;
        if (read > 0)
            settings << u"idle_transaction_timeout = "_s + QString::number(read);
        if (shortSessionSeconds(waits) > 0) {
            // With a read wait of 30 seconds the row lock wait is 10. The lower bound of 1 matters
            // for read waits under three seconds, where the division gives 0.
            settings << u"wait_timeout = "_s + QString::number(read)
                     << u"innodb_lock_wait_timeout = "_s + QString::number(std::max(1, read / 3));
        }
        const auto set = [&](const QStringList &what) {
            const QString statement = u"SET SESSION "_s + what.join(u", "_s);
            const bool done = SQL_SUCCEEDED(SQLExecDirectW(stmt, Wide(statement), SQL_NTS));
            if (!done) {
                // A refused setting is only traced: the connection is usable without it.
                trace(1, u"TDatabase.Open ["_s + d.databaseName + u"]: "_s + statement + u": "_s +
                             Odbc::Diagnostics(SQL_HANDLE_STMT, stmt).message);
            }
            SQLFreeStmt(stmt, SQL_CLOSE);
            return done;
        };
        // a server that refuses one of them keeps the others
        if (!settings.isEmpty() && !set(settings) && settings.size() > 1) {
            // Reached only with several settings; a single one that failed has already been tried
            // on its own.
            for (const QString &one : settings)
                set({one});
        }
        // The third column is the moment the server started, its clock less its uptime. Connection
        // numbers begin anew when a server restarts, so the number alone does not identify a
        // session.
        const QString query =
            u"SELECT ID, CONCAT(@@hostname, ':', @@port), UNIX_TIMESTAMP() - CAST((SELECT "
            "VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME = 'UPTIME') "
            "AS SIGNED), USER, HOST FROM information_schema.PROCESSLIST WHERE ID = CONNECTION_ID()"_s;
        if (!SQL_SUCCEEDED(SQLExecDirectW(stmt, Wide(query), SQL_NTS)) ||
            !SQL_SUCCEEDED(SQLFetch(stmt))) {
            trace(1, u"TDatabase.Open ["_s + d.databaseName + u"]: "_s +
                         Odbc::Diagnostics(SQL_HANDLE_STMT, stmt).message);
            return {};
        }
        const auto number = [stmt](SQLUSMALLINT column) -> std::optional<qint64> {
            SQLBIGINT value = 0;
            SQLLEN ind = 0;
            if (!SQL_SUCCEEDED(SQLGetData(stmt, column, SQL_C_SBIGINT, &value, 0, &ind)) ||
                ind == SQL_NULL_DATA)
                return std::nullopt;
            return qint64(value);
        };
        const auto text = [stmt](SQLUSMALLINT column) -> std::optional<QString> {
            SQLWCHAR buffer[512] = {};
            SQLLEN ind = 0;
            const SQLRETURN rc = SQLGetData(stmt, column, SQL_C_WCHAR, buffer, sizeof buffer, &ind);
            // A name that did not fit the buffer counts as unread, since a shortened one would not
            // match the real one.
            if (!SQL_SUCCEEDED(rc) || ind == SQL_NULL_DATA || ind < 0 ||
                ind >= SQLLEN(sizeof buffer))
                return std::nullopt;
            return FromWide(buffer, ind / SQLLEN(sizeof(SQLWCHAR)));
        };
        // The columns are read in ascending order, as SQLGetData requires of a plain driver.
        const std::optional<qint64> id = number(1);
        const std::optional<QString> server = text(2);
        const std::optional<qint64> start = number(3);
        const std::optional<QString> user = text(4);
        const std::optional<QString> host = text(5);
        // All five values or none: a partly known session is reported as an empty one.
        if (!id || !server || !start || !user || !host || *id <= 0)
            return {};
        return {*server, *start, *id, *user, *host};
    }

    // MariaDB's driver converts each value it gives as UTF-16 on its own (slowly); asked for
    // narrow characters it gives the connection's character set as it stands. Whether that
    // is UTF-8 tells a value with an umlaut.
    static bool givesUtf8(SQLHDBC dbc)
    {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt)))
            return false;
        const QString probe = u"SELECT '\u00fc'"_s;
        char buffer[8] = {};
        SQLLEN ind = 0;
        // In UTF-8 the letter is the two bytes C3 BC; in Latin-1 it would be the single byte FC.
        // Any failure on the way answers false, and the text columns are then read as UTF-16.
        const bool utf8 =
            SQL_SUCCEEDED(SQLExecDirectW(stmt, Wide(probe), SQL_NTS)) &&
            SQL_SUCCEEDED(SQLFetch(stmt)) &&
            SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_CHAR, buffer, sizeof buffer, &ind)) &&
            ind == 2 && std::memcmp(buffer, "\xc3\xbc", 2) == 0;
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return utf8;
    }

    void Disconnect(TDatabase::Private &d) override
    {
        if (d.dbc == SQL_NULL_HDBC)
            return;
        const std::lock_guard busy(d.callLock);
        // A transaction left open is rolled back explicitly; on a lost connection that call is
        // left out.
        if (d.inTransaction && !d.lost) {
            SQLEndTran(SQL_HANDLE_DBC, d.dbc, SQL_ROLLBACK);
            trace(1, u"TDatabase.Close ["_s + d.databaseName +
                         u"]: offene Transaktion zurückgesetzt"_s);
        }
        SQLDisconnect(d.dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, d.dbc);
        d.dbc = SQL_NULL_HDBC;
        // What was learned or set for this connection is cleared, so that a later Connect starts
        // from nothing.
        d.autoCommitOff = false;
        d.session = TServerSession();
        d.idleLimitSeconds = 0;
    }

    void Begin(TDatabase::Private &d) override
    {
        const std::lock_guard busy(d.callLock);
        // ODBC has no call to begin a transaction: with autocommit off, the next statement starts
        // one.
        d.setAutoCommit(false);
    }

    void End(TDatabase::Private &d, bool commit) override
    {
        const std::lock_guard busy(d.callLock);
        if (commit) {
            d.endTransaction(true); // on failure the transaction stays open for the rollback
            // The server has committed: a failure from here on is no failure of the commit.
            // Autocommit stays off then, and Commit closes the connection.
            try {
                d.setAutoCommit(true);
            } catch (const std::exception &e) {
                trace(1, u"TDatabase.Commit ["_s + d.databaseName + u"]: "_s + ExceptionText(e));
            }
            return;
        }
        // Cleared before the driver is called, so the transaction counts as over even if the
        // rollback fails.
        d.inTransaction = false;
        // Autocommit comes back even when the rollback failed; the rollback's error wins.
        std::exception_ptr failure;
        // Both steps are tried whatever happens to the first; an error is kept aside and thrown at
        // the end.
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
        // The zeroed buffer is offered to the driver one character short, so the name is
        // terminated in any case. If it cannot be read, catalog stays empty and the list below is
        // not restricted to one database.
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
            // Columns 2 and 3 of an SQLTables result are schema and table name. The braces
            // evaluate them from left to right, which keeps the ascending order for SQLGetData. A
            // NULL schema becomes an empty text.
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
            // freeStatement destroys the handle that carries the error, so the error is read
            // before it. It locks again, which the recursive mutex allows.
            const Odbc::TDiagnostics diag = Odbc::Diagnostics(SQL_HANDLE_STMT, q.stmt);
            q.freeStatement();
            throw EODBCError(diag.message, diag.state, diag.native);
        }
    }

    QList<TFieldDef> Open(TQuery::Private &q, TDatabase::Private &db, const TParams &params,
                          const Record &) override
    {
        // Waits before locking, because the read-ahead thread needs the same lock to finish its
        // work.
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
        // The count has to be read before releaseCursor closes or frees the statement. It is -1
        // when the driver cannot tell.
        const qint64 rows = SQL_SUCCEEDED(SQLRowCount(q.stmt, &count)) ? qint64(count) : -1;
        q.releaseCursor();
        return rows;
    }

    std::optional<bool> First(TQuery::Private &q) override
    {
        // Going back is possible while the first block is still in the buffers, since only the
        // position has to change. Otherwise the empty answer says that this cursor cannot do it.
        if (q.blockStart == 0 && !q.forceRowMode) {
            q.pos = 0;
            return q.fetched > 0;
        }
        return std::nullopt; // forward-only
    }

    bool Next(TQuery::Private &q, TDatabase::Private &db, const TParams &params) override
    {
        // With 100 rows fetched, position 99 is the last one of the block and the next step needs
        // a new block.
        if (SQLULEN(q.pos + 1) < q.fetched) {
            ++q.pos;
            return true;
        }
        return q.fetchBlock(db, params);
    }

    int RecordCount(const TQuery::Private &q) const override
    {
        // Counts the rows up to the end of the current block, not those of the whole result: in
        // the second block of 100 it says 200. Rows fetched ahead are not included yet.
        return int(q.blockStart + qint64(q.fetched));
    }

    void FieldData(const TQuery::Private &q, int index, TFieldData &data) const override
    {
        q.fieldData(index, data);
    }
};

} // namespace

TEngine &DatabaseInternal::OdbcEngine()
{
    // Created on first use; the language makes that initialization safe with several threads.
    static TOdbcEngine engine;
    return engine;
}

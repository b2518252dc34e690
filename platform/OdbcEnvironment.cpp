/*
 * Gives the program one shared ODBC environment and turns the driver manager's answers into Qt
 * values. ManagerVersion allocates a connection handle on the handle from Environment; Diagnostics
 * walks a handle's records and passes their text through FromWide. Wide and FromWide only
 * reinterpret the 16-bit units, which is why the size of SQLWCHAR is checked at compile time.
 */
#include "platform/OdbcEnvironment.h"

#include <QtCore/QStringList>

#include <sqlext.h>

#include <algorithm>
#include <vector>

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC must use 16-bit SQLWCHAR");

namespace Odbc {

SQLHENV Environment()
{
    // A function-local static is initialised once even with several threads; a failed allocation
    // is kept too, so later calls return the null handle without a retry.
    static const SQLHENV env = [] {
        SQLHENV h = SQL_NULL_HENV;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h)))
            return SQLHENV(SQL_NULL_HENV);
        SQLSetEnvAttr(h, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        return h;
    }();
    return env;
}

SQLWCHAR *Wide(const QString &text)
{
    // The pointer leads into text's own buffer, so it holds only while that string lives
    // unchanged.
    return const_cast<SQLWCHAR *>(reinterpret_cast<const SQLWCHAR *>(text.utf16()));
}

QString FromWide(const SQLWCHAR *text, qsizetype length)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(text), length);
}

TDiagnostics Diagnostics(SQLSMALLINT type, SQLHANDLE handle)
{
    TDiagnostics result;
    QStringList lines;
    for (SQLSMALLINT rec = 1;; ++rec) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        std::vector<SQLWCHAR> message(1024);
        SQLRETURN rc = SQLGetDiagRecW(type, handle, rec, state, &native, message.data(),
                                      SQLSMALLINT(message.size()), &length);
        // length leaves out the terminator, so 1024 or more means the text was cut: one of 1500
        // characters is fetched again, from the same record, into 1501 units.
        if (rc == SQL_SUCCESS_WITH_INFO && length >= SQLSMALLINT(message.size())) {
            message.resize(size_t(length) + 1);
            rc = SQLGetDiagRecW(type, handle, rec, state, &native, message.data(),
                                SQLSMALLINT(message.size()), &length);
        }
        // Also the normal way out: past the last record the call returns SQL_NO_DATA.
        if (!SQL_SUCCEEDED(rc))
            break;
        if (rec == 1) {
            result.state = FromWide(state, 5);
            result.native = int(native);
        }
        lines.append(
            FromWide(message.data(), std::min<qsizetype>(length, qsizetype(message.size()) - 1)));
    }
    result.message = lines.join(u'\n');
    if (result.message.isEmpty())
        result.message = QStringLiteral("Unbekannter ODBC-Fehler");
    return result;
}

int ManagerVersion()
{
    const SQLHENV env = Environment();
    if (env == SQL_NULL_HENV)
        return 0;
    int version = 0;
    SQLHDBC dbc = SQL_NULL_HDBC;
    // The driver manager answers SQL_DM_VER itself, so this handle is never connected.
    if (SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
        char text[64] = {};
        SQLSMALLINT length = 0;
        // "03.52.0002.0003"
        if (SQL_SUCCEEDED(SQLGetInfo(dbc, SQL_DM_VER, text, sizeof(text) - 1, &length))) {
            const QStringList parts = QString::fromLatin1(text).split(u'.');
            if (parts.size() >= 2)
                version = parts[0].toInt() * 100 + parts[1].toInt();
        }
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
    return version;
}

} // namespace Odbc

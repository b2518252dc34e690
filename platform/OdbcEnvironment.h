#pragma once

// The one ODBC environment of the process (ODBC 3) and the reading of the driver manager's
// diagnostics. Every caller of the ODBC C API uses these: the dataset layer, the
// data-source administration and the check of the driver manager at start.

#include <QtCore/QString>

#include <sql.h>

namespace Odbc {

// The environment, allocated once with ODBC version 3; SQL_NULL_HENV when the driver
// manager cannot give one.
SQLHENV Environment();

struct TDiagnostics
{
    QString message; // the texts of all records, one per line
    QString state;   // SQLSTATE of the first record
    int native = 0;  // the driver's own code of the first record
};
// The diagnostic records of the handle; the message is "Unbekannter ODBC-Fehler" when
// there are none.
TDiagnostics Diagnostics(SQLSMALLINT type, SQLHANDLE handle);

// Texts for the wide-character calls (SQLWCHAR is 16 bits here).
SQLWCHAR *Wide(const QString &text);
QString FromWide(const SQLWCHAR *text, qsizetype length);

// The driver manager's version as major * 100 + minor (352 for 3.52); 0 when it cannot be
// initialised.
int ManagerVersion();

} // namespace Odbc

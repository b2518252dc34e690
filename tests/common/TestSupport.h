#pragma once

#include "platform/Dialogs.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace TestSupport {

// The responder installed for every test; reset before each test.
TRecordingResponder &Responder();

// What the code under test last put on the clipboard; emptied before each test.
QString &ClipboardText();

// The run's private folder (also HOME, XDG_RUNTIME_DIR and ODBCSYSINI).
QString RunDir();

// A fresh empty folder for one test, removed with the run.
QString FreshDir(const QString &name);

// The CI MariaDB server, from the environment that run.sh sets.
struct MariaDbConnection
{
    QString host;
    int port = 0;
    QString user;
    QString password;
    QString database;
};
std::optional<MariaDbConnection> MariaDb();
// Fails the current test with a clear message when the server is not configured.
MariaDbConnection RequireMariaDb();

// The ODBC driver names registered for the tests.
inline QString SqliteDriverName()
{
    return QStringLiteral("SQLite3");
}
inline QString MariaDbDriverName()
{
    return QStringLiteral("MariaDB Unicode");
}

} // namespace TestSupport

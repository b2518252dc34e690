#pragma once

// The private MariaDB server of the tests and the one way to build a connection to it.
// QtCore only, so that the fixtures and the demo tools use it too.

#include <QtCore/QString>

namespace TestSupport {

struct MariaDbConnection
{
    QString host;
    int port = 0;
    QString user;
    QString password;
    QString database;
};

// The ODBC driver name registered for the tests.
inline QString MariaDbDriverName()
{
    return QStringLiteral("MariaDB Unicode");
}

// The connection string for database on the server (an empty name: the server only).
// User and password are braced, so that ";" or "}" in them stay part of the value.
inline QString MariaDbConnectionString(const MariaDbConnection &server, const QString &database)
{
    const auto braced = [](QString value) {
        return u'{' + value.replace(u'}', QStringLiteral("}}")) + u'}';
    };
    QString result = QStringLiteral("DRIVER={%1};SERVER=%2;PORT=%3;UID=%4;PWD=%5")
                         .arg(MariaDbDriverName(), server.host, QString::number(server.port),
                              braced(server.user), braced(server.password));
    if (!database.isEmpty())
        result += QStringLiteral(";DATABASE=") + database;
    return result;
}

} // namespace TestSupport

#pragma once

#include "common/TestSupport.h"

#include <QtCore/QString>

namespace TestSupport {

// The connection string for an engine-parameterised test: "sqlite" gets a fresh database file
// <folder>/<file>, anything else the CI MariaDB (empty when it is not configured; the test has
// then already been failed by RequireMariaDb).
inline QString EngineConnection(const QString &engine, const QString &folder, const QString &file)
{
    if (engine == QStringLiteral("sqlite"))
        return QStringLiteral("DRIVER=SQLite3;Database=") + FreshDir(folder) + QStringLiteral("/") +
               file + QStringLiteral(";StepAPI=1");
    const MariaDbConnection m = RequireMariaDb();
    if (m.host.isEmpty())
        return {};
    return MariaDbConnectionString(m, m.database);
}

} // namespace TestSupport

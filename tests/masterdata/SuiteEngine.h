#pragma once

#include "common/TestSupport.h"
#include "fixtures/SuiteDatabase.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uSQL.h"
#include "platform/Database.h"
#include "platform/DateTime.h"

#include <QtCore/QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>

// The suite's database on one engine for one test: SQLite as the indexed-file kind 5,
// or a private database on the CI MariaDB as kind 16 (dropped at the end), built from the
// fixture with "today" pinned to 15.05.2024.
class SuiteEngine
{
public:
    static TDateTime Today() { return EncodeDate(2024, 5, 15) + 0.4; }

    // False (with the test failed) when the engine is not there.
    bool Open(const QString &engine, TDatabase &db, const SuiteDb::TSuiteDatabase &builder)
    {
        SetNowProvider([] { return Today(); });
        db.SetDatabaseName(QStringLiteral("dbMORVEK"));
        if (engine == QStringLiteral("sqlite")) {
            Kind = dtTransoft;
            SuiteDb::OpenSqlite(db, TestSupport::FreshDir(QStringLiteral("suite")) +
                                        QStringLiteral("/Kardo.db"));
            SetCurrentDatasourceName(QStringLiteral("Reporting"));
        } else {
            const TestSupport::MariaDbConnection m = TestSupport::RequireMariaDb();
            if (m.host.isEmpty())
                return false;
            Kind = dtMySQL;
            m_server = m;
            static std::atomic<int> counter{0};
            m_database = QStringLiteral("%1_md_%2_%3")
                             .arg(m.database)
                             .arg(QCoreApplication::applicationPid())
                             .arg(++counter);
            SuiteDb::RecreateMariaDbDatabase(m_server, m_database);
            SuiteDb::OpenMariaDb(db, m_server, m_database);
            SetCurrentDatasourceName(QStringLiteral("KardoMySQL"));
        }
        SetCurrentDatasourceType(Kind);
        builder.Build(db, Kind);
        return true;
    }

    ~SuiteEngine()
    {
        if (!m_database.isEmpty()) {
            try {
                SuiteDb::DropMariaDbDatabase(m_server, m_database);
            } catch (...) {
            }
        }
    }

    // The recording runner in place of the suite's database, for the exact SQL of the
    // dialects no engine here speaks: data source "Kardo", a connection that answers
    // nothing unless a result provider is set.
    static void OpenRecording(TDatabase &db)
    {
        SetCurrentDatasourceName(QStringLiteral("Kardo"));
        db.SetDatabaseName(QStringLiteral("dbMORVEK"));
        db.SetRecording(true);
        db.Open();
    }

    // The columns C0, C1, … of a scripted result.
    static QList<TFieldDef> Columns(int count, TFieldType type = ftString)
    {
        QList<TFieldDef> result;
        for (int i = 0; i < count; ++i)
            result.append({QStringLiteral("C") + QString::number(i), type, 20});
        return result;
    }

    TDatasourceType Kind = dtUnknown;
    // The MariaDB server and database of this test (for further connections); empty on
    // SQLite.
    const SuiteDb::TMariaDbServer &Server() const { return m_server; }
    const QString &DatabaseName() const { return m_database; }

private:
    SuiteDb::TMariaDbServer m_server;
    QString m_database;
};

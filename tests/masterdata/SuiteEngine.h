#pragma once

#include "common/TestSupport.h"
#include "fixtures/SuiteDatabase.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uSQL.h"
#include "platform/Database.h"
#include "platform/DateTime.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <map>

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
            SetCurrentDatasourceName(QStringLiteral("Reporting"));
            SetCurrentDatasourceType(Kind);
            // Building costs a second under the sanitizers: a test whose builder built the
            // same database before in this program gets a copy of that file.
            const QString file =
                TestSupport::FreshDir(QStringLiteral("suite")) + QStringLiteral("/Kardo.db");
            m_file = file;
            const QString built = TestSupport::RunDir() + QStringLiteral("/suite-") +
                                  QString::fromLatin1(builder.Fingerprint(Kind)) +
                                  QStringLiteral(".db");
            if (QFile::exists(built)) {
                EXPECT_TRUE(QFile::copy(built, file));
                SuiteDb::OpenSqlite(db, file);
                return true;
            }
            SuiteDb::OpenSqlite(db, file);
            builder.Build(db, Kind);
            EXPECT_TRUE(QFile::copy(file, built));
            return true;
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
            SetCurrentDatasourceName(QStringLiteral("KardoMySQL"));
            SetCurrentDatasourceType(Kind);
            // The first build of a database in this program is kept as a template; a later
            // test with the same builder copies its tables on the server.
            QStringList tables;
            for (const SuiteDb::TTable &t : builder.Tables()) {
                if (!t.Name(Kind).isEmpty())
                    tables << t.Name(Kind);
            }
            MariaDbTemplates &templates = mariaDbTemplates();
            const QByteArray fingerprint = builder.Fingerprint(Kind);
            if (const auto it = templates.names.find(fingerprint); it != templates.names.end()) {
                SuiteDb::CopyMariaDbTables(m_server, it->second, m_database, tables);
                SuiteDb::OpenMariaDb(db, m_server, m_database);
                return true;
            }
            SuiteDb::OpenMariaDb(db, m_server, m_database);
            builder.Build(db, Kind);
            const QString name = m_database + QStringLiteral("_t");
            SuiteDb::RecreateMariaDbDatabase(m_server, name);
            templates.server = m_server;
            templates.names[fingerprint] = name;
            SuiteDb::CopyMariaDbTables(m_server, m_database, name, tables);
            return true;
        }
    }

    // The template databases of this program, dropped when it ends.
    struct MariaDbTemplates
    {
        TestSupport::MariaDbConnection server;
        std::map<QByteArray, QString> names;
        ~MariaDbTemplates()
        {
            for (const auto &[fingerprint, name] : names) {
                try {
                    SuiteDb::DropMariaDbDatabase(server, name);
                } catch (...) {
                }
            }
        }
    };
    static MariaDbTemplates &mariaDbTemplates()
    {
        static MariaDbTemplates templates;
        return templates;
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
    // The SQLite database file of this test (for further connections); empty on MariaDB.
    const QString &File() const { return m_file; }

private:
    QString m_file;
    SuiteDb::TMariaDbServer m_server;
    QString m_database;
};

#pragma once

#include "common/TestSupport.h"
#include "fixtures/SuiteDatabase.h"
#include "foundation/uFilterUtilities.h"
#include "foundation/uSQL.h"
#include "platform/Database.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"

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
            // Building costs seconds under the sanitizers: a test whose builder built the
            // same database before, in this program or another of the run, gets a copy of
            // that file.
            const QString file =
                TestSupport::FreshDir(QStringLiteral("suite")) + QStringLiteral("/Kardo.db");
            m_file = file;
            const QString shared = TestSupport::SharedCacheDir();
            const QString built =
                (shared.isEmpty() ? TestSupport::RunDir() : shared) + QStringLiteral("/suite-") +
                QString::fromLatin1(builder.Fingerprint(Kind)) + QStringLiteral(".db");
            if (QFile::exists(built)) {
                EXPECT_TRUE(QFile::copy(built, file));
                SuiteDb::OpenSqlite(db, file);
                return true;
            }
            SuiteDb::OpenSqlite(db, file);
            builder.Build(db, Kind);
            // another program may publish the same file meanwhile: each writes its own and
            // renames it, so a reader never sees half a file
            const QString part =
                built + QStringLiteral(".%1").arg(QCoreApplication::applicationPid());
            EXPECT_TRUE(QFile::copy(file, part));
            if (!QFile::rename(part, built))
                QFile::remove(part);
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
            const QByteArray fingerprint = builder.Fingerprint(Kind);
            if (!TestSupport::SharedCacheDir().isEmpty()) {
                openFromSharedTemplate(db, builder, tables, fingerprint);
                return true;
            }
            MariaDbTemplates &templates = mariaDbTemplates();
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

    // In a run with a shared cache the template of a builder is one database on the
    // server for every program of the run (the run's server is thrown away after it): the
    // first program builds it under a server lock, the others wait for it and copy it.
    void openFromSharedTemplate(TDatabase &db, const SuiteDb::TSuiteDatabase &builder,
                                const QStringList &tables, const QByteArray &fingerprint)
    {
        const QString name =
            m_server.database + QStringLiteral("_tpl_") + QString::fromLatin1(fingerprint.left(16));
        TDatabase server;
        server.SetLoginPrompt(false);
        server.SetConnectionString(TestSupport::MariaDbConnectionString(m_server, QString()));
        server.Open();
        const auto scalar = [&server](const QString &sql) {
            TQuery q(&server);
            q.SQL().Add(sql);
            q.Open();
            return q.Eof() || q.Fields(0).IsNull() ? -1 : q.Fields(0).AsInteger();
        };
        const QString lock = QStringLiteral("'morvek.") + name + QStringLiteral("'");
        if (scalar(QStringLiteral("SELECT GET_LOCK(") + lock + QStringLiteral(", 900)")) != 1)
            throw Exception(QStringLiteral("Die Vorlage ") + name +
                            QStringLiteral(" bleibt gesperrt"));
        // complete only with its mark, which is made last
        const bool ready =
            scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE "
                                  "TABLE_SCHEMA = '") +
                   name + QStringLiteral("' AND TABLE_NAME = 'morvek_template_ready'")) == 1;
        if (ready) {
            scalar(QStringLiteral("SELECT RELEASE_LOCK(") + lock + QStringLiteral(")"));
            SuiteDb::CopyMariaDbTables(m_server, name, m_database, tables);
            SuiteDb::OpenMariaDb(db, m_server, m_database);
            return;
        }
        SuiteDb::OpenMariaDb(db, m_server, m_database);
        builder.Build(db, Kind);
        SuiteDb::RecreateMariaDbDatabase(m_server, name);
        SuiteDb::CopyMariaDbTables(m_server, m_database, name, tables);
        server.Execute(QStringLiteral("CREATE TABLE ") + name +
                       QStringLiteral(".morvek_template_ready (done INT)"));
        scalar(QStringLiteral("SELECT RELEASE_LOCK(") + lock + QStringLiteral(")"));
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

// Which sessions on a MariaDB server a connection ends: only a lost one of its own, checked by
// the server's start, user and client address, and those that programs of this workstation
// left behind when they were killed (noted in their files), never another client's.

#include "common/CuttingProxy.h"
#include "common/PrivateMariaDb.h"
#include "common/TestSupport.h"

#include "platform/Database.h"

#include <QtCore/QDir>
#include <QtCore/QStandardPaths>
#include <QtCore/QSysInfo>
#include <QtCore/QUrl>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The folder where the programs of this workstation note their sessions.
QString notesFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           u"/Morvek/Sitzungen"_s;
}

// The notes file of a program of this workstation.
QString notesFile(const QString &program)
{
    return notesFolder() + u'/' +
           QString::fromLatin1(QUrl::toPercentEncoding(QSysInfo::machineHostName())) + u'_' +
           program + u".txt"_s;
}

// The files of the folder, each with its text.
QMap<QString, QByteArray> notes()
{
    QMap<QString, QByteArray> files;
    const QDir folder(notesFolder());
    for (const QString &name : folder.entryList(QDir::Files))
        files.insert(name, TestSupport::ReadFile(folder.filePath(name)));
    return files;
}

// A session's line as a program notes it: the server as it names itself, its start, the
// session's number, user and client address (the texts percent-encoded).
QByteArray noteOf(TDatabase &db)
{
    TQuery q(&db);
    q.SQL().Add(u"SELECT CONCAT(@@hostname, ':', @@port), UNIX_TIMESTAMP() - CAST((SELECT "
                u"VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME = "
                u"'UPTIME') AS SIGNED), ID, USER, HOST FROM information_schema.PROCESSLIST "
                u"WHERE ID = CONNECTION_ID()"_s);
    q.Open();
    return QUrl::toPercentEncoding(q.Fields(0).AsString()) + ' ' +
           QByteArray::number(q.Fields(1).AsLargeInt()) + ' ' +
           QByteArray::number(q.Fields(2).AsLargeInt()) + ' ' +
           QUrl::toPercentEncoding(q.Fields(3).AsString()) + ' ' +
           QUrl::toPercentEncoding(q.Fields(4).AsString()) + '\n';
}

class LeftSessionsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const TestSupport::MariaDbConnection m = TestSupport::RequireMariaDb();
        if (m.host.isEmpty())
            GTEST_FAIL() << "no server";
        direct = TestSupport::MariaDbConnectionString(m, m.database);
        table = u"h101_sitzungen_"_s +
                QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name())
                    .left(20)
                    .toLower();
        TDatabase setup;
        open(setup);
        setup.Execute(u"DROP TABLE IF EXISTS "_s + table);
        setup.Execute(u"CREATE TABLE "_s + table + u" (id INTEGER) ENGINE=InnoDB"_s);
    }
    void TearDown() override
    {
        if (direct.isEmpty())
            return;
        TDatabase setup;
        open(setup);
        setup.Execute(u"DROP TABLE IF EXISTS "_s + table);
    }
    void open(TDatabase &db)
    {
        db.SetLoginPrompt(false);
        db.SetConnectionString(direct);
        db.Open();
    }
    // Whether the server still lists the session, asked on a connection of its own.
    bool listed(qint64 session)
    {
        TDatabase other;
        open(other);
        TQuery q(&other);
        q.SQL().Add(u"SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = "_s +
                    QString::number(session));
        q.Open();
        return q.Fields(0).AsInteger() == 1;
    }
    QList<int> rows()
    {
        TDatabase other;
        open(other);
        TQuery q(&other);
        q.SQL().Add(u"SELECT id FROM "_s + table + u" ORDER BY id"_s);
        q.Open();
        QList<int> ids;
        for (; !q.Eof(); q.Next())
            ids << q.Fields(0).AsInteger();
        return ids;
    }
    void insert(TDatabase &db, int id)
    {
        db.Execute(u"INSERT INTO "_s + table + u" VALUES ("_s + QString::number(id) + u')');
    }

    QString direct;
    QString table;
};

// A program of this workstation notes its open sessions while it lives and takes each off when
// its connection closes; the file goes with the last one.
TEST_F(LeftSessionsTest, AProgramNotesItsSessionsWhileTheyAreOpen)
{
    // the files whose lines hold the note
    const auto noting = [](const QByteArray &note) {
        QStringList names;
        const QMap<QString, QByteArray> files = notes();
        for (auto file = files.begin(); file != files.end(); ++file) {
            if (file.value().split('\n').contains(note.chopped(1)))
                names << file.key();
        }
        return names;
    };
    TDatabase first;
    TDatabase second;
    open(first);
    open(second);
    const QByteArray firstNote = noteOf(first);
    const QByteArray secondNote = noteOf(second);
    const QStringList ours = noting(firstNote);
    ASSERT_EQ(ours.size(), 1) << QStringList(notes().keys()).join(u' ').toStdString();
    EXPECT_EQ(noting(secondNote), ours);
    // what earlier tests of this process left noted (lost sessions never ended)
    const QByteArray others =
        QByteArray(notes().value(ours.first())).replace(firstNote, "").replace(secondNote, "");
    first.Close();
    EXPECT_TRUE(noting(firstNote).isEmpty());
    EXPECT_EQ(noting(secondNote), ours);
    second.Close();
    EXPECT_TRUE(noting(secondNote).isEmpty());
    EXPECT_EQ(notes().contains(ours.first()), !others.isEmpty());
}

// A program killed with sessions open on the server leaves them noted in its file: the next
// connection of this workstation to that server ends them before anything is read (a COMMIT
// of theirs may still be on its way), and only those: a note of another server stays for a
// connection to that one, a note from before a restart of the server is dropped without
// ending the session that has its number now, and a file its program still holds (it lives)
// is not touched.
TEST_F(LeftSessionsTest, TheSessionsAKilledProgramLeftAreEndedByTheNextConnection)
{
    TDatabase killed;
    open(killed);
    killed.StartTransaction();
    insert(killed, 1);
    TDatabase living;
    open(living);
    living.StartTransaction();
    insert(living, 2);
    TDatabase numbered; // has the number a note from before a restart names
    open(numbered);
    numbered.StartTransaction();
    insert(numbered, 3);

    const QByteArray killedNote = noteOf(killed);
    QList<QByteArray> numberedNote = noteOf(numbered).split(' ');
    numberedNote[1] = QByteArray::number(numberedNote[1].toLongLong() - 3600);
    const QByteArray otherServer = "anderer-server%3A3306 1700000000 12 morvek 10.0.0.7%3A5000\n";
    QDir().mkpath(notesFolder());
    TestSupport::WriteFile(notesFile(u"4711_beendet"_s),
                           killedNote + otherServer + numberedNote.join(' ') + "kaputt\n");
    const QString livingFile = notesFile(u"4712_lebt"_s);
    TestSupport::WriteFile(livingFile, noteOf(living));
    const int held = ::open(QFile::encodeName(livingFile).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    // the next program starts
    TDatabase next;
    open(next);
    EXPECT_FALSE(listed(killed.SessionId()));
    EXPECT_TRUE(listed(living.SessionId()));
    EXPECT_TRUE(listed(numbered.SessionId()));
    EXPECT_EQ(TestSupport::ReadFile(notesFile(u"4711_beendet"_s)), otherServer);
    EXPECT_EQ(TestSupport::ReadFile(livingFile), noteOf(living));

    EXPECT_THROW(killed.Commit(), EODBCError);
    EXPECT_NO_THROW(living.Commit());
    EXPECT_NO_THROW(numbered.Commit());
    EXPECT_EQ(rows(), QList<int>({2, 3}));
    ::close(held);
    QFile::remove(livingFile);
    QFile::remove(notesFile(u"4711_beendet"_s));
}

// After a restart of the server the number of a lost session may be another client's: the
// connection made anew ends nothing of it (the note names the server's earlier start), so that
// client's transaction commits, and the lost connection's statement runs on the new one.
TEST(ServerRestartTest, TheNumberOfALostSessionIsNotEndedInTheClientThatHasItSinceARestart)
{
    TestSupport::PrivateMariaDb server(u"neustart"_s);
    ASSERT_TRUE(server.Running()) << server.Failure().toStdString();
    TestSupport::CuttingProxy proxy(server.Connection());
    const QString through =
        TestSupport::MariaDbConnectionString(proxy.Through(), server.Connection().database);
    const QString direct =
        TestSupport::MariaDbConnectionString(server.Connection(), server.Connection().database);
    TDatabase first;
    first.SetLoginPrompt(false);
    first.SetConnectionString(through);
    first.Execute(u"CREATE TABLE gebucht (id INTEGER) ENGINE=InnoDB"_s);
    const qint64 number = first.SessionId();
    ASSERT_GT(number, 0);

    ASSERT_TRUE(server.Restart()) << server.Failure().toStdString();
    // another client connects until it has the number of the first one's session
    TDatabase second;
    second.SetLoginPrompt(false);
    second.SetConnectionString(direct);
    second.Open();
    for (int i = 0; i < 100 && second.SessionId() < number; ++i) {
        second.Close();
        second.Open();
    }
    ASSERT_EQ(second.SessionId(), number);
    second.StartTransaction();
    second.Execute(u"INSERT INTO gebucht VALUES (1)"_s);

    // the first one's line is gone with the restart: its read runs on a new connection
    TQuery read(&first);
    read.SQL().Add(u"SELECT COUNT(*) FROM gebucht"_s);
    EXPECT_NO_THROW(read.Open());
    EXPECT_NE(first.SessionId(), number);
    EXPECT_TRUE(first.EndLostSessions());
    EXPECT_NO_THROW(second.Commit());
    TQuery count(&second);
    count.SQL().Add(u"SELECT COUNT(*) FROM gebucht"_s);
    count.Open();
    EXPECT_EQ(count.Fields(0).AsInteger(), 1);
}

} // namespace

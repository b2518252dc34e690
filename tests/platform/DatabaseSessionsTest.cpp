// Which sessions on a MariaDB server a connection ends: only a lost one of its own, checked by
// the server's start, user and client address, and those that programs of this workstation
// left behind when they were killed (noted in files that name their process), never another
// client's, nor those of a program that lives.

#include "common/CuttingProxy.h"
#include "common/PrivateMariaDb.h"
#include "common/TestSupport.h"
#include "common/TraceCollector.h"

#include "platform/Database.h"
#include "platform/DateTime.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QScopeGuard>
#include <QtCore/QStandardPaths>
#include <QtCore/QSysInfo>
#include <QtCore/QUrl>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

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

// The first line of a notes file: the process it speaks for (workstation, the system's boot,
// the process's number and its start in clock ticks since the boot), and when a program
// settling it first found that process gone (0: not yet).
QByteArray processMark(const QByteArray &boot, qint64 pid, qint64 start)
{
    return "Prozess " + QUrl::toPercentEncoding(QSysInfo::machineHostName()) + ' ' + boot + ' ' +
           QByteArray::number(pid) + ' ' + QByteArray::number(start) + " 0\n";
}

QByteArray bootId()
{
    return TestSupport::ReadFile(u"/proc/sys/kernel/random/boot_id"_s).trimmed();
}

// A process that is gone: its number lies beyond any the system gives.
QByteArray endedProcess()
{
    return processMark(bootId(), 4194305, 4711);
}

// A file's sessions, without its first line (which names its process).
QByteArray sessionsOf(const QString &file)
{
    const QByteArray text = TestSupport::ReadFile(file);
    return text.mid(text.indexOf('\n') + 1);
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
    // A session with a transaction that has inserted id and not committed yet.
    void openWithInsert(TDatabase &db, int id)
    {
        open(db);
        db.StartTransaction();
        insert(db, id);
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
    // its first line names this process
    const QByteArray mark = processMark(bootId(), ::getpid(), 0);
    EXPECT_TRUE(notes().value(ours.first()).startsWith(mark.left(mark.lastIndexOf(" 0 0"))))
        << notes().value(ours.first()).constData();
    EXPECT_EQ(noting(secondNote), ours);
    // what earlier tests of this process left noted (lost sessions never ended)
    const QByteArray others = sessionsOf(notesFolder() + u'/' + ours.first())
                                  .replace(firstNote, "")
                                  .replace(secondNote, "");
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
    TestSupport::WriteFile(notesFile(u"4711_beendet"_s), endedProcess() + killedNote + otherServer +
                                                             numberedNote.join(' ') + "kaputt\n");
    const QString livingFile = notesFile(u"4712_lebt"_s);
    TestSupport::WriteFile(livingFile, endedProcess() + noteOf(living));
    const int held = ::open(QFile::encodeName(livingFile).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    // the next program starts
    TDatabase next;
    open(next);
    EXPECT_FALSE(listed(killed.SessionId()));
    EXPECT_TRUE(listed(living.SessionId()));
    EXPECT_TRUE(listed(numbered.SessionId()));
    EXPECT_EQ(sessionsOf(notesFile(u"4711_beendet"_s)), otherServer);
    EXPECT_EQ(TestSupport::ReadFile(livingFile), endedProcess() + noteOf(living));

    EXPECT_THROW(killed.Commit(), EODBCError);
    EXPECT_NO_THROW(living.Commit());
    EXPECT_NO_THROW(numbered.Commit());
    EXPECT_EQ(rows(), QList<int>({2, 3}));
    ::close(held);
    QFile::remove(livingFile);
    QFile::remove(notesFile(u"4711_beendet"_s));
}

// The file of this process that notes the session.
QString fileNoting(TDatabase &db)
{
    const QByteArray note = noteOf(db).chopped(1);
    const QMap<QString, QByteArray> files = notes();
    for (auto file = files.begin(); file != files.end(); ++file) {
        if (file.value().split('\n').contains(note))
            return notesFolder() + u'/' + file.key();
    }
    return QString();
}

// A file speaks for the process it names, and a file nobody holds is acted on only when that
// process is gone. A copy of a living program's file (a backup taken while it runs, or put
// back) ends none of its sessions; a file whose process ended, whose number a process started
// later has, or which an earlier boot of the system left, is settled; a file that names no
// process is not acted on.
TEST_F(LeftSessionsTest, AFileIsActedOnOnlyWhenTheProcessItNamesIsGone)
{
    TDatabase mine;
    open(mine);
    const QString own = fileNoting(mine);
    ASSERT_FALSE(own.isEmpty());
    const QByteArray ownText = TestSupport::ReadFile(own);
    const QList<QByteArray> ownMark = ownText.left(ownText.indexOf('\n')).split(' ');
    ASSERT_EQ(ownMark.size(), 6) << ownText.constData();
    const qint64 pid = ownMark[3].toLongLong();
    const qint64 start = ownMark[4].toLongLong();
    EXPECT_EQ(pid, qint64(::getpid()));
    EXPECT_EQ(ownMark[2], bootId());
    const QByteArray anotherBoot = "00000000-0000-4000-8000-000000000000";

    const struct
    {
        const char *name;
        QByteArray mark; // empty: a copy of this program's own file
        bool actedOn;
    } cases[] = {
        {"a copy of this living program's file", {}, false},
        {"its process ended", endedProcess(), true},
        {"its number is a later process's", processMark(bootId(), pid, start + 1), true},
        {"an earlier boot left it", processMark(anotherBoot, pid, start), true},
        {"it names no process", "Sitzungen\n", false},
    };
    int id = 0;
    QList<int> committed;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TDatabase victim;
        openWithInsert(victim, ++id);
        const QString file = notesFile(u"4720_fall"_s + QString::number(id));
        if (c.mark.isEmpty())
            ASSERT_TRUE(QFile::copy(fileNoting(victim), file));
        else
            TestSupport::WriteFile(file, c.mark + noteOf(victim));
        const QByteArray text = TestSupport::ReadFile(file);

        TDatabase next;
        open(next);
        EXPECT_EQ(listed(victim.SessionId()), !c.actedOn);
        if (c.actedOn) {
            EXPECT_THROW(victim.Commit(), EODBCError);
            EXPECT_FALSE(QFileInfo::exists(file));
        } else {
            EXPECT_NO_THROW(victim.Commit());
            committed << id;
            EXPECT_EQ(TestSupport::ReadFile(file), text);
        }
        QFile::remove(file);
    }
    EXPECT_EQ(rows(), committed);
}

// A left file the next program cannot read is not a file that is gone: the sessions it may
// name stay unsettled, and EndLostSessions says so, naming the file and the reason in German,
// until it can be read. A file the program may read but not change (the data folder made
// read-only) is settled all the same, and stays. A link or a named pipe at a file's name is
// no file a program wrote: it is named in the trace and passed over, never followed nor waited
// on, and the connection is settled (a killed transfer stays recoverable).
TEST_F(LeftSessionsTest, AFileThatCannotBeReadIsNotTakenAsGone)
{
    const QByteArray folder = QFile::encodeName(notesFolder());
    QDir().mkpath(notesFolder());
    const QString target = TestSupport::FreshDir(u"sitzungsziel"_s) + u"/ziel.txt"_s;
    enum Entry { File, Link, Pipe };
    const struct
    {
        const char *name;
        mode_t file;
        mode_t folder;
        Entry entry;
        bool settled;   // what EndLostSessions answers
        QString reason; // in the failure, or in the trace of an entry passed over
    } cases[] = {
        {"a file the program may not read", 0, 0700, File, false,
         u"lässt sich nicht lesen: keine Berechtigung zum Lesen."_s},
        {"a read-only data folder", 0400, 0500, File, true, QString()},
        {"a link at a file's name", 0600, 0700, Link, true,
         u"] ist ein symbolischer Link, keine Sitzungsdatei; übergangen"_s},
        {"a named pipe at a file's name", 0600, 0700, Pipe, true,
         u"] ist eine benannte Pipe, keine Sitzungsdatei; übergangen"_s},
    };
    int id = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TDatabase victim;
        openWithInsert(victim, ++id);
        const QString file = notesFile(u"4730_fall"_s + QString::number(id));
        const QByteArray name = QFile::encodeName(file);
        switch (c.entry) {
        case Link:
            TestSupport::WriteFile(target, endedProcess() + noteOf(victim));
            ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), name.constData()), 0);
            break;
        case Pipe:
            ASSERT_EQ(::mkfifo(name.constData(), 0600), 0);
            break;
        case File:
            TestSupport::WriteFile(file, endedProcess() + noteOf(victim));
            ASSERT_EQ(::chmod(name.constData(), c.file), 0);
            break;
        }
        ASSERT_EQ(::chmod(folder.constData(), c.folder), 0);
        // what it leaves is ended once a file names it
        const bool ended = c.entry == File && c.settled;
        {
            const TestSupport::WithoutRootRights asItsUser;
            const TestSupport::TraceCollector traced;
            TDatabase next;
            open(next);
            EXPECT_EQ(next.EndLostSessions(), c.settled);
            if (c.settled) {
                EXPECT_EQ(next.LostSessionsFailure(), QString());
            } else {
                EXPECT_TRUE(next.LostSessionsFailure().startsWith(u"Die Sitzungsdatei ["_s + file +
                                                                  u"] "_s))
                    << next.LostSessionsFailure().toStdString();
                EXPECT_TRUE(next.LostSessionsFailure().contains(c.reason))
                    << next.LostSessionsFailure().toStdString();
            }
            if (c.entry != File)
                EXPECT_TRUE(traced.anyContains(u"["_s + file + c.reason));
            EXPECT_EQ(listed(victim.SessionId()), !ended);
        }
        ASSERT_EQ(::chmod(folder.constData(), 0700), 0);
        EXPECT_TRUE(QFileInfo::exists(file) || QFileInfo(file).isSymLink());
        if (!ended) {
            // once a file that can be read names it, the next connection settles it
            QFile::remove(file);
            TestSupport::WriteFile(file, endedProcess() + noteOf(victim));
            TDatabase next;
            open(next);
            EXPECT_TRUE(next.EndLostSessions()) << next.LostSessionsFailure().toStdString();
            EXPECT_FALSE(listed(victim.SessionId()));
        }
        EXPECT_THROW(victim.Commit(), EODBCError);
        QFile::remove(file);
    }
    EXPECT_EQ(rows(), QList<int>());
}

// The notes a connection does not settle (another server's, another user's) go once their
// server is known to have restarted (a connection to it finds a later start), or a day after
// their program was found gone: no file is read at every connection for ever. A file that
// names no process goes a day after its last change.
TEST_F(LeftSessionsTest, NotesOfOtherServersAndUsersGoOnceTheirServerRestartedOrAfterADay)
{
    TDatabase probe;
    open(probe);
    const QList<QByteArray> here = noteOf(probe).split(' ');
    const auto note = [&here](const QByteArray &user, qint64 earlier, qint64 id) {
        return here[0] + ' ' + QByteArray::number(here[1].toLongLong() - earlier) + ' ' +
               QByteArray::number(id) + ' ' + user + ' ' + here[4];
    };
    const QByteArray otherServer = "anderer-server%3A3306 1700000000 12 morvek 10.0.0.7%3A5000\n";
    const QByteArray otherUserEarlier = note("anderer", 3600, 991);
    const QByteArray otherUser = note("anderer", 0, 992);
    const QString file = notesFile(u"4740_beendet"_s);
    TestSupport::WriteFile(file, endedProcess() + otherServer + otherUserEarlier + otherUser);
    const QString oldUnmarked = notesFile(u"4741_alt"_s);
    TestSupport::WriteFile(oldUnmarked, otherServer);
    const QByteArray oldName = QFile::encodeName(oldUnmarked);
    const utimbuf twoDaysAgo{::time(nullptr) - 2 * 86400, ::time(nullptr) - 2 * 86400};
    ASSERT_EQ(::utime(oldName.constData(), &twoDaysAgo), 0);
    const QString unmarked = notesFile(u"4742_neu"_s);
    TestSupport::WriteFile(unmarked, otherServer);

    {
        TDatabase next;
        open(next);
    }
    EXPECT_EQ(sessionsOf(file), otherServer + otherUser);
    EXPECT_FALSE(QFileInfo::exists(oldUnmarked));
    EXPECT_EQ(TestSupport::ReadFile(unmarked), otherServer);

    const TDateTime aDayLater = Now() + 1.05;
    SetNowProvider([aDayLater] { return aDayLater; });
    const auto restore = qScopeGuard([] { SetNowProvider({}); });
    {
        TDatabase next;
        open(next);
    }
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(QFileInfo::exists(unmarked));
}

// A noted number the server lists, on the same start, for another client's address or another
// user is not the session that was noted (on a server with user accounts, where each session
// shows its client's address): nothing of it is ended, and the note goes.
TEST_F(LeftSessionsTest, ANumberListedForAnotherClientOrUserIsNotEnded)
{
    const TestSupport::MariaDbConnection m = TestSupport::RequireMariaDb();
    const QString otherUser = u"morvek_h108_fremd"_s;
    TDatabase setup;
    open(setup);
    const auto dropUser = [&] {
        for (const QString &from : {u"127.0.0.1"_s, u"localhost"_s})
            setup.Execute(u"DROP USER IF EXISTS '"_s + otherUser + u"'@'"_s + from + u'\'');
    };
    dropUser();
    for (const QString &from : {u"127.0.0.1"_s, u"localhost"_s}) {
        setup.Execute(u"CREATE USER '"_s + otherUser + u"'@'"_s + from +
                      u"' IDENTIFIED BY 'fremd-test'"_s);
    }
    const auto dropAtEnd = qScopeGuard(dropUser);
    TestSupport::MariaDbConnection asOther = m;
    asOther.user = otherUser;
    asOther.password = u"fremd-test"_s;

    for (const bool anotherUser : {false, true}) {
        SCOPED_TRACE(anotherUser ? "another user" : "another client's address");
        TDatabase listedOne; // the session the server lists under the noted number
        listedOne.SetLoginPrompt(false);
        listedOne.SetConnectionString(
            anotherUser ? TestSupport::MariaDbConnectionString(asOther, QString()) : direct);
        listedOne.Open();
        TDatabase elsewhere; // another client of the same user
        open(elsewhere);
        QList<QByteArray> noted = noteOf(listedOne).split(' ');
        if (anotherUser)
            noted[3] = QUrl::toPercentEncoding(m.user);
        else
            noted[4] = noteOf(elsewhere).split(' ')[4];
        ASSERT_NE(noted.join(' '), noteOf(listedOne));
        const QString file = notesFile(u"4750_beendet"_s);
        TestSupport::WriteFile(file, endedProcess() + noted.join(' '));

        const qint64 number = listedOne.SessionId();
        TDatabase next;
        open(next);
        EXPECT_TRUE(listed(number));
        EXPECT_NO_THROW(listedOne.Execute(u"SELECT 1"_s));
        EXPECT_EQ(listedOne.SessionId(), number);
        EXPECT_FALSE(QFileInfo::exists(file)) << sessionsOf(file).constData();
        QFile::remove(file);
    }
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

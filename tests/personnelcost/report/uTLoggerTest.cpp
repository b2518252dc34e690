/*
 * Drives the shared logger through whole runs with a clock that the tests move by hand, then
 * compares the lines in the file. A run sets Active, calls StartLogging, and then begins and ends
 * transactions. Lines collect in memory and reach the file when the next transaction begins or the
 * current one ends. Because Logger() outlives a single test, the run state is reset before and
 * after each one.
 */
#include "personnelcost/report/uTLogger.h"

#include "common/TestSupport.h"
#include "platform/Codepages.h"
#include "platform/RunState.h"
#include "platform/SysUtils.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// 15.03.2024 10:20:30,000 and on, one step at a time.
class LoggerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetRunState();
        now = EncodeDate(2024, 3, 15) + EncodeTime(10, 20, 30, 0);
        // The clock reads the fixture's own field, so changing now moves the time seen by the
        // logger, and time stands still between two calls of advance.
        SetNowProvider([this] { return now; });
        dir = TestSupport::FreshDir(u"logger"_s);
        // The folder "sub" does not exist yet; the logger has to create it when it first writes.
        fileName = dir + u"/sub/Halvoni 20240315 102030.log"_s;
    }
    void TearDown() override
    {
        // The provider holds a pointer to this fixture and must be gone before the fixture is
        // destroyed.
        SetNowProvider({});
        ResetRunState();
    }
    // A TDateTime counts in days, and a day has 86400000 milliseconds.
    void advance(double ms) { now += ms / 86400000.0; }
    QStringList fileLines() const
    {
        const QByteArray bytes = TestSupport::ReadFile(fileName);
        QStringList lines = Cp1252::toUnicode(bytes).split(u"\r\n"_s);
        // Text ending in CR LF leaves one empty piece after the last separator. Taking it off
        // checks the line end and keeps it from being counted as a line.
        EXPECT_EQ(lines.takeLast(), QString()); // every line ends with CR LF
        return lines;
    }

    TDateTime now = 0;
    QString dir;
    QString fileName;
};

} // namespace

TEST_F(LoggerTest, DoesNothingWhileOff)
{
    TLogger &log = Logger();
    EXPECT_FALSE(log.Active);
    log.StartLogging(fileName);
    log.BeginTransaction(u"Auswertung"_s);
    log.AddLine(u"Lesen"_s, u"x"_s);
    log.EndTransaction(true);
    EXPECT_EQ(log.Count(), 0);
    EXPECT_FALSE(QFile::exists(fileName));
    // Even the folder must be absent: while off, the logger leaves no trace on disk.
    EXPECT_FALSE(QDir(dir + u"/sub"_s).exists());
}

TEST_F(LoggerTest, WritesAHeaderAndTheTransactionsOfTheRun)
{
    TLogger &log = Logger();
    log.Active = true;
    log.StartLogging(fileName);
    // the start lines are a transaction of their own, written when the first one begins
    log.BeginTransaction(u"Auswertung"_s);
    EXPECT_EQ(
        fileLines(),
        (QStringList{
            u"Zeile\tTransaktion-Id\tTransaktion\tDatum\tUhrzeit\tDauer (ms)\tKategorie\tInfo\t"_s,
            u"2\t0\t\t15.03.2024\t10:20:30,000\t0\tTLogger\tLogging gestartet\t"_s,
            u"3\t0\t\t15.03.2024\t10:20:30,000\t0\tTLogger\tDiese Datei ist TAB-separiert\t"_s,
            u"4\t0\t\t15.03.2024\t10:20:30,000\t0\tTransaktion\tbeendet\t"_s,
        }));
    // 1234.6 ms are rounded to 1235, shown as 10:20:31,235 and as a duration of 1.235 with a dot
    // for thousands. The duration runs from the line before, so the 0.4 ms that follow give 0 for
    // the closing line.
    advance(1234.6);
    log.AddLine(u"Lesen"_s, u"Größe ä"_s);
    EXPECT_EQ(fileLines().size(), 4); // buffered until the transaction ends
    advance(0.4);
    // the second transaction writes the first one's lines
    log.BeginTransaction(u"Speichern"_s);
    QStringList lines = fileLines();
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines.mid(4),
              (QStringList{
                  u"5\t1\tAuswertung\t15.03.2024\t10:20:30,000\t0\tTransaktion\tgestartet\t"_s,
                  u"6\t1\tAuswertung\t15.03.2024\t10:20:31,235\t1.235\tLesen\tGröße ä\t"_s,
                  u"7\t1\tAuswertung\t15.03.2024\t10:20:31,235\t0\tTransaktion\tbeendet\t"_s,
              }));
    // Windows-1252 in the file
    EXPECT_TRUE(TestSupport::ReadFile(fileName).contains("Gr\xf6\xdf"
                                                         "e \xe4"));
    // The argument true ends the whole run: "Logging beendet" is added before the closing line.
    // With the start line that makes three new lines, 7 + 3 = 10.
    log.EndTransaction(true);
    lines = fileLines();
    ASSERT_EQ(lines.size(), 10);
    EXPECT_EQ(lines[7].section(u'\t', 0, 2), u"8\t2\tSpeichern"_s);
    EXPECT_EQ(lines[8].section(u'\t', 6, 7), u"TLogger\tLogging beendet"_s);
    EXPECT_EQ(lines[9].section(u'\t', 6, 7), u"Transaktion\tbeendet"_s);
    EXPECT_EQ(log.Count(), 0);

    // nothing buffered: no "beendet" line either
    log.EndTransaction(false);
    EXPECT_EQ(fileLines().size(), 10);
}

TEST_F(LoggerTest, AppendsWithoutASecondHeader)
{
    {
        TLogger &log = Logger();
        log.Active = true;
        log.StartLogging(fileName);
        log.EndTransaction(true);
    }
    // Simulates a program restart: the logger starts afresh while the file stays.
    ResetRunState();
    TLogger &log = Logger();
    log.Active = true;
    log.StartLogging(fileName);
    log.EndTransaction(true);
    const QStringList lines = fileLines();
    // The header is written only into a new file. As it takes no number in the second run,
    // counting starts at 1 there and not at 2.
    EXPECT_EQ(lines.count(TLogger::HeaderLine()), 1);
    // the second run counts its lines from 1 again
    EXPECT_TRUE(lines[5].startsWith(u"1\t0\t"_s));
}

TEST_F(LoggerTest, AWriteErrorTurnsLoggingOffWithAMessage)
{
    // A plain file stands where the log's folder would have to be, so neither the folder nor the
    // log can be created.
    TestSupport::WriteFile(dir + u"/blocker"_s, "file, not a folder");
    fileName = dir + u"/blocker/Halvoni.log"_s;
    TLogger &log = Logger();
    log.Active = true;
    log.StartLogging(fileName);
    log.EndTransaction(false);
    EXPECT_FALSE(log.Active);
    EXPECT_FALSE(log.FileOk);
    // The buffered lines are discarded, not kept for another attempt.
    EXPECT_EQ(log.Count(), 0);
    ASSERT_EQ(TestSupport::Responder().messages.size(), 1);
    const QString text = TestSupport::Responder().messages.first().text;
    EXPECT_TRUE(text.startsWith(u"TLogger.EndTransaction: Beim Erzeugen der Logdatei \""_s +
                                fileName + u"\" ist ein Fehler aufgetreten:\r\n"_s));
    EXPECT_TRUE(text.endsWith(u"\r\nDas Logging wird nun deaktiviert!"_s));
    // no further lines in this run
    log.BeginTransaction(u"x"_s);
    log.EndTransaction(true);
    EXPECT_EQ(log.Count(), 0);
    // Still one message: once switched off, the logger neither buffers nor reports again, so a
    // broken path does not bother the user at every transaction.
    EXPECT_EQ(TestSupport::Responder().messages.size(), 1);
}

TEST_F(LoggerTest, NamesTheFileAfterTheStartTime)
{
    EXPECT_TRUE(DefaultLogFileName(now).endsWith(u"/Halvoni 20240315 102030.log"_s));
}

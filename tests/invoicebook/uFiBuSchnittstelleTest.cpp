#include "invoicebook/uFiBuSchnittstelle.h"

#include "common/TestSupport.h"
#include "platform/Exception.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A record with a Windows-1252 umlaut (0xFC) in it.
const QByteArray kUmlautRecord = QByteArray("B\xfcromaterial ") + QByteArray(10, ' ');

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

QByteArray record(char c, int length)
{
    return QByteArray(length, c);
}

// Restores the plain write when a test ends.
struct TWriteHookGuard
{
    explicit TWriteHookGuard(TFiBuSchnittstelle::TWriteHook hook)
    {
        TFiBuSchnittstelle::SetWriteHook(std::move(hook));
    }
    ~TWriteHookGuard() { TFiBuSchnittstelle::SetWriteHook({}); }
};

class SchnittstelleTest : public testing::Test
{
protected:
    void SetUp() override { dir = TestSupport::FreshDir(u"schnittstelle"_s); }
    void TearDown() override { TFiBuSchnittstelle::SetWriteHook({}); }

    QString file(const char *name) const { return QDir(dir).filePath(QString::fromLatin1(name)); }

    // Old content of the three files (nullopt: missing).
    void seed(const std::optional<QByteArray> &inp, const std::optional<QByteArray> &isa,
              const std::optional<QByteArray> &iko)
    {
        if (inp)
            writeFile(file("XXSEQINP"), *inp);
        if (isa)
            writeFile(file("XXSEQISA"), *isa);
        if (iko)
            writeFile(file("XXSEQIKO"), *iko);
    }

    QString dir;
};

TEST_F(SchnittstelleTest, NewFilesGetTheRecordsAsLines)
{
    {
        TFiBuSchnittstelle s(dir);
        s.Sperren();
        s.Oeffnen(17);
        EXPECT_TRUE(QFileInfo::exists(SchnittstellenJournal(dir)));
        EXPECT_FALSE(s.WarVorhanden(sdBuchungen));
        s.Anhaengen(sdBuchungen, record('a', 632));
        s.Anhaengen(sdBuchungen, kUmlautRecord);
        s.Anhaengen(sdAnschriften, record('c', 1276));
        s.Flush();
        s.Commit();
        EXPECT_FALSE(s.Geoeffnet());
    }
    EXPECT_EQ(readFile(file("XXSEQINP")), record('a', 632) + "\r\n" + kUmlautRecord + "\r\n");
    EXPECT_EQ(readFile(file("XXSEQISA")), QByteArray());
    EXPECT_TRUE(QFileInfo::exists(file("XXSEQISA")));
    EXPECT_EQ(readFile(file("XXSEQIKO")), record('c', 1276) + "\r\n");
    EXPECT_FALSE(QFileInfo::exists(SchnittstellenJournal(dir)));
}

TEST_F(SchnittstelleTest, ExistingFilesAreAppendedToInTheirOwnSpelling)
{
    writeFile(file("xxseqinp"), "alt\r\n");
    seed(std::nullopt, "isa\r\n", std::nullopt);
    EXPECT_EQ(SchnittstellenDatei(dir, sdBuchungen), file("xxseqinp"));
    EXPECT_EQ(SchnittstellenDatei(dir, sdAnschriften), file("XXSEQIKO"));
    {
        TFiBuSchnittstelle s(dir);
        s.Sperren();
        s.Oeffnen(1);
        EXPECT_TRUE(s.WarVorhanden(sdBuchungen));
        EXPECT_EQ(s.AlteGroesse(sdBuchungen), 5);
        EXPECT_EQ(s.DateiName(sdBuchungen), file("xxseqinp"));
        s.Anhaengen(sdBuchungen, "neu");
        s.Anhaengen(sdSteueraufteilung, "neu");
        s.Flush();
        s.Commit();
    }
    EXPECT_EQ(readFile(file("xxseqinp")), "alt\r\nneu\r\n");
    EXPECT_FALSE(QFileInfo::exists(file("XXSEQINP")));
    EXPECT_EQ(readFile(file("XXSEQISA")), "isa\r\nneu\r\n");
}

TEST_F(SchnittstelleTest, RollbackRestoresEveryFile)
{
    seed("inp-alt\r\n", "isa-alt\r\n", std::nullopt);
    for (bool explicitRollback : {true, false}) {
        {
            TFiBuSchnittstelle s(dir);
            s.Sperren();
            s.Oeffnen(2);
            // enough to cross the block size, so part of it is on disk before the rollback
            for (int i = 0; i < 1000; ++i) {
                s.Anhaengen(sdBuchungen, record('x', 632));
                s.Anhaengen(sdSteueraufteilung, record('y', 394));
                s.Anhaengen(sdAnschriften, record('z', 1276));
            }
            EXPECT_GT(QFileInfo(file("XXSEQIKO")).size(), 0);
            if (explicitRollback)
                s.Rollback();
            // otherwise the destructor rolls back
        }
        EXPECT_EQ(readFile(file("XXSEQINP")), "inp-alt\r\n");
        EXPECT_EQ(readFile(file("XXSEQISA")), "isa-alt\r\n");
        EXPECT_FALSE(QFileInfo::exists(file("XXSEQIKO"))) << "created by the run, so removed";
        EXPECT_FALSE(QFileInfo::exists(SchnittstellenJournal(dir)));
    }
}

TEST_F(SchnittstelleTest, FullDiskOnEachFileLeavesAllFilesAsTheyWere)
{
    for (TSchnittstelle full : {sdBuchungen, sdSteueraufteilung, sdAnschriften}) {
        SCOPED_TRACE(full);
        seed("inp\r\n", "isa\r\n", "iko\r\n");
        TFiBuSchnittstelle s(dir);
        // the disk fills after the first block of that file; the blocks before reach the
        // files, so the rollback has something to cut
        int blocks = 0;
        TWriteHookGuard guard(
            [&](TSchnittstelle datei, int fd, const char *data, qint64 size) -> qint64 {
                if (datei == full && ++blocks > 1) {
                    errno = ENOSPC;
                    return -1;
                }
                return ::write(fd, data, size_t(size));
            });
        s.Sperren();
        s.Oeffnen(3);
        try {
            for (int i = 0; i < 2000; ++i) {
                s.Anhaengen(sdBuchungen, record('x', 632));
                s.Anhaengen(sdSteueraufteilung, record('y', 394));
                s.Anhaengen(sdAnschriften, record('z', 1276));
            }
            s.Flush();
            FAIL() << "no error";
        } catch (const EInOutError &e) {
            EXPECT_TRUE(e.Message().startsWith(u"Die Schnittstellendatei ["_s + s.DateiName(full) +
                                               u"] konnte nicht geschrieben werden: "_s))
                << qPrintable(e.Message());
        }
        EXPECT_GT(QFileInfo(s.DateiName(full)).size(), 5);
        s.Rollback();
        EXPECT_EQ(readFile(file("XXSEQINP")), "inp\r\n");
        EXPECT_EQ(readFile(file("XXSEQISA")), "isa\r\n");
        EXPECT_EQ(readFile(file("XXSEQIKO")), "iko\r\n");
    }
}

TEST_F(SchnittstelleTest, ShortWritesAreContinued)
{
    {
        TFiBuSchnittstelle s(dir);
        s.Sperren();
        s.Oeffnen(4);
        // a write that takes at most 100 bytes at a time
        TWriteHookGuard guard([](TSchnittstelle, int fd, const char *data, qint64 size) {
            return qint64(::write(fd, data, size_t(std::min<qint64>(size, 100))));
        });
        for (int i = 0; i < 3; ++i)
            s.Anhaengen(sdBuchungen, record(char('a' + i), 632));
        s.Flush();
        s.Commit();
    }
    EXPECT_EQ(readFile(file("XXSEQINP")),
              record('a', 632) + "\r\n" + record('b', 632) + "\r\n" + record('c', 632) + "\r\n");
}

TEST_F(SchnittstelleTest, OneTransferAtATimePerFolder)
{
    auto first = std::make_unique<TFiBuSchnittstelle>(dir);
    first->Sperren();
    TFiBuSchnittstelle second(dir);
    try {
        second.Sperren(100);
        FAIL() << "second lock taken";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), u"Gerade läuft an einem anderen Arbeitsplatz eine Übergabe an die "
                               u"FiBu in das Verzeichnis ["_s +
                                   dir + u"]. Bitte versuchen Sie es später noch einmal."_s);
    }
    first.reset();
    EXPECT_NO_THROW(second.Sperren(100));
    // another folder is not affected
    TFiBuSchnittstelle other(TestSupport::FreshDir(u"schnittstelle-andere"_s));
    EXPECT_NO_THROW(other.Sperren(100));
}

TEST_F(SchnittstelleTest, OpeningNeedsTheLock)
{
    TFiBuSchnittstelle s(dir);
    EXPECT_THROW(s.Oeffnen(1), EInvalidOperation);
    EXPECT_FALSE(QFileInfo::exists(file("XXSEQINP")));
}

// A run that died leaves its journal: the database decides whether it had committed.
TEST_F(SchnittstelleTest, RecoverDecidesByTheDatabase)
{
    for (bool committed : {true, false}) {
        SCOPED_TRACE(committed);
        seed("inp\r\n", std::nullopt, "iko\r\n");
        {
            auto dying = std::make_unique<TFiBuSchnittstelle>(dir);
            dying->Sperren();
            dying->Oeffnen(42);
            dying->Anhaengen(sdBuchungen, "neu");
            dying->Anhaengen(sdSteueraufteilung, "neu");
            dying->Flush();
            // the process dies here: files and journal stay as they are
            dying->Offenlassen();
        }
        ASSERT_TRUE(QFileInfo::exists(SchnittstellenJournal(dir)));
        TFiBuSchnittstelle next(dir);
        next.Sperren();
        int asked = 0;
        const TWiederherstellung result = next.Recover([&](int nr) {
            asked = nr;
            return committed;
        });
        EXPECT_EQ(asked, 42);
        EXPECT_FALSE(QFileInfo::exists(SchnittstellenJournal(dir)));
        if (committed) {
            EXPECT_EQ(result, TWiederherstellung::Abgeschlossen);
            EXPECT_EQ(readFile(file("XXSEQINP")), "inp\r\nneu\r\n");
            EXPECT_EQ(readFile(file("XXSEQISA")), "neu\r\n");
        } else {
            EXPECT_EQ(result, TWiederherstellung::Zurueckgesetzt);
            EXPECT_EQ(readFile(file("XXSEQINP")), "inp\r\n");
            EXPECT_FALSE(QFileInfo::exists(file("XXSEQISA")));
        }
        EXPECT_EQ(readFile(file("XXSEQIKO")), "iko\r\n");
        EXPECT_EQ(next.Recover([](int) { return false; }), TWiederherstellung::NichtsZuTun);
        QFile::remove(file("XXSEQINP"));
        QFile::remove(file("XXSEQISA"));
        QFile::remove(file("XXSEQIKO"));
    }
}

TEST_F(SchnittstelleTest, RecoverKeepsAFileThatWasTakenAwayMeanwhile)
{
    seed("inp-alt\r\n", std::nullopt, std::nullopt);
    writeFile(SchnittstellenJournal(dir),
              "UebergabeNr=5\r\nXXSEQINP=9\r\nXXSEQISA=-1\r\nXXSEQIKO=-1\r\n");
    // the accounting imported and emptied the posting file before the next run
    writeFile(file("XXSEQINP"), "");
    TFiBuSchnittstelle s(dir);
    s.Sperren();
    EXPECT_EQ(s.Recover([](int) { return false; }), TWiederherstellung::Zurueckgesetzt);
    EXPECT_EQ(readFile(file("XXSEQINP")), "");
}

TEST_F(SchnittstelleTest, DamagedJournalIsReported)
{
    for (const QByteArray &text :
         {QByteArray("UebergabeNr=5\r\nXXSEQINP=9\r\n"), QByteArray("kaputt"),
          QByteArray("UebergabeNr=x\r\nXXSEQINP=9\r\nXXSEQISA=1\r\nXXSEQIKO=1\r\n")}) {
        writeFile(SchnittstellenJournal(dir), text);
        TFiBuSchnittstelle s(dir);
        s.Sperren();
        try {
            s.Recover([](int) { return false; });
            ADD_FAILURE() << text.constData();
        } catch (const EInOutError &e) {
            EXPECT_EQ(e.Message(), u"Das Protokoll ["_s + SchnittstellenJournal(dir) +
                                       u"] einer abgebrochenen Übergabe ist beschädigt. Bitte "
                                       u"prüfen Sie die Schnittstellendateien und löschen Sie das "
                                       u"Protokoll."_s);
        }
        EXPECT_TRUE(QFileInfo::exists(SchnittstellenJournal(dir)));
    }
}

} // namespace

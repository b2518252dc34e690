#include "invoicebook/uFiBuSchnittstelle.h"

#include "common/TestSupport.h"
#include "invoicebook/uFiBuKopplungKardo.h"
#include "platform/Exception.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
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

// A record of the file's length as a run writes it: the application's mark and, in posting
// and tax-split records, the run's number at offset 17.
QByteArray satz(TSchnittstelle datei, int uebergabeNr, char fill = 'x')
{
    const int length[] = {632, 394, 1276};
    QByteArray r(length[datei], fill);
    r.replace(0, 2, "LM");
    if (datei != sdAnschriften)
        r.replace(17, 6, QByteArray::number(uebergabeNr).rightJustified(6, '0'));
    return r;
}

QByteArray lines(const QByteArray &record, int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += record + "\r\n";
    return text;
}

QString damagedJournalText(const QString &dir)
{
    return u"Das Protokoll ["_s + SchnittstellenJournal(dir) +
           u"] einer abgebrochenen Übergabe ist beschädigt. Bitte prüfen Sie die "
           u"Schnittstellendateien und löschen Sie das Protokoll."_s;
}

QString notRegularText(const QString &path)
{
    return u"Die Datei ["_s + path +
           u"] im Schnittstellenverzeichnis ist keine gewöhnliche Datei (z. B. ein "
           u"symbolischer Verweis oder ein Verzeichnis). Die Übergabe an die FiBu wird nicht "
           u"gestartet; bitte lassen Sie das Verzeichnis prüfen."_s;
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

// Restores the plain fsync when a test ends.
struct TSyncHookGuard
{
    explicit TSyncHookGuard(TFiBuSchnittstelle::TSyncHook hook)
    {
        TFiBuSchnittstelle::SetSyncHook(std::move(hook));
    }
    ~TSyncHookGuard() { TFiBuSchnittstelle::SetSyncHook({}); }
};

class SchnittstelleTest : public testing::Test
{
protected:
    void SetUp() override { dir = TestSupport::FreshDir(u"schnittstelle"_s); }
    void TearDown() override
    {
        TFiBuSchnittstelle::SetWriteHook({});
        TFiBuSchnittstelle::SetSyncHook({});
    }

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

// The records a file holds, told apart by transfer, company, voucher and the invoice's
// account (a split line's posting books on its contra account: the invoice's is its
// counter-account); what is no whole record of this program is not counted: another
// program's line, a line of another length, a record still being written.
TEST_F(SchnittstelleTest, RecordsAreCountedByTransferInvoiceAndAccount)
{
    const auto posting = [](int nr, int firma, double beleg, const char *art, int konto,
                            int gegenkonto) {
        QByteArray r = satz(sdBuchungen, nr, ' ');
        PutIntField(firma, 3, r.data() + 2);
        r.replace(33, 3, art);
        PutIntField(konto, 9, r.data() + 39);
        PutIntField(gegenkonto, 9, r.data() + 48);
        PutFloatField(11, 0, r.data() + 68, beleg);
        return r;
    };
    const QByteArray div = posting(7, 1, 880001, "DIV", 200070001, 0);
    const QByteArray sab = posting(7, 1, 880001, "SAB", 3400, 200070001);
    const QByteArray other = posting(8, 2, 880001, "BUC", 200070001, 3400);
    QByteArray foreign = div;
    foreign.replace(0, 2, "KB");
    writeFile(QDir(dir).filePath(u"XXSEQINP"_s), div + "\r\n" + sab + "\r\n" + sab + "\r\n" +
                                                     other + "\r\n" + foreign + "\r\n" +
                                                     "kurz\r\n" + div.left(100));
    QByteArray split = satz(sdSteueraufteilung, 7, ' ');
    PutIntField(1, 3, split.data() + 2);
    PutIntField(200070001, 9, split.data() + 33);
    PutFloatField(11, 0, split.data() + 42, 880001);
    writeFile(QDir(dir).filePath(u"XXSEQISA"_s), split + "\r\n");
    writeFile(QDir(dir).filePath(u"XXSEQIKO"_s), satz(sdAnschriften, 0) + "\r\n");

    const TSatzKennung invoice{7, 1, 880001, 200070001};
    EXPECT_EQ(SchnittstellenSaetze(dir, sdBuchungen),
              (TSatzZaehlung{{invoice, 3}, {TSatzKennung{8, 2, 880001, 200070001}, 1}}));
    EXPECT_EQ(SchnittstellenSaetze(dir, sdSteueraufteilung), (TSatzZaehlung{{invoice, 1}}));
    // the address records carry no transfer number
    EXPECT_TRUE(SchnittstellenSaetze(dir, sdAnschriften).empty());
    // a folder without the files holds none
    EXPECT_TRUE(
        SchnittstellenSaetze(TestSupport::FreshDir(u"schnittstelle-leer"_s), sdBuchungen).empty());
    // a link is refused, naming it
    const QString leer = TestSupport::FreshDir(u"schnittstelle-verweis"_s);
    ASSERT_TRUE(QFile::link(QDir(dir).filePath(u"XXSEQINP"_s), QDir(leer).filePath(u"XXSEQINP"_s)));
    try {
        SchnittstellenSaetze(leer, sdBuchungen);
        ADD_FAILURE() << "a link must be refused";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(QDir(leer).filePath(u"XXSEQINP"_s)))
            << e.Message().toStdString();
    }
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

// The journal must last before the first record is appended: a sync of it that fails, of
// its file or of the folder after its rename, stops the run with nothing appended and no
// journal left; the next run goes through.
TEST_F(SchnittstelleTest, JournalThatCannotBeSyncedStopsTheRunBeforeItsFirstRecord)
{
    const QString journal = SchnittstellenJournal(dir);
    const QString eio = QString::fromLocal8Bit(std::strerror(EIO));
    const struct
    {
        const char *what;
        bool folder; // else the journal's temporary file
        QString error;
    } cases[] = {
        {"folder", true,
         u"Das Protokoll ["_s + journal + u"] der Übergabe konnte nicht gesichert werden: "_s +
             eio},
        {"journal", false,
         u"Das Protokoll ["_s + journal + u"] der Übergabe konnte nicht geschrieben werden: "_s +
             eio},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        seed("inp\r\n", std::nullopt, "iko\r\n");
        TFiBuSchnittstelle s(dir);
        s.Sperren();
        {
            TSyncHookGuard guard([&c](int fd) {
                struct stat st;
                if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) == c.folder) {
                    errno = EIO;
                    return -1;
                }
                return ::fsync(fd);
            });
            try {
                s.Oeffnen(7);
                ADD_FAILURE() << "opened without a lasting journal";
            } catch (const EInOutError &e) {
                EXPECT_EQ(e.Message(), c.error);
            }
        }
        EXPECT_FALSE(s.Geoeffnet());
        EXPECT_FALSE(QFileInfo::exists(journal));
        EXPECT_FALSE(QFileInfo::exists(journal + u".tmp"_s));
        EXPECT_EQ(readFile(file("XXSEQINP")), "inp\r\n");
        EXPECT_FALSE(QFileInfo::exists(file("XXSEQISA")));
        EXPECT_EQ(readFile(file("XXSEQIKO")), "iko\r\n");
        // nothing stands in the next run's way
        s.Oeffnen(8);
        s.Anhaengen(sdBuchungen, satz(sdBuchungen, 8));
        s.Flush();
        s.Rollback();
        EXPECT_EQ(readFile(file("XXSEQINP")), "inp\r\n");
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

// What a network folder makes of every lock: an exclusive byte-range lock on the whole
// file, which another workstation sees and which needs a descriptor open for writing.
struct TBereichsSperre
{
    static struct flock ganzeDatei(short type)
    {
        struct flock range
        {
        };
        range.l_type = type;
        range.l_whence = SEEK_SET;
        return range;
    }
    // Takes the lock through a descriptor of its own; false with errno set when refused.
    bool Setzen(const QString &path, int flags)
    {
        fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
        struct flock range = ganzeDatei(F_WRLCK);
        return fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &range) == 0;
    }
    // Whether another descriptor holds an exclusive byte-range lock on the file.
    static bool Gehalten(const QString &path)
    {
        const int probe = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
        struct flock range = ganzeDatei(F_WRLCK);
        const bool held =
            probe >= 0 && ::fcntl(probe, F_OFD_GETLK, &range) == 0 && range.l_type == F_WRLCK;
        if (probe >= 0)
            ::close(probe);
        return held;
    }
    ~TBereichsSperre()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int fd = -1;
};

// Every run after the first finds the lock file there: it is locked as a network folder
// locks, through a descriptor open for writing, and a byte-range lock of another
// workstation keeps the run out.
TEST_F(SchnittstelleTest, LockIsAByteRangeLockAsOnANetworkFolder)
{
    {
        TFiBuSchnittstelle first(dir);
        first.Sperren(100);
    }
    const QString lock = SchnittstellenSperrDatei(dir);
    ASSERT_TRUE(QFileInfo::exists(lock));
    {
        // a descriptor open only for reading cannot take such a lock
        TBereichsSperre readOnly;
        EXPECT_FALSE(readOnly.Setzen(lock, O_RDONLY));
        EXPECT_EQ(errno, EBADF);
    }
    {
        TFiBuSchnittstelle second(dir);
        ASSERT_TRUE(second.VersucheSperre(100));
        EXPECT_TRUE(TBereichsSperre::Gehalten(lock));
    }
    EXPECT_FALSE(TBereichsSperre::Gehalten(lock));
    {
        TBereichsSperre otherWorkstation;
        ASSERT_TRUE(otherWorkstation.Setzen(lock, O_RDWR));
        TFiBuSchnittstelle third(dir);
        EXPECT_FALSE(third.VersucheSperre(100));
    }
    TFiBuSchnittstelle fourth(dir);
    EXPECT_TRUE(fourth.VersucheSperre(100));
}

// An old lock file of another user, readable by all but writable only by its owner, cannot
// be locked on a network folder: the run is refused naming the file.
TEST_F(SchnittstelleTest, LockFileThatCannotBeWrittenIsNamed)
{
    const QString lock = SchnittstellenSperrDatei(dir);
    writeFile(lock, "");
    const QByteArray name = QFile::encodeName(lock);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(name.constData(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(name.constData(), 0644), 0);
    } else {
        ASSERT_EQ(::chmod(name.constData(), 0444), 0); // our own, but not writable
    }
    const TestSupport::WithoutRootRights asAnotherUser;
    TFiBuSchnittstelle s(dir);
    try {
        s.VersucheSperre(100);
        ADD_FAILURE() << "lock taken through a file that cannot be written";
    } catch (const EInOutError &e) {
        EXPECT_EQ(e.Message(),
                  u"Die Sperrdatei ["_s + lock +
                      u"] der FiBu-Übergabe kann nicht zum Schreiben geöffnet werden: "_s +
                      QString::fromLocal8Bit(std::strerror(EACCES)) +
                      u". Jeder Arbeitsplatz braucht Lese- und Schreibrecht auf diese Datei; "
                      u"bitte lassen Sie ihre Rechte prüfen."_s);
    }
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
            dying->Anhaengen(sdBuchungen, satz(sdBuchungen, 42));
            dying->Anhaengen(sdSteueraufteilung, satz(sdSteueraufteilung, 42));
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
            EXPECT_EQ(readFile(file("XXSEQINP")), "inp\r\n" + lines(satz(sdBuchungen, 42), 1));
            EXPECT_EQ(readFile(file("XXSEQISA")), lines(satz(sdSteueraufteilung, 42), 1));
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
    writeFile(SchnittstellenJournal(dir), SchnittstellenJournalText(5, {9, -1, -1}));
    // the accounting imported and emptied the posting file before the next run
    writeFile(file("XXSEQINP"), "");
    TFiBuSchnittstelle s(dir);
    s.Sperren();
    EXPECT_EQ(s.Recover([](int) { return false; }), TWiederherstellung::Zurueckgesetzt);
    EXPECT_EQ(readFile(file("XXSEQINP")), "");
}

// Old content of the three files and what a run that died added to them.
class SchnittstelleRecoverTest : public SchnittstelleTest
{
protected:
    void SetUp() override
    {
        SchnittstelleTest::SetUp();
        // transfer 4 committed earlier; run 5 died after two postings and one address
        oldInp = lines(satz(sdBuchungen, 4, 'a'), 3);
        oldIko = lines(satz(sdAnschriften, 4, 'c'), 1);
        seed(oldInp + lines(satz(sdBuchungen, 5, 'b'), 2), std::nullopt,
             oldIko + lines(satz(sdAnschriften, 5, 'd'), 1));
        groessen = {oldInp.size(), -1, oldIko.size()};
    }

    QByteArray oldInp, oldIko;
    std::array<qint64, SchnittstellenAnzahl> groessen{};
};

TEST_F(SchnittstelleRecoverTest, SoundJournalCutsTheDeadRunAway)
{
    writeFile(SchnittstellenJournal(dir), SchnittstellenJournalText(5, groessen));
    TFiBuSchnittstelle s(dir);
    s.Sperren();
    EXPECT_EQ(s.Recover([](int) { return false; }), TWiederherstellung::Zurueckgesetzt);
    EXPECT_EQ(readFile(file("XXSEQINP")), oldInp);
    EXPECT_EQ(readFile(file("XXSEQIKO")), oldIko);
    EXPECT_FALSE(QFileInfo::exists(SchnittstellenJournal(dir)));
}

// A record the dying write cut short is the run's too.
TEST_F(SchnittstelleRecoverTest, RecordCutShortAtTheEndIsTheRunsToo)
{
    for (qsizetype cut : {1, 2, 17, 20, 23, 300, 632, 633}) {
        SCOPED_TRACE(cut);
        seed(oldInp + satz(sdBuchungen, 5).left(cut), std::nullopt, oldIko);
        writeFile(SchnittstellenJournal(dir), SchnittstellenJournalText(5, groessen));
        TFiBuSchnittstelle s(dir);
        s.Sperren();
        EXPECT_EQ(s.Recover([](int) { return false; }), TWiederherstellung::Zurueckgesetzt);
        EXPECT_EQ(readFile(file("XXSEQINP")), oldInp);
    }
}

// A journal that is damaged, or whose sizes do not lead to records of its run, is refused:
// every file stays as it is, the journal too.
TEST_F(SchnittstelleRecoverTest, DamagedJournalIsRefusedAndNothingIsTouched)
{
    const QByteArray sound = SchnittstellenJournalText(5, groessen);
    const qint64 inp = oldInp.size();
    const struct
    {
        const char *name;
        QByteArray journal;
    } cases[] = {
        {"negative size", SchnittstellenJournalText(5, {-7, -1, oldIko.size()})},
        {"size not on a record boundary",
         SchnittstellenJournalText(5, {inp - 1, -1, oldIko.size()})},
        {"size inside a record", SchnittstellenJournalText(5, {inp + 300, -1, oldIko.size()})},
        {"size cut short", SchnittstellenJournalText(5, {inp / 10, -1, oldIko.size()})},
        {"size of an earlier record", SchnittstellenJournalText(5, {634, -1, oldIko.size()})},
        {"records of another run", SchnittstellenJournalText(4, groessen)},
        {"run that never wrote", SchnittstellenJournalText(6, groessen)},
        {"file of the run not new", SchnittstellenJournalText(5, {-1, -1, oldIko.size()})},
        {"address file cut inside", SchnittstellenJournalText(5, {inp, -1, 5})},
        {"plus sign", QByteArray(sound).replace("XXSEQINP=", "XXSEQINP=+")},
        {"key twice", "UebergabeNr=5\r\nXXSEQINP=0\r\nXXSEQINP=0\r\nXXSEQIKO=0\r\n"},
        {"no closing line", sound.left(sound.indexOf("Pruefsumme="))},
        {"old journal without checksum",
         "UebergabeNr=5\r\nXXSEQINP=0\r\nXXSEQISA=-1\r\nXXSEQIKO=0\r\n"},
        {"wrong checksum", QByteArray(sound).replace("UebergabeNr=5", "UebergabeNr=6")},
        {"line after the closing line", sound + "XXSEQINP=0\r\n"},
        {"empty", QByteArray()},
        {"text", "kaputt"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray inpBefore = readFile(file("XXSEQINP"));
        const QByteArray ikoBefore = readFile(file("XXSEQIKO"));
        writeFile(SchnittstellenJournal(dir), c.journal);
        TFiBuSchnittstelle s(dir);
        s.Sperren();
        try {
            s.Recover([](int) { return false; });
            ADD_FAILURE() << "recovered";
        } catch (const EInOutError &e) {
            EXPECT_EQ(e.Message(), damagedJournalText(dir));
        }
        EXPECT_EQ(readFile(file("XXSEQINP")), inpBefore);
        EXPECT_EQ(readFile(file("XXSEQIKO")), ikoBefore);
        EXPECT_FALSE(QFileInfo::exists(file("XXSEQISA")));
        EXPECT_EQ(readFile(SchnittstellenJournal(dir)), c.journal);
    }
}

// Every cut and every changed byte of a sound journal is noticed.
TEST_F(SchnittstelleRecoverTest, JournalCutOrChangedAnywhereIsRefused)
{
    const QByteArray sound = SchnittstellenJournalText(5, groessen);
    const QByteArray inpBefore = readFile(file("XXSEQINP"));
    const QByteArray ikoBefore = readFile(file("XXSEQIKO"));
    QList<QByteArray> damaged;
    for (qsizetype n = 0; n < sound.size(); ++n)
        damaged.append(sound.left(n));
    for (qsizetype i = 0; i < sound.size(); ++i) {
        for (char flip : {char(0x01), char(0x10), char(0x80)}) {
            QByteArray changed = sound;
            changed[i] = char(changed[i] ^ flip);
            damaged.append(changed);
        }
    }
    TFiBuSchnittstelle s(dir);
    s.Sperren();
    for (const QByteArray &journal : damaged) {
        writeFile(SchnittstellenJournal(dir), journal);
        EXPECT_THROW(s.Recover([](int) { return false; }), EInOutError) << journal.constData();
    }
    EXPECT_EQ(readFile(file("XXSEQINP")), inpBefore);
    EXPECT_EQ(readFile(file("XXSEQIKO")), ikoBefore);
    EXPECT_FALSE(QFileInfo::exists(file("XXSEQISA")));
}

// ---- The highest transfer number of the folder -------------------------------------------------

// A committed run keeps its number as the folder's highest, a lower one leaves it, a run
// that is rolled back or has died without committing keeps nothing, and the recovery of a
// run that had committed keeps its number.
TEST_F(SchnittstelleTest, TheHighestNumberOnlyGrowsWithCommittedRuns)
{
    const auto run = [this](int nummer, bool commit) {
        TFiBuSchnittstelle s(dir);
        s.Sperren();
        s.Oeffnen(nummer);
        s.Anhaengen(sdBuchungen, satz(sdBuchungen, nummer));
        s.Flush();
        if (commit)
            s.Commit();
        else
            s.Rollback();
    };
    const auto hoechste = [this] {
        TFiBuSchnittstelle s(dir);
        s.Sperren();
        return s.HoechsteUebergabeNr();
    };
    EXPECT_EQ(hoechste(), 0);
    run(7, true);
    EXPECT_EQ(hoechste(), 7);
    EXPECT_EQ(readFile(SchnittstellenNummerDatei(dir)), SchnittstellenNummerText(7));
    run(5, true);
    EXPECT_EQ(hoechste(), 7);
    run(9, false);
    EXPECT_EQ(hoechste(), 7);
    EXPECT_EQ(readFile(file("XXSEQINP")),
              lines(satz(sdBuchungen, 7), 1) + lines(satz(sdBuchungen, 5), 1));

    for (bool committed : {false, true}) {
        SCOPED_TRACE(committed);
        {
            TFiBuSchnittstelle dying(dir);
            dying.Sperren();
            dying.Oeffnen(11);
            dying.Anhaengen(sdBuchungen, satz(sdBuchungen, 11));
            dying.Flush();
            dying.Offenlassen();
        }
        EXPECT_EQ(hoechste(), 7);
        TFiBuSchnittstelle next(dir);
        next.Sperren();
        next.Recover([committed](int) { return committed; });
        EXPECT_EQ(next.HoechsteUebergabeNr(), committed ? 11 : 7);
    }
}

// Every cut and every changed byte of the highest number is noticed: the number is not
// guessed, the run does not start.
TEST_F(SchnittstelleTest, HighestNumberCutOrChangedAnywhereIsRefused)
{
    const QByteArray sound = SchnittstellenNummerText(42);
    QList<QByteArray> damaged;
    for (qsizetype n = 0; n < sound.size(); ++n)
        damaged.append(sound.left(n));
    for (qsizetype i = 0; i < sound.size(); ++i) {
        for (char flip : {char(0x01), char(0x10), char(0x80)}) {
            QByteArray changed = sound;
            changed[i] = char(changed[i] ^ flip);
            damaged.append(changed);
        }
    }
    damaged.append(SchnittstellenNummerText(42) + "\r\n");
    damaged.append(SchnittstellenNummerText(0));
    const QString path = SchnittstellenNummerDatei(dir);
    TFiBuSchnittstelle s(dir);
    s.Sperren();
    for (const QByteArray &text : damaged) {
        writeFile(path, text);
        try {
            s.HoechsteUebergabeNr();
            ADD_FAILURE() << "accepted: " << text.toStdString();
        } catch (const EInOutError &e) {
            EXPECT_EQ(e.Message(),
                      u"Die Datei ["_s + path +
                          u"] mit der höchsten Übergabenummer ist beschädigt. Die Übergabe an die "
                          u"FiBu wird nicht gestartet, damit keine Übergabenummer doppelt "
                          u"vergeben wird; bitte lassen Sie das Verzeichnis prüfen."_s);
        }
    }
    writeFile(path, sound);
    EXPECT_EQ(s.HoechsteUebergabeNr(), 42);
}

// ---- The folder is shared: links and other things in it ----------------------------------------

const char *const kOrdnerNamen[] = {"XXSEQ.LCK", "XXSEQ.JNL", "XXSEQ.JNL.tmp",
                                    "XXSEQINP",  "XXSEQISA",  "XXSEQIKO"};

// A link at any name of the folder makes a run stop before it writes anything, with the
// name in the message; the file the link points to stays as it was. Each name is tried
// on every way in: the check before a run, and the opens themselves.
TEST_F(SchnittstelleTest, LinkAtAnyNameIsRefusedAndItsTargetStays)
{
    const QString outside = TestSupport::FreshDir(u"schnittstelle-ziel"_s);
    const QString target = QDir(outside).filePath(u"fremd"_s);
    const QByteArray targetContent = "gehoert jemand anderem\r\n";
    for (const char *name : kOrdnerNamen) {
        for (bool check : {true, false}) {
            SCOPED_TRACE(std::string(name) + (check ? " checked" : " opened"));
            writeFile(target, targetContent);
            QDir(dir).removeRecursively();
            QDir().mkpath(dir);
            const QString link = file(name);
            ASSERT_EQ(::symlink(QFile::encodeName(target).constData(),
                                QFile::encodeName(link).constData()),
                      0);
            try {
                TFiBuSchnittstelle s(dir);
                s.Sperren(100);
                if (check)
                    s.Pruefen();
                s.Recover([](int) { return false; });
                s.Oeffnen(5);
                s.Anhaengen(sdBuchungen, satz(sdBuchungen, 5));
                s.Anhaengen(sdAnschriften, satz(sdAnschriften, 5));
                s.Flush();
                s.Commit();
                ADD_FAILURE() << "not refused";
            } catch (const EInOutError &e) {
                EXPECT_EQ(e.Message(), notRegularText(link));
            }
            EXPECT_EQ(readFile(target), targetContent);
            EXPECT_TRUE(QFileInfo(link).isSymLink());
            // no journal written (the link itself may stand at its name)
            const QFileInfo journal(SchnittstellenJournal(dir));
            EXPECT_TRUE(!journal.exists() || journal.isSymLink());
        }
    }
}

// A planted journal with a linked posting file: the next start must not cut the target.
TEST_F(SchnittstelleTest, PlantedJournalWithALinkedFileLeavesTheTarget)
{
    const QString target =
        QDir(TestSupport::FreshDir(u"schnittstelle-ziel"_s)).filePath(u"fremd"_s);
    writeFile(target, "wichtige Daten\r\n");
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(),
                        QFile::encodeName(file("XXSEQINP")).constData()),
              0);
    writeFile(SchnittstellenJournal(dir), SchnittstellenJournalText(9, {0, -1, -1}));
    TFiBuSchnittstelle s(dir);
    s.Sperren();
    EXPECT_THROW(s.Recover([](int) { return false; }), EInOutError);
    EXPECT_EQ(readFile(target), "wichtige Daten\r\n");
}

// Not only links: a folder or a FIFO at a file's name is refused too (a FIFO would block
// the open for ever).
TEST_F(SchnittstelleTest, FolderOrFifoAtAFilesNameIsRefused)
{
    for (const char *name : {"XXSEQINP", "XXSEQIKO"}) {
        for (bool fifo : {false, true}) {
            SCOPED_TRACE(std::string(name) + (fifo ? " fifo" : " folder"));
            QDir(dir).removeRecursively();
            QDir().mkpath(dir);
            const QByteArray path = QFile::encodeName(file(name));
            ASSERT_EQ(fifo ? ::mkfifo(path.constData(), 0600) : ::mkdir(path.constData(), 0700), 0);
            TFiBuSchnittstelle s(dir);
            s.Sperren();
            try {
                s.Oeffnen(5);
                ADD_FAILURE() << "not refused";
            } catch (const EInOutError &e) {
                EXPECT_EQ(e.Message(), notRegularText(file(name)));
            }
            EXPECT_FALSE(s.Geoeffnet());
            EXPECT_FALSE(QFileInfo::exists(SchnittstellenJournal(dir)));
        }
    }
}

// A temporary journal that a run left when it died is a file and is replaced.
TEST_F(SchnittstelleTest, TemporaryJournalOfADeadRunIsReplaced)
{
    writeFile(SchnittstellenJournal(dir) + u".tmp"_s, "halb");
    TFiBuSchnittstelle s(dir);
    s.Sperren();
    s.Oeffnen(3);
    EXPECT_EQ(readFile(SchnittstellenJournal(dir)), SchnittstellenJournalText(3, {-1, -1, -1}));
    EXPECT_FALSE(QFileInfo::exists(SchnittstellenJournal(dir) + u".tmp"_s));
    s.Rollback();
}

// Postings carry names and bank data: new files are for the client's group only, whatever
// the process's umask; an existing file keeps its mode. The lock, the journal and the
// highest number are the group's too: every workstation of the group must be able to take
// the lock and finish or follow another's run.
TEST_F(SchnittstelleTest, NewFilesAreReadableByTheGroupOnly)
{
    const auto mode = [this](const char *name) {
        struct stat st;
        EXPECT_EQ(::stat(QFile::encodeName(file(name)).constData(), &st), 0) << name;
        return st.st_mode & 0777;
    };
    writeFile(file("XXSEQIKO"), "");
    ::chmod(QFile::encodeName(file("XXSEQIKO")).constData(), 0600);
    int nummer = 0;
    for (mode_t mask : {mode_t(022), mode_t(0), mode_t(077)}) {
        SCOPED_TRACE(mask);
        QFile::remove(file("XXSEQINP"));
        QFile::remove(file("XXSEQISA"));
        QFile::remove(file("XXSEQ.LCK"));
        QFile::remove(file("XXSEQ.NR"));
        const mode_t previous = ::umask(mask);
        {
            TFiBuSchnittstelle s(dir);
            s.Sperren();
            s.Oeffnen(++nummer);
            EXPECT_EQ(mode("XXSEQ.JNL"), 0660u);
            s.Anhaengen(sdBuchungen, satz(sdBuchungen, nummer));
            s.Flush();
            s.Commit();
        }
        ::umask(previous);
        for (const char *name : {"XXSEQINP", "XXSEQISA", "XXSEQ.LCK", "XXSEQ.NR"})
            EXPECT_EQ(mode(name), 0660u) << name;
        {
            // an existing lock of another mode is still taken and keeps its mode
            ::chmod(QFile::encodeName(file("XXSEQ.LCK")).constData(), 0640);
            TFiBuSchnittstelle s(dir);
            EXPECT_TRUE(s.VersucheSperre(100));
            EXPECT_EQ(mode("XXSEQ.LCK"), 0640u);
        }
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(file("XXSEQIKO")).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

} // namespace

/*
 * Exercises the trace from the outside: texts go in through TraceMsg, TraceLine or the platform
 * hook and are checked as raw bytes at a TraceCapture listener or in the trace file. Small readers
 * fetch the fields from fixed offsets, so a changed layout shows up even if encoder and decoder
 * change together. The fixture removes a leftover socket and pins the clock before each test.
 * Order matters: a viewer created before InitTrace is found at once, a later one when an important
 * kind is traced. TraceActive and the attempt counter are process-wide, and the tests expect the
 * counter to read 1 right after InitTrace.
 */
#include "foundation/uTrace.h"

#include "BuildVersion.h"
#include "common/TestSupport.h"
#include "common/TraceCapture.h"
#include "platform/Codepages.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/PlatformHooks.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString Umlauts = u"Größe"_s;
// The same word in code page 1252, one byte per character. The final e is written as \x65 because
// a hex escape takes in every hex digit that follows, so a plain e would become part of \xDF.
const QByteArray UmlautsCp1252 = QByteArray("Gr\xF6\xDF\x65");

// Reads the record's fields straight from their offsets.
double RecTime(const QByteArray &r)
{
    // Copied rather than cast, since the bytes of a QByteArray are not guaranteed to be aligned
    // for a double.
    double v;
    std::memcpy(&v, r.constData() + 0, 8);
    return v;
}
quint32 RecPid(const QByteArray &r)
{
    quint32 v;
    std::memcpy(&v, r.constData() + 8, 4);
    return v;
}
int RecKind(const QByteArray &r)
{
    // The cast to quint8 keeps a byte above 127 from turning negative where char is signed.
    return static_cast<quint8>(r.at(12));
}
QByteArray RecText(const QByteArray &r)
{
    // Byte 13 holds the text length and the text starts at 14. Going by the length, not by a
    // terminator, lets a text fill its 200 bytes completely.
    return r.mid(14, static_cast<quint8>(r.at(13)));
}
QString RecTextU(const QByteArray &r)
{
    return Cp1252::toUnicode(RecText(r));
}
QByteArray RecDetail(const QByteArray &r)
{
    // The detail has no length byte. It ends at the first zero within its 2048 bytes, which run
    // from 214 to 2261.
    const QByteArray d = r.mid(214, 2048);
    return d.left(d.indexOf('\0'));
}

// Sets an environment variable (an empty value removes it) until the end of the scope.
class ScopedEnv
{
public:
    // The old value is read in the initialisers, before the body changes the variable. The name is
    // kept as a bare pointer, so it has to outlive the object; the tests pass literals.
    ScopedEnv(const char *name, const QByteArray &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv()
    {
        // m_had tells a variable that was unset from one that was set but empty, since qgetenv
        // returns an empty array for both.
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    // A copy would restore the variable a second time, possibly after somebody else had changed
    // it.
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// The user that stands for "somebody else" in the tests that run as root.
constexpr uid_t kOtherUser = 65534;

TDateTime PinnedNow()
{
    // 5 March 2024, 14:07:09.045. File mode prints it as "05.03 14:07:09.045", and the fixed value
    // makes whole records comparable.
    return EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 45);
}

class TraceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ::unlink(QFile::encodeName(TraceSocketPath()).constData());
        // With a fixed clock two records of the same content are equal byte for byte, time field
        // included.
        SetNowProvider(&PinnedNow);
    }
    // Starts the trace with a viewer listening and forgets the announcement.
    void StartWithViewer(TraceCapture &viewer)
    {
        // The viewer has to be listening already, because InitTrace is the call that is expected
        // to find it.
        InitTrace(u"lumerant"_s);
        ASSERT_TRUE(TraceActive);
        m_announced = viewer.Count();
    }
    // How many records the viewer held once the connection stood. Tests count from here, because
    // the announcement grows with the number of command line parameters.
    size_t m_announced = 0;
};

TEST_F(TraceTest, RecordHasTheFixedLayout)
{
    TraceCapture viewer(TraceCapture::ListenOnly);
    StartWithViewer(viewer);

    TraceMsg(tkSQLOpen, 3, u"SELECT * FROM "_s + Umlauts, u"Detail "_s + Umlauts);

    ASSERT_EQ(viewer.Count(), m_announced + 1);
    const QByteArray r = viewer.Last();
    // 8 bytes time, 4 process id, 1 kind, 1 text length, 200 text, 2048 detail and 2 filler bytes
    // add up to 2264.
    ASSERT_EQ(r.size(), 2264);
    EXPECT_DOUBLE_EQ(RecTime(r), PinnedNow());
    EXPECT_EQ(RecPid(r), static_cast<quint32>(getpid()));
    EXPECT_EQ(RecKind(r), 7);
    // The text takes 14 + 5 = 19 bytes in code page 1252, so the check for zeros below covers the
    // remaining 181 bytes of the text field.
    EXPECT_EQ(RecText(r), QByteArray("SELECT * FROM ") + UmlautsCp1252);
    EXPECT_EQ(RecDetail(r), QByteArray("Detail ") + UmlautsCp1252);
    // nothing of an earlier, longer record shows through behind the texts
    EXPECT_EQ(r.mid(14 + RecText(r).size(), 200 - RecText(r).size()),
              QByteArray(200 - RecText(r).size(), '\0'));
    EXPECT_EQ(r.mid(2262, 2), QByteArray(2, '\0'));

    TraceRec::Decoded dec;
    // The decoder is held against the same record that was just read by offset, so both views of
    // the layout have to agree.
    ASSERT_TRUE(TraceRec::Decode(r, dec));
    EXPECT_EQ(dec.kind, 7);
    EXPECT_EQ(dec.text, u"SELECT * FROM "_s + Umlauts);
    EXPECT_EQ(dec.detail, u"Detail "_s + Umlauts);
    EXPECT_EQ(dec.pid, static_cast<quint32>(getpid()));
}

TEST_F(TraceTest, TextAndDetailAreCutAndCleaned)
{
    struct Case
    {
        const char *name;
        QString text;
        QString detail;
        QByteArray wantText;
        QByteArray wantDetail;
    };
    const QString a250(250, u'a');
    // The change from x to y after 2040 characters makes the cut visible: 2047 bytes must end in
    // exactly seven y.
    const QString d3000 = QString(2040, u'x') + QString(960, u'y');
    // Line breaks are cleaned out of the text but kept in the detail. In the fourth case the line
    // feed goes first and 200 b remain; cutting before cleaning would leave 199.
    const std::vector<Case> cases = {
        {"long text cut to 200", a250, {}, QByteArray(200, 'a'), {}},
        {"CR becomes blank, LF removed", u"Zeile 1\r\nZeile 2"_s, {}, "Zeile 1 Zeile 2", {}},
        {"other control characters removed", u"A\tB"_s + QChar(1) + u"C"_s, {}, "ABC", {}},
        {"cut counts after cleaning",
         u"\n"_s + QString(200, u'b') + u"c"_s,
         {},
         QByteArray(200, 'b'),
         {}},
        {"detail cut to 2047", u"t"_s, d3000, "t", QByteArray(2040, 'x') + QByteArray(7, 'y')},
        {"detail keeps line breaks", u"t"_s, u"a\r\nb"_s, "t", "a\r\nb"},
    };
    TraceCapture viewer(TraceCapture::ListenOnly);
    StartWithViewer(viewer);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TraceMsg(tkHint, 0, c.text, c.detail);
        const QByteArray r = viewer.Last();
        ASSERT_EQ(r.size(), 2264);
        EXPECT_EQ(RecText(r), c.wantText);
        EXPECT_EQ(RecDetail(r), c.wantDetail);
        // The longest detail puts this zero at 214 + 2047 = 2261, the last byte of the field,
        // which is why 2047 and not 2048 bytes fit.
        EXPECT_EQ(r.at(214 + c.wantDetail.size()), '\0');
    }
}

TEST_F(TraceTest, EveryKindCarriesItsNumberAndName)
{
    // The index is the kind's number on the wire, so the order is part of the protocol. A new kind
    // needs its name here too, because the loop indexes this list up to TraceKindCount. Names are
    // padded to nine characters, which lines up the columns of the trace file.
    const char *names[] = {"Other    ", "Error    ", "Open     ", "Close    ", "Create   ",
                           "Destroy  ", "SQL Exec ", "SQL Open ", "GetData  ", "Start    ",
                           "Finish   ", "Error SQL", "Enter    ", "Leave    ", "Settings ",
                           "Translate", "Profiling", "Warning  ", "Hint     ", "Value    ",
                           "SetData  ", "NetCom   ", "Printing ", "Painting "};
    TraceCapture viewer(TraceCapture::ListenOnly);
    StartWithViewer(viewer);
    for (int kind = 0; kind < TraceKindCount; ++kind) {
        EXPECT_EQ(TraceKindName(kind), QString::fromLatin1(names[kind]));
        EXPECT_EQ(TraceKindName(kind).size(), 9);
        TraceLine(kind, u"k"_s);
        EXPECT_EQ(RecKind(viewer.Last()), kind);
    }
    // One record per kind: with a viewer connected no kind is filtered out.
    EXPECT_EQ(viewer.Count(), m_announced + TraceKindCount);
}

TEST_F(TraceTest, WithoutViewerOnlyImportantKindsLookForIt)
{
    InitTrace(u"lumerant"_s);
    EXPECT_FALSE(TraceActive);
    // The search made by InitTrace itself, which fails because nobody listens.
    EXPECT_EQ(TraceConnectAttempts(), 1);
    for (int kind = 0; kind < TraceKindCount; ++kind) {
        SCOPED_TRACE(kind);
        const int before = TraceConnectAttempts();
        TraceMsg(kind, 0, u"text"_s, u"detail"_s);
        // Error, Error SQL, Warning and NetCom. The numbers are written out so that the test does
        // not take its answer from IsImportantTraceKind, which it checks two lines further down.
        const bool important = kind == 1 || kind == 11 || kind == 17 || kind == 21;
        // An important kind costs one search each time while no viewer is there; the others cost
        // none, so frequent traces stay cheap.
        EXPECT_EQ(TraceConnectAttempts() - before, important ? 1 : 0);
        EXPECT_EQ(IsImportantTraceKind(kind), important);
    }
    EXPECT_FALSE(TraceActive);
}

// The lower layers ask before building a trace text: without a viewer only the kinds
// that look for it again are wanted; a viewer or the trace file wants every kind.
TEST_F(TraceTest, LowerLayersBuildTraceTextsOnlyForWhatIsWritten)
{
    InitTrace(u"lumerant"_s);
    ASSERT_FALSE(TraceActive);
    for (int kind = 0; kind < TraceKindCount; ++kind)
        EXPECT_EQ(Platform::TraceWanted(kind), IsImportantTraceKind(kind)) << kind;

    // No viewer is connected at this point, so the file alone has to make every kind wanted.
    SetTraceFileMode(true);
    for (int kind = 0; kind < TraceKindCount; ++kind)
        EXPECT_TRUE(Platform::TraceWanted(kind)) << kind;
    // Switched off again, so that the next round of wanted kinds can be due to the viewer alone.
    SetTraceFileMode(false);

    TraceCapture viewer(TraceCapture::ListenOnly);
    TraceMsg(tkWarning, 0, u"Warnung"_s); // finds the viewer
    ASSERT_TRUE(TraceActive);
    for (int kind = 0; kind < TraceKindCount; ++kind)
        EXPECT_TRUE(Platform::TraceWanted(kind)) << kind;

    DoneTrace();
    // tkErrorSQL was wanted even without a viewer, so a refusal here shows that DoneTrace ends the
    // trace altogether and not just the connection.
    EXPECT_FALSE(Platform::TraceWanted(tkErrorSQL));
}

TEST_F(TraceTest, LateViewerGetsTheAnnouncementBeforeTheFirstImportantRecord)
{
    InitTrace(u"lumerant"_s);
    ASSERT_FALSE(TraceActive);
    TraceCapture viewer(TraceCapture::ListenOnly);

    // An ordinary kind neither searches nor is kept for later: the record is dropped, although a
    // viewer is listening by now.
    TraceMsg(tkStart, 0, u"nicht gesendet"_s);
    EXPECT_EQ(viewer.Count(), 0u);
    EXPECT_EQ(TraceConnectAttempts(), 1);

    TraceMsg(tkWarning, 0, u"Warnung"_s);
    EXPECT_TRUE(TraceActive);
    EXPECT_EQ(TraceConnectAttempts(), 2);

    const std::vector<QByteArray> recs = viewer.RawRecords();
    // the command line as started (the test main's argument parsing shortens argv)
    QFile cmdline(u"/proc/self/cmdline"_s);
    ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
    QStringList args;
    // Each argument in this file ends with a zero byte. Chopping the last one keeps split from
    // adding an empty argument at the end.
    for (const QByteArray &arg : cmdline.readAll().chopped(1).split('\0'))
        args.append(QFile::decodeName(arg));
    // version, system, command line, then one line per parameter including the program
    ASSERT_EQ(recs.size(), 3 + args.size() + 1);
    // Leaves out the last record, which is the warning that triggered the search.
    for (size_t i = 0; i + 1 < recs.size(); ++i)
        EXPECT_EQ(RecKind(recs[i]), tkSettings) << i;
    EXPECT_EQ(RecTextU(recs[0]),
              u"TESTS_FOUNDATION Version: %1.%2.%3.%4"_s.arg(MORVEK_VERSION_MAJOR)
                  .arg(MORVEK_VERSION_MINOR)
                  .arg(MORVEK_VERSION_PATCH)
                  .arg(MORVEK_VERSION_TWEAK));
    EXPECT_TRUE(RecTextU(recs[1]).startsWith(u"Running on Linux["_s)) << RecText(recs[1]).data();
    EXPECT_TRUE(RecTextU(recs[2]).startsWith(u"CmdLine: ["_s));
    EXPECT_TRUE(RecTextU(recs[2]).contains(u"tests_foundation"_s));
    // Entry 0 shows the resolved program path, not args[0], which may be a relative path. That is
    // why the loop below starts at 1.
    EXPECT_EQ(RecTextU(recs[3]), u"%0 ["_s + QCoreApplication::applicationFilePath() + u']');
    // Parameter i stands in record 3 + i. Both sides are cut to 200 because a long parameter is
    // cut in the record as well.
    for (qsizetype i = 1; i < args.size(); ++i)
        EXPECT_EQ(RecTextU(recs[3 + i]).left(200),
                  (u'%' + QString::number(i) + u" ["_s + args[i] + u']').left(200));
    EXPECT_EQ(RecKind(recs.back()), tkWarning);
    EXPECT_EQ(RecTextU(recs.back()), u"Warnung"_s);

    // once found, ordinary kinds go through without another search
    TraceMsg(tkStart, 0, u"jetzt gesendet"_s);
    EXPECT_EQ(RecTextU(viewer.Last()), u"jetzt gesendet"_s);
    EXPECT_EQ(TraceConnectAttempts(), 2);
}

TEST_F(TraceTest, TraceLineEqualsTraceMsgWithoutDetail)
{
    TraceCapture viewer(TraceCapture::ListenOnly);
    StartWithViewer(viewer);
    TraceLine(tkEnter, u"TfMain.FormShow"_s);
    const QByteArray viaLine = viewer.Last();
    TraceMsg(tkEnter, 0, u"TfMain.FormShow"_s, QString());
    // Compares the complete records including the time, which works because the clock is pinned.
    EXPECT_EQ(viewer.Last(), viaLine);
}

TEST_F(TraceTest, PlatformTracesReachTheViewerAfterInit)
{
    TraceCapture viewer(TraceCapture::ListenOnly);
    StartWithViewer(viewer);
    // Goes in through the platform layer, which reaches the viewer by way of the hook that
    // InitTrace sets up.
    Platform::Trace(tkErrorSQL, u"ODBC: failed"_s, u"SELECT 1"_s);
    EXPECT_EQ(RecKind(viewer.Last()), tkErrorSQL);
    EXPECT_EQ(RecText(viewer.Last()), QByteArray("ODBC: failed"));
    EXPECT_EQ(RecDetail(viewer.Last()), QByteArray("SELECT 1"));

    ResetTrace();
    const size_t before = viewer.Count();
    // After ResetTrace the same call must still be allowed and simply have no effect.
    Platform::Trace(tkErrorSQL, u"nach dem Ende"_s);
    EXPECT_EQ(viewer.Count(), before);
}

TEST_F(TraceTest, ClosedViewerLosesRecordsWithoutHarm)
{
    auto viewer = std::make_unique<TraceCapture>(TraceCapture::ListenOnly);
    StartWithViewer(*viewer);
    viewer->Stop();
    // writing to the closed link must neither kill the process nor raise
    for (int i = 0; i < 3; ++i)
        TraceMsg(tkError, 0, u"niemand hört zu"_s, QString(3000, u'x'));
    // A lost viewer does not switch the trace off. The records go nowhere, and the attempt count
    // staying at 1 shows that not even tkError searches again.
    EXPECT_TRUE(TraceActive);
    EXPECT_EQ(TraceConnectAttempts(), 1);
}

TEST_F(TraceTest, TracingFromTwoThreadsKeepsRecordsWhole)
{
    TraceCapture viewer(TraceCapture::ListenOnly);
    StartWithViewer(viewer);
    constexpr int PerThread = 300;
    // Each record describes itself: the text carries thread and number, the detail has 100 + i
    // characters, b for thread 1 and c for thread 2. Parts of two records mixed together would
    // break that match.
    auto work = [](int id) {
        for (int i = 0; i < PerThread; ++i)
            TraceMsg(tkErrorSQL, 0, u"Thread %1 Satz %2"_s.arg(id).arg(i),
                     QString(100 + i, QChar(u'a' + id)));
    };
    std::thread t1(work, 1);
    std::thread t2(work, 2);
    t1.join();
    t2.join();

    const std::vector<QByteArray> recs = viewer.RawRecords();
    ASSERT_EQ(recs.size(), m_announced + 2 * PerThread);
    // The next number expected from each thread, indexed by its id; slot 0 stays unused. The two
    // threads may interleave in any way, so order is checked per thread.
    int next[3] = {0, 0, 0};
    for (size_t i = m_announced; i < recs.size(); ++i) {
        const QStringList parts = RecTextU(recs[i]).split(u' ');
        ASSERT_EQ(parts.size(), 4);
        const int id = parts[1].toInt();
        const int n = parts[3].toInt();
        // Has to stop the test on failure, because id is used as an index into next right after.
        ASSERT_TRUE(id == 1 || id == 2);
        // each thread's records arrive in order and with their own detail
        EXPECT_EQ(n, next[id]++);
        EXPECT_EQ(RecDetail(recs[i]), QByteArray(100 + n, static_cast<char>('a' + id)));
    }
    EXPECT_EQ(viewer.Stray(), 0);
}

TEST_F(TraceTest, FileModeWritesOneLinePerRecord)
{
    // The test does not create the folder sub, so opening the file below also shows that the trace
    // makes missing folders.
    const QString file = TestSupport::FreshDir(u"tracefile"_s) + u"/sub/trace.txt"_s;
    InitTrace(u"lumerant"_s);
    SetTraceFileName(file);
    SetTraceFileMode(true);
    // Noted after the search by InitTrace. The count must not move afterwards, although tkErrorSQL
    // would look for a viewer outside file mode.
    const int attempts = TraceConnectAttempts();

    TraceMsg(tkOpen, 2, Umlauts + u" öffnen"_s, u"wird nicht geschrieben"_s);
    TraceLine(tkErrorSQL, u"zwei\r\nZeilen"_s);

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Name in nine columns, day and month, time, then the cleaned text in code page 1252; the
    // detail is left out. Both f are written as \x66 because they are hex digits and would extend
    // the escape before them.
    const QByteArray want = "Open      05.03 14:07:09.045 " + UmlautsCp1252 +
                            " \xF6\x66\x66nen\n"
                            "Error SQL 05.03 14:07:09.045 zwei Zeilen\n";
    EXPECT_EQ(f.readAll(), want);
    EXPECT_EQ(TraceConnectAttempts(), attempts);
}

TEST_F(TraceTest, DefaultTraceFileLiesBesideTheProgramWhenWritable)
{
    const QString programDir = QCoreApplication::applicationDirPath();
    // The expected place depends on where the tests run, so the test asks the same question,
    // whether the program folder is writable, and covers the branch that applies.
    if (QFileInfo(programDir).isWritable())
        EXPECT_EQ(DefaultTraceFileName(u"lumerant"_s), programDir + u"/trace.txt"_s);
    else
        EXPECT_EQ(DefaultTraceFileName(u"lumerant"_s),
                  TestSupport::RunDir() + u"/.local/share/lumerant/trace.txt"_s);
    InitTrace(u"lumerant"_s);
    EXPECT_EQ(TraceFileName(), DefaultTraceFileName(u"lumerant"_s));
    // InitTrace settles the file name but does not turn file mode on.
    EXPECT_FALSE(TraceFileMode());
}

TEST_F(TraceTest, SystemErrorsAreTracedAndTheCallersErrnoKept)
{
    TraceCapture viewer(TraceCapture::ListenOnly);
    StartWithViewer(viewer);

    // A trace call placed between a failing system call and its error check must not change what
    // the caller reads.
    errno = EACCES;
    TraceLine(tkHint, u"ändert errno nicht"_s);
    EXPECT_EQ(errno, EACCES);

    errno = ENOENT;
    const QString sysText = QString::fromLocal8Bit(strerror(ENOENT));
    EXPECT_EQ(SysErrorText(), sysText);
    TraceIfLastError(u"Datei lesen:"_s);
    // Reporting the error uses it up, so the second call further down finds errno at 0 and sends
    // nothing.
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(RecKind(viewer.Last()), tkError);
    // The number in brackets is errno; ENOENT is 2 on Linux.
    EXPECT_EQ(RecTextU(viewer.Last()), u"Datei lesen: "_s + sysText + u"[2]"_s);

    const size_t before = viewer.Count();
    TraceIfLastError(u"nichts"_s);
    EXPECT_EQ(viewer.Count(), before);
}

// Without $XDG_RUNTIME_DIR the socket lies in our own folder in the temporary folder;
// the program goes through it only while nobody else can reach into it.
TEST_F(TraceTest, OwnSocketFolderIsUsedOnlyWhilePrivate)
{
    struct Case
    {
        const char *what;
        mode_t mode;
        bool link;     // the folder is a link to a private folder
        bool stranger; // the folder belongs to somebody else (root only)
        bool used;
    };
    // Each refused case differs from the private one in a single property, so a failure points to
    // the rule that broke. Mode 0701 shows that one stray bit for others is enough.
    const Case cases[] = {
        {"private", 0700, false, false, true},
        {"group may read", 0750, false, false, false},
        {"others may enter", 0701, false, false, false},
        {"open to all", 0777, false, false, false},
        {"a link", 0700, true, false, false},
        {"somebody else's", 0700, false, true, false},
    };
    {
        // never a folder in the root: a $TMPDIR that names no folder means /tmp
        ScopedEnv tmpdir("TMPDIR", "/gibt/es/nicht");
        // The empty value removes the variable, which makes TraceSocketDir fall back to the
        // temporary folder.
        ScopedEnv runtime("XDG_RUNTIME_DIR", QByteArray());
        EXPECT_EQ(TraceSocketDir(), u"/tmp/TfTraceWindow-"_s + QString::number(::geteuid()));
    }
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.stranger && ::geteuid() != 0)
            continue; // only root can give a folder away
        // The socket folder's name depends on the user id alone, so each case needs a temporary
        // folder of its own.
        const QString tmp = TestSupport::FreshDir(u"trace-tmp-%1"_s.arg(++n));
        ScopedEnv tmpdir("TMPDIR", QFile::encodeName(tmp));
        ScopedEnv runtime("XDG_RUNTIME_DIR", QByteArray());
        const QString dir = TraceSocketDir();
        ASSERT_EQ(dir, tmp + u"/TfTraceWindow-"_s + QString::number(::geteuid()));
        const QByteArray native = QFile::encodeName(dir);
        if (c.link) {
            // The target is a private folder of the right owner. The link itself is the only
            // reason left to refuse it.
            const QByteArray real = QFile::encodeName(tmp + u"/real"_s);
            ASSERT_EQ(::mkdir(real.constData(), 0700), 0);
            ASSERT_EQ(::symlink(real.constData(), native.constData()), 0);
        } else {
            ASSERT_EQ(::mkdir(native.constData(), 0700), 0);
            // mkdir applies the umask to the mode, so chmod sets the exact bits that the case asks
            // for.
            ASSERT_EQ(::chmod(native.constData(), c.mode), 0);
        }
        if (c.stranger) {
            ASSERT_EQ(::chown(native.constData(), kOtherUser, kOtherUser), 0);
        }

        TraceCapture viewer(TraceCapture::ListenOnly);
        ConnectToTracer();
        EXPECT_EQ(TraceActive.load(), c.used);
        // An important kind searches again, so this shows that a refused folder is refused on the
        // second try too.
        TraceMsg(tkErrorSQL, 0, u"SELECT NAME FROM BENUTZER WHERE ID = 1"_s);
        EXPECT_EQ(TraceActive.load(), c.used);
        // Drops the connection so that the next case starts with TraceActive false.
        ResetTrace();
        viewer.Stop();
        EXPECT_EQ(viewer.Count() > 0, c.used);
    }
}

TEST_F(TraceTest, ViewerMakesItsFolderPrivateOrSaysWhyNot)
{
    const QString tmp = TestSupport::FreshDir(u"trace-viewer-tmp"_s);
    ScopedEnv tmpdir("TMPDIR", QFile::encodeName(tmp));
    ScopedEnv runtime("XDG_RUNTIME_DIR", QByteArray());
    const QString dir = TraceSocketDir();
    const QByteArray native = QFile::encodeName(dir);
    QString error;
    ASSERT_TRUE(PrepareTraceSocketDir(&error)) << error.toStdString();
    struct stat st;
    // lstat looks at the entry itself, where stat would follow a link and describe its target.
    ASSERT_EQ(::lstat(native.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_TRUE(PrepareTraceSocketDir(&error)) << error.toStdString(); // found as it was left

    // A folder that is already open to others is reported and not quietly tightened. The message
    // gives its rights in octal.
    ASSERT_EQ(::chmod(native.constData(), 0755), 0);
    EXPECT_FALSE(PrepareTraceSocketDir(&error));
    EXPECT_EQ(error, u"Der Ordner %1 für den Trace-Betrachter ist auch für andere Benutzer "
                     u"zugänglich (Rechte 755 statt 700)."_s.arg(dir));
    ASSERT_EQ(::rmdir(native.constData()), 0);
    // /tmp is a real folder, so only a check that does not follow the link can tell the
    // difference.
    ASSERT_EQ(::symlink("/tmp", native.constData()), 0);
    EXPECT_FALSE(PrepareTraceSocketDir(&error));
    EXPECT_EQ(
        error,
        u"Der Ordner %1 für den Trace-Betrachter ist kein Ordner (oder ein Verweis)."_s.arg(dir));
}

// A listener of another user (here: one that was set up by root and then became
// "nobody") is never taken for the viewer, however it answers.
TEST_F(TraceTest, ViewerOfAnotherUserGetsNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "listening as another user needs root";
    const QByteArray path = QFile::encodeName(TraceSocketPath());
    ::unlink(path.constData());
    // Zeroed first, so the path copied without its terminator still ends in a zero.
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    // Two pipes link the processes: ready tells the parent that the child is listening, report
    // brings back the number of bytes the child received.
    int ready[2];
    int report[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only system calls from here: the child of a threaded program.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // The order matters. bind runs while the process is still root and may write to the
        // folder. The group changes before the user, since afterwards the right to do so is gone.
        // listen comes last, because on Linux a connecting client is shown the identity the
        // listener had at that call.
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
            ::setresgid(kOtherUser, kOtherUser, kOtherUser) != 0 ||
            ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0 || ::listen(fd, 4) != 0)
            ::_exit(2);
        (void)!::write(ready[1], "r", 1);
        long total = 0;
        const int conn = ::accept(fd, nullptr, nullptr);
        if (conn >= 0) {
            // answers like the real viewer, so a sender that trusts it goes on sending
            char buf[4096];
            long acked = 0;
            ssize_t got;
            while ((got = ::read(conn, buf, sizeof buf)) > 0) {
                total += got;
                // One byte is returned for each complete record received so far. With records of
                // 2264 bytes, 4096 bytes give one answer and the second follows at 4528.
                for (; (acked + 1) * TraceRec::Size <= total; ++acked)
                    (void)!::write(conn, "\1", 1);
            }
        }
        (void)!::write(report[1], &total, sizeof total);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(report[1]);
    char byte = 0;
    // The parent has closed its own writing end, so if the child exits early this read returns 0
    // instead of waiting forever.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the other user's listener did not start";

    ConnectToTracer();
    EXPECT_FALSE(TraceActive.load());
    TraceMsg(tkErrorSQL, 0, u"SELECT NAME FROM BENUTZER WHERE ID = 1"_s); // looks again
    EXPECT_FALSE(TraceActive.load());
    ResetTrace();

    // Starts at -1, so a missing report cannot pass for the expected 0 bytes.
    long received = -1;
    pollfd pfd{report[0], POLLIN, 0};
    // The child reports once its connection is closed. The limit of ten seconds keeps the test
    // from hanging if no connection was made.
    if (::poll(&pfd, 1, 10000) == 1) {
        EXPECT_EQ(::read(report[0], &received, sizeof received), ssize_t(sizeof received));
    } else {
        // In this case the child may still be waiting in accept; the kill below ends it so that
        // waitpid can return.
        ADD_FAILURE() << "the other user's listener was never connected to";
    }
    EXPECT_EQ(received, 0) << "bytes the other user received";
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(report[0]);
    ::unlink(path.constData());
}

TEST_F(TraceTest, DoneTraceSendsTheLastRecordAndCloses)
{
    TraceCapture viewer(TraceCapture::ListenOnly);
    StartWithViewer(viewer);
    errno = 0;
    DoneTrace();
    EXPECT_FALSE(TraceActive);
    const QByteArray r = viewer.Last();
    // The closing record has to be sent before the connection goes down, or the viewer would not
    // have it as its last one.
    EXPECT_EQ(RecKind(r), tkOther);
    const QString text = RecTextU(r);
    EXPECT_TRUE(text.startsWith(u"uTrace.finalization ["_s +
                                QCoreApplication::applicationFilePath() + u"] HSharedMem=$"_s))
        << text.toStdString();
    // What follows the last $ has eight characters, whatever the value is.
    EXPECT_EQ(text.section(u'$', -1).size(), 8);
}

// Whatever a caller passes, a secret written as "NAME=VALUE" leaves the process masked,
// to the viewer as to the trace file.
TEST_F(TraceTest, SecretsInAnyTextAreMasked)
{
    struct Case
    {
        QString text;
        QString detail;
        QString tracedText;
        QString tracedDetail;
    };
    // The blanks around the equals sign and the line breaks survive, only the value is replaced. A
    // value that is already masked stays as it is, and UID and ID do not count as secrets.
    const Case cases[] = {
        {u"Verbindung DSN=fibu;PWD = geheim"_s, QString(), u"Verbindung DSN=fibu;PWD = *****"_s,
         QString()},
        {u"Anmeldung"_s, u"USER NAME=sa\r\nPASSWORD=geheim\r\nKennwort=geheim"_s, u"Anmeldung"_s,
         u"USER NAME=sa\r\nPASSWORD=*****\r\nKennwort=*****"_s},
        {u"uRegistry.GetHKLocal([S], [SQL-Zugangsinformationen])=[*****]"_s, QString(),
         u"uRegistry.GetHKLocal([S], [SQL-Zugangsinformationen])=[*****]"_s, QString()},
        {u"DSN=fibu;UID=sa"_s, u"ID=[5]"_s, u"DSN=fibu;UID=sa"_s, u"ID=[5]"_s},
    };
    TraceCapture viewer(TraceCapture::ListenOnly);
    StartWithViewer(viewer);
    for (const Case &c : cases)
        TraceMsg(tkError, 0, c.text, c.detail);
    const auto recs = viewer.RawRecords();
    // One record per case, so the loop can match record m_announced + i with case i.
    ASSERT_EQ(recs.size(), m_announced + std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(RecTextU(recs[m_announced + i]), cases[i].tracedText);
        EXPECT_EQ(Cp1252::toUnicode(RecDetail(recs[m_announced + i])), cases[i].tracedDetail);
    }

    const QString file = TestSupport::FreshDir(u"trace-secrets"_s) + u"/trace.txt"_s;
    SetTraceFileName(file);
    // Turned on while the viewer is still connected, to send the same kind of text down the file
    // path.
    SetTraceFileMode(true);
    TraceLine(tkSettings, u"DSN=fibu;Pwd=geheim"_s);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray written = f.readAll();
    // Only the end is compared, because kind and time come first on the line.
    EXPECT_TRUE(written.endsWith("DSN=fibu;Pwd=*****\n")) << written.constData();
    EXPECT_FALSE(written.contains("geheim"));
}

// A row of four fields, one of which cannot be read.

} // namespace

/*
 * Runs raw print jobs against an in-memory spooler and checks the bytes, the order of the calls
 * and the result. RawPrintHooks is shared by the whole process: the fixture installs a session
 * factory and a printer name before each of its tests and resets both afterwards. The sessions
 * write into one FakeSpooler owned by the fixture, which also holds the switches that make a step
 * fail. The failure tests show which closing calls still run after a step has gone wrong. The last
 * test leaves the hooks empty and so reaches the real print system.
 */
#include "reportengine/uPrinter.h"

#include "common/TestSupport.h"
#include "common/TraceCapture.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kLabelPrinter = u"Zebra_Lager"_s;
// The umlaut, the bullet and the euro sign take one byte each in Windows-1252. The last two are
// not in Latin-1, so a conversion to Latin-1 would not pass.
const QString kEplWithUmlaut = u"\nJF\nS1\nN\nA10,10,0,3,1,1,N,\"Müller • 5€\"\nP1\n"_s;

// A spooler that keeps the calls and the job, and fails where a test asks it to.
struct FakeSpooler
{
    struct Job
    {
        QString printer, docName, dataType;
        int pages = 0;
        QByteArray data;
        bool ended = false;
    };
    QStringList printers = {kLabelPrinter};
    QStringList calls;
    std::vector<Job> jobs;
    bool failStartDoc = false;
    bool failEndDoc = false;
    // A write that takes fewer bytes reports it only through its return value, so the caller has
    // to compare the counts.
    qint64 takeAtMost = -1; // -1: everything
    bool throwOnWrite = false;
};

class FakeSpoolerSession : public IRawPrintSpooler
{
public:
    explicit FakeSpoolerSession(FakeSpooler &fake) : f(fake) {}
    bool OpenPrinter(const QString &name) override
    {
        f.calls << u"open"_s;
        printer = name;
        return f.printers.contains(name);
    }
    bool StartDoc(const QString &docName, const QString &dataType) override
    {
        f.calls << u"startdoc"_s;
        // A refused document leaves no entry in jobs, so the page and write calls, which use
        // jobs.back(), must not follow.
        if (f.failStartDoc)
            return false;
        f.jobs.push_back({printer, docName, dataType, 0, {}, false});
        return true;
    }
    bool StartPage() override
    {
        f.calls << u"startpage"_s;
        ++f.jobs.back().pages;
        return true;
    }
    qint64 Write(const QByteArray &data) override
    {
        f.calls << u"write"_s;
        if (f.throwOnWrite)
            throw EInOutError(u"Verbindung zum Drucker verloren"_s);
        // With takeAtMost at 2, "N\nP1" is cut to "N\n" and the call returns 2.
        const QByteArray taken = f.takeAtMost < 0 ? data : data.left(f.takeAtMost);
        f.jobs.back().data += taken;
        return taken.size();
    }
    bool EndPage() override
    {
        f.calls << u"endpage"_s;
        return true;
    }
    bool EndDoc() override
    {
        f.calls << u"enddoc"_s;
        // The job is marked as ended even when the result is a failure, because the call itself
        // did take place.
        f.jobs.back().ended = true;
        return !f.failEndDoc;
    }
    void ClosePrinter() override { f.calls << u"close"_s; }

private:
    // A reference, so the record is still there for the checks when the session has been
    // destroyed.
    FakeSpooler &f;
    QString printer;
};

class RawPrintTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The factory makes a new session per call, and each one records into the same fake. It
        // captures this, so it must not outlive the fixture; TearDown removes it.
        RawPrintHooks().CreateSpooler = [this] {
            return std::make_unique<FakeSpoolerSession>(fake);
        };
        RawPrintHooks().CurrentPrinterName = [] { return kLabelPrinter; };
    }
    void TearDown() override { RawPrintHooks() = TRawPrintHooks{}; }

    FakeSpooler fake;
};

TEST_F(RawPrintTest, SendsTheTextAsOneRawJobInWindows1252)
{
    EXPECT_EQ(GetCurrentPrinterName(), kLabelPrinter);
    EXPECT_TRUE(RawPrintToCurrentPrinter(kEplWithUmlaut));
    ASSERT_EQ(fake.jobs.size(), 1u);
    const FakeSpooler::Job &job = fake.jobs[0];
    EXPECT_EQ(job.printer, kLabelPrinter);
    EXPECT_EQ(job.docName, u"My Document"_s);
    EXPECT_EQ(job.dataType, u"RAW"_s);
    EXPECT_EQ(job.pages, 1);
    EXPECT_EQ(job.data, QByteArray("\nJF\nS1\nN\nA10,10,0,3,1,1,N,\"M\xfcller \x95 5\x80\"\nP1\n"));
    EXPECT_EQ(fake.calls, QStringList({u"open"_s, u"startdoc"_s, u"startpage"_s, u"write"_s,
                                       u"endpage"_s, u"enddoc"_s, u"close"_s}));
}

TEST_F(RawPrintTest, EmptyTextIsAJobWithAnEmptyPage)
{
    // Zero bytes wanted and zero bytes taken agree, so this is a success and not a short write.
    EXPECT_TRUE(RawPrint(kLabelPrinter, QByteArray(), 0));
    ASSERT_EQ(fake.jobs.size(), 1u);
    EXPECT_EQ(fake.jobs[0].pages, 1);
    EXPECT_TRUE(fake.jobs[0].data.isEmpty());
    EXPECT_TRUE(fake.jobs[0].ended);
}

TEST_F(RawPrintTest, FailuresGiveFalseWithoutMessage)
{
    struct Case
    {
        const char *name;
        std::function<void(FakeSpooler &)> arrange;
        QString printer;
        qint64 count;
        QStringList calls;
    };
    const QStringList all = {u"open"_s,    u"startdoc"_s, u"startpage"_s, u"write"_s,
                             u"endpage"_s, u"enddoc"_s,   u"close"_s};
    // "N\nP1" has 4 bytes, so a count of 4 is the whole text and 9 is more than there is. Close
    // follows only a successful open, and once the document has started, the later steps run to
    // the end even though the result is false.
    const Case cases[] = {
        {"unknown printer", [](FakeSpooler &) {}, u"Gibt_es_nicht"_s, 4, {u"open"_s}},
        {"document refused",
         [](FakeSpooler &f) { f.failStartDoc = true; },
         kLabelPrinter,
         4,
         {u"open"_s, u"startdoc"_s, u"close"_s}},
        {"short write", [](FakeSpooler &f) { f.takeAtMost = 2; }, kLabelPrinter, 4, all},
        {"job refused at the end", [](FakeSpooler &f) { f.failEndDoc = true; }, kLabelPrinter, 4,
         all},
        {"count beyond the data", [](FakeSpooler &) {}, kLabelPrinter, 9, all},
    };
    for (const Case &c : cases) {
        // Resets the switches, jobs and calls of the case before; the factory still refers to the
        // same object.
        fake = FakeSpooler{};
        c.arrange(fake);
        EXPECT_FALSE(RawPrint(c.printer, "N\nP1", c.count)) << c.name;
        EXPECT_EQ(fake.calls, c.calls) << c.name;
    }
    EXPECT_TRUE(TestSupport::Responder().messages.isEmpty());
}

TEST_F(RawPrintTest, CleanUpRunsWhenAStepRaises)
{
    fake.throwOnWrite = true;
    // The count of 5 is the full text. The call list matches that of a good job, so page, document
    // and printer are closed before the exception reaches the caller.
    EXPECT_THROW(RawPrint(kLabelPrinter, "N\nP1\n", 5), EInOutError);
    EXPECT_EQ(fake.calls, QStringList({u"open"_s, u"startdoc"_s, u"startpage"_s, u"write"_s,
                                       u"endpage"_s, u"enddoc"_s, u"close"_s}));
}

TEST_F(RawPrintTest, AFailedJobIsTracedAndReported)
{
    TraceCapture trace;
    fake.failEndDoc = true;
    EXPECT_FALSE(RawPrintToCurrentPrinter(u"N\nP1\n"_s));
    const auto errors = trace.OfKind(tkError);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].text.contains(kLabelPrinter)) << errors[0].text.toStdString();
}

// Without hooks the job goes to CUPS, which knows no such printer (with or without a
// running scheduler).
TEST(RawPrintCupsTest, UnknownPrinterGivesFalse)
{
    // With a factory still installed the job would go to a fake and never reach CUPS, so this is
    // checked first.
    ASSERT_FALSE(RawPrintHooks().CreateSpooler);
    EXPECT_FALSE(RawPrint(u"Morvek_Test_Drucker_gibt_es_nicht"_s, "N\nP1\n", 5));
}

} // namespace

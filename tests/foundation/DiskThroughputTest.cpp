// The throughput measurement: both passes over whole blocks, the pause between them, a
// stop asked for midway, and a file of that name that is never touched.
#include "foundation/DiskThroughput.h"

#include "common/TestSupport.h"
#include "platform/Exception.h"

#include <QtCore/QDir>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Turns the observer's callbacks into short texts, so that a whole run can be compared as one
// list. The callbacks hold a pointer to this object, so it must outlive the run and stay where it
// is.
struct Log
{
    bool created = false;
    QStringList events;
    // The limit counts every recorded event, pauses and reads included; a negative value never
    // stops the run.
    TDiskThroughput::TObserver Observer(int stopAfterWrites = -1)
    {
        TDiskThroughput::TObserver o;
        o.Created = [this] { created = true; };
        // The fourth argument is left out of the event text.
        o.Progress = [this](bool write, int block, qint64 bytes, qint64) {
            events << u"%1 %2 %3"_s.arg(write ? u"w"_s : u"r"_s).arg(block).arg(bytes);
        };
        o.Pausing = [this](double remaining) { events << u"pause %1"_s.arg(remaining); };
        // Waiting returns at once, so the pause is reported step by step without taking real time.
        o.Wait = [](int) {};
        o.Stopped = [this, stopAfterWrites] {
            return stopAfterWrites >= 0 && events.size() >= stopAfterWrites;
        };
        return o;
    }
};

constexpr qint64 kBlock = TDiskThroughput::BlockSize;

TEST(DiskThroughputTest, WritesPausesAndReadsWholeBlocksAndLeavesNoFile)
{
    const QString dir = TestSupport::FreshDir(u"bench"_s);
    Log log;
    // two and a half blocks: only whole blocks are measured
    TDiskThroughput::Run(dir, 2 * kBlock + kBlock / 2, 2, 100, log.Observer());

    EXPECT_TRUE(log.created);
    // The write pass reports its last block a second time before the pause begins, while the read
    // pass ends with its last block.
    EXPECT_EQ(log.events,
              (QStringList{u"w 1 51200"_s, u"w 2 102400"_s, u"w 2 102400"_s, u"pause 0.2"_s,
                           u"pause 0.1"_s, u"pause 0"_s, u"r 1 51200"_s, u"r 2 102400"_s}));
    EXPECT_TRUE(QDir(dir).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST(DiskThroughputTest, StopEndsBothPassesAndThePause)
{
    const QString dir = TestSupport::FreshDir(u"benchstop"_s);
    Log log;
    // After the first event Stopped answers true: one of five blocks is written, the pause reports
    // 0 once, and no read is reported. The file must be gone all the same.
    TDiskThroughput::Run(dir, 5 * kBlock, 3, 0, log.Observer(1));
    EXPECT_EQ(log.events, (QStringList{u"w 1 51200"_s, u"pause 0"_s}));
    EXPECT_TRUE(QDir(dir).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST(DiskThroughputTest, ExistingFileIsNeverTouchedAndMissingFolderIsReported)
{
    const QString dir = TestSupport::FreshDir(u"benchexists"_s);
    const QString file = dir + u'/' + TDiskThroughput::FileName();
    TestSupport::WriteFile(file, "Daten des Benutzers");
    // The first folder already holds a file of the measurement's name, the second does not exist;
    // both must end in the same message before Created or Progress is called.
    for (const QString &folder : {dir, dir + u"/fehlt"_s}) {
        Log log;
        try {
            TDiskThroughput::Run(folder, kBlock, 0, 0, log.Observer());
            ADD_FAILURE() << "no error for " << folder.toStdString();
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().contains(u"konnte nicht erzeugt werden"_s))
                << e.Message().toStdString();
        }
        EXPECT_FALSE(log.created);
        EXPECT_TRUE(log.events.isEmpty());
    }
    EXPECT_EQ(TestSupport::ReadFile(file), QByteArray("Daten des Benutzers"));
}

} // namespace

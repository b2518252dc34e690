/*
 * Checks the list of recently used files kept in the HistoryList section of the settings file,
 * along with the small helper IsNanOrInf. HistoryTest gives each test its own settings directory.
 * A test fills the section with store, calls AddHistoryFile or RemoveHistoryFile, and compares the
 * raw lines in the file, so key numbers and order count as well as the names. The later tests make
 * file replacements fail, take away write permission, or let several processes add files at once.
 */
#include "foundation/uWindows.h"

#include "common/ForkedChild.h"
#include "common/TestSettings.h"
#include "common/TestSupport.h"
#include "common/TraceCollector.h"
#include "foundation/uRegistry.h"
#include "platform/IniFile.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString History = u"HistoryList"_s;
// A report name with an umlaut (Windows-1252 in the file) and an ampersand (a hot key
// sign in menus).
const QString Umlaut = u"/daten/Lohn & Gehalt \u00e4.HVD"_s;

class HistoryTest : public testing::Test
{
protected:
    // The settings must be set up before anything else, because store and lines ask
    // UserIniFileName for the file to work on.
    void SetUp() override
    {
        root = TestSupport::FreshDir(u"history"_s);
        TestSupport::InitSettingsIn(root, u"Halvoni"_s);
    }

    // The values of the section in file order, with their keys.
    static QStringList lines()
    {
        TIniFile file(UserIniFileName());
        QStringList result;
        for (const auto &[key, value] : file.ReadSectionValues(History))
            result << key + u'=' + QString::fromLatin1(value);
        return result;
    }
    // Writes the section directly, without AddHistoryFile, so a test can start from lists that the
    // functions under test would cut or renumber. Erasing first keeps lines of a longer earlier
    // list from remaining behind the new ones.
    static void store(const QStringList &values)
    {
        TIniFile file(UserIniFileName());
        file.EraseSection(History);
        for (int i = 0; i < values.size(); ++i)
            file.WriteString(History, u"Filename%1"_s.arg(i), values.at(i).toLatin1());
    }

    QString root;
};

} // namespace

// The finite values include both zeros, the largest magnitudes and the smallest denormal. NaN and
// infinity are tried with both signs, so the sign bit must not influence the answer.
TEST(uWindowsTest, NanOrInf)
{
    EXPECT_FALSE(IsNanOrInf(0.0));
    EXPECT_FALSE(IsNanOrInf(-0.0));
    EXPECT_FALSE(IsNanOrInf(std::numeric_limits<double>::max()));
    EXPECT_FALSE(IsNanOrInf(-std::numeric_limits<double>::max()));
    EXPECT_FALSE(IsNanOrInf(std::numeric_limits<double>::denorm_min()));
    EXPECT_TRUE(IsNanOrInf(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_TRUE(IsNanOrInf(-std::numeric_limits<double>::quiet_NaN()));
    EXPECT_TRUE(IsNanOrInf(std::numeric_limits<double>::infinity()));
    EXPECT_TRUE(IsNanOrInf(-std::numeric_limits<double>::infinity()));
}

TEST(uWindowsTest, HistoryEntryValueStartsAtCharacterEleven)
{
    // "Filename3=" is ten characters long, so the value begins at the eleventh. A text that ends
    // before that point gives an empty string instead of an error.
    EXPECT_EQ(HistoryEntryValue(u"Filename3=C:\\R\\PLAN1"_s), u"C:\\R\\PLAN1"_s);
    EXPECT_EQ(HistoryEntryValue(u"Filename0="_s), QString());
    EXPECT_EQ(HistoryEntryValue(u"kurz"_s), QString());
}

TEST_F(HistoryTest, AddPutsTheFileFirstAndDropsOtherSpellings)
{
    // The stored spelling differs from the added one only in letter case. It counts as the same
    // file, and the spelling added last is the one that stays.
    store({u"c:\\r\\plan1"_s, u"B"_s});
    AddHistoryFile(u"C:\\R\\PLAN1"_s);
    EXPECT_EQ(lines(), QStringList({u"Filename0=C:\\R\\PLAN1"_s, u"Filename1=B"_s}));

    AddHistoryFile(Umlaut);
    // Adding "b" removes the older "B" from the end of the list, and the other two entries move
    // down by one.
    AddHistoryFile(u"b"_s);
    EXPECT_EQ(lines(), QStringList({u"Filename0=b"_s, u"Filename1="_s + Umlaut,
                                    u"Filename2=C:\\R\\PLAN1"_s}));
}

TEST_F(HistoryTest, ListKeepsTheNewestAndHistoryCountOlderOnes)
{
    // Without a call to SetHistoryCount four older entries stay behind the new one, so f5 drops
    // out.
    store({u"f1"_s, u"f2"_s, u"f3"_s, u"f4"_s, u"f5"_s});
    AddHistoryFile(u"neu"_s);
    EXPECT_EQ(lines(), QStringList({u"Filename0=neu"_s, u"Filename1=f1"_s, u"Filename2=f2"_s,
                                    u"Filename3=f3"_s, u"Filename4=f4"_s}));

    // The count covers only the older entries: 9 of them plus the new one make 10 lines. Of the
    // ten stored values "0" to "9" the last one is dropped, which leaves "8" under Filename9.
    SetHistoryCount(9);
    store({u"0"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"7"_s, u"8"_s, u"9"_s});
    AddHistoryFile(u"neu"_s);
    const QStringList all = lines();
    ASSERT_EQ(all.size(), 10);
    EXPECT_EQ(all.last(), u"Filename9=8"_s);
}

TEST_F(HistoryTest, RemoveWritesTheRestFromFilenameOne)
{
    store({u"f1"_s, u"f2"_s, u"f3"_s, u"f4"_s, u"f5"_s, u"f6"_s});
    // Even a name that is not in the list causes a rewrite: the numbering then starts at 1, and
    // six entries shrink to four.
    RemoveHistoryFile(u"fehlt"_s);
    EXPECT_EQ(lines(), QStringList({u"Filename1=f1"_s, u"Filename2=f2"_s, u"Filename3=f3"_s,
                                    u"Filename4=f4"_s}));
    // The name is matched without regard to letter case, so "F2" removes f2, and the entries
    // behind it close the gap.
    RemoveHistoryFile(u"F2"_s);
    EXPECT_EQ(lines(), QStringList({u"Filename1=f1"_s, u"Filename2=f3"_s, u"Filename3=f4"_s}));
}

TEST_F(HistoryTest, AFailedWriteIsTracedAndKeepsTheList)
{
    store({u"f1"_s, u"f2"_s});
    const QStringList before = lines();
    for (const bool add : {true, false}) {
        // A new collector in each round keeps the message of the add round from satisfying the
        // check of the remove round.
        TestSupport::TraceCollector traces;
        {
            // The failure is limited to this inner block, so it no longer applies when the traces
            // and the list are examined.
            TestSupport::FailingReplacement failing(Platform::TReplaceStep::TemporaryWritten);
            if (add)
                AddHistoryFile(u"neu"_s);
            else
                RemoveHistoryFile(u"f1"_s);
        }
        bool traced = false;
        for (const TestSupport::TraceLine &l : traces.Lines())
            traced |= l.text.contains(u"[HistoryList]"_s) && l.text.endsWith(u"writing failed"_s);
        EXPECT_TRUE(traced) << add;
        EXPECT_EQ(lines(), before) << add;
    }
}

// The list is written as one section: a write refused at any of its file replacements leaves
// the list as it was or wholly new, never a section with only some of its lines.
TEST_F(HistoryTest, AWriteRefusedHalfwayLeavesTheOldOrTheNewListWhole)
{
    const QStringList old{u"f1"_s, u"f2"_s, u"f3"_s};
    const QStringList added{u"Filename0=neu"_s, u"Filename1=f1"_s, u"Filename2=f2"_s,
                            u"Filename3=f3"_s};
    // Round n lets the first n - 1 replacements pass and refuses the nth. If the write needs fewer
    // than that, nothing is refused and the new list is expected.
    for (int refused = 1; refused <= 5; ++refused) {
        store(old);
        const QStringList before = lines();
        int replacement = 0;
        // The hook is installed after store, so only the replacements made by AddHistoryFile are
        // counted. It refers to local variables of this round and therefore has to be taken out
        // again before the round ends.
        const Platform::TReplaceHook previous =
            Platform::SetReplaceFileHook([&](Platform::TReplaceStep step) {
                if (step != Platform::TReplaceStep::TemporaryWritten)
                    return Platform::TReplaceHookAnswer::Go;
                return ++replacement == refused ? Platform::TReplaceHookAnswer::Fail
                                                : Platform::TReplaceHookAnswer::Go;
            });
        AddHistoryFile(u"neu"_s);
        Platform::SetReplaceFileHook(previous);
        const QStringList after = lines();
        EXPECT_TRUE(after == before || after == added)
            << refused << ": " << after.join(u' ').toStdString();
    }
}

TEST_F(HistoryTest, ReadOnlySettingsAreLeftAlone)
{
    store({u"f1"_s});
    const QString file = UserIniFileName();
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    SetIniFileName(file); // checks the file again
    ASSERT_TRUE(IsIniReadOnly());
    AddHistoryFile(u"neu"_s);
    RemoveHistoryFile(u"f1"_s);
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The key is still Filename0. A rewrite by RemoveHistoryFile would have started at Filename1,
    // so this also shows that the section was not written again.
    EXPECT_EQ(lines(), QStringList({u"Filename0=f1"_s}));
}

// Programs that open files at the same moment, each a process of its own with the same
// settings file: every one finds its file in the list.
TEST_F(HistoryTest, ProgramsOpeningFilesAtOnceKeepTheirs)
{
    constexpr int kPrograms = 8;
    store({u"alt"_s});
    std::vector<std::unique_ptr<TestSupport::ForkedChild>> programs;
    for (int n = 0; n < kPrograms; ++n)
        programs.push_back(std::make_unique<TestSupport::ForkedChild>(
            [n](const TestSupport::ForkedChild::Channel &) {
                // Set inside the child, since each process has its own memory. Nine older entries
                // leave room for all eight programs and the one stored before, so a missing name
                // means a lost update and not a list that was full.
                SetHistoryCount(9);
                AddHistoryFile(u"/berichte/Programm%1.HVD"_s.arg(n));
                return 0;
            }));
    // Waiting begins only after all children have been started, so that their writes can overlap.
    for (const auto &program : programs) {
        ASSERT_TRUE(program->Wait(60000));
        EXPECT_EQ(program->ExitCode(), 0) << program->Output().toStdString();
    }
    const QStringList files = HistoryFiles();
    EXPECT_EQ(files.size(), kPrograms + 1) << files.join(u' ').toStdString();
    for (int n = 0; n < kPrograms; ++n)
        EXPECT_TRUE(files.contains(u"/berichte/Programm%1.HVD"_s.arg(n)))
            << n << ": " << files.join(u' ').toStdString();
    // The order of the eight new entries depends on which process came first and is not checked.
    // The old entry was there before them and must be last.
    EXPECT_EQ(files.last(), u"alt"_s);
}

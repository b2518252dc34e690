/*
 * Checks how stored drive-letter paths are turned into local ones, and how a file is found in a
 * directory when its name differs in case. The drive map is shared state that LocalPath() reads,
 * so the first test sets it before its cases and empties it at the end. The lookups work on real
 * files in a fresh directory.
 */
#include "platform/Paths.h"

#include "common/TestSupport.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

class PathsTest : public testing::Test
{
protected:
    // Opening for writing is enough to create the file. A failed ASSERT_TRUE leaves this helper
    // but not the calling test, which goes on to its lookups.
    static void touch(const QString &path)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
};

} // namespace

TEST_F(PathsTest, StoredPathsBecomeLocal)
{
    // One key is lower case and one root lacks its trailing slash, so both have to be normalised:
    // "m:\001\" becomes "/mnt/mandanten/" plus "001/".
    SetDriveMap({{u'c', u"/srv/morvek/"_s}, {u'M', u"/mnt/mandanten"_s}});
    const std::pair<QString, QString> cases[] = {
        {u"C:\\MORVEK\\Daten\\TTSMA"_s, u"/srv/morvek/MORVEK/Daten/TTSMA"_s},
        {u"c:\\MORVEK"_s, u"/srv/morvek/MORVEK"_s},
        {u"m:\\001\\"_s, u"/mnt/mandanten/001/"_s},
        {u"M:"_s, u"/mnt/mandanten/"_s},
        {u"M:001"_s, u"/mnt/mandanten/001"_s},
        // drives without a mapping lie under the root
        {u"D:\\Suite\\Daten"_s, u"/Suite/Daten"_s},
        {u"d:"_s, u"/"_s},
        {u"Daten\\001\\TTSFI"_s, u"Daten/001/TTSFI"_s},
        {u"\\\\server\\share\\x"_s, u"//server/share/x"_s},
        {u"/home/anna/Lohn.mrd"_s, u"/home/anna/Lohn.mrd"_s},
        {u"1:\\x"_s, u"1:/x"_s},
        {QString(), QString()},
    };
    for (const auto &[stored, local] : cases)
        EXPECT_EQ(LocalPath(stored), local) << stored.toStdString();

    EXPECT_EQ(DriveMap().value(u'C'), u"/srv/morvek/"_s);
    SetDriveMap({});
    EXPECT_EQ(LocalPath(u"C:\\MORVEK"_s), u"/MORVEK"_s);
}

TEST_F(PathsTest, FindsSystemFilesWhateverTheirCase)
{
    const QString dir = TestSupport::FreshDir(u"paths-find"_s);
    touch(dir + u"/ttsma"_s);
    // These two names need a file system that tells case apart; elsewhere both calls open one
    // file.
    touch(dir + u"/TTSMM"_s);
    touch(dir + u"/ttsmm"_s);

    EXPECT_EQ(FindFileCaseInsensitive(dir, u"TTSMA"_s), dir + u"/ttsma"_s);
    EXPECT_EQ(FindFileCaseInsensitive(dir, u"TtSmA"_s), dir + u"/ttsma"_s);
    // an exact match wins over another spelling
    EXPECT_EQ(FindFileCaseInsensitive(dir, u"TTSMM"_s), dir + u"/TTSMM"_s);
    EXPECT_EQ(FindFileCaseInsensitive(dir, u"ttsmm"_s), dir + u"/ttsmm"_s);
    EXPECT_TRUE(FindFileCaseInsensitive(dir, u"TTSFI"_s).isEmpty());
    EXPECT_TRUE(FindFileCaseInsensitive(dir + u"/fehlt"_s, u"TTSMA"_s).isEmpty());
    // a name is one name, never a path
    EXPECT_TRUE(FindFileCaseInsensitive(dir, u"../paths-find/ttsma"_s).isEmpty());
    EXPECT_TRUE(FindFileCaseInsensitive(dir, QString()).isEmpty());
}

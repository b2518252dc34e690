/*
 * Checks the path helpers: standard folders that end with a slash, relative paths expanded against
 * a base or the program folder and shortened again, and the file name taken from a path. The
 * inputs mix slashes, backslashes and drive letters, and the functions work on them as text, so
 * the files named need not exist.
 */
#include "foundation/utFiles.h"
#include "foundation/cVerInfo.h"

#include "common/TestSupport.h"
#include "platform/Exception.h"

#include "BuildVersion.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kFileUmlauts = u"Lohn- & Gehaltsübersicht"_s;

} // namespace

TEST(FilesTest, FoldersEndWithASlash)
{
    EXPECT_EQ(GetTempDir(), QDir::tempPath() + u'/');
    EXPECT_EQ(GetAppDataFolder(), qEnvironmentVariable("XDG_DATA_HOME") + u'/');
    EXPECT_EQ(GetSpecialFolder(CSIDL_PERSONAL).right(1), u"/"_s);
    // An unknown folder number falls back to the temporary folder.
    EXPECT_EQ(GetSpecialFolder(4711), GetTempDir());
    EXPECT_EQ(GetProgramFolder(), QCoreApplication::applicationDirPath() + u'/');
}

TEST(FilesTest, ExpandRelativePath)
{
    struct Case
    {
        QString path;
        QString base;
        QString expected;
    };
    // A leading dot with its separator, or a single backslash, is dropped before joining, and a
    // slash is added only if the base has no separator at its end. Separators inside the rest stay
    // as written. Paths with a drive, a double separator or a leading slash come back unchanged.
    const Case cases[] = {
        {u".\\Berichte\\Lohn.mrd"_s, u"/opt/morvek"_s, u"/opt/morvek/Berichte\\Lohn.mrd"_s},
        {u"./Berichte/Lohn.mrd"_s, u"/opt/morvek/"_s, u"/opt/morvek/Berichte/Lohn.mrd"_s},
        {u"\\Berichte\\Lohn.mrd"_s, u"/opt/morvek"_s, u"/opt/morvek/Berichte\\Lohn.mrd"_s},
        {u"Lohn.mrd"_s, u"/opt/morvek"_s, u"/opt/morvek/Lohn.mrd"_s},
        {u"Lohn.mrd"_s, u"C:\\MORVEK\\"_s, u"C:\\MORVEK\\Lohn.mrd"_s},
        {u"C:\\Berichte\\Lohn.mrd"_s, u"/opt/morvek"_s, u"C:\\Berichte\\Lohn.mrd"_s},
        {u"\\\\server\\share\\Lohn.mrd"_s, u"/opt/morvek"_s, u"\\\\server\\share\\Lohn.mrd"_s},
        {u"//server/share/Lohn.mrd"_s, u"/opt/morvek"_s, u"//server/share/Lohn.mrd"_s},
        // a local absolute path stays where it is
        {u"/home/anna/Lohn.mrd"_s, u"/opt/morvek"_s, u"/home/anna/Lohn.mrd"_s},
        {QString(), u"/opt/morvek"_s, u"/opt/morvek/"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExpandRelativePath(c.path, c.base), c.expected) << c.path.toStdString();
}

TEST(FilesTest, ProgramRelativePathsRoundTrip)
{
    const QString program = GetProgramFolder();
    const QString inside = program + u"Berichte/"_s + kFileUmlauts + u".mrd"_s;
    EXPECT_EQ(MakeProgramRelativePath(inside), u"./Berichte/"_s + kFileUmlauts + u".mrd"_s);
    EXPECT_EQ(ExpandProgramPath(MakeProgramRelativePath(inside)), inside);

    const QString elsewhere = u"/srv/berichte/Lohn.mrd"_s;
    EXPECT_EQ(MakeProgramRelativePath(elsewhere), elsewhere);
    EXPECT_EQ(ExpandProgramPath(MakeProgramRelativePath(elsewhere)), elsewhere);

    // the folder comparison is exact, letter case included
    const QString otherCase = program.toUpper() + u"Lohn.mrd"_s;
    // The comparison below needs a program folder with at least one lower-case letter, since
    // otherwise both spellings would be the same.
    ASSERT_NE(program.toUpper(), program);
    EXPECT_EQ(MakeProgramRelativePath(otherCase), otherCase);
}

TEST(FilesTest, FileNamePart)
{
    // The name begins after the last slash, backslash or colon, whichever comes latest, so "a/b\c"
    // gives "c". A path that ends with a separator has an empty name.
    const std::pair<QString, QString> cases[] = {
        {u"C:\\MORVEK\\Lohn.mrd"_s, u"Lohn.mrd"_s},
        {u"/opt/morvek/Lohn.mrd"_s, u"Lohn.mrd"_s},
        {u"C:Lohn.mrd"_s, u"Lohn.mrd"_s},
        {u"Lohn.mrd"_s, u"Lohn.mrd"_s},
        {u"C:\\MORVEK\\"_s, QString()},
        {u"a/b\\c"_s, u"c"_s},
    };
    for (const auto &[path, expected] : cases)
        EXPECT_EQ(FileNamePart(path), expected) << path.toStdString();
}

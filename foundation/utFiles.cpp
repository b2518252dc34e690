/*
 * Finds the standard folders through Qt and converts between stored paths and full ones. The
 * folder functions end in withTrailingSlash, so callers and the path functions can append a name
 * directly. Expansion is plain text work: nothing is looked up on disk, and ".." parts stay as
 * they are.
 */
#include "foundation/utFiles.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

namespace {

// Either separator at the end is accepted as it is; an empty folder becomes "/".
QString withTrailingSlash(QString folder)
{
    if (!folder.endsWith(u'/') && !folder.endsWith(u'\\'))
        folder += u'/';
    return folder;
}

bool isSeparator(QChar c)
{
    return c == u'\\' || c == u'/';
}

} // namespace

QString GetTempDir()
{
    return withTrailingSlash(QDir::tempPath());
}

QString GetSpecialFolder(int csidl)
{
    QStandardPaths::StandardLocation location;
    switch (csidl) {
    case CSIDL_DESKTOP:
        location = QStandardPaths::DesktopLocation;
        break;
    case CSIDL_PERSONAL:
        location = QStandardPaths::DocumentsLocation;
        break;
    case CSIDL_MYMUSIC:
        location = QStandardPaths::MusicLocation;
        break;
    case CSIDL_MYVIDEO:
        location = QStandardPaths::MoviesLocation;
        break;
    case CSIDL_FONTS:
        location = QStandardPaths::FontsLocation;
        break;
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA:
        // the shell folder is shared by all programs; each adds its own sub-folder
        location = QStandardPaths::GenericDataLocation;
        break;
    case CSIDL_INTERNET_CACHE:
        location = QStandardPaths::GenericCacheLocation;
        break;
    case CSIDL_MYPICTURES:
        location = QStandardPaths::PicturesLocation;
        break;
    default:
        return GetTempDir();
    }
    const QString folder = QStandardPaths::writableLocation(location);
    // Qt gives an empty string when it cannot determine the location; without this test the result
    // would be "/", the root.
    if (folder.isEmpty())
        return GetTempDir();
    return withTrailingSlash(folder);
}

QString GetAppDataFolder()
{
    return GetSpecialFolder(CSIDL_APPDATA);
}

QString GetProgramFolder()
{
    QString file;
    // applicationFilePath needs the application object; before it exists, the link to the running
    // executable in /proc is resolved instead.
    if (QCoreApplication::instance())
        file = QCoreApplication::applicationFilePath();
    else
        file = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return withTrailingSlash(QFileInfo(file).absolutePath());
}

QString ExpandRelativePath(const QString &path, const QString &baseDir)
{
    const QString base = withTrailingSlash(baseDir);
    // ".\data" with base "/opt/app" gives "/opt/app/data"; a lone "." is too short for this case
    // and is appended at the end.
    if (path.size() >= 2 && path.at(0) == u'.' && isSeparator(path.at(1)))
        return base + path.mid(2);
    if (path.size() >= 2 && path.at(1) == u':')
        return path;
    // Has to come before the single backslash below, which would otherwise turn "\\server\x" into
    // a path under the base folder.
    if (path.size() >= 2 && isSeparator(path.at(0)) && isSeparator(path.at(1)))
        return path;
    if (path.startsWith(u'/'))
        return path;
    if (path.startsWith(u'\\'))
        return base + path.mid(1);
    return base + path;
}

QString ExpandProgramPath(const QString &path)
{
    return ExpandRelativePath(path, GetProgramFolder());
}

// Undone by ExpandProgramPath: with the program in "/opt/app/", "/opt/app/data/x" becomes
// "./data/x" and back. The slash ending the folder keeps "/opt/app2/x" from matching.
QString MakeProgramRelativePath(const QString &path)
{
    const QString folder = GetProgramFolder();
    if (path.startsWith(folder, Qt::CaseSensitive))
        return QStringLiteral("./") + path.mid(folder.size());
    return path;
}

// Searches from the end: "C:a.txt" gives "a.txt", a path ending in a separator gives an empty
// name, and one without any comes back whole.
QString FileNamePart(const QString &path)
{
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        const QChar c = path.at(i);
        if (c == u'\\' || c == u'/' || c == u':')
            return path.mid(i + 1);
    }
    return path;
}

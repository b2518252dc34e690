/*
 * Turns stored Windows paths into local ones and finds files whose case may differ on disk.
 * SetDriveMap replaces a shared map, which LocalPath reads for a path with a drive letter; both
 * take g_driveLock for it. The two finders only look at the file system and return an empty string
 * when nothing matches.
 */
#include "platform/Paths.h"
#include "platform/RunState.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QReadWriteLock>

namespace {

QReadWriteLock g_driveLock;

struct TDriveState
{
    QMap<QChar, QString> map; // keys upper-case
    void Reset()
    {
        QWriteLocker lock(&g_driveLock);
        map.clear();
    }
};

// Hands out a reference into the shared state, so the caller must hold g_driveLock for as long as
// it uses it.
QMap<QChar, QString> &driveMap()
{
    return RunState<TDriveState>().map;
}

bool hasDriveLetter(const QString &path)
{
    return path.size() >= 2 && path.at(1) == u':' && path.at(0).isLetter() &&
           path.at(0).unicode() < 128;
}

} // namespace

void SetDriveMap(const QMap<QChar, QString> &map)
{
    // QMap iterates in key order, so when both C and c are given, the value of c comes last and
    // wins.
    QMap<QChar, QString> upper;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        upper.insert(it.key().toUpper(), it.value());
    QWriteLocker lock(&g_driveLock);
    driveMap() = upper;
}

QMap<QChar, QString> DriveMap()
{
    QReadLocker lock(&g_driveLock);
    return driveMap();
}

QString LocalPath(const QString &storedPath)
{
    QString path = storedPath;
    path.replace(u'\\', u'/');
    if (!hasDriveLetter(path))
        return path;

    QString root;
    {
        QReadLocker lock(&g_driveLock);
        root = driveMap().value(path.at(0).toUpper());
    }
    QString rest = path.mid(2);
    // "C:" alone and "C:rest" (drive-relative) both start at the drive's folder
    if (!rest.startsWith(u'/'))
        rest.prepend(u'/');
    // rest already begins with a slash: "/srv/morvek/" and "/Daten" give "/srv/morvek/Daten", and
    // a root of "/" becomes empty.
    while (root.endsWith(u'/'))
        root.chop(1);
    return root + rest;
}

QString FindFileCaseInsensitive(const QString &dir, const QString &name)
{
    // An entry name holds no slash, and an empty name would find dir itself.
    if (name.isEmpty() || name.contains(u'/'))
        return QString();
    const QDir folder(dir);
    if (QFileInfo::exists(folder.filePath(name)))
        return folder.filePath(name);
    const QStringList entries =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return folder.filePath(entry);
    }
    return QString();
}

QString FindOdbcDriverLibrary(const QString &fileName)
{
    for (const char *dir : {"/usr/lib/x86_64-linux-gnu/odbc", "/usr/lib/aarch64-linux-gnu/odbc",
                            "/usr/lib/odbc", "/usr/lib64", "/usr/local/lib"}) {
        const QString path = QString::fromLatin1(dir) + u'/' + fileName;
        if (QFileInfo::exists(path))
            return path;
    }
    return QString();
}

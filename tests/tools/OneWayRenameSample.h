#pragma once

// A unit that replaces a file by hand: the one-way check must find each rename
// (OneWayCheck.FindsARenameOutsidePlatform and the cases after it).
#include <QtCore/QDir>
#include <QtCore/QFile>

#include <cstdio>

inline bool SampleSave(const QString &temp, const QString &path)
{
    return ::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) == 0;
}

inline bool SampleSaveByFile(QFile &file, const QString &path)
{
    return file.rename(path);
}

inline bool SampleSaveByDir(const QString &temp, const QString &path)
{
    return QDir().rename(temp, path);
}

inline bool SampleSaveUnqualified(const char *temp, const char *path)
{
    using namespace std;
    return rename(temp, path) == 0;
}

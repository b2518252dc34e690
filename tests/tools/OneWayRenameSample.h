#pragma once

// A unit that replaces a file by hand: the one-way check must find the rename
// (OneWayCheck.FindsARenameOutsidePlatform).
#include <QtCore/QFile>

#include <cstdio>

inline bool SampleSave(const QString &temp, const QString &path)
{
    return ::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) == 0;
}

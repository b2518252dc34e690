#pragma once

// A unit that writes a file whole on its own: the one-way check must find it
// (OneWayCheck.FindsASaveFile).
#include <QtCore/QSaveFile>

inline bool SampleSaveWhole(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

#pragma once

#include <QtCore/QFile>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <gtest/gtest.h>

// The rows of one of the tab-separated lists the program's tables are generated from,
// without the header line.
inline QList<QStringList> ReadTableFile(const QString &name)
{
    QList<QStringList> rows;
    QFile file(QStringLiteral(MORVEK_TABLES_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << file.fileName().toStdString();
        return rows;
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (!lines[i].isEmpty())
            rows.append(lines[i].split(u'\t'));
    }
    return rows;
}

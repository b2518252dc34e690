#pragma once

// Reading a written file back the way a spreadsheet program sees it: LibreOffice converts
// it headless, in a private profile of the test (German locale unless asked otherwise), and
// the test looks at the converted bytes. Several files convert in one run, which saves the
// program's start-up.

#include "common/TestSupport.h"

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <gtest/gtest.h>

#include <map>

namespace TestSupport {

// CSV: ";" between cells, texts in double quotes, UTF-8, from line 1, German (1031), texts
// always quoted, numbers detected, cells as shown.
inline QString LibreOfficeCsvFilter()
{
    return QStringLiteral("csv:Text - txt - csv (StarCalc):59,34,76,1,,1031,true,true,true");
}

struct TLibreOfficeReadBack
{
    QString Filter = LibreOfficeCsvFilter();   // the --convert-to argument
    QString Extension = QStringLiteral("csv"); // of the converted files
    bool GermanLocale = true;                  // the profile's locale de-DE, else the default
    bool RecalcOnLoad = false;                 // formulas of .xlsx files calculated on loading
};

// Converts the files in one run; the converted bytes by the file names as given. A file
// that does not come back fails the test with LibreOffice's output and maps to nothing.
inline std::map<QString, QByteArray> ReadBackWithLibreOffice(const QStringList &files,
                                                             const TLibreOfficeReadBack &how = {})
{
    const QString dir = FreshDir(QStringLiteral("libreoffice"));
    const QString profile = dir + QStringLiteral("/profile");
    QDir().mkpath(profile + QStringLiteral("/user"));
    QByteArray items;
    if (how.RecalcOnLoad)
        items +=
            R"(<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>
)";
    if (how.GermanLocale)
        items +=
            R"(<item oor:path="/org.openoffice.Setup/L10N"><prop oor:name="ooSetupSystemLocale" oor:op="fuse"><value>de-DE</value></prop></item>
)";
    WriteFile(profile + QStringLiteral("/user/registrymodifications.xcu"),
              R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
)" + items + "</oor:items>\n");
    const QString out = dir + QStringLiteral("/out");
    QDir().mkpath(out);
    QProcess soffice;
    soffice.setProcessChannelMode(QProcess::MergedChannels);
    QStringList args = {QStringLiteral("-env:UserInstallation=file://") + profile,
                        QStringLiteral("--headless"),
                        QStringLiteral("--norestore"),
                        QStringLiteral("--convert-to"),
                        how.Filter,
                        QStringLiteral("--outdir"),
                        out};
    args << files;
    soffice.start(QStringLiteral("soffice"), args);
    EXPECT_TRUE(soffice.waitForFinished(180000)) << "soffice did not finish";
    const QString log = QString::fromUtf8(soffice.readAll());
    std::map<QString, QByteArray> result;
    for (const QString &file : files) {
        QFile converted(out + QLatin1Char('/') + QFileInfo(file).completeBaseName() +
                        QLatin1Char('.') + how.Extension);
        if (converted.open(QIODevice::ReadOnly))
            result[file] = converted.readAll();
        else
            ADD_FAILURE() << "LibreOffice did not convert " << file.toStdString() << ": "
                          << log.toStdString();
    }
    return result;
}

// One file; empty when it did not come back (the test has failed then).
inline QByteArray ReadBackWithLibreOffice(const QString &file, const TLibreOfficeReadBack &how = {})
{
    const auto converted = ReadBackWithLibreOffice(QStringList{file}, how);
    const auto it = converted.find(file);
    return it == converted.end() ? QByteArray() : it->second;
}

} // namespace TestSupport

#include "common/DemoClientCopy.h"

#include "common/TestSupport.h"
#include "platform/DateTime.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLockFile>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace TestSupport {

namespace {

// The name of a demo's kind: its options and the day it is dated up to.
QString demoKind(const DemoClient::TOptions &options)
{
    QString kind = u"demo-%1%2-%3"_s.arg(options.WriteSettings ? u"s"_s : u"n"_s,
                                         options.Reports ? u"r"_s : u"n"_s,
                                         ToQDate(Date()).toString(u"yyyyMMdd"_s));
    for (const DemoClient::TDemoInvoiceCounts &counts : options.Invoices)
        kind += u"-%1x%2"_s.arg(counts.Firma).arg(counts.Count);
    return kind;
}

// The file beside a kept demo that names the folder it was built in and its files that name
// that folder: "<folder>\n<file>\n...".
QString originFile(const QString &kept)
{
    return kept + u".herkunft"_s;
}

// Keeps the demo just built in root as kept, with its origin: false when a file that is not
// text names root (it could not be moved).
bool keep(const QString &root, const QString &kept)
{
    const QByteArray rootBytes = root.toUtf8();
    QStringList naming;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QByteArray bytes = ReadFile(file);
        if (!bytes.contains(rootBytes))
            continue;
        if (bytes.contains('\0'))
            return false;
        naming << file.mid(root.size() + 1);
    }
    // another program of the run may keep the same kind meanwhile: each copies to its own
    // folder and renames it, so a reader never sees half a demo
    const QString part = kept + u".%1"_s.arg(QCoreApplication::applicationPid());
    CopyTree(root, part);
    WriteFile(originFile(part), (QStringList{root} + naming).join(u'\n').toUtf8());
    if (testing::Test::HasFatalFailure())
        return false;
    if (!QDir().rename(part, kept)) {
        QDir(part).removeRecursively();
        QFile::remove(originFile(part));
    } else if (!QFile::rename(originFile(part), originFile(kept))) {
        QFile::remove(originFile(part));
    }
    return true;
}

// The kept demo copied to root, the files that name its folder naming root.
bool copyKept(const QString &kept, const QString &root, QString *error)
{
    const QStringList origin = QString::fromUtf8(ReadFile(originFile(kept))).split(u'\n');
    CopyTree(kept, root);
    if (testing::Test::HasFatalFailure()) {
        *error = u"Die Kopie des Demo-Mandanten "_s + kept + u" nach "_s + root +
                 u" ist fehlgeschlagen."_s;
        return false;
    }
    const QByteArray from = origin.first().toUtf8();
    for (const QString &name : origin.mid(1)) {
        QByteArray bytes = ReadFile(root + u'/' + name);
        WriteFile(root + u'/' + name, bytes.replace(from, root.toUtf8()));
    }
    const SystemFiles::Installation installation = DemoClient::Installation();
    DemoClient::RegisterDatasource(QDir::cleanPath(
        QDir(DemoClient::ServerDir(root)).filePath(installation.Clients.first().Path)));
    return !testing::Test::HasFatalFailure();
}

} // namespace

bool MakeDemoClient(const QString &root, const DemoClient::TOptions &options, QString *error)
{
    QString dummy;
    if (!error)
        error = &dummy;
    const QString folder = QDir(root).absolutePath();
    if (options.PrivateOdbc)
        return DemoClient::Make(folder, options, error);
    const QString shared = SharedCacheDir();
    const QString cache = (shared.isEmpty() ? RunDir() : shared) + u"/demo"_s;
    const QString kept = cache + u'/' + demoKind(options);
    // a folder the demo may not replace is left to Make, which refuses it
    const QDir existing(folder);
    const bool replaceable =
        !existing.exists() ||
        existing.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot) ||
        QFileInfo::exists(DemoClient::MarkerFile(folder));
    if (replaceable && QFileInfo::exists(originFile(kept)))
        return copyKept(kept, folder, error);
    // programs of the run that start at once and want the same kind: one builds it, the
    // others wait for it and copy it (a build takes a core for many seconds); a lock whose
    // program died is taken over
    QDir().mkpath(cache);
    QLockFile building(kept + u".lock"_s);
    building.setStaleLockTime(0);
    building.lock();
    if (replaceable && QFileInfo::exists(originFile(kept)))
        return copyKept(kept, folder, error);
    if (!DemoClient::Make(folder, options, error))
        return false;
    keep(folder, kept);
    return !testing::Test::HasFatalFailure();
}

} // namespace TestSupport

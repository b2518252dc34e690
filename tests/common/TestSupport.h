#pragma once

#include "common/MariaDbServer.h"
#include "platform/Dialogs.h"
#include "platform/FileReplace.h"

#include <QtCore/QFileInfo>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>

namespace TestSupport {

// The one font family of the tests that paint or measure text: installed on every machine
// that runs them (run.sh), and what the test main makes the application's default family.
// A family the tests only name ("Arial") is mapped to another font on every desktop.
inline QString PinnedFontFamily()
{
    return QStringLiteral("DejaVu Sans");
}

// The responder installed for every test; reset before each test.
TRecordingResponder &Responder();

// What the code under test last put on the clipboard; emptied before each test.
QString &ClipboardText();

// Qt warnings: the test main collects every warning a test causes and fails the test
// when it ends with one it did not expect. A test that provokes a warning on purpose
// names it (a part of its text) before.
void ExpectQtWarning(const QString &part);
// The warnings of the current test so far.
QStringList QtWarnings();

// The run's private folder (also HOME, XDG_RUNTIME_DIR and ODBCSYSINI).
QString RunDir();
// A folder shared by the test programs of one run (MORVEK_TEST_CACHE_DIR, which the run
// script sets and empties), for what one program builds and the next may reuse; empty
// when the programs run on their own.
QString SharedCacheDir();

// A fresh empty folder for one test, removed with the run.
QString FreshDir(const QString &name);

// Replaces the folder to with a copy of the folder from (files, folders, permissions);
// a failure fails the test.
void CopyTree(const QString &from, const QString &to);

// A file's bytes; "<missing>" when it cannot be read, so that a missing file never
// passes for an empty one.
QByteArray ReadFile(const QString &fileName);
// Writes the bytes as the whole file; a failure fails the test.
void WriteFile(const QString &fileName, const QByteArray &data);
// The permission bits (0600 ...); 0xFFFF when the file is missing.
unsigned FileMode(const QString &fileName);

// Removes the data sources the run's private ODBC files hold (user and system).
void ClearOdbcDataSources();

// The CI MariaDB server, from the environment that run.sh sets.
std::optional<MariaDbConnection> MariaDb();
// Fails the current test with a clear message when the server is not configured.
MariaDbConnection RequireMariaDb();

// Every file replacement (Platform::ReplaceFile) fails at Step as a refusing file system
// would, until this goes out of scope.
class FailingReplacement
{
public:
    explicit FailingReplacement(Platform::TReplaceStep Step)
        : m_previous(Platform::SetReplaceFileHook([Step](Platform::TReplaceStep s) {
              return s == Step ? Platform::TReplaceHookAnswer::Fail
                               : Platform::TReplaceHookAnswer::Go;
          }))
    {}
    ~FailingReplacement() { Platform::SetReplaceFileHook(m_previous); }
    FailingReplacement(const FailingReplacement &) = delete;
    FailingReplacement &operator=(const FailingReplacement &) = delete;

private:
    Platform::TReplaceHook m_previous;
};

// The message of the Exception that work raises; empty when it raises none.
inline QString MessageOf(const std::function<void()> &work)
{
    try {
        work();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QString();
}

// The reads of one file by Platform::ReadFileWhole fail with Fault (an open refused, a read
// broken off) as a network share or a file its user may write but not read would make them,
// until this goes out of scope; other files are read as before (several may fail at once).
class FailingRead
{
public:
    FailingRead(const QString &FileName, Platform::TReadFault Fault)
        : m_previous(Platform::SetReadFileHook(nullptr))
    {
        Platform::SetReadFileHook([file = QFileInfo(FileName).absoluteFilePath(), Fault,
                                   previous = m_previous](const QString &name) {
            if (QFileInfo(name).absoluteFilePath() == file)
                return Fault;
            return previous ? previous(name) : Platform::TReadFault();
        });
    }
    ~FailingRead() { Platform::SetReadFileHook(m_previous); }
    FailingRead(const FailingRead &) = delete;
    FailingRead &operator=(const FailingRead &) = delete;

private:
    Platform::TReadHook m_previous;
};

// The ODBC driver names registered for the tests.
inline QString SqliteDriverName()
{
    return QStringLiteral("SQLite3");
}

} // namespace TestSupport

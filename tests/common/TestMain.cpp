// Shared main of every test program: a private environment, the application object,
// German regional settings and the recording dialog responder.
#include "common/TestSupport.h"

#include "platform/FormatSettings.h"
#include "platform/Paths.h"
#include "platform/PlatformHooks.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace TestSupport {
extern QString g_runDir;
}

namespace {

// The driver's full path, or its bare name for the loader to search.
QString findDriver(const char *file)
{
    const QString path = FindOdbcDriverLibrary(QString::fromLatin1(file));
    return path.isEmpty() ? QString::fromLatin1(file) : path;
}

void writeOdbcInst(const QString &dir)
{
    QFile f(dir + QStringLiteral("/odbcinst.ini"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    const QString text = QStringLiteral("[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=%1\n"
                                        "Setup=%1\nUsageCount=1\n\n"
                                        "[MariaDB Unicode]\nDescription=MariaDB Connector/ODBC\n"
                                        "Driver=%2\nUsageCount=1\n\n")
                             .arg(findDriver("libsqlite3odbc.so"), findDriver("libmaodbc.so"));
    f.write(text.toUtf8());
}

class ResetResponder : public testing::EmptyTestEventListener
{
    void OnTestStart(const testing::TestInfo &) override
    {
        TestSupport::Responder().Reset();
        SetDialogResponder(&TestSupport::Responder());
        SetFormatSettings(TFormatSettings::German());
    }
};

} // namespace

#if defined(__SANITIZE_ADDRESS__)
// Run-time options of the sanitizer build, so that a test program started by hand behaves as
// under CTest (the environment's ASAN_OPTIONS and friends still win). Leaks count; the first
// report of any sanitizer ends the program with a failure.
extern "C" const char *__asan_default_options()
{
    return "detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:"
           "strict_init_order=1:check_initialization_order=1";
}
extern "C" const char *__lsan_default_options()
{
    // Leaks inside Qt, fontconfig and the ODBC drivers are theirs; ours are never listed.
    return "suppressions=" MORVEK_LSAN_SUPPRESSIONS ":print_suppressions=0";
}
extern "C" const char *__ubsan_default_options()
{
    return "halt_on_error=1:print_stacktrace=1";
}
#endif

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    qputenv("LC_ALL", "C.UTF-8");

    // Memory-backed when possible: many tests write and rewrite small files.
    const QString base = QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                             ? QStringLiteral("/dev/shm")
                             : QDir::tempPath();
    QTemporaryDir runDir(base + QStringLiteral("/morvek-test-XXXXXX"));
    if (!runDir.isValid()) {
        fprintf(stderr, "cannot create the test folder\n");
        return 2;
    }
    TestSupport::g_runDir = runDir.path();
    QFile::setPermissions(runDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray dir = QFile::encodeName(runDir.path());
    qputenv("HOME", dir);
    qputenv("XDG_RUNTIME_DIR", dir);
    qputenv("XDG_CONFIG_HOME", dir + "/.config");
    qputenv("XDG_DATA_HOME", dir + "/.local/share");
    qputenv("ODBCSYSINI", dir);
    qputenv("ODBCINI", dir + "/odbc.ini");
    writeOdbcInst(runDir.path());

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("morvektest"));
    SetFormatSettings(TFormatSettings::German());
    SetDialogResponder(&TestSupport::Responder());
    Platform::SetAssertHandler([](const QString &condition, const QString &where) {
        ADD_FAILURE() << "soft assertion failed: " << condition.toStdString() << " at "
                      << where.toStdString();
    });

    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new ResetResponder);
    const int rc = RUN_ALL_TESTS();
    SetDialogResponder(nullptr);
    return rc;
}

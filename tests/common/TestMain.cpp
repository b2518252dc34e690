// Shared main of every test program: a private environment, the application object (a
// QCoreApplication for the programs of the QtCore libraries, a QGuiApplication for those of
// the libraries that paint, a QApplication only for those that test widgets: the build
// defines MORVEK_TEST_APP as 0, 1 or 2),
// German regional settings and the recording dialog responder; before each test the run
// state is reset (ResetRunState), and a test fails when it leaves a Qt warning it did not
// expect.
#include "common/TestSupport.h"

#include "platform/FormatSettings.h"
#include "platform/Paths.h"
#include "platform/PlatformHooks.h"
#include "platform/RunState.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#if MORVEK_TEST_APP == 2
#include <QtWidgets/QApplication>
using TestApplication = QApplication;
#elif MORVEK_TEST_APP == 1
#include <QtGui/QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QtCore/QCoreApplication>
using TestApplication = QCoreApplication;
#endif
#if MORVEK_TEST_APP >= 1
#include <QtGui/QFont>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace TestSupport {
extern QString g_runDir;
}

namespace {

// The Qt warnings of the running test, and the parts of those it expects.
struct QtWarningLog
{
    std::mutex lock;
    QStringList seen;
    QStringList expected;
    QtMessageHandler previous = nullptr;
};

QtWarningLog &warningLog()
{
    static QtWarningLog log;
    return log;
}

void collectQtWarning(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    QtWarningLog &log = warningLog();
    // The offscreen platform cannot size, raise or grab; not ours to fix.
    if (type != QtDebugMsg && type != QtInfoMsg &&
        !text.startsWith(u"This plugin does not support")) {
        std::lock_guard guard(log.lock);
        log.seen << text;
    }
    if (log.previous)
        log.previous(type, context, text);
}

// Fails the test that ends with a warning it did not expect, or without one it did.
void checkQtWarnings()
{
    QtWarningLog &log = warningLog();
    std::lock_guard guard(log.lock);
    QStringList unexpected = log.seen;
    for (const QString &part : std::as_const(log.expected)) {
        const auto at = std::find_if(unexpected.begin(), unexpected.end(),
                                     [&](const QString &w) { return w.contains(part); });
        if (at == unexpected.end())
            ADD_FAILURE() << "expected Qt warning did not come: " << part.toStdString();
        else
            unexpected.erase(at);
    }
    for (const QString &w : std::as_const(unexpected))
        ADD_FAILURE() << "unexpected Qt warning: " << w.toStdString();
    log.seen.clear();
    log.expected.clear();
}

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

class PerTest : public testing::EmptyTestEventListener
{
    void OnTestStart(const testing::TestInfo &) override
    {
        {
            std::lock_guard guard(warningLog().lock);
            warningLog().seen.clear();
            warningLog().expected.clear();
        }
        ResetRunState(); // every test starts as a fresh program
        TestSupport::Responder().Reset();
        TestSupport::ClipboardText().clear();
        SetDialogResponder(&TestSupport::Responder());
        SetFormatSettings(TFormatSettings::German());
    }
    // Runs before the result printer (end events go to the listeners in reverse), so a
    // failure here counts for the test.
    void OnTestEnd(const testing::TestInfo &) override { checkQtWarnings(); }
};

} // namespace

// GCC names the sanitizer build by a macro, clang by a feature.
#if defined(__SANITIZE_ADDRESS__)
#define MORVEK_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORVEK_TEST_ASAN 1
#endif
#endif

#if defined(MORVEK_TEST_ASAN)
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
// A library loaded at run time stays loaded until the program ends: SANE unloads its
// backends in sane_exit and the ODBC driver manager its drivers, and a leak inside a library
// that is gone is reported as "<unknown module>", which no suppression can name.
extern "C" int dlclose(void *)
{
    return 0;
}
#endif
namespace TestSupport {

void ExpectQtWarning(const QString &part)
{
    std::lock_guard guard(warningLog().lock);
    warningLog().expected << part;
}

QStringList QtWarnings()
{
    std::lock_guard guard(warningLog().lock);
    return warningLog().seen;
}

} // namespace TestSupport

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
    // The machine's scanners stay out of the tests: SANE reads a configuration of its own
    // that loads no backend (tests of scanning give it the test backend).
    QDir(runDir.path()).mkpath(QStringLiteral("sane"));
    {
        QFile dllConf(runDir.path() + QStringLiteral("/sane/dll.conf"));
        if (!dllConf.open(QIODevice::WriteOnly)) {
            fprintf(stderr, "cannot create the test folder\n");
            return 2;
        }
    }
    qputenv("SANE_CONFIG_DIR", dir + "/sane");

    warningLog().previous = qInstallMessageHandler(collectQtWarning);
    TestApplication app(argc, argv);
    TestApplication::setApplicationName(QStringLiteral("morvektest"));
#if MORVEK_TEST_APP >= 1
    // Text that is painted or measured with the default font must not depend on the
    // machine's fonts (a desktop maps the default family elsewhere): DejaVu Sans, the font
    // the tests pin wherever they choose one, in the platform's default size.
    QFont font = TestApplication::font();
    font.setFamily(TestSupport::PinnedFontFamily());
    TestApplication::setFont(font);
#endif
    SetFormatSettings(TFormatSettings::German());
    SetDialogResponder(&TestSupport::Responder());
    Platform::SetClipboardHandler([](const QString &text) { TestSupport::ClipboardText() = text; });
    Platform::SetAssertHandler([](const QString &condition, const QString &where) {
        ADD_FAILURE() << "soft assertion failed: " << condition.toStdString() << " at "
                      << where.toStdString();
    });

    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new PerTest);
    const int rc = RUN_ALL_TESTS();
    SetDialogResponder(nullptr);
    return rc;
}

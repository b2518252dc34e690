/*
 * Gives the tests a private place and a fixed setting to run in: folders and files below the run's
 * folder, the recording responder and clipboard text shared by the whole program, the MariaDB
 * connection read from the environment, and a scope without root's file rights. The folder helpers
 * build on g_runDir, so the test main must set it before a test asks for a folder. File helpers
 * that return nothing report trouble as a failure of the running test, while those that return a
 * value use a marker such as "<missing>" or 0xFFFF.
 */
#include "common/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace TestSupport {

QString g_runDir; // set by the test main

TRecordingResponder &Responder()
{
    static TRecordingResponder responder;
    return responder;
}

QString &ClipboardText()
{
    static QString text;
    return text;
}

QString RunDir()
{
    return g_runDir;
}

QString SharedCacheDir()
{
    const QString dir = qEnvironmentVariable("MORVEK_TEST_CACHE_DIR");
    if (dir.isEmpty() || !QDir().mkpath(dir))
        return QString();
    return QDir(dir).absolutePath();
}

QString FreshDir(const QString &name)
{
    // The same name gives the same folder again, so a second call within a run deletes what the
    // first caller put there.
    QDir dir(g_runDir + QStringLiteral("/t/") + name);
    dir.removeRecursively();
    dir.mkpath(QStringLiteral("."));
    return dir.absolutePath();
}

void CopyTree(const QString &from, const QString &to)
{
    QDir(to).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(to)) << to.toStdString();
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        // With from "/a/b", to "/x" and source "/a/b/c/d.txt" the cut leaves "/c/d.txt", so the
        // target is "/x/c/d.txt".
        const QString target = to + source.mid(from.size());
        if (it.fileInfo().isDir())
            ASSERT_TRUE(QDir().mkpath(target)) << target.toStdString();
        else
            ASSERT_TRUE(QFile::copy(source, target)) << target.toStdString();
        QFile::setPermissions(target, it.fileInfo().permissions());
    }
}

QByteArray ReadFile(const QString &fileName)
{
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void WriteFile(const QString &fileName, const QByteArray &data)
{
    QFile f(fileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << fileName.toStdString();
    ASSERT_EQ(f.write(data), data.size()) << fileName.toStdString();
}

unsigned FileMode(const QString &fileName)
{
    struct stat st;
    // The mask lets through at most 0777 (0x1FF), so 0xFFFF can never be a real mode.
    return ::stat(QFile::encodeName(fileName).constData(), &st) == 0 ? st.st_mode & 0777 : 0xFFFF;
}

void ClearOdbcDataSources()
{
    // ODBCSYSINI names a folder, ODBCINI the file itself. The drivers in odbcinst.ini stay
    // registered.
    QFile::remove(QString::fromLocal8Bit(qgetenv("ODBCSYSINI")) + QStringLiteral("/odbc.ini"));
    QFile::remove(QString::fromLocal8Bit(qgetenv("ODBCINI")));
}

std::optional<MariaDbConnection> MariaDb()
{
    const QString host = qEnvironmentVariable("MORVEK_TEST_MARIADB_HOST");
    if (host.isEmpty())
        return std::nullopt;
    MariaDbConnection c;
    c.host = host;
    // Gives 0 when the variable is unset or not a number.
    c.port = qEnvironmentVariableIntValue("MORVEK_TEST_MARIADB_PORT");
    c.user = qEnvironmentVariable("MORVEK_TEST_MARIADB_USER");
    c.password = qEnvironmentVariable("MORVEK_TEST_MARIADB_PASSWORD");
    c.database = qEnvironmentVariable("MORVEK_TEST_MARIADB_DATABASE");
    return c;
}

MariaDbConnection RequireMariaDb()
{
    auto c = MariaDb();
    if (!c) {
        ADD_FAILURE() << "No MariaDB test server: MORVEK_TEST_MARIADB_HOST is not set. "
                         "Run the tests through './run.sh test', which starts one.";
        // ADD_FAILURE does not end the test, so the caller goes on with an empty connection.
        return {};
    }
    return *c;
}

namespace {

constexpr quint32 kFileModeOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

} // namespace

WithoutRootRights::WithoutRootRights()
{
    if (::geteuid() != 0)
        return;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 splits the capability sets into two 32-bit words; both bits cleared here lie in
    // the first.
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return;
    m_saved = data[0].effective;
    // The permitted set keeps both bits, which lets the destructor raise them again.
    data[0].effective &= ~kFileModeOverrides;
    m_active = ::syscall(SYS_capset, &header, data) == 0;
}

WithoutRootRights::~WithoutRootRights()
{
    if (!m_active)
        return;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return;
    data[0].effective = m_saved;
    ::syscall(SYS_capset, &header, data);
}

} // namespace TestSupport

// run.sh: the private MariaDB of the tests and the build steps, with stand-in programs.
#include "ScriptRunner.h"

#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kPort = u"33999"_s;

// mariadb-install-db on a machine whose own host name does not resolve.
const QString kInstallNeedsNoNames =
    uR"(for a in "$@"; do [ "$a" = --skip-name-resolve ] && exit 0; done
echo "Neither host 'kiste' nor 'localhost' could be looked up with"
echo "'/usr/bin/resolveip'"
exit 1)"_s;
const QString kInstallFails = uR"(for i in $(seq 1 40); do echo "Zeile $i"; done
echo "[ERROR] Datenverzeichnis nicht beschreibbar"
exit 1)"_s;
const QString kServerRuns = u"exec sleep 30"_s;
const QString kServerEnds = uR"(for a in "$@"; do
  case "$a" in --log-error=*) log=${a#--log-error=} ;; esac
done
echo "[ERROR] Can't start server: Bind on TCP/IP port: Address already in use" >>"$log"
exit 1)"_s;
const QString kPingAnswers = u"exit 0"_s;
const QString kPingFails = u"exit 1"_s;
const QString kClientWorks = u"cat >/dev/null"_s;
const QString kClientRefused = uR"(cat >/dev/null
echo "ERROR 1045 (28000): Access denied for user 'root'@'localhost'" >&2
exit 1)"_s;

QString startMariaDb()
{
    return uR"(source "%1/run.sh"; start_mariadb; echo "bereit auf Port $MORVEK_TEST_MARIADB_PORT")"_s
        .arg(ScriptRunner::Source());
}

} // namespace

// What the set-up of the private server says when a step fails: which step, and the end
// of that step's log (not the whole of it).
TEST(RunShTest, MariaDbSetUpSaysWhatFailedWithTheLogsEnd)
{
    struct Case
    {
        const char *what;
        QString installDb, server, ping, client;
        int exitCode;
        QStringList said;
        QStringList notSaid;
    };
    const QString failed = u"Der private MariaDB-Server für die Tests konnte nicht gestartet "
                           u"werden: "_s;
    const Case cases[] = {
        {"a host name that does not resolve",
         kInstallNeedsNoNames,
         kServerRuns,
         kPingAnswers,
         kClientWorks,
         0,
         {},
         {failed}},
        {"the data folder cannot be made",
         kInstallFails,
         kServerRuns,
         kPingAnswers,
         kClientWorks,
         1,
         {failed + u"das Datenverzeichnis ließ sich nicht anlegen (mariadb-install-db)."_s,
          u"Ende des Protokolls "_s, u"  Zeile 17\n"_s, u"  Zeile 40\n"_s,
          u"  [ERROR] Datenverzeichnis nicht beschreibbar\n"_s},
         {u"  Zeile 16\n"_s}},
        {"the server ends at start",
         kInstallNeedsNoNames,
         kServerEnds,
         kPingFails,
         kClientWorks,
         1,
         {failed + u"der Server (Port 33999) hat sich beim Start beendet."_s,
          u"  [ERROR] Can't start server: Bind on TCP/IP port: Address already in use\n"_s},
         {}},
        {"the test database cannot be made",
         kInstallNeedsNoNames,
         kServerRuns,
         kPingAnswers,
         kClientRefused,
         1,
         {failed + u"die Testdatenbank und ihr Benutzer ließen sich nicht anlegen."_s,
          u"  ERROR 1045 (28000): Access denied for user 'root'@'localhost'\n"_s},
         {}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptRunner run(u"runsh-mariadb-%1"_s.arg(++n));
        run.Stub(u"mariadb-install-db"_s, c.installDb);
        run.Stub(u"mariadbd"_s, c.server);
        run.Stub(u"mariadb-admin"_s, c.ping);
        run.Stub(u"mariadb"_s, c.client);
        run.SetEnv(u"TEST_BUILD_DIR"_s, run.Dir() + u"/build-asan"_s);
        run.SetEnv(u"MORVEK_TEST_MARIADB_PORT"_s, kPort);
        ASSERT_TRUE(run.Run(startMariaDb()));
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        if (c.exitCode == 0)
            EXPECT_TRUE(run.out.contains(u"bereit auf Port 33999"_s)) << run.out.toStdString();
        else
            EXPECT_FALSE(run.out.contains(u"bereit"_s));
        for (const QString &part : c.said)
            EXPECT_TRUE(run.err.contains(part)) << part.toStdString() << "\n---\n"
                                                << run.err.toStdString();
        for (const QString &part : c.notSaid)
            EXPECT_FALSE(run.err.contains(part)) << part.toStdString() << "\n---\n"
                                                 << run.err.toStdString();
    }
}

// The test build is the sanitizer build in its own folder, compiled by clang; the demo builds
// only what it starts, optimised.
TEST(RunShTest, EachCommandBuildsItsOwnFolderAndTargets)
{
    struct Case
    {
        QString function;
        QStringList cmake; // the cmake calls, "-j N" for the number of jobs
    };
    const QString src = ScriptRunner::Source();
    const Case cases[] = {
        {u"build_demo"_s,
         {u"-S %1 -B D/build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVEK_SANITIZE=OFF"_s
              .arg(src),
          u"--build D/build -j N --target lumerant halvoni sarvelo trelclient LumerantFilter "
          u"makedemoclient"_s}},
        {u"build_tests"_s,
         {u"-S %1 -B D/build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVEK_SANITIZE=ON "
          u"-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++"_s.arg(src),
          u"--build D/build-asan -j N"_s}},
        {u"build"_s,
         {u"-S %1 -B D/build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVEK_SANITIZE=OFF"_s
              .arg(src),
          u"--build D/build -j N"_s}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.function.toStdString());
        ScriptRunner run(u"runsh-build-%1"_s.arg(++n));
        run.Stub(u"cmake"_s, uR"(echo "$*" >>"$HOME/cmake.log")"_s);
        run.SetEnv(u"BUILD_DIR"_s, run.Dir() + u"/build"_s);
        run.SetEnv(u"TEST_BUILD_DIR"_s, run.Dir() + u"/build-asan"_s);
        ASSERT_TRUE(run.Run(u"source \"%1/run.sh\"; %2"_s.arg(src, c.function)));
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        QFile log(run.Dir() + u"/cmake.log"_s);
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        QString calls = QString::fromUtf8(log.readAll());
        calls.replace(run.Dir(), u"D"_s);
        calls.replace(QRegularExpression(u" -j \\d+"_s), u" -j N"_s);
        EXPECT_EQ(calls.split(u'\n', Qt::SkipEmptyParts), c.cmake);
    }
}

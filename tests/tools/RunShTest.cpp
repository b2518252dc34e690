// run.sh: the private MariaDB of the tests and the build steps, with stand-in programs.
#include "ScriptRunner.h"

#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Passed to run.sh as the set port. The expected messages below spell out 33999, so a change here
// needs the same change there.
const QString kPort = u"33999"_s;

// mariadb-install-db on a machine whose own host name does not resolve.
const QString kInstallNeedsNoNames =
    uR"(for a in "$@"; do [ "$a" = --skip-name-resolve ] && exit 0; done
echo "Neither host 'kiste' nor 'localhost' could be looked up with"
echo "'/usr/bin/resolveip'"
exit 1)"_s;
// Writes 41 lines: "Zeile 1" to "Zeile 40" and the error. The first test expects "Zeile 17" but
// not "Zeile 16" in the message, so it pins the quoted end to the last 25 lines (17 to 40 make 24,
// plus the error).
const QString kInstallFails = uR"(for i in $(seq 1 40); do echo "Zeile $i"; done
echo "[ERROR] Datenverzeichnis nicht beschreibbar"
exit 1)"_s;
// With exec, sleep takes over the stub's own process, so a signal to the server's pid reaches it
// and no child is left behind. It ends by itself after 30 seconds.
const QString kServerRuns = u"exec sleep 30"_s;
// The error goes only to the file named by --log-error=, not to the output. The test therefore
// sees it only if run.sh passes that option and then quotes that file.
const QString kServerEnds = uR"(for a in "$@"; do
  case "$a" in --log-error=*) log=${a#--log-error=} ;; esac
done
echo "[ERROR] Can't start server: Bind on TCP/IP port: Address already in use" >>"$log"
exit 1)"_s;
const QString kPingAnswers = u"exit 0"_s;
const QString kPingFails = u"exit 1"_s;
// Reads its input to the end before it exits, so whoever writes into the pipe does not fail on a
// closed one.
const QString kClientWorks = u"cat >/dev/null"_s;
// The refusal goes to stderr, so it reaches the message only if the client's stderr is kept as
// well.
const QString kClientRefused = uR"(cat >/dev/null
echo "ERROR 1045 (28000): Access denied for user 'root'@'localhost'" >&2
exit 1)"_s;

// Only builds the shell text; the caller runs it. The echo follows in the same shell as
// start_mariadb, so it sees the port chosen there, and the tests take a missing "bereit" as the
// sign that the set-up stopped the script.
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
        // Also decides whether "bereit" must appear in the output: with 0 it must, otherwise it
        // must not.
        int exitCode;
        QStringList said;
        QStringList notSaid;
    };
    const QString failed = u"Der private MariaDB-Server für die Tests konnte nicht gestartet "
                           u"werden: "_s;
    // In each failing case the steps before the failing one get stubs that succeed, so the message
    // can only come from the step under test. The first case has the shared beginning of the
    // failure messages in notSaid, which rules out every one of them.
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
        // Run must return true even for the cases that expect exit code 1; the script's own result
        // is checked separately through exitCode.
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
    // Each list holds the configure call and then the build call, in this order. D stands for the
    // run's folder, which is put in for the real path before the comparison.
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
        // Appends one line per call, so the configure and the build call both stay in the log.
        // HOME is the run's folder, where the log is read back.
        run.Stub(u"cmake"_s, uR"(echo "$*" >>"$HOME/cmake.log")"_s);
        run.SetEnv(u"BUILD_DIR"_s, run.Dir() + u"/build"_s);
        run.SetEnv(u"TEST_BUILD_DIR"_s, run.Dir() + u"/build-asan"_s);
        ASSERT_TRUE(run.Run(u"source \"%1/run.sh\"; %2"_s.arg(src, c.function)));
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        QFile log(run.Dir() + u"/cmake.log"_s);
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        QString calls = QString::fromUtf8(log.readAll());
        // The folder and the number of jobs depend on the run and the machine, so both are made
        // uniform first: " -j 8" becomes " -j N".
        calls.replace(run.Dir(), u"D"_s);
        calls.replace(QRegularExpression(u" -j \\d+"_s), u" -j N"_s);
        EXPECT_EQ(calls.split(u'\n', Qt::SkipEmptyParts), c.cmake);
    }
}

// A port taken between the look and the server's start (another suite's server was
// quicker) is given up for another, unless the port was set.
TEST(RunShTest, ServerWhosePortIsTakenMeanwhileTakesAnother)
{
    // the first two starts find their port taken
    const QString serverTwiceTooLate = uR"sh(for a in "$@"; do
  case "$a" in --log-error=*) log=${a#--log-error=} ;; --port=*) port=${a#--port=} ;; esac
done
echo "$port" >>"$HOME/starts"
if [ "$(wc -l <"$HOME/starts")" -le 2 ]; then
  echo "[ERROR] Can't start server: Bind on TCP/IP port. Got error: 98: Address already in use" >>"$log"
  exit 1
fi
touch "$HOME/running"
exec sleep 30)sh"_s;
    // Both passes use the same runner name, so the "starts" and "running" files of the first must
    // not carry over into the second, or the counts below are wrong.
    for (const bool portSet : {false, true}) {
        SCOPED_TRACE(portSet);
        ScriptRunner run(u"runsh-port-taken"_s);
        run.Stub(u"mariadb-install-db"_s, kInstallNeedsNoNames);
        run.Stub(u"mariadbd"_s, serverTwiceTooLate);
        // Answers only once the server stub has made "running", which it does at its third start.
        // The two failed starts thus cannot pass for a ready server.
        run.Stub(u"mariadb-admin"_s, uR"([ -e "$HOME/running" ])"_s);
        run.Stub(u"mariadb"_s, kClientWorks);
        run.SetEnv(u"TEST_BUILD_DIR"_s, run.Dir() + u"/build-asan"_s);
        if (portSet)
            run.SetEnv(u"MORVEK_TEST_MARIADB_PORT"_s, kPort);
        ASSERT_TRUE(run.Run(startMariaDb()));
        QFile starts(run.Dir() + u"/starts"_s);
        ASSERT_TRUE(starts.open(QIODevice::ReadOnly));
        const QStringList ports =
            QString::fromLatin1(starts.readAll()).split(u'\n', Qt::SkipEmptyParts);
        if (portSet) {
            EXPECT_EQ(run.exitCode, 1);
            // Exactly one entry: a set port is tried once and not given up for another.
            EXPECT_EQ(ports, QStringList{kPort});
            EXPECT_TRUE(run.err.contains(u"der Server (Port 33999) hat sich beim Start beendet"_s))
                << run.err.toStdString();
            continue;
        }
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        ASSERT_EQ(ports.size(), 3);
        // As a set the ports still number three, so no port already found taken was tried again.
        EXPECT_EQ(QSet<QString>(ports.begin(), ports.end()).size(), 3)
            << ports.join(u' ').toStdString();
        // The messages must name the port of the last start, the one that stayed up. The space and
        // the line end after the number keep a longer number from matching.
        EXPECT_TRUE(run.out.contains(u"läuft auf Port %1 "_s.arg(ports.last())))
            << run.out.toStdString();
        EXPECT_TRUE(run.out.contains(u"bereit auf Port %1\n"_s.arg(ports.last())))
            << run.out.toStdString();
    }
}

// Two checkouts' test runs on one machine, neither given a port: each suite's server takes a
// free port of its own, says which, and both answer side by side, each from its own folder.
TEST(RunShTest, TwoSuitesServersRunSideBySide)
{
    ScriptRunner run(u"runsh-side-by-side"_s);
    const QString mariadbd = u"/usr/sbin/mariadbd"_s;
    ASSERT_TRUE(QFileInfo::exists(mariadbd))
        << "MariaDB (mariadb-server) is not installed; ./run.sh test installs it";
    // This test runs the real MariaDB programs, without stubs.
    run.SetEnv(u"PATH"_s, u"/usr/sbin:/usr/bin:/sbin:/bin"_s);
    // The first suite's server stays up (at most a minute) until the second's has answered.
    const QString script = uR"(source "%1/run.sh"
(
  TEST_BUILD=$HOME/eins
  start_mariadb
  echo "$MORVEK_TEST_MARIADB_PORT" >"$HOME/eins.port"
  for _ in $(seq 1 600); do [ -e "$HOME/fertig" ] && break; sleep 0.1; done
) >"$HOME/eins.out" 2>&1 &
eins=$!
for _ in $(seq 1 900); do
  [ -e "$HOME/eins.port" ] && break
  kill -0 $eins 2>/dev/null || break
  sleep 0.1
done
(
  TEST_BUILD=$HOME/zwei
  start_mariadb
  for port in $(cat "$HOME/eins.port") "$MORVEK_TEST_MARIADB_PORT"; do
    mariadb --no-defaults -h127.0.0.1 -P"$port" -umorvek -pmorvek-test -N \
      -e 'SELECT @@port, @@datadir' 2>&1 | sed 's/^/antwort /'
  done
) >"$HOME/zwei.out" 2>&1 || true
touch "$HOME/fertig"
wait $eins || true
cat "$HOME/eins.out" "$HOME/zwei.out")"_s.arg(ScriptRunner::Source());
    // Each suite runs in a subshell, so its TEST_BUILD and port stay its own and a failing
    // start_mariadb ends only that subshell. The "|| true" lets the script go on to print both
    // outputs after a failure.
    ASSERT_TRUE(run.Run(script, 240000));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();

    const QRegularExpression said(u"läuft auf Port (\\d+) \\((.*)/mariadb-test\\)"_s);
    QStringList ports;
    QStringList folders;
    // The script prints eins.out before zwei.out, so index 0 is the first suite and index 1 the
    // second.
    for (auto it = said.globalMatch(run.out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        ports.append(m.captured(1));
        folders.append(m.captured(2));
    }
    ASSERT_EQ(ports.size(), 2) << run.out.toStdString();
    EXPECT_NE(ports[0], ports[1]);
    EXPECT_EQ(folders, QStringList({run.Dir() + u"/eins"_s, run.Dir() + u"/zwei"_s}));
    // each port is answered by its own suite's server
    for (int i = 0; i < 2; ++i) {
        // The port and data folder come from the server itself, separated by a tab, so an answer
        // from the other suite's server would show the wrong folder.
        const QString answer = u"antwort %1\t%2/mariadb-test/data/"_s.arg(ports[i], folders[i]);
        EXPECT_TRUE(run.out.contains(answer)) << answer.toStdString() << "\n---\n"
                                              << run.out.toStdString();
    }
}

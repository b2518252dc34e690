#!/usr/bin/env bash
# Set-up, build and test on a fresh Debian 12 machine.
#   ./run.sh test   install what is missing, build the test suite with AddressSanitizer and
#                   UBSan (folder build-asan) and run every test under them
#   ./run.sh demo   install what is missing, build the program optimised (folder build) and
#                   start it on a demo client; "./run.sh demo halvoni" starts the
#                   personnel-cost program instead of the invoice book, "./run.sh demo
#                   sarvelo" the host program of the balance engine
#   ./run.sh build  install what is missing, build everything optimised (folder build)
# The functions can be sourced on their own (tests/tools/RunShTest.cpp does).
set -euo pipefail
ROOT=$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")" && pwd)
BUILD=${BUILD_DIR:-$ROOT/build}
TEST_BUILD=${TEST_BUILD_DIR:-$ROOT/build-asan}

PACKAGES=(
  cmake ninja-build g++ clang libclang-rt-14-dev ccache mold pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-base-private-dev qt6-charts-dev libqt6opengl6-dev
  qt6-translations-l10n
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  unixodbc unixodbc-dev odbcinst libsqliteodbc libsqlite3-dev odbc-mariadb libmariadb-dev
  mariadb-server mariadb-client
  libxlsxwriter-dev libcups2-dev libsane-dev sane-utils
  poppler-utils qpdf unzip xvfb xauth fonts-dejavu-core clang-format
  libmuparser-dev libreoffice-calc-nogui libicu-dev
  # maps "Arial", "Helvetica", "Courier" and "Times" to other fonts, as a desktop does: the
  # tests that paint or measure text pin DejaVu Sans and must pass with it installed
  fonts-urw-base35
)

sudo_cmd() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd apt-get update -q
    sudo_cmd env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

# configure <folder> <cmake options...>
configure() {
  local dir=$1
  shift
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
  export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
  export CCACHE_BASEDIR=$ROOT
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null
}

# Everything, optimised: the programs, the tools, the tests and the benchmarks.
build() {
  configure "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVEK_SANITIZE=OFF
  cmake --build "$BUILD" -j "$(nproc)"
}

# Everything under AddressSanitizer and UBSan; the benchmarks, galleries and tools no test
# runs only up to the syntax, so that they keep compiling (built in the optimised build).
# The test build is compiled by clang: with the sanitizers it takes half of GCC's time for the
# same sources. The optimised build stays with GCC.
build_tests() {
  configure "$TEST_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVEK_SANITIZE=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  cmake --build "$TEST_BUILD" -j "$(nproc)"
}

# Only what tools/demo.sh starts: the programs, their service and import-filter libraries
# and the demo-client maker.
build_demo() {
  configure "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVEK_SANITIZE=OFF
  cmake --build "$BUILD" -j "$(nproc)" --target lumerant halvoni sarvelo trelclient LumerantFilter makedemoclient
}

# Every C++ file keeps the project's format (.clang-format), so a diff shows only real changes.
check_format() {
  local files log=$ROOT/.cache/format.log
  mapfile -t files < <(git -C "$ROOT" ls-files '*.cpp' '*.h' 2>/dev/null)
  [ ${#files[@]} -gt 0 ] || return 0
  mkdir -p "$(dirname "$log")"
  if ! (cd "$ROOT" && clang-format --dry-run --Werror "${files[@]}") 2>"$log"; then
    grep -m 20 'error:' "$log" >&2 || true
    echo "Formatfehler: bitte clang-format -i auf die genannten Dateien anwenden." >&2
    exit 1
  fi
}

MARIADB_PID=
stop_mariadb() {
  if [ -n "$MARIADB_PID" ]; then
    kill "$MARIADB_PID" 2>/dev/null || true
    wait "$MARIADB_PID" 2>/dev/null || true
    MARIADB_PID=
  fi
}

# What failed, then the end of its log, and the end of the run.
mariadb_failed() {
  local what=$1 log=$2
  {
    echo "Der private MariaDB-Server für die Tests konnte nicht gestartet werden: $what."
    if [ -s "$log" ]; then
      echo "Ende des Protokolls $log:"
      tail -n 25 "$log" | sed 's/^/  /'
    else
      echo "Das Protokoll $log ist leer."
    fi
  } >&2
  stop_mariadb
  exit 1
}

# Whether something on this machine listens on the loopback port.
port_in_use() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# Starts the server of start_mariadb on a port and waits until it answers: 0 when it does,
# 1 when it ended (its log says why), 2 when it still gives no answer after 30 seconds.
launch_mariadb() {
  local dir=$1 port=$2 # and start_mariadb's user_opt
  : >"$dir/server.log"
  mariadbd --no-defaults "${user_opt[@]}" --datadir="$dir/data" --socket="$dir/mysqld.sock" \
    --port="$port" --bind-address=127.0.0.1 --lower-case-table-names=1 \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci \
    --skip-log-bin --innodb-buffer-pool-size=64M --log-error="$dir/server.log" \
    --innodb-flush-log-at-trx-commit=0 --innodb-doublewrite=0 --innodb-flush-method=nosync \
    >"$dir/server.out" 2>&1 &
  MARIADB_PID=$!
  trap stop_mariadb EXIT
  for _ in $(seq 1 150); do
    if mariadb-admin --no-defaults --socket="$dir/mysqld.sock" -uroot ping >/dev/null 2>&1; then
      return 0
    fi
    kill -0 "$MARIADB_PID" 2>/dev/null || break
    sleep 0.2
  done
  cat "$dir/server.out" >>"$dir/server.log" 2>/dev/null || true
  kill -0 "$MARIADB_PID" 2>/dev/null && return 2
  wait "$MARIADB_PID" 2>/dev/null || true
  MARIADB_PID=
  return 1
}

# A private MariaDB server on loopback for the tests of the server dialect. It takes the
# port MORVEK_TEST_MARIADB_PORT when that is set; otherwise the first free one of 33706 and
# ports chosen at random (another checkout's test run may hold one), and says which.
start_mariadb() {
  local dir=$TEST_BUILD/mariadb-test
  local fixed=${MORVEK_TEST_MARIADB_PORT:-}
  local port=${fixed:-33706}
  rm -rf "$dir"
  mkdir -p "$dir/data"
  local user_opt=()
  [ "$(id -u)" = 0 ] && user_opt=(--user=root)
  # Without name resolution: a machine whose own host name does not resolve is refused
  # otherwise, and the server only ever listens on 127.0.0.1.
  mariadb-install-db "${user_opt[@]}" --datadir="$dir/data" --skip-name-resolve \
    --auth-root-authentication-method=normal >"$dir/install.log" 2>&1 ||
    mariadb_failed "das Datenverzeichnis ließ sich nicht anlegen (mariadb-install-db)" \
      "$dir/install.log"
  local attempt started
  for attempt in $(seq 1 20); do
    if [ -z "$fixed" ] && port_in_use "$port"; then
      port=$((34000 + RANDOM % 26000))
      continue
    fi
    started=0
    launch_mariadb "$dir" "$port" || started=$?
    [ "$started" = 0 ] && break
    if [ "$started" = 2 ]; then
      mariadb_failed "der Server (Port $port) antwortet nach 30 Sekunden nicht" "$dir/server.log"
    fi
    # taken meanwhile by another server: the next port
    if [ -z "$fixed" ] && grep -q "Address already in use" "$dir/server.log"; then
      port=$((34000 + RANDOM % 26000))
      continue
    fi
    mariadb_failed "der Server (Port $port) hat sich beim Start beendet" "$dir/server.log"
  done
  [ -n "$MARIADB_PID" ] ||
    mariadb_failed "in $attempt Versuchen fand sich kein freier Port" "$dir/server.log"
  echo "Der private MariaDB-Server für die Tests läuft auf Port $port ($dir)."
  mariadb --no-defaults --socket="$dir/mysqld.sock" -uroot >"$dir/setup.log" 2>&1 <<SQL ||
CREATE DATABASE IF NOT EXISTS morvektest CHARACTER SET utf8mb4;
CREATE USER IF NOT EXISTS 'morvek'@'127.0.0.1' IDENTIFIED BY 'morvek-test';
CREATE USER IF NOT EXISTS 'morvek'@'localhost' IDENTIFIED BY 'morvek-test';
GRANT ALL ON *.* TO 'morvek'@'127.0.0.1';
GRANT ALL ON *.* TO 'morvek'@'localhost';
FLUSH PRIVILEGES;
SQL
    mariadb_failed "die Testdatenbank und ihr Benutzer ließen sich nicht anlegen" "$dir/setup.log"
  export MORVEK_TEST_MARIADB_HOST=127.0.0.1
  export MORVEK_TEST_MARIADB_PORT=$port
  export MORVEK_TEST_MARIADB_USER=morvek
  export MORVEK_TEST_MARIADB_PASSWORD=morvek-test
  export MORVEK_TEST_MARIADB_DATABASE=morvektest
}

run_tests() {
  start_mariadb
  # What one test program builds (the suite's databases) the next one of this run reuses.
  export MORVEK_TEST_CACHE_DIR="$TEST_BUILD/test-cache"
  rm -rf "$MORVEK_TEST_CACHE_DIR"
  # A pool of one slot a core: a suite that computes takes one, one that mostly waits none
  # (cmake/TestSuites.cmake), and CTest may run more tests than cores so that the waiting ones
  # run beside those that compute.
  local cores spec=$TEST_BUILD/ctest-resources.json
  cores=$(nproc)
  printf '{"version": {"major": 1, "minor": 0}, "local": [{"cores": [{"id": "0", "slots": %d}]}]}\n' \
    "$cores" >"$spec"
  ctest --test-dir "$TEST_BUILD" --output-on-failure -j $((cores * 4)) --timeout 900 \
    --resource-spec-file "$spec"
}

# run_demo [halvoni|sarvelo]
run_demo() {
  exec "$ROOT/tools/demo.sh" "$@" "$BUILD"
}

# Sourced (by the script tests): only the functions.
[ "${BASH_SOURCE[0]}" = "$0" ] || return 0

case "${1:-}" in
  test) install_packages; check_format; build_tests; run_tests ;;
  demo)
    case "${2:-}" in
      '' | halvoni | sarvelo) ;;
      *) echo "Aufruf: $0 demo [halvoni|sarvelo]" >&2; exit 2 ;;
    esac
    install_packages; build_demo; run_demo ${2:+"$2"} ;;
  build) install_packages; build ;;
  *) echo "Aufruf: $0 test|demo|build" >&2; exit 2 ;;
esac

#!/usr/bin/env bash
# Set-up, build and test on a fresh Debian 12 machine.
#   ./run.sh test   install what is missing, build, run every test
#   ./run.sh demo   install what is missing, build, start the program on a demo client
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")"
ROOT=$PWD
BUILD=${BUILD_DIR:-$ROOT/build}

PACKAGES=(
  cmake ninja-build g++ ccache pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev libqt6opengl6-dev qt6-translations-l10n
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  unixodbc unixodbc-dev odbcinst libsqliteodbc odbc-mariadb
  mariadb-server mariadb-client
  libxlsxwriter-dev libcups2-dev libsane-dev sane-utils
  poppler-utils xvfb xauth fonts-dejavu-core clang-format
  libmuparser-dev libreoffice-calc-nogui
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

build() {
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
  export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
  export CCACHE_BASEDIR=$ROOT
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$BUILD" -j "$(nproc)"
}

# Every C++ file keeps the project's format (.clang-format), so a diff shows only real changes.
check_format() {
  local files
  mapfile -t files < <(git ls-files '*.cpp' '*.h' 2>/dev/null)
  [ ${#files[@]} -gt 0 ] || return 0
  mkdir -p "$BUILD"
  if ! clang-format --dry-run --Werror "${files[@]}" 2>"$BUILD/format.log"; then
    grep -m 20 'error:' "$BUILD/format.log" >&2 || true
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

# A private MariaDB server on loopback for the tests of the server dialect.
start_mariadb() {
  local dir=$BUILD/mariadb-test
  local port=${MORVEK_TEST_MARIADB_PORT:-33706}
  rm -rf "$dir"
  mkdir -p "$dir/data"
  local user_opt=()
  [ "$(id -u)" = 0 ] && user_opt=(--user=root)
  mariadb-install-db "${user_opt[@]}" --datadir="$dir/data" \
    --auth-root-authentication-method=normal >"$dir/install.log" 2>&1
  mariadbd --no-defaults "${user_opt[@]}" --datadir="$dir/data" --socket="$dir/mysqld.sock" \
    --port="$port" --bind-address=127.0.0.1 --lower-case-table-names=1 \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci \
    --skip-log-bin --innodb-buffer-pool-size=64M --log-error="$dir/server.log" &
  MARIADB_PID=$!
  trap stop_mariadb EXIT
  for _ in $(seq 1 100); do
    mariadb-admin --no-defaults --socket="$dir/mysqld.sock" -uroot ping >/dev/null 2>&1 && break
    sleep 0.2
  done
  mariadb --no-defaults --socket="$dir/mysqld.sock" -uroot <<SQL
CREATE DATABASE IF NOT EXISTS morvektest CHARACTER SET utf8mb4;
CREATE USER IF NOT EXISTS 'morvek'@'127.0.0.1' IDENTIFIED BY 'morvek-test';
CREATE USER IF NOT EXISTS 'morvek'@'localhost' IDENTIFIED BY 'morvek-test';
GRANT ALL ON *.* TO 'morvek'@'127.0.0.1';
GRANT ALL ON *.* TO 'morvek'@'localhost';
FLUSH PRIVILEGES;
SQL
  export MORVEK_TEST_MARIADB_HOST=127.0.0.1
  export MORVEK_TEST_MARIADB_PORT=$port
  export MORVEK_TEST_MARIADB_USER=morvek
  export MORVEK_TEST_MARIADB_PASSWORD=morvek-test
  export MORVEK_TEST_MARIADB_DATABASE=morvektest
}

run_tests() {
  start_mariadb
  local jobs
  jobs=$(nproc)
  ctest --test-dir "$BUILD" --output-on-failure -j "$jobs" --timeout 900
}

run_demo() {
  if [ -x "$BUILD/invoicebook/lumerant" ]; then
    exec "$ROOT/tools/demo.sh" "$BUILD"
  fi
  echo "Es gibt noch kein Programm zum Starten; der Build ist fertig." >&2
}

case "${1:-}" in
  test) install_packages; check_format; build; run_tests ;;
  demo) install_packages; build; run_demo ;;
  build) install_packages; build ;;
  *) echo "usage: $0 test|demo" >&2; exit 2 ;;
esac

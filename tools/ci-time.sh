#!/usr/bin/env bash
# What a cold CI run costs on a two-core machine: `./run.sh test` on a fresh clone of HEAD,
# with the packages installed but no compiler cache, pinned to two cores. Prints the wall
# minutes of the build and of the tests, and the build's CPU time per 1,000 lines of C++.
#   tools/ci-time.sh [cores]        (default cores: 0,1, as taskset -c takes them)
# The clone and its build are left in the folder it names at the end; delete it when done.
set -euo pipefail
ROOT=$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.." && pwd)
CORES=${1:-0,1}

work=$(mktemp -d "${TMPDIR:-/var/tmp}/ci-time.XXXXXX")
git clone -q "$ROOT" "$work/project"
# The clone sees the same shared folder beside it as CI does.
[ -d "$ROOT/../shared" ] && ln -s "$(cd "$ROOT/../shared" && pwd)" "$work/shared"
cd "$work/project"

# Packages are not part of the measure: install them first, outside the clock.
bash -c 'source ./run.sh && install_packages'

lines=$(git ls-files '*.cpp' '*.h' | xargs cat | wc -l)
export CCACHE_DISABLE=1
TIMEFORMAT='%R %U %S'

# nproc sees the two cores only, so ninja and ctest run two jobs each, as on such a machine.
build_times=$( { time taskset -c "$CORES" bash -c \
  'source ./run.sh && check_format && build_tests' >"$work/build.log" 2>&1; } 2>&1 ) ||
  { echo "Der Bau ist fehlgeschlagen: $work/build.log" >&2; exit 1; }
test_rc=0
test_times=$( { time taskset -c "$CORES" bash -c \
  'source ./run.sh && run_tests' >"$work/test.log" 2>&1; } 2>&1 ) || test_rc=$?

read -r build_wall build_user build_sys <<<"$build_times"
read -r test_wall _ _ <<<"$test_times"
awk -v bw="$build_wall" -v bu="$build_user" -v bs="$build_sys" -v tw="$test_wall" \
    -v lines="$lines" -v cores="$CORES" 'BEGIN {
  printf "cores %s, %d lines of C++\n", cores, lines
  printf "build: %.1f min wall, %.0f s user + %.0f s system CPU = %.1f s per 1,000 lines\n",
         bw / 60, bu, bs, (bu + bs) * 1000 / lines
  printf "tests: %.1f min wall\n", tw / 60
  printf "total: %.1f min\n", (bw + tw) / 60
}'
tail -n 3 "$work/test.log"
echo "logs and build: $work"
exit "$test_rc"

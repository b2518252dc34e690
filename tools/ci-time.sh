#!/usr/bin/env bash
# What a cold CI run costs on a two-core machine: `./run.sh test` on a fresh clone of HEAD,
# with the packages installed but no compiler cache, pinned to two cores. Prints the wall
# minutes of the build and of the tests, and the build's CPU time per 1,000 lines of C++.
#   tools/ci-time.sh [cores]        (default cores: 0,1, as taskset -c takes them)
# Also prints where the build's time went (by kind of target, from ninja's log), the ten
# slowest test suites, and the load average before and after, so that a measure taken on a
# busy machine says so. The clone and its build are left in the folder it names at the end;
# delete it when done.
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
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
export CCACHE_DISABLE=1
TIMEFORMAT='%R %U %S'

# nproc sees the two cores only, so ninja and ctest run two jobs each, as on such a machine.
build_times=$( { time taskset -c "$CORES" bash -c \
  'source ./run.sh && check_format && build_tests' >"$work/build.log" 2>&1; } 2>&1 ) ||
  { echo "Der Bau ist fehlgeschlagen: $work/build.log" >&2; exit 1; }
test_rc=0
test_times=$( { time taskset -c "$CORES" bash -c \
  'source ./run.sh && run_tests' >"$work/test.log" 2>&1; } 2>&1 ) || test_rc=$?

load_after=$(cut -d' ' -f1-3 /proc/loadavg)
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
# Where the build's time went: the steps in ninja's log by what they build (seconds of the
# steps, which overlap two at a time), and the slowest single steps.
awk -F'\t' 'NR > 1 && !seen[$1 FS $2 FS $5]++ {
  t = ($2 - $1) / 1000; out = $4
  if (out ~ /\.(gch|pch)$/) kind = "precompiled headers"
  else if (out ~ /programs_syntax_check\//) kind = "benchmarks, galleries, tools (syntax)"
  else if (out ~ /\.checked$/) kind = "sources alone (syntax)"
  else if (out !~ /\.o$/) kind = "linking, moc and generated files"
  else if (out ~ /^bench\//) kind = "benchmarks (compile)"
  else if (out ~ /gallery/) kind = "galleries (compile)"
  else if (out ~ /^tests\//) kind = "test programs (compile)"
  else kind = "libraries and programs (compile)"
  sum[kind] += t; all += t
} END {
  for (k in sum) printf "  %-36s %6.0f s  %4.1f %%\n", k, sum[k], 100 * sum[k] / all
}' "$work/project/build-asan/.ninja_log" | sort -k1,1 >"$work/phases.txt"
echo "build steps by kind (step seconds, two at a time):"
cat "$work/phases.txt"
echo "slowest build steps:"
# (sort's whole output goes to a file first: head closing the pipe early would end the script)
awk -F'\t' 'NR > 1 && !seen[$1 FS $2 FS $5]++ { printf "  %6.1f s  %s\n", ($2 - $1) / 1000, $4 }' \
  "$work/project/build-asan/.ninja_log" | sort -rn >"$work/steps.txt"
head -n 10 "$work/steps.txt"
echo "slowest test suites:"
awk 'NF == 3 { printf "  %6.1f s  %s\n", $3, $1 } /^---/ { exit }' \
  "$work/project/build-asan/Testing/Temporary/CTestCostData.txt" 2>/dev/null | sort -rn \
  >"$work/suites.txt" || true
head -n 10 "$work/suites.txt"
echo "load average (1, 5, 15 min) before: $load_before, after the build: $load_after," \
  "at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
# Two pinned jobs leave the other cores idle on a quiet machine: a load well above two means
# other work shared the machine and the figures above are high.
awk -v b="${load_before%% *}" -v e="$(cut -d' ' -f1 /proc/loadavg)" 'BEGIN {
  print ((b < 1.0 && e < 3.0) ? "the machine was quiet" : "the machine was NOT quiet: the figures are high")
}'
tail -n 3 "$work/test.log"
echo "logs and build: $work"
exit "$test_rc"

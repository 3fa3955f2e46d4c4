#!/usr/bin/env bash
# Runs every test: installs and builds what is missing, then the C++ suites
# (plain and under AddressSanitizer/UBSan), the front-end tests and the
# end-to-end tests, in parallel where they do not share anything.
#   scripts/test.sh            everything (what CI runs)
#   scripts/test.sh --quick    the inner loop: release build, fast C++ tests and Vitest
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

quick=0
for arg in "$@"; do
  case "$arg" in
    --quick) quick=1 ;;
    *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
  esac
done

if [ "$quick" = 1 ]; then
  bash scripts/setup.sh
  status=0
  ( cd build && ctest --output-on-failure -j "${QV_JOBS:-$(nproc)}" -LE slow ) || status=1
  if [ -f frontend/package.json ]; then ( cd frontend && npm test --silent ) || status=1; fi
  exit $status
fi

source scripts/phases.sh
test_started=$(phase_start)
QV_PHASE_LOG=$(mktemp)
export QV_PHASE_LOG
bash scripts/setup.sh --asan

jobs=${QV_JOBS:-$(nproc)}
status=0

# Formatting and lint first: drift fails the run, but the suites still run and report.
echo "== format and lint"
bash scripts/format.sh --check || status=1
logs=$(mktemp -d)

( started=$(phase_start); code=0; cd build && ctest --output-on-failure -j "$jobs" -LE slow || code=$?
  phase_done "C++ tests" "$started"; exit $code ) >"$logs/ctest.log" 2>&1 &
pid_ctest=$!
( started=$(phase_start); code=0; cd build-asan
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --output-on-failure -j "$jobs" -LE 'slow|noasan' || code=$?
  phase_done "sanitizer tests" "$started"; exit $code ) >"$logs/ctest-asan.log" 2>&1 &
pid_asan=$!
pid_front=
if [ -f frontend/package.json ]; then
  ( started=$(phase_start); code=0; cd frontend && npm test --silent || code=$?
    phase_done "Vitest" "$started"; exit $code ) >"$logs/frontend.log" 2>&1 &
  pid_front=$!
fi

wait $pid_ctest || status=1
echo "== C++ tests"; tail -n 40 "$logs/ctest.log"
wait $pid_asan || status=1
echo "== C++ tests under AddressSanitizer/UBSan"; tail -n 40 "$logs/ctest-asan.log"
if [ -n "$pid_front" ]; then
  wait $pid_front || status=1
  echo "== front-end tests"; tail -n 40 "$logs/frontend.log"
fi

# The end-to-end tests start the real application; they run last, alone.
if [ -x scripts/e2e.sh ]; then
  echo "== end-to-end tests"
  started=$(phase_start)
  E2E_FAILURES=$logs/e2e-failures.txt bash scripts/e2e.sh || status=1
  phase_done "end-to-end" "$started"
fi

# What failed, each with its own output, last, where a reader of a long run looks first.
if [ $status -ne 0 ]; then
  echo "== what failed (full logs in $logs)"
  for log in ctest ctest-asan; do
    [ -f "$logs/$log.log" ] || continue
    awk -v name="$log" '
      /\*\*\*Failed|\*\*\*Exception|\*\*\*Timeout|Subprocess aborted/ { shown = 1; lines = 0; print "-- " name ": " $0; next }
      shown && (/^ +Start +[0-9]+:/ || /^ *[0-9]+\/[0-9]+ Test +#/) { shown = 0 }
      shown && lines++ < 60 { print }' "$logs/$log.log"
  done
  # Nothing found here must not end the script before the phase table.
  if [ -f "$logs/frontend.log" ]; then grep -E -A12 '(FAIL|×) ' "$logs/frontend.log" | head -120 || true; fi
  if [ -f "$logs/e2e-failures.txt" ]; then cat "$logs/e2e-failures.txt"; fi
fi
phase_table "$test_started"
rm -f "$QV_PHASE_LOG"
exit $status

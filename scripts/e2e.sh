#!/usr/bin/env bash
# End-to-end tests: the real program, driven through WebKitWebDriver by the selenium tests
# in tests/e2e, on a virtual display of its own (Xvfb) with a small window manager (jwm),
# so full-screen and placement behave as on a desktop. Needs no display of its own.
#   scripts/e2e.sh            (after scripts/setup.sh has built build/)
#   QUORVANE_BIN=build-x/src/shell/quorvane scripts/e2e.sh     (the program of another build folder)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

export QUORVANE_BIN=${QUORVANE_BIN:-$root/build/src/shell/quorvane}
if [ ! -x "$QUORVANE_BIN" ]; then
  echo "e2e: $QUORVANE_BIN is not built; run scripts/setup.sh first" >&2
  exit 1
fi
for tool in Xvfb WebKitWebDriver node; do
  command -v "$tool" >/dev/null || { echo "e2e: $tool is missing; run scripts/setup.sh" >&2; exit 1; }
done

( cd tests/e2e
  if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
    npm ci --no-audit --no-fund --loglevel=error
  fi )

# Each test file runs under its own time limit; whatever a file leaves behind (its program,
# web processes, driver) is ended after it, found by the marker in its environment. A stuck
# file fails alone and the rest of the batch still runs.
tap=$(mktemp -d)
export E2E_TAP_DIR=$tap
cat >"$tap/run-files.sh" <<'RUNFILES'
end_leftovers() {
  local marker=$1 pid
  for pid in $(grep -lsz "^QV_E2E_RUN=$marker\$" /proc/[0-9]*/environ | cut -d/ -f3); do
    [ "$pid" != "$$" ] && kill -KILL "$pid" 2>/dev/null
  done
}
# E2E_ONLY="a.test.mjs b.test.mjs" keeps only the named files of a batch (a developer's inner loop).
only() {
  local file
  for file in "$@"; do
    if [ -z "${E2E_ONLY:-}" ] || [[ " $E2E_ONLY " == *" $file "* ]]; then echo "$file"; fi
  done
}
# Runs one file; answers 1 when it failed.
run_file() {
  local file=$1 code marker scratch
  marker="$(basename "$file" .test.mjs)-$$-$RANDOM"
  # Each file's data folders and fixtures go in a temporary folder of its own, removed after
  # the file: a program's data folder holds a copy of the Bible, and hundreds of them fill a disk.
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/qv-e2e-file-XXXXXX")
  local file_started=$SECONDS
  QV_E2E_RUN=$marker TMPDIR=$scratch timeout --kill-after=10 "$E2E_FILE_LIMIT" \
    node --test --test-concurrency=1 --test-force-exit \
      --test-reporter=spec --test-reporter-destination=stdout \
      --test-reporter=tap --test-reporter-destination="$E2E_TAP_DIR/$marker.tap" "$file"
  code=$?
  if [ $code -ne 0 ]; then
    [ $code -eq 124 ] || [ $code -eq 137 ] && echo "e2e: $file ran past its ${E2E_FILE_LIMIT} s limit and was ended"
    [ -s "$E2E_TAP_DIR/$marker.tap" ] || echo "not ok - $file ended with status $code" >"$E2E_TAP_DIR/$marker.tap"
    # What the file's programs left (a crashed web process's backtrace, app.log), before the
    # folder goes; a test that failed printed its own, so this covers a file that was ended.
    local homes=("$scratch"/qv-e2e-*)
    [ -e "${homes[0]}" ] && timeout 300 node crash-report.mjs "${homes[@]}"
  fi
  end_leftovers "$marker"
  rm -rf "$scratch"
  printf '%s\t%s\n' "$((SECONDS - file_started))" "$file" >>"$E2E_TAP_DIR/file-times.tsv"
  [ $code -eq 0 ]
}
# The files one after another, their output as it comes.
run_files() {
  local status=0 file
  for file in "$@"; do
    run_file "$file" || status=1
  done
  return $status
}
# One lane: takes the next file from the shared queue until it is empty. Each file's output
# is held back and printed whole when the file ends, so two lanes' lines do not interleave.
run_lane() {
  local lane=$1 status=0 file output started lock
  while :; do
    exec {lock}>>"$E2E_TAP_DIR/queue.lock"
    flock "$lock"
    file=$(head -n 1 "$E2E_TAP_DIR/queue")
    [ -z "$file" ] || sed -i 1d "$E2E_TAP_DIR/queue"
    exec {lock}>&-
    [ -n "$file" ] || break
    output=$(mktemp "$E2E_TAP_DIR/output-XXXXXX")
    started=$SECONDS
    run_file "$file" >"$output" 2>&1 || status=1
    exec {lock}>>"$E2E_TAP_DIR/print.lock"
    flock "$lock"
    echo "== $file (lane $lane, $((SECONDS - started)) s)"
    cat "$output"
    exec {lock}>&-
    rm -f "$output"
  done
  return $status
}
RUNFILES

# A virtual display of its own (Xvfb, a free number picked by the server itself, so display
# searches running at the same moment cannot take the same one) with a small window manager,
# so full-screen and placement behave as on a desktop. Prints the display's name.
start_display() {
  local ready=$1
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$ready" >/dev/null 2>&1 &
  echo $! >"$ready.pid"
  for _ in $(seq 300); do
    [ -s "$ready" ] && break
    sleep 0.1
  done
  [ -s "$ready" ] || { echo "e2e: a virtual display did not start within 30 s" >&2; return 1; }
  local display=":$(head -n 1 "$ready")"
  if command -v jwm >/dev/null; then
    DISPLAY=$display jwm >/dev/null 2>&1 &
    echo $! >>"$ready.pid"
    sleep 0.3
  fi
  echo "$display"
}
# Runs in the exit trap under `set -e`: a server already gone must not turn a passed run
# into a failed one.
stop_displays() {
  local file pid
  for file in "$tap"/display-*.pid; do
    [ -e "$file" ] || continue
    for pid in $(tac "$file"); do kill "$pid" 2>/dev/null || true; done
  done
}
trap 'stop_displays; rm -rf "$tap"' EXIT

export NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory
# Software GL (llvmpipe) starts rendering threads in every web process. With none it draws on
# the compositing thread itself: the tests' pictures come out the same, and on 2 cores the
# phase spent about 40% less processor time on drawing (its threads only waited on each other).
export LP_NUM_THREADS=${LP_NUM_THREADS:-0}
# On that software GL, WebKit's GL painting threads now and then crash a web process on a busy
# machine. The program paints on the CPU by itself where there is no render node; the phones'
# MiniBrowser, WebKit too, is told here.
if ! compgen -G "/dev/dri/renderD*" >/dev/null; then
  export WEBKIT_SKIA_ENABLE_CPU_RENDERING=${WEBKIT_SKIA_ENABLE_CPU_RENDERING:-1}
fi
# Each test has its own limit (tests/e2e/harness.mjs); a file's limit is the last guard.
export E2E_FILE_LIMIT=${E2E_FILE_LIMIT:-900}

source "$tap/run-files.sh"
# Longest first, so that no lane is left with a long file at the end while the others idle.
# Each lane runs on a display of its own.
( cd tests/e2e && only \
  operator_road.test.mjs \
  companion_page.test.mjs \
  settings_display.test.mjs \
  slide_editor.test.mjs \
  scripture.test.mjs \
  live_road.test.mjs \
  theme_matching.test.mjs \
  lower_third_goldens.test.mjs \
  service_plan.test.mjs \
  backup_restore.test.mjs \
  songs.test.mjs \
  lt_designer.test.mjs \
  studio_imports.test.mjs \
  companion_output.test.mjs \
  live_canvas.test.mjs \
  console.test.mjs \
  scenes.test.mjs \
  prepared_items.test.mjs \
  assistant.test.mjs \
  shell.test.mjs \
  presentations.test.mjs \
  studio_dialogs.test.mjs \
  diagnostics.test.mjs \
  studio_workspace.test.mjs \
  slide_goldens.test.mjs \
  scripture_library.test.mjs \
  cameras.test.mjs \
  media_library.test.mjs \
  window_capture.test.mjs \
  remote_workspace.test.mjs \
  live_dock.test.mjs \
  harness_limits.test.mjs \
  remote_take.test.mjs \
  output_live.test.mjs \
  restart.test.mjs \
  transcript_sync.test.mjs \
  exit.test.mjs \
  remote_server.test.mjs \
  remote_camera.test.mjs ) >"$tap/queue"
files=$(wc -l <"$tap/queue")
# Files that must keep real time run alone, after the lanes: a recording is checked against the
# wall clock while its engine encodes at 30 frames a second, and a phone camera streams, decodes
# and paints live. Beside another lane's program on a small machine they starve.
alone=$(cd tests/e2e && only recording.test.mjs phone_camera.test.mjs)
# One lane unless E2E_LANES=n asks for more. Lanes keep the cores busier (a 2-core run took
# 14 minutes in two lanes against 16.5 in one), but a page loading beside another lane's
# program can miss the web view's responsiveness deadline, and the driver then ends its
# session as "page crash or hang": seen twice in whole runs with lanes.
cores=$(nproc)
lanes=${E2E_LANES:-1}
[ "$lanes" -le "$files" ] || lanes=$files
[ "$lanes" -ge 1 ] || lanes=1
echo "e2e: $files files in $lanes lanes on $cores cores, then $(echo $alone | wc -w) alone"

e2e_status=0
lane_pids=()
first_display=
for lane in $(seq "$lanes"); do
  display=$(start_display "$tap/display-$lane") || { e2e_status=1; break; }
  first_display=${first_display:-$display}
  if [ "$lanes" -eq 1 ]; then
    # One lane: the files in order, their output as it comes.
    ( set +e +o pipefail; export DISPLAY=$display; cd tests/e2e
      # shellcheck disable=SC2046
      run_files $(cat "$tap/queue") ) || e2e_status=1
  else
    ( set +e +o pipefail; export DISPLAY=$display; cd tests/e2e; run_lane "$lane" ) &
    lane_pids+=($!)
  fi
done
for pid in "${lane_pids[@]}"; do
  wait "$pid" || e2e_status=1
done
if [ -n "$first_display" ] && [ -n "$alone" ]; then
  # These paint a live picture many times a second; alone on the machine, llvmpipe's own
  # threads keep their frames coming (one phone camera run took 58 s on the compositing
  # thread alone against 43 s with two).
  ( set +e +o pipefail; export DISPLAY=$first_display LP_NUM_THREADS=${E2E_LIVE_LP_THREADS:-2}; cd tests/e2e
    # shellcheck disable=SC2086
    run_files $alone ) || e2e_status=1
fi
# Figures only (start-up time, memory, bridge round trip); they never fail the run.
if [ -n "$first_display" ]; then
  ( cd tests/e2e && DISPLAY=$first_display timeout 120 node measure.mjs ) || true
fi
stop_displays

# Two monitors need a real X server: headless Xorg with the dummy driver (root only, as in CI).
if [ "$(id -u)" -eq 0 ] && command -v Xorg >/dev/null && command -v xrandr >/dev/null \
   && [ -e /usr/lib/xorg/modules/drivers/dummy_drv.so ]; then
  number=50
  while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do number=$((number + 1)); done
  display=:$number
  logfile=$(mktemp)
  Xorg "$display" -config "$root/tests/e2e/xorg-dummy-2mon.conf" -noreset -nolisten tcp -novtswitch -sharevts \
       -logfile "$logfile" >/dev/null 2>&1 &
  xorg=$!
  # The server and its window manager go however this script ends.
  trap 'kill $xorg 2>/dev/null || true; stop_displays; rm -rf "$logfile" "$tap"' EXIT
  # A busy machine can take several seconds to bring the server up; set up before it answers,
  # the monitors would keep the driver's defaults.
  for _ in $(seq 300); do
    kill -0 $xorg 2>/dev/null || break
    DISPLAY=$display xrandr >/dev/null 2>&1 && break
    sleep 0.1
  done
  DISPLAY=$display xrandr >/dev/null 2>&1 || echo "e2e: the two-monitor X server on $display did not answer within 30 s"

  ( export DISPLAY=$display
    xrandr --output DUMMY0 --mode 1920x1080 --pos 0x0 --primary
    xrandr --addmode DUMMY1 1920x1080
    xrandr --output DUMMY1 --mode 1920x1080 --pos 1920x0
    # The tests need both monitors; give the server a moment to report the second one.
    for _ in $(seq 20); do
      xrandr --listmonitors | grep -q '^Monitors: 2' && break
      sleep 0.1
    done
    xrandr --listmonitors >&2
    jwm >/dev/null 2>&1 &
    wm=$!
    trap 'kill $wm 2>/dev/null || true' EXIT
    sleep 0.3
    source "$E2E_TAP_DIR/run-files.sh"
    cd tests/e2e
    run_files $(only monitors.test.mjs output_monitors.test.mjs settings_overflow_monitors.test.mjs) ) || e2e_status=1
  kill $xorg 2>/dev/null
  wait $xorg 2>/dev/null
  rm -f "$logfile"
else
  echo "e2e: two-monitor tests skipped (they need root, Xorg, xrandr and the dummy video driver)"
fi
# One closing line for the whole batch, counted from every file's report (a file ended by its
# limit counts as one failure).
counts=$(cat "$tap"/*.tap 2>/dev/null | awk '
  /^ok [0-9]+ - .*# SKIP/ { skipped++; next }
  /^ok [0-9]+ - / { passed++; next }
  /^not ok / { failed++ }
  END { printf "%d passed, %d failed, %d skipped", passed, failed, skipped }')
# Each failed test with its message, from the files' reports, so the reason is at the end of
# the output as well as in the middle of the file's run.
failures=$(cat "$tap"/*.tap 2>/dev/null | awk '
  /^not ok / { shown = 1; lines = 0 }
  shown && /^  \.\.\.$/ { shown = 0; print ""; next }
  shown && lines++ < 40 { print }')
if [ -n "$failures" ]; then
  echo "e2e: what failed"
  echo "$failures"
  [ -n "${E2E_FAILURES:-}" ] && echo "$failures" >"$E2E_FAILURES"
fi
# Where the batch's time went: the slowest files, each with its own start and end.
if [ -s "$tap/file-times.tsv" ]; then
  echo "e2e: slowest files (seconds)"
  sort -rn "$tap/file-times.tsv" | head -n 12 | awk -F'\t' '{ printf "  %5d  %s\n", $1, $2 }'
fi
echo "e2e: $counts"
exit ${e2e_status:-0}

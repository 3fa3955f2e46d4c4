# Time per phase of the set-up and the test command, sourced by both. Each phase appends one
# line "name<TAB>seconds" to $QV_PHASE_LOG (when set); phase_table prints them as a table, so
# every run shows where its time went.
phase_start() { date +%s; }
phase_done() { # name start
  [ -n "${QV_PHASE_LOG:-}" ] || return 0
  printf '%s\t%s\n' "$1" "$(($(date +%s) - $2))" >>"$QV_PHASE_LOG"
}
phase_table() { # total-start
  [ -n "${QV_PHASE_LOG:-}" ] && [ -f "$QV_PHASE_LOG" ] || return 0
  local load
  load=$(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null)
  echo "== time per phase ($(nproc) cores, load $load; C++ tests, sanitizer tests and Vitest run side by side)"
  awk -F'\t' '{ printf "  %-22s %5d s  %5.1f min\n", $1, $2, $2 / 60 }' "$QV_PHASE_LOG"
  local total=$(($(date +%s) - $1))
  printf '  %-22s %5d s  %5.1f min\n' "whole test command" "$total" "$(awk -v t="$total" 'BEGIN { print t / 60 }')"
}

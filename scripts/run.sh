#!/usr/bin/env bash
# Builds what is missing (scripts/setup.sh) and starts Quorvane. Without a display
# (DISPLAY empty, as on a server or in CI) it runs under a virtual one (xvfb-run) and says so.
#   scripts/run.sh [program arguments...]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/setup.sh

program="$root/build/src/shell/quorvane"
if [ ! -x "$program" ]; then
  echo "run: $program was not built; see the output of scripts/setup.sh" >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display (DISPLAY is empty); starting Quorvane under xvfb-run on a virtual 1920x1080 screen"
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "$program" "$@"
fi
exec "$program" "$@"

#!/usr/bin/env bash
# One formatting rule for the whole tree: clang-format (the repository's .clang-format)
# over every tracked C and C++ file, Prettier and ESLint over the front end.
#   scripts/format.sh            rewrite files in place
#   scripts/format.sh --check    change nothing; fail and list the files that drift
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

check=0
for arg in "$@"; do
  case "$arg" in
    --check) check=1 ;;
    *) echo "usage: $0 [--check]" >&2; exit 2 ;;
  esac
done

command -v clang-format >/dev/null || { echo "format: clang-format is missing; run scripts/setup.sh" >&2; exit 1; }

source scripts/machine-cache.sh

status=0
mapfile -t sources < <(git ls-files -- '*.cpp' '*.hpp' '*.h' '*.c' | grep -v '^frontend/')
if [ "$check" = 1 ]; then
  # One clang-format per 200 files: a process per file cost over a minute on 2 cores. Each
  # drifting file is named in its own error lines.
  mapfile -t drift < <(
    for file in "${sources[@]}"; do [ -f "$file" ] && printf '%s\0' "$file"; done |
      xargs -0 -r -n 200 -P "$(nproc)" clang-format --dry-run -Werror 2>&1 |
      sed -nE 's/^(.*):[0-9]+:[0-9]+: error: code should be clang-formatted.*/\1/p' | sort -u)
  if [ ${#drift[@]} -gt 0 ]; then
    echo "format: ${#drift[@]} C/C++ file(s) differ from .clang-format (run scripts/format.sh):" >&2
    printf '  %s\n' "${drift[@]}" >&2
    status=1
  fi
else
  printf '%s\0' "${sources[@]}" | xargs -0 -r -n 50 clang-format -i
fi

# Each step returns its failure itself: the caller runs this under `||`, where `set -e` is off.
frontend_checks() {
  if [ -x node_modules/.bin/prettier ]; then
    if [ "$check" = 1 ]; then node_modules/.bin/prettier --check --log-level warn . || return 1
    else node_modules/.bin/prettier --write --log-level warn . || return 1; fi
  fi
  if [ -x node_modules/.bin/eslint ]; then node_modules/.bin/eslint --max-warnings 0 . || return 1; fi
}

if [ -f frontend/package.json ] && [ -d frontend/node_modules ]; then
  ( cd frontend
    if [ "$check" = 1 ] && [ -n "$QV_CACHE_DIR" ]; then
      # A check is a function of the front end's files (sources, configuration, lock file) and
      # of the tools: once these exact inputs passed on this machine, they pass again. A clone
      # of an already checked commit (CI's run after the developer's) skips a minute of work.
      mapfile -t inputs < <(git ls-files --cached --others --exclude-standard . | sort | while read -r f; do [ -f "$f" ] && echo "$f"; done)
      key=$(cache_key "prettier $(node_modules/.bin/prettier --version) eslint $(node_modules/.bin/eslint --version) node $(node --version)" "${inputs[@]}")
      cache_entry frontend-checks "$key" frontend_checks >/dev/null
    else
      frontend_checks
    fi
  ) || status=1
fi
exit $status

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

status=0
mapfile -t sources < <(git ls-files -- '*.cpp' '*.hpp' '*.h' '*.c' | grep -v '^frontend/')
if [ "$check" = 1 ]; then
  drift=()
  for file in "${sources[@]}"; do
    [ -f "$file" ] || continue
    clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || drift+=("$file")
  done
  if [ ${#drift[@]} -gt 0 ]; then
    echo "format: ${#drift[@]} C/C++ file(s) differ from .clang-format (run scripts/format.sh):" >&2
    printf '  %s\n' "${drift[@]}" >&2
    status=1
  fi
else
  printf '%s\0' "${sources[@]}" | xargs -0 -r -n 50 clang-format -i
fi

if [ -f frontend/package.json ] && [ -d frontend/node_modules ]; then
  ( cd frontend
    if [ -x node_modules/.bin/prettier ]; then
      if [ "$check" = 1 ]; then node_modules/.bin/prettier --check --log-level warn . || exit 1
      else node_modules/.bin/prettier --write --log-level warn .; fi
    fi
    if [ -x node_modules/.bin/eslint ]; then node_modules/.bin/eslint --max-warnings 0 . || exit 1; fi
  ) || status=1
fi
exit $status

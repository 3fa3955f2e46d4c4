# The machine's build cache, sourced by the set-up scripts: one folder for every checkout on
# this machine, outside any of them, so that a fresh clone (a CI run right after a developer's
# build of the same sources) finds what an earlier one made. QV_CACHE_DIR moves it; an empty
# value turns it off, and each script then keeps its work inside the checkout.
if [ -z "${QV_CACHE_DIR+set}" ]; then
  if [ -w /var/cache ]; then QV_CACHE_DIR=/var/cache/quorvane-build
  else QV_CACHE_DIR=${XDG_CACHE_HOME:-$HOME/.cache}/quorvane-build; fi
fi
export QV_CACHE_DIR

# cache_key <words> <files...>: one digest of the words (versions, options) and of the files'
# contents, in the order given.
cache_key() {
  local words=$1
  shift
  { printf '%s\n' "$words"; [ $# -eq 0 ] || sha256sum "$@" | cut -d' ' -f1; } | sha256sum | cut -d' ' -f1
}

# cache_entry <kind> <key> <command...>: prints the folder holding what <command> made for
# this key, running the command only when the cache has no such entry yet. The command writes
# into the folder named by $QV_CACHE_OUT. An entry is made under a temporary name and renamed
# into place, so a run that dies leaves no half entry, and two checkouts making one entry at
# once both end with a whole one. Entries unused for two weeks are removed.
cache_entry() {
  local kind=$1 key=$2
  shift 2
  local entry=$QV_CACHE_DIR/$kind/$key
  if [ ! -d "$entry" ]; then
    mkdir -p "$QV_CACHE_DIR/$kind"
    find "$QV_CACHE_DIR/$kind" -mindepth 1 -maxdepth 1 -mtime +14 -exec rm -rf {} + 2>/dev/null || true
    local making
    making=$(mktemp -d "$QV_CACHE_DIR/$kind/.making-XXXXXX")
    # In the background, so that the command runs under `set -e` (a tested command would not)
    # and an `exit` in it ends only its own subshell.
    ( export QV_CACHE_OUT=$making; set -eo pipefail; "$@" ) >&2 &
    if ! wait $!; then rm -rf "$making"; return 1; fi
    chmod 755 "$making"
    mv -T "$making" "$entry" 2>/dev/null || rm -rf "$making"
  fi
  touch "$entry"
  printf '%s\n' "$entry"
}

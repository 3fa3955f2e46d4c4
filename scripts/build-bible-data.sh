#!/usr/bin/env bash
# Builds the real Bibles into the resource folder: exports the three SWORD modules
# Debian ships (KJV, WEB, Reina-Valera 1909) as OSIS XML with mod2osis, converts
# them into resources/bible_data/quorvane_bible.db with its full-text index, and
# packs the download archive quorvane_bible.zip with its SHA-256 digest beside it.
#   scripts/build-bible-data.sh build    build when missing or out of date (fast when up to date)
#   scripts/build-bible-data.sh clean    remove what this script built
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out="$root/resources/bible_data"
db="$out/quorvane_bible.db"
archive="$out/quorvane_bible.zip"
digest="$archive.sha256"
stamp="$out/.build-stamp"
# The converter is the one the release build made (scripts/setup.sh builds it first).
build_dir="$root/build"
converter="$build_dir/src/tools/bible_convert/qv-bible-convert"
converter_sources=("$root/src/tools/bible_convert/bible_convert.cpp" "$root/src/scripture/bible_schema.hpp")

# module:version code:language code
modules=(engKJV2006eb:KJV:EN engWEB2015eb:WEB:EN spaRV1909eb:RV1909:ES)
packages=(sword-text-kjv sword-text-web sword-text-sparv libsword-utils)

command=${1:-build}
case "$command" in
  clean)
    rm -f "$db" "$archive" "$digest" "$stamp"
    exit 0 ;;
  build) ;;
  *) echo "usage: $0 build|clean" >&2; exit 2 ;;
esac

# What the output depends on: the converter's sources with the schema it writes,
# and the packaged modules.
fingerprint() {
  sha256sum "${converter_sources[@]}" | cut -d' ' -f1
  dpkg-query -W -f='${Package} ${Version}\n' "${packages[@]}" 2>/dev/null || true
  sha256sum "$0" | cut -d' ' -f1
}
wanted=$(fingerprint | sha256sum | cut -d' ' -f1)
if [ -f "$db" ] && [ -f "$archive" ] && [ -f "$digest" ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ]; then
  echo "bible data: up to date ($db)"
  exit 0
fi

for tool in mod2osis zip sha256sum cmake; do
  command -v "$tool" >/dev/null || { echo "bible data: $tool is missing (see scripts/debian-packages.txt)" >&2; exit 1; }
done

# The converted Bibles into the folder $QV_CACHE_OUT names.
convert_bibles() {
  work=$QV_CACHE_OUT

  # The converter must match the sources the stamp names: the build brings it up to
  # date (nothing to do when setup.sh has just built the tree).
  [ -f "$build_dir/build.ninja" ] || { echo "bible data: no build folder at $build_dir (run scripts/setup.sh)" >&2; exit 1; }
  if ! cmake --build "$build_dir" -j "${QV_JOBS:-$(nproc)}" --target qv-bible-convert >"$work/converter.log" 2>&1 ||
    [ ! -x "$converter" ]; then
    echo "bible data: could not build qv-bible-convert in $build_dir (is libxml2-dev installed?)" >&2
    cat "$work/converter.log" >&2
    exit 1
  fi

  pids=()
  for entry in "${modules[@]}"; do
    module=${entry%%:*}
    mod2osis "$module" >"$work/$module.xml" 2>"$work/$module.err" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid"; done

  sources=()
  for entry in "${modules[@]}"; do
    IFS=: read -r module version language <<<"$entry"
    [ -s "$work/$module.xml" ] || { echo "bible data: mod2osis $module gave nothing" >&2; cat "$work/$module.err" >&2; exit 1; }
    sources+=("$version:$language:$work/$module.xml")
  done

  "$converter" "$work/quorvane_bible.db" "${sources[@]}"

  # The archive holds the database at its top level; -X leaves out file attributes.
  ( cd "$work" && zip -q -X -9 quorvane_bible.zip quorvane_bible.db )
  hash=$(sha256sum "$work/quorvane_bible.zip" | cut -d' ' -f1)
  printf '%s\n' "$hash" >"$work/quorvane_bible.zip.sha256"
  rm -f "$work"/*.xml "$work"/*.err "$work/converter.log"
}

# Kept in the machine cache under the fingerprint, so another checkout of the same sources and
# packages copies the result instead of converting again; without a cache, in a folder of its own.
source "$root/scripts/machine-cache.sh"
if [ -n "$QV_CACHE_DIR" ]; then
  work=$(cache_entry bible-data "$wanted" convert_bibles)
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  QV_CACHE_OUT=$work convert_bibles
fi
hash=$(cat "$work/quorvane_bible.zip.sha256")
mkdir -p "$out"

# Into place: the database first (copied under a temporary name and renamed, never
# half-written), then the archive and its digest, the stamp last. What a run cut short left
# goes first.
rm -f "$out"/.*.part "$db-wal" "$db-shm"
place() { cp "$1" "$out/.$(basename "$2").part" && mv -f "$out/.$(basename "$2").part" "$2"; }
place "$work/quorvane_bible.db" "$db"
place "$work/quorvane_bible.zip" "$archive"
place "$work/quorvane_bible.zip.sha256" "$digest"
printf '%s\n' "$wanted" >"$stamp"
echo "bible data: built $db and $archive (sha256 $hash)"

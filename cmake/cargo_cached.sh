#!/usr/bin/env bash
# Builds the theme runtime's static library with cargo and keeps each build's library under a
# digest of what it was built from (the toolchain, the manifest, the lock file and the Rust
# sources). Cargo judges its crate by the files' times, so a fresh clone of unchanged sources
# would otherwise run the whole optimised link again; the digest lets it take the library an
# earlier checkout of the machine built.
#   cargo_cached.sh <cargo> <crate folder> <cargo target folder> <library to write>
set -euo pipefail
cargo=$1 crate=$2 target=$3 out=$4
rustc=$(dirname "$cargo")/rustc
[ -x "$rustc" ] || rustc=rustc

key=$( {
  "$cargo" --version
  "$rustc" -vV
  cat "$crate/Cargo.toml" "$crate/Cargo.lock"
  # By their names inside the crate: the checkout's own path must not change the digest.
  ( cd "$crate" && find src -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum )
} | sha256sum | cut -d' ' -f1)
kept=$target/qv_ml-by-source/$key/libqv_ml.a

mkdir -p "$target" "$(dirname "$out")"
# One build at a time in the shared target folder, so the library taken after cargo ran is the
# one this checkout's sources made.
exec 9>"$target/.qv_ml.lock"
flock 9
if [ ! -s "$kept" ]; then
  CARGO_TARGET_DIR=$target "$cargo" build --release --locked --quiet --manifest-path "$crate/Cargo.toml"
  mkdir -p "$(dirname "$kept")"
  cp "$target/release/libqv_ml.a" "$kept.part"
  mv -f "$kept.part" "$kept"
  # Libraries of sources no longer built go after two weeks unused.
  find "$target/qv_ml-by-source" -mindepth 1 -maxdepth 1 -mtime +14 -exec rm -rf {} + 2>/dev/null || true
fi
touch "$(dirname "$kept")"
cp "$kept" "$out.part"
mv -f "$out.part" "$out"

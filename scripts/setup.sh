#!/usr/bin/env bash
# Installs what is missing and builds. Safe to run again: it installs only missing
# packages and rebuilds only what changed. Build folders live inside the checkout.
#   scripts/setup.sh            release build (build/)
#   scripts/setup.sh --asan     also the AddressSanitizer/UBSan build (build-asan/)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

want_asan=0
for arg in "$@"; do
  case "$arg" in
    --asan) want_asan=1 ;;
  esac
done

source scripts/phases.sh

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

started=$(phase_start)
mapfile -t packages < <(grep -vE '^\s*(#|$)' scripts/debian-packages.txt)
missing=()
for p in "${packages[@]}"; do
  # node and npm may come from elsewhere on a developer's machine; accept what works.
  if [ "$p" = nodejs ] && command -v node >/dev/null; then continue; fi
  if [ "$p" = npm ] && command -v npm >/dev/null; then continue; fi
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# npm's downloads stay in its own cache folder (~/.npm), which every checkout shares. The
# installed packages are kept in the machine cache under the lock file's digest, so another
# checkout with the same lock file copies them instead of installing again.
source scripts/machine-cache.sh
if [ -f frontend/package.json ] && { [ ! -d frontend/node_modules ] ||
    [ frontend/package-lock.json -nt frontend/node_modules/.package-lock.json ]; }; then
  if [ -n "$QV_CACHE_DIR" ]; then
    install_front_end_packages() {
      cp frontend/package.json frontend/package-lock.json "$QV_CACHE_OUT/"
      ( cd "$QV_CACHE_OUT" && npm ci --no-audit --no-fund --loglevel=error )
    }
    entry=$(cache_entry node_modules \
      "$(cache_key "$(node --version)" frontend/package.json frontend/package-lock.json)" install_front_end_packages)
    rm -rf frontend/node_modules
    cp -a "$entry/node_modules" frontend/node_modules
    # The copy keeps the entry's times; the mark of an install is newer than the lock file.
    touch frontend/node_modules/.package-lock.json
  else
    ( cd frontend && npm ci --no-audit --no-fund --loglevel=error )
  fi
fi

# The fake AI gateway of the C++ tests runs on the end-to-end tests' Node packages (ws).
if [ -f tests/e2e/package.json ]; then
  ( cd tests/e2e
    if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
      npm ci --no-audit --no-fund --loglevel=error
    fi )
fi

# Theme matching: cargo, the ONNX Runtime library and the test models' Python tools.
bash scripts/setup-theme.sh
phase_done "installs" "$started"

# The front end is built before the core: the shell embeds its files at build time. The two
# built folders are kept in the machine cache under a digest of everything the build reads,
# so another checkout of the same sources takes them instead of type-checking and bundling
# again.
if [ -f frontend/package.json ]; then
  started=$(phase_start)
  build_front_end() {
    ( cd frontend && npm run --silent build )
    mkdir -p "$QV_CACHE_OUT/frontend" "$QV_CACHE_OUT/resources"
    cp -a frontend/dist "$QV_CACHE_OUT/frontend/dist"
    cp -a resources/companion-dist "$QV_CACHE_OUT/resources/companion-dist"
  }
  if [ -n "$QV_CACHE_DIR" ]; then
    mapfile -d '' front_end_inputs < <(find frontend -path frontend/node_modules -prune -o -path frontend/dist -prune \
      -o -type f -print0 | LC_ALL=C sort -z)
    entry=$(cache_entry frontend "$(cache_key "$(node --version)" "${front_end_inputs[@]}")" build_front_end)
    rm -rf frontend/dist resources/companion-dist
    cp -a "$entry/frontend/dist" frontend/dist
    cp -a "$entry/resources/companion-dist" resources/companion-dist
  else
    ( cd frontend && npm run --silent build )
  fi
  phase_done "front end" "$started"
fi

jobs=${QV_JOBS:-$(nproc)}
# A build folder is configured again when its options differ from the ones it was
# configured with, so a changed option never leaves a stale tree behind.
export CARGO_BUILD_JOBS=${CARGO_BUILD_JOBS:-$jobs}
configure() {
  local dir=$1; shift
  local wanted="$*"
  if [ ! -f "$dir/build.ninja" ] || [ "$(cat "$dir/.qv-options" 2>/dev/null)" != "$wanted" ]; then
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
    printf '%s' "$wanted" >"$dir/.qv-options"
  fi
}
# One compiler cache for every checkout on this machine (see CMakeLists.txt and
# scripts/machine-cache.sh): a CI run right after a build of the same sources compiles almost
# nothing.
ccache_dir=
if [ -n "$QV_CACHE_DIR" ] && command -v ccache >/dev/null; then
  ccache_dir=$QV_CACHE_DIR/ccache
  mkdir -p "$ccache_dir"
  # Two full trees and their tests take about 6 GB; room for a few versions of them.
  [ -f "$ccache_dir/ccache.conf" ] || printf 'max_size = 25G\n' >"$ccache_dir/ccache.conf"
fi
cache_options=(-DQV_CCACHE_DIR="$ccache_dir")
[ -z "$QV_CACHE_DIR" ] || cache_options+=(-DQV_CARGO_TARGET_DIR="$QV_CACHE_DIR/cargo")
configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${cache_options[@]}"
# The Rust library first, on its own, so its time shows apart from the C++ build's.
started=$(phase_start)
cmake --build build -j "$jobs" --target qv_ml_build
phase_done "cargo" "$started"
started=$(phase_start)
cmake --build build -j "$jobs"
phase_done "release build" "$started"
if [ "$want_asan" = 1 ]; then
  configure build-asan -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_BUILD_BENCH=OFF -DQV_BUILD_SHELL=OFF \
    "${cache_options[@]}"
  started=$(phase_start)
  cmake --build build-asan -j "$jobs"
  phase_done "sanitizer build" "$started"
fi

# Real Bibles: the resource folder gets the converted database and its archive.
if [ -x scripts/build-bible-data.sh ]; then
  started=$(phase_start)
  bash scripts/build-bible-data.sh build
  phase_done "Bible data" "$started"
fi

#!/usr/bin/env bash
# Theme matching's part of the set-up: checks that cargo is there (the runtime
# library is Rust, built by CMake), fetches the pinned ONNX Runtime library from
# its PyPI wheel (checked against its SHA-256) into build/onnxruntime, and makes
# build/pyenv, the Python environment the tests generate their tiny models with.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

if ! command -v cargo >/dev/null && [ -x "$HOME/.cargo/bin/cargo" ]; then
  export PATH="$HOME/.cargo/bin:$PATH"
fi
if ! command -v cargo >/dev/null; then
  echo "setup: cargo is missing. Install Rust with rustup (https://rustup.rs), then run the set-up again." >&2
  exit 1
fi

ORT_VERSION=1.22.1
ORT_WHEEL=onnxruntime-1.22.1-cp311-cp311-manylinux_2_27_x86_64.manylinux_2_28_x86_64.whl
ORT_WHEEL_SHA256=f6effa1299ac549a05c784d50292e3378dbbf010346ded67400193b09ddc2f04
PY_PACKAGES=(numpy==2.2.6 onnx==1.18.0 "onnxruntime==$ORT_VERSION" tokenizers==0.21.1)

pyenv=build/pyenv
if [ ! -x "$pyenv/bin/python" ] || [ ! -f "$pyenv/.packages" ] || [ "$(cat "$pyenv/.packages")" != "${PY_PACKAGES[*]}" ]; then
  rm -rf "$pyenv"
  python3 -m venv "$pyenv"
  "$pyenv/bin/python" -m pip install -q --disable-pip-version-check "${PY_PACKAGES[@]}"
  echo "${PY_PACKAGES[*]}" >"$pyenv/.packages"
fi

ort_dir=build/onnxruntime
if [ ! -s "$ort_dir/libonnxruntime.so.$ORT_VERSION" ]; then
  mkdir -p "$ort_dir"
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  "$pyenv/bin/python" -m pip download -q --disable-pip-version-check --no-deps --only-binary=:all: \
    --platform manylinux_2_28_x86_64 --python-version 3.11 "onnxruntime==$ORT_VERSION" -d "$tmp"
  echo "$ORT_WHEEL_SHA256  $tmp/$ORT_WHEEL" | sha256sum --check --quiet -
  "$pyenv/bin/python" - "$tmp/$ORT_WHEEL" "onnxruntime/capi/libonnxruntime.so.$ORT_VERSION" \
    "$ort_dir/libonnxruntime.so.$ORT_VERSION" <<'PY'
import shutil, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as wheel, wheel.open(sys.argv[2]) as src, open(sys.argv[3] + ".part", "wb") as dst:
    shutil.copyfileobj(src, dst)
PY
  mv "$ort_dir/libonnxruntime.so.$ORT_VERSION.part" "$ort_dir/libonnxruntime.so.$ORT_VERSION"
fi
ln -sf "libonnxruntime.so.$ORT_VERSION" "$ort_dir/libonnxruntime.so"

#!/bin/sh
# Builds the fuzz targets of the JSON parser and of the display-record readers with
# clang and libFuzzer, then runs each for SECONDS.
# Usage: scripts/fuzz-json.sh [SECONDS]   (default 60)
set -eu
seconds="${1:-60}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"
corpus="$build/fuzz-json-corpus"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_PCH=OFF \
    -DQV_BUILD_FUZZ=ON -DQV_BUILD_SHELL=OFF -DQV_BUILD_BENCH=OFF
cmake --build "$build" --target fuzz_json

mkdir -p "$corpus"
# A few seeds so the fuzzer starts from the shapes the readers know.
printf '%s' '{"type":"Timer","data":{"timer_type":"countdown","label":null}}' > "$corpus/item.json"
printf '%s' '{"background":{"type":"Image","value":"p.png"},"fit":"Cover","source":{"type":"camera"},"output":{"type":"scene","scene_id":"s"},"counts":{"a":1}}' > "$corpus/holder.json"
printf '%s' '["z1","contain",0.5,1e16,-3,null,"label",["a"]]' > "$corpus/zone.json"
printf '%s' '{"flag":true,"small":-1,"count":2,"big":-9,"huge":18446744073709551615,"ratio":0.9,"amount":1.5e-7,"name":"\u00e9\n","maybe":null,"extra":{"b":[1,2]}}' > "$corpus/scalars.json"

"$build/tests/json/fuzz_json" -max_total_time="$seconds" -max_len=4096 -artifact_prefix="$build/" "$corpus"

# Then the display-record readers (DisplayItem and the records inside it).
cmake --build "$build" --target fuzz_model_records
mkdir -p "$build/fuzz-model-corpus"
"$build/tests/model/fuzz_model_records" -max_total_time="$seconds" -max_len=8192 -artifact_prefix="$build/" \
    "$build/fuzz-model-corpus"

#!/bin/sh
# Builds the fuzz target of the transcript tokenizer and the spoken-reference
# readers with clang and libFuzzer (under ASan and UBSan), then runs it for SECONDS.
# Usage: scripts/fuzz-spoken.sh [SECONDS]   (default 60)
set -eu
seconds="${1:-60}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"
corpus="$build/fuzz-spoken-corpus"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_PCH=OFF \
    -DQV_BUILD_FUZZ=ON -DQV_BUILD_SHELL=OFF -DQV_BUILD_BENCH=OFF
cmake --build "$build" -j "${QV_JOBS:-2}" --target fuzz_spoken_references

mkdir -p "$corpus"
# Seeds in the shapes preachers use, so the fuzzer starts near the rules.
printf '%s' 'turn with me to John chapter three verse sixteen' > "$corpus/keyword.txt"
printf '%s' 'Romans eight twenty eight and 1 John 3:16-18' > "$corpus/numbers.txt"
printf '%s' 'psalm one hundred and nineteen verses 16 and 17 from verse 3 to verse 10' > "$corpus/spans.txt"
printf '%s' "don\342\200\231t God's Brethren saith (Romans, \342\200\246amen. Caf\303\251" > "$corpus/words.txt"

"$build/tests/assistant_detection/fuzz_spoken_references" -max_total_time="$seconds" -max_len=4096 \
    -artifact_prefix="$build/" "$corpus"

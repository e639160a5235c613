#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time (seconds, default 60).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
seconds="${1:-60}"
if ! command -v clang++ >/dev/null; then
    echo "clang++ not found: fuzz targets skipped"
    exit 0
fi
build="$root/build/fuzz"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DSUITE_FUZZ=ON >/dev/null
targets=$(cmake --build "$build" --target help | sed -n 's/^\(fuzz_[a-z_]*\):.*/\1/p')
for t in $targets; do
    cmake --build "$build" --target "$t"
    corpus="$build/corpus/$t"
    mkdir -p "$corpus"
    seeds="$root/fuzz/seeds/${t#fuzz_}"
    [[ -d "$seeds" ]] || seeds=""
    "$build/fuzz/$t" -max_total_time="$seconds" -max_len=4096 "$corpus" $seeds
done

#!/usr/bin/env bash
# The soak run of the people file (bench/people_soak.cpp): copies of the roster's managers write
# at random while one at a time is killed; every write reported done must be in the file.
# Arguments: operations (default 20000), copies (4), seed (1). Never run by ctest.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
build="${SOAK_BUILD:-$root/build/bench}"
if [[ ! -x "$build/bench/people_soak" ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" --target people_soak
fi
"$build/bench/people_soak" "${1:-20000}" "${2:-4}" "${3:-1}"

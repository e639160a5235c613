#!/usr/bin/env bash
# Sets everything up, builds, and runs every test: the warnings-as-errors build with the
# end-to-end tests under Xvfb, then the address/undefined and thread sanitizer builds.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
"$here/setup.sh"
cd "$root"
jobs="$(nproc)"

cmake --preset ci >/dev/null
cmake --build build/ci -j "$jobs"
ctest --preset ci -j "$jobs"

cmake --preset asan >/dev/null
cmake --build build/asan -j "$jobs"
ctest --preset asan -j "$jobs"

cmake --preset tsan >/dev/null
cmake --build build/tsan -j "$jobs"
ctest --preset tsan -j "$jobs"

"$here/fuzz.sh" 20

#!/usr/bin/env bash
# Sets everything up, builds, and runs every test: the warnings-as-errors build with the
# end-to-end tests under Xvfb and the package round trip, then the address/undefined and thread
# sanitizer builds, then the fuzz targets for a bounded time.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
"$here/setup.sh"
cd "$root"
jobs="$(nproc)"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT

# A failing test run is counted, not fatal: the later builds and runs still happen, so that one
# failure does not hide what the sanitizers or the fuzzers would find. The exit code tells.
status=0
run_ctest() {
    # In a condition, so that errexit does not end the script at a failing run (pipefail is on).
    if ! ctest --preset "$1" -j "$jobs" 2>&1 | tee -a "$log"; then
        status=1
    fi
}

# Every C++ file as the tree's .clang-format lays it out; the files not so are named.
unformatted="$(git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run 2>&1 |
               sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' |
               sort -u)"
if [[ -n "$unformatted" ]]; then
    echo "format: not as .clang-format lays them out (clang-format -i them):"
    echo "$unformatted"
    status=1
else
    echo "format: every C++ file as .clang-format lays it out"
fi

cmake --preset ci >/dev/null
cmake --build build/ci -j "$jobs"
run_ctest ci

if [[ $(id -u) -eq 0 ]]; then
    packaging/ci_package.sh build/ci || status=1
else
    echo "package round trip skipped: it installs a package and needs root"
fi

cmake --preset asan >/dev/null
cmake --build build/asan -j "$jobs"
run_ctest asan

cmake --preset tsan >/dev/null
# Only the tests that run several threads run here: build just those (each test is its target).
mapfile -t threaded < <(ctest --test-dir build/tsan -N -L threads | sed -n 's/.*Test *#[0-9]*: //p')
cmake --build build/tsan -j "$jobs" --target "${threaded[@]}"
run_ctest tsan

"$here/fuzz.sh" 20 || status=1

# One closing line over the three test runs.
total=$(sed -n 's/.*tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\).*/\2/p' "$log" |
        paste -sd+ | bc)
failed=$(sed -n 's/.*tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\).*/\1/p' "$log" |
         paste -sd+ | bc)
echo "$((total - failed)) passed, $failed failed"
exit "$status"

#!/usr/bin/env bash
# Makes the README's screenshots under Xvfb with openbox (no display of your own is used):
# every calculator window and the frame, Rostera's browse and form, and the three programs' main
# windows in German, into docs/screenshots/.
# A build folder may be given (default: the release build of scripts/run.sh, build/default).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
"$here/setup.sh"
cd "$root"
if [[ $# -ge 1 ]]; then
    build="$(cd "$1" && pwd)"
else
    cmake --preset default >/dev/null
    build="$root/build/default"
fi
cmake --build "$build" --target chronaut2 chronaut3 rostera
out="$root/docs/screenshots"
mkdir -p "$out"
# Debian's python3: the harness reads the windows' fields through python3-dbus.
/usr/bin/python3 "$root/tests/e2e/calculator_screenshots.py" "$build" "$out"
/usr/bin/python3 "$root/tests/e2e/rostera_screenshots.py" "$build" "$out"
/usr/bin/python3 "$root/tests/e2e/german_screenshots.py" "$build" "$out"

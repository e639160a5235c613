#!/usr/bin/env bash
# Sets everything up, builds, and runs one program: chronaut2 (default), chronaut3 or rostera.
# The program runs in the current folder (rostera keeps its people file and Rostera.INI there).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
program="${1:-chronaut2}"
case "$program" in chronaut2|chronaut3|rostera) ;; *) echo "usage: $0 [chronaut2|chronaut3|rostera]" >&2; exit 2;; esac
"$here/setup.sh"
cmake --preset default -S "$root" >/dev/null
cmake --build "$root/build/default" --target "$program"
exec "$root/build/default/programs/$program/$program"

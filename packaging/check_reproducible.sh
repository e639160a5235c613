#!/usr/bin/env bash
# Builds the package twice, from two copies of the source in folders of different names and
# depths, and compares the two: the .deb and the debug package byte for byte, and failing that
# every packaged file, so that the report names what differs.
#
#   packaging/check_reproducible.sh [SCRATCH_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
scratch="$(realpath -m "${1:-$(mktemp -d)}")"
mkdir -p "$scratch"

copies=("$scratch/a" "$scratch/second/copy-b")
for copy in "${copies[@]}"; do
    rm -rf "$copy"
    mkdir -p "$copy"
    # The source as git knows it, with this checkout's changes: no build folder comes along.
    (cd "$root" && git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' file; do [[ -e "$file" ]] && printf '%s\0' "$file"; done |
        xargs -0 cp --parents -t "$copy")
    bash "$copy/packaging/build_package.sh" "$copy" "$copy/build/package" >"$copy.log" 2>&1 ||
        { tail -n 30 "$copy.log"; echo "FAILED: the build in $copy"; exit 1; }
done

same=1
for kind in deb ddeb; do
    a=("${copies[0]}"/build/package/deb/*."$kind") b=("${copies[1]}"/build/package/deb/*."$kind")
    if cmp -s "${a[0]}" "${b[0]}"; then
        echo "same bytes: $(basename "${a[0]}") ($(sha256sum <"${a[0]}" | cut -c1-16))"
        continue
    fi
    same=0
    echo "DIFFERENT: $(basename "${a[0]}")"
    for side in a b; do
        rm -rf "$scratch/unpacked-$side"
        declare -n deb="$side"
        dpkg-deb -R "${deb[0]}" "$scratch/unpacked-$side"
    done
    diff -r "$scratch/unpacked-a" "$scratch/unpacked-b" || true
done
((same)) && echo "two builds in different folders give the same packages"
((same))

#!/usr/bin/env bash
# The Debian package's round trip, as a person on a desktop makes it: build the package with
# CPack, install it with apt-get, start each program once from its menu entry's Exec line in a
# real X server with a window manager, close its window, and remove the package again.
#
#   packaging/ci_package.sh [BUILD_DIR]        (default: build/package)
#
# Runs as root (CI does). Whatever fails, the package is removed again.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
build="$(realpath -m "${1:-$root/build/package}")"
package=chronaut-suite
listed="$build/packaging/installed_files.txt"   # made by the configure

[[ $(id -u) -eq 0 ]] || { echo "ci_package.sh installs a package: run it as root"; exit 1; }

work="$(mktemp -d)"
installed=0
runner=""   # the desktop session's process while it runs
cleanup() {
    local rc=$?
    set +e
    if [[ -n "$runner" ]]; then
        kill -TERM "$runner" 2>/dev/null
        wait "$runner"
    fi
    if ((installed)); then
        echo "removing $package after a failure"
        DEBIAN_FRONTEND=noninteractive apt-get purge -y "$package" >/dev/null
    fi
    rm -rf "$work"
    exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

step() { echo "== $*"; }
fail() { echo "FAILED: $*"; exit 1; }

is_installed() { dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; }
if is_installed; then
    # A run that was killed outright could not clean up; start from a machine without it.
    echo "note: $package was already installed; purging it first"
    DEBIAN_FRONTEND=noninteractive apt-get purge -y "$package" >/dev/null
fi

step "build and package"
bash "$here/build_package.sh" "$root" "$build"
debs=("$build"/deb/*.deb)
((${#debs[@]} == 1)) && [[ -f "${debs[0]}" ]] || fail "expected one .deb in $build/deb"
deb="${debs[0]}"
ddebs=("$build"/deb/*.ddeb)
((${#ddebs[@]} == 1)) && [[ -f "${ddebs[0]}" ]] || fail "expected one debug package in $build/deb"

step "hardening of $(basename "$deb")"
dpkg-deb -x "$deb" "$work/unpacked"
while read -r elf; do
    readelf -d "$elf" | grep -q 'FLAGS_1.*NOW' || fail "${elf#"$work/unpacked"} is not linked with BIND_NOW"
    readelf -l "$elf" | grep -q GNU_RELRO || fail "${elf#"$work/unpacked"} has no RELRO"
    readelf -S "$elf" | grep -q -E '\.comment|\.debug_info' && fail "${elf#"$work/unpacked"} is not stripped"
    # The package's files must not name the folder they were built in.
    grep -q -a -F "$build" "$elf" && fail "${elf#"$work/unpacked"} names the build folder $build"
    grep -q -a -F "$root/" "$elf" && fail "${elf#"$work/unpacked"} names the source folder $root"
    echo "${elf#"$work/unpacked"}: BIND_NOW, RELRO, stripped"
done < <(find "$work/unpacked" -type f -exec sh -c 'head -c 4 "$1" | grep -q ELF' _ {} \; -print | sort)

step "lintian on $(basename "$deb")"
# Errors fail the run; warnings are shown.
command -v lintian >/dev/null || fail "missing tool: lintian (scripts/setup.sh installs it)"
linted=0
# Its scratch files in the run's own folder: lintian leaves them behind in /tmp.
TMPDIR="$work" lintian --pedantic --display-info --fail-on error "$deb" "${ddebs[0]}" >"$work/lintian.log" 2>&1 || linted=$?
grep -v '^running with root privileges is not recommended!$' "$work/lintian.log" || true
((linted == 0)) || fail "lintian reports errors in $(basename "$deb")"
! grep -E ': (hardening-[a-z-]*|[a-z-]*ldconfig[a-z-]*|binary-has-unneeded-section)( |$)' "$work/lintian.log" ||
    fail "lintian reports a hardening, stripping or ldconfig tag"

step "dependencies of $(basename "$deb")"
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
# The package that owns a library, under any of the names that a merged /usr gives it.
owner_of() {
    local name owner
    for name in "$1" "/usr$1" "$(readlink -f "$1")"; do
        owner="$(dpkg-query -S "$name" 2>/dev/null | head -n 1)" && [[ -n "$owner" ]] && { echo "${owner%%:*}"; return 0; }
    done
    return 1
}
# Every library the programs link directly must come from a package that Depends names.
for program in "$work"/unpacked/usr/bin/*; do
    while read -r library; do
        owner="$(owner_of "$library")" || fail "$(basename "$program") loads $library, which no package owns"
        [[ ",$depends," =~ [,\ ]"$owner"[\ ,] ]] ||
            fail "$(basename "$program") loads $library of $owner, but Depends does not name $owner"
    done < <(ldd "$program" | awk -v needed="$(objdump -p "$program" | awk '$1 == "NEEDED" { print $2 }')" '
        BEGIN { split(needed, names, "\n"); for (i in names) direct[names[i]] = 1 }
        $2 == "=>" && ($1 in direct) { print $3 }')
done

step "install"
installed=1
(cd "$(dirname "$deb")" && DEBIAN_FRONTEND=noninteractive apt-get install -y "./$(basename "$deb")")
is_installed || fail "$package is not installed after apt-get install"
dpkg-query -L "$package" | while read -r path; do [[ -d "$path" ]] || echo "$path"; done | sort >"$work/files"
diff <(grep -v -e '^#' -e '^$' "$listed" | sed 's|^|/usr/|' | sort) "$work/files" ||
    fail "the package's files differ from $listed (< listed, > packaged)"

step "the installed programs speak German in a German locale"
# The catalogues are built into the programs: nothing beside them is needed.
for program in chronaut2 chronaut3 rostera; do
    LANG=de_DE.UTF-8 "/usr/bin/$program" --help | grep -q "Zeigt die Versionsinformationen an" ||
        fail "$program --help is not in German in a German locale"
done

step "start each program from its menu entry"
mapfile -t entries < <(grep '^/usr/share/applications/.*\.desktop$' "$work/files")
((${#entries[@]} == 3)) || fail "expected three menu entries, found ${#entries[@]}"
# The end-to-end tests' desktop session; it ends what it started, also when a step fails.
# In the background, so that a stop of this script reaches it at once (see cleanup).
/usr/bin/python3 "$here/run_installed.py" "$build/screens" "${entries[@]}" &
runner=$!
wait "$runner"
runner=""

step "remove"
DEBIAN_FRONTEND=noninteractive apt-get purge -y "$package"
installed=0
! is_installed || fail "$package is still installed after apt-get purge"
while read -r path; do
    [[ ! -e "$path" ]] || fail "$path is left after the package was removed"
done <"$work/files"
echo "package round trip passed: built, installed, each program started and closed, removed"

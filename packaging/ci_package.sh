#!/usr/bin/env bash
# The Debian package's round trip, as a person on a desktop makes it: build the package with
# CPack, install it with apt-get, start each program once from its menu entry's Exec line in a
# real X server with a window manager, close its window, and remove the package again.
#
#   packaging/ci_package.sh [BUILD_DIR]        (default: build/package)
#
# Runs as root (CI does). Whatever fails, it ends what it started and removes the package.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
build="${1:-$root/build/package}"
package=chronaut-suite
listed="$here/installed_files.txt"

[[ $(id -u) -eq 0 ]] || { echo "ci_package.sh installs a package: run it as root"; exit 1; }

work="$(mktemp -d)"
started=()   # ids of the processes this script started, ended in reverse order
installed=0
cleanup() {
    local rc=$? i
    set +e
    for ((i = ${#started[@]} - 1; i >= 0; i--)); do
        kill "${started[i]}" 2>/dev/null && wait "${started[i]}" 2>/dev/null
    done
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
# The optimisation of the ci preset: g++ 12 gives false -Wrestrict warnings on std::string at -O3.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUITE_WERROR=ON >/dev/null
cmake --build "$build" --target chronaut2 chronaut3 rostera packaging_icons
rm -rf "$build/deb"
(cd "$build" && cpack -G DEB -B "$build/deb")
debs=("$build"/deb/*.deb)
((${#debs[@]} == 1)) && [[ -f "${debs[0]}" ]] || fail "expected one .deb in $build/deb"
deb="${debs[0]}"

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
dpkg-deb -x "$deb" "$work/unpacked"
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

step "X server and window manager"
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
started+=($!)
exec 3>&-
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
[[ -s "$work/display" ]] || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
export DISPLAY=":$(head -n 1 "$work/display")"
openbox >"$work/openbox.log" 2>&1 &
started+=($!)
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || fail "openbox did not start"

# First value of a key in a desktop entry's [Desktop Entry] group.
entry_value() {
    awk -v key="$2" '
        /^\[/ { group = $0; next }
        group == "[Desktop Entry]" && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }
    ' "$1"
}

# run_entry DESKTOP_FILE: starts the entry's Exec line in a folder of its own, waits for its
# window, closes the window as a person would, and expects the program to end well.
run_entry() {
    local desktop=$1 id exec_line program folder log pid window wm_class rc
    id="$(basename "$desktop" .desktop)"
    exec_line="$(entry_value "$desktop" Exec)"
    [[ "$exec_line" != *[%\"\'\\]* ]] || fail "$id: Exec '$exec_line' needs an expansion this check does not do"
    program="${exec_line%% *}"
    [[ "$(command -v "$program")" == "/usr/bin/$program" ]] || fail "$id: '$program' is not found as /usr/bin/$program"
    step "start $id: $exec_line"
    folder="$work/run/$id"
    log="$work/$id.log"
    mkdir -p "$folder"
    # shellcheck disable=SC2086  # Exec is a plain word list, checked above
    (cd "$folder" && exec $exec_line) >"$log" 2>&1 &
    pid=$!
    started+=("$pid")
    window=""
    for _ in $(seq 300); do
        window="$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)" || true
        [[ -z "$window" ]] && kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    [[ -n "$window" ]] || { cat "$log"; fail "$id showed no window (it ended, or 30 s passed)"; }
    echo "window $window: $(xdotool getwindowname "$window"); $(xprop -id "$window" WM_CLASS)"
    # Docks and task bars find the entry, and so the icon, of a window by its class.
    wm_class="$(entry_value "$desktop" StartupWMClass)"
    [[ -z "$wm_class" ]] || xprop -id "$window" WM_CLASS | grep -q "\"$wm_class\"" ||
        fail "$id: its window's WM_CLASS is not the entry's StartupWMClass '$wm_class'"
    mkdir -p "$build/screens"
    import -window root "$build/screens/$id.png" 2>/dev/null || true
    xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4
    for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && { cat "$log"; fail "$id did not end within 30 s of closing its window"; }
    rc=0
    wait "$pid" || rc=$?
    unset 'started[${#started[@]}-1]'
    ((rc == 0)) || { cat "$log"; fail "$id ended with status $rc"; }
}

export HOME="$work/home" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME" "$XDG_CONFIG_HOME"
mapfile -t entries < <(grep '^/usr/share/applications/.*\.desktop$' "$work/files")
((${#entries[@]} == 3)) || fail "expected three menu entries, found ${#entries[@]}"
for desktop in "${entries[@]}"; do
    run_entry "$desktop"
done

step "settings and people files where the README says they live"
for expected in run/org.chronaut.Rostera/people.db run/org.chronaut.Rostera/Rostera.INI \
                config/chronaut2/chronaut2.ini config/chronaut3/chronaut3.ini; do
    [[ -f "$work/$expected" ]] || fail "no $expected after the programs ran"
done

step "remove"
DEBIAN_FRONTEND=noninteractive apt-get purge -y "$package"
installed=0
! is_installed || fail "$package is still installed after apt-get purge"
while read -r path; do
    [[ ! -e "$path" ]] || fail "$path is left after the package was removed"
done <"$work/files"
echo "package round trip passed: built, installed, each program started and closed, removed"

#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop gets from it: exactly the
# listed files; menu entries and metainfo that the validators accept; entries whose Exec and
# Icon name installed files; bitmaps of the hicolor sizes; German texts; metainfo that names the build's version.
#
#   check_install.sh CMAKE BUILD_DIR INSTALLED_FILES VERSION [--faults]
#
# With --faults it also spoils copies of the installed tree one way at a time and expects each
# to be rejected, so that a check which passes everything cannot go unnoticed.
set -euo pipefail
cmake_cmd=$1 build=$2 listed=$3 version=$4 mode=${5:-}

for tool in desktop-file-validate appstreamcli; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool (scripts/setup.sh installs it)"; exit 1; }
done

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/prefix"
"$cmake_cmd" --install "$build" --prefix "$prefix" >"$scratch/install.log" ||
    { cat "$scratch/install.log"; exit 1; }

# Big-endian 32-bit number at a byte offset of a file.
be32() { od -An -tu1 -j "$2" -N 4 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }'; }

# First value of a key in a desktop entry's [Desktop Entry] group.
entry_value() {
    awk -v key="$2" '
        /^\[/ { group = $0; next }
        group == "[Desktop Entry]" && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }
    ' "$1"
}

# check_tree ROOT: prints each fault found; fails if there was one.
check_tree() {
    local root=$1 faults=0
    fault() { echo "FAULT: $*"; faults=$((faults + 1)); }

    local want got
    want="$(grep -v -e '^#' -e '^$' "$listed" | sort)"
    got="$(cd "$root" && find . -mindepth 1 ! -type d -printf '%P\n' | sort)"
    if [[ "$want" != "$got" ]]; then
        fault "installed files differ from $listed (< expected, > installed):"
        diff <(echo "$want") <(echo "$got") | grep '^[<>]' || true
    fi

    local desktop id exec_line program icon png metainfo
    for desktop in "$root"/share/applications/*.desktop; do
        [[ -e "$desktop" ]] || { fault "no desktop entries installed"; break; }
        id="$(basename "$desktop" .desktop)"
        # Clean: no error, warning or hint.
        if ! desktop-file-validate "$desktop" >"$scratch/validate.log" 2>&1 || [[ -s "$scratch/validate.log" ]]; then
            cat "$scratch/validate.log"
            fault "$id.desktop: not clean under desktop-file-validate"
        fi

        exec_line="$(entry_value "$desktop" Exec)"
        program="${exec_line%% *}"
        [[ -n "$program" && "$program" != */* && -x "$root/bin/$program" ]] ||
            fault "$id.desktop: Exec '$exec_line' names no installed program of bin/"
        # The program names its windows' desktop entry by this id; a program that does not know
        # it cannot be the one the entry starts.
        [[ -f "$root/bin/$program" ]] && ! grep -qaF "$id" "$root/bin/$program" &&
            fault "$id.desktop: $program does not name its entry's id"

        icon="$(entry_value "$desktop" Icon)"
        [[ "$icon" == "$id" ]] || fault "$id.desktop: Icon '$icon' is not the entry's own id"
        [[ -f "$root/share/icons/hicolor/scalable/apps/$icon.svg" ]] || fault "$id: no scalable icon"
        local size
        for size in 16 22 24 32 48 64 128 256; do
            png="$root/share/icons/hicolor/${size}x${size}/apps/$icon.png"
            if [[ ! -f "$png" ]]; then
                fault "$id: no ${size}x${size} icon"
            elif [[ "$(od -An -c -j 1 -N 3 "$png" | tr -d ' ')" != PNG ||
                    "$(be32 "$png" 16)x$(be32 "$png" 20)" != "${size}x${size}" ]]; then
                fault "$id: ${size}x${size}/apps/$icon.png is not a ${size}x${size} PNG"
            fi
        done
        [[ -n "$(entry_value "$desktop" Keywords)" ]] || fault "$id.desktop: no Keywords"
        # The German catalogue's texts of the entry.
        local key
        for key in Name GenericName Comment Keywords; do
            [[ -n "$(entry_value "$desktop" "$key[de]")" ]] || fault "$id.desktop: no $key[de]"
        done

        metainfo="$root/share/metainfo/$id.metainfo.xml"
        if [[ ! -f "$metainfo" ]]; then
            fault "$id: no metainfo"
            continue
        fi
        # Clean down to the pedantic hints.
        if ! appstreamcli validate --no-net --pedantic --strict "$metainfo" >"$scratch/validate.log" 2>&1 ||
            grep -q -E '^ *[EWIP]: ' "$scratch/validate.log"; then
            cat "$scratch/validate.log"
            fault "$id.metainfo.xml: not clean under appstreamcli validate --pedantic"
        fi
        grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
            fault "$id.metainfo.xml: does not launch $id.desktop"
        grep -q "<release version=\"$version\"" "$metainfo" ||
            fault "$id.metainfo.xml: no release $version"
        grep -q "<project_license>MIT</project_license>" "$metainfo" ||
            fault "$id.metainfo.xml: does not name the project's licence, MIT"
        grep -q "<screenshot type=\"default\">" "$metainfo" || fault "$id.metainfo.xml: no screenshot"
        grep -q "<content_rating type=\"oars-1.1\"" "$metainfo" || fault "$id.metainfo.xml: no content rating"
    done

    # The manual: every page it links to and every picture it shows is installed with it, and
    # each man page names it.
    local manual="$root/share/doc/chronaut-suite/manual" page target
    [[ -f "$manual/index.html" ]] || fault "the manual has no contents page"
    for page in "$manual"/*.html; do
        [[ -e "$page" ]] || break
        while read -r target; do
            [[ -e "$manual/$target" ]] || fault "manual/$(basename "$page") links to $target, which is not installed"
        done < <(grep -o -E '(href|src)="[^"#:]+' "$page" | sed -E 's/^(href|src)="//' | sort -u)
    done
    for page in "$root"/share/man/man1/*.1.gz; do
        zcat "$page" | grep -q 'manual/index\.html' || fault "$(basename "$page") does not name the manual"
    done

    local changelog="$root/share/doc/chronaut-suite/changelog.Debian.gz"
    [[ -f "$changelog" ]] && ! zcat "$changelog" | sed -n 1p | grep -q "^chronaut-suite ($version-[0-9]*) " &&
        fault "changelog.Debian.gz: its newest entry is not of version $version"
    ((faults == 0))
}

check_tree "$prefix"
[[ "$mode" == --faults ]] || exit 0

# Each spoiler damages a copy of the tree in one way that check_tree must catch.
app=org.chronaut.rostera
spoilers=(
    "touch share/stray-file"
    "rm share/icons/hicolor/48x48/apps/$app.png"
    "cp share/icons/hicolor/scalable/apps/$app.svg share/icons/hicolor/48x48/apps/$app.png"
    "cp share/icons/hicolor/16x16/apps/$app.png share/icons/hicolor/256x256/apps/$app.png"
    "sed -i '/^Comment\\[de\\]=/d' share/applications/$app.desktop"
    "sed -i '/<screenshots>/,/<\\/screenshots>/d' share/metainfo/$app.metainfo.xml"
    "sed -i 's/org.chronaut.rostera</org.chronaut.Rostera</' share/metainfo/$app.metainfo.xml"
    "sed -i '/^Keywords=/d' share/applications/$app.desktop"
    "sed -i s/rostera_form.png/rostera_forms.png/ share/doc/chronaut-suite/manual/rostera-form.html"
    "zcat share/man/man1/rostera.1.gz | sed '/manual/d' | gzip -9n >share/man/man1/rostera.1.gz.new && mv share/man/man1/rostera.1.gz.new share/man/man1/rostera.1.gz"
    "sed -i 's/^Exec=.*/Exec=no-such-program/' share/applications/$app.desktop"
    "sed -i 's/^Exec=.*/Exec=\/usr\/bin\/rostera/' share/applications/$app.desktop"
    "sed -i 's/^Exec=.*/Exec=chronaut3/' share/applications/$app.desktop"
    "sed -i '/^Type=/d' share/applications/$app.desktop"
    "sed -i 's/^Icon=.*/Icon=rostera/' share/applications/$app.desktop"
    "sed -i 's/<release version=\"[^\"]*\"/<release version=\"0.0.0\"/' share/metainfo/$app.metainfo.xml"
    "sed -i 's/<summary>.*<\/summary>//' share/metainfo/$app.metainfo.xml"
    "sed -i '/<project_license>/d' share/metainfo/$app.metainfo.xml"
    "echo 'chronaut-suite (0.0.1-1) unstable; urgency=medium' | gzip -9n >share/doc/chronaut-suite/changelog.Debian.gz"
)
missed=0
for spoiler in "${spoilers[@]}"; do
    copy="$scratch/spoiled"
    rm -rf "$copy"
    cp -a "$prefix" "$copy"
    (cd "$copy" && eval "$spoiler")
    if check_tree "$copy" >/dev/null 2>&1; then
        echo "NOT CAUGHT: $spoiler"
        missed=$((missed + 1))
    fi
done
((missed == 0)) && echo "every spoiled tree was rejected (${#spoilers[@]} kinds)"
((missed == 0))

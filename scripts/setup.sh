#!/usr/bin/env bash
# Installs every package the suite needs to build, test and run (Debian 12).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
mapfile -t packages < <(grep -v '^#' "$here/packages.txt" | grep -v '^$')
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    sudo_cmd=()
    [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
# The German tests and screenshots run in de_DE.UTF-8, the right-to-left ones in ar_EG.UTF-8;
# Debian makes no locale until asked.
for wanted in de_DE ar_EG; do
    if ! locale -a 2>/dev/null | grep -qix "$wanted.utf8"; then
        sudo_cmd=()
        [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
        "${sudo_cmd[@]}" localedef -i "$wanted" -c -f UTF-8 "$wanted.UTF-8"
    fi
done
# The database tests run their server as this unprivileged user when they run as root (initdb
# refuses root). Made here, once, so that no test binary makes it while others look it up.
if [[ $(id -u) -eq 0 ]] && ! getent passwd suitepg >/dev/null; then
    useradd --system --user-group --no-create-home --home-dir /nonexistent \
        --shell /usr/sbin/nologin suitepg
fi
# The tests of a file shared by several users run their stations as these: an owner and a
# colleague who share the group suiteoffice, and a visitor outside it. Made here, once.
if [[ $(id -u) -eq 0 ]]; then
    getent group suiteoffice >/dev/null || groupadd --system suiteoffice
    for user in suiteowner suitepeer suitevisitor; do
        getent passwd "$user" >/dev/null ||
            useradd --system --user-group --no-create-home --home-dir /nonexistent \
                --shell /usr/sbin/nologin "$user"
    done
    for user in suiteowner suitepeer; do
        id -nG "$user" | grep -qw suiteoffice || usermod -a -G suiteoffice "$user"
    done
fi

#!/usr/bin/env bash
# Builds the Debian package as Debian builds its own: with the flags of dpkg-buildflags (all of
# its hardening), with no folder of the build in the binaries, stripped as Debian strips, and the
# debug symbols in a package of their own beside it.
#
#   packaging/build_package.sh SOURCE_DIR BUILD_DIR
#
# Leaves BUILD_DIR/deb/chronaut-suite_*.deb and BUILD_DIR/deb/chronaut-suite-dbgsym_*.ddeb.
set -euo pipefail
source_dir="$(realpath "$1")"
build="$(realpath -m "$2")"

# The time of the changelog's newest entry stands for the build's time wherever one is written:
# the compiled-in resources' times (rcc) and the packages' file times.
SOURCE_DATE_EPOCH="$(dpkg-parsechangelog -l "$source_dir/packaging/debian/changelog" -S Timestamp)"
export SOURCE_DATE_EPOCH

# Debian's flags. dpkg-buildflags maps the folder it runs in to "."; the build folder is mapped
# too (last, since it may lie inside the source), so that neither reaches the binaries.
# CMake reads no CPPFLAGS: they go with the compiler's flags.
flags="$(cd "$source_dir" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
eval "$flags"
map="-ffile-prefix-map=$build=build"
export CFLAGS="$CPPFLAGS $CFLAGS $map" CXXFLAGS="$CPPFLAGS $CXXFLAGS $map" LDFLAGS

# The optimisation of the ci preset: g++ 12 gives false -Wrestrict warnings on std::string at -O3.
# The programs alone, without the tests. A fresh configure, so that the flags are the ones taken.
rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUITE_WERROR=ON \
    -DCMAKE_INSTALL_PREFIX=/usr \
    -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-4}" --target chronaut2 chronaut3 rostera packaging_files
rm -rf "$build/deb"
(cd "$build" && cpack -G DEB -B "$build/deb" >/dev/null)

# CPack's debug package lists its files in md5sums by their staging paths and has no document
# folder: made again from its own files, with the folder a link to the package's, as Debian's are.
ddebs=("$build"/deb/*-dbgsym_*.ddeb)
[[ -f "${ddebs[0]}" ]] || { echo "no debug package made"; exit 1; }
ddeb="${ddebs[0]}"
tree="$build/deb/dbgsym-tree"
rm -rf "$tree"
dpkg-deb -R "$ddeb" "$tree"
name="$(dpkg-deb -f "$ddeb" Package)"
mkdir -p "$tree/usr/share/doc"
ln -s chronaut-suite "$tree/usr/share/doc/$name"
(cd "$tree" && find usr -type f -printf '%P\n' | LC_ALL=C sort | sed 's|^|usr/|' | xargs md5sum >DEBIAN/md5sums)
find "$tree" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
dpkg-deb --root-owner-group -Zxz -b "$tree" "$ddeb" >/dev/null
rm -rf "$tree"

#!/usr/bin/env bash
# Configures the suite as the package builds it (BUILD_TESTING off) with GoogleTest and Qt Test
# forbidden to find, and checks that the programs are there and that no target links either.
# Then the same configure with the tests on must fail, so that the forbidding is known to bite.
#
#   check_production_configure.sh CMAKE SOURCE_DIR
set -euo pipefail
cmake_cmd=$1 source=$2

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
hide=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_Qt6Test=ON)

"$cmake_cmd" -S "$source" -B "$scratch/production" -G Ninja -DBUILD_TESTING=OFF "${hide[@]}" \
    >"$scratch/production.log" 2>&1 || { cat "$scratch/production.log"; echo "FAILED: production configure"; exit 1; }
ninja_file="$scratch/production/build.ninja"
for program in chronaut2 chronaut3 rostera; do
    grep -q "^build $program:" "$ninja_file" || { echo "FAILED: no target $program"; exit 1; }
done
if grep -n -i -E 'gtest|gmock|Qt6Test' "$ninja_file" | head -n 5 | grep .; then
    echo "FAILED: the production build names GoogleTest or Qt Test"
    exit 1
fi

if "$cmake_cmd" -S "$source" -B "$scratch/testing" -G Ninja -DBUILD_TESTING=ON "${hide[@]}" \
    >"$scratch/testing.log" 2>&1; then
    echo "FAILED: a configure with the tests on went through without GoogleTest and Qt Test"
    exit 1
fi
echo "production configure needs neither GoogleTest nor Qt Test"

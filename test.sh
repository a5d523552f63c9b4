#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite:
#   0. the check that includes cross no folder lines;
#   1. the core library and its tests under AddressSanitizer and UBSan;
#   2. the libFuzzer targets for a few seconds each (clang);
#   3. the Release build of everything with all its tests (windows offscreen and on Xvfb).
set -euo pipefail
cd "$(dirname "$0")"
# Paths inside the checkout hash alike wherever it lies, so clones share cached objects.
export CCACHE_BASEDIR="$PWD"
# Includes run one way (base at the bottom, app/ alone wiring the windows): seconds, so first.
./tools/check_includes.sh
./tools/deps.sh
jobs=$(nproc)

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DNIMBREL_SANITIZE=ON -DNIMBREL_BUILD_UI=OFF >/dev/null
cmake --build build-asan -j"$jobs" --target core_tests
ctest --test-dir build-asan -L core --output-on-failure -j"$jobs" --timeout 300

CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug \
    -DNIMBREL_FUZZ=ON -DNIMBREL_BUILD_UI=OFF >/dev/null
cmake --build build-fuzz -j"$jobs" --target fuzz_targets
ctest --test-dir build-fuzz -L fuzz --output-on-failure --timeout 120

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DNIMBREL_BUILD_TESTS=ON >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 300

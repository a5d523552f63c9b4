#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
#   1. Release build of everything, all CTest tests (UI tests offscreen and on Xvfb).
#   2. The core library and its tests again under AddressSanitizer and UBSan.
#   3. The libFuzzer targets for a few seconds each (clang).
set -euo pipefail
cd "$(dirname "$0")"
./tools/deps.sh
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 300

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DNIMBREL_SANITIZE=ON -DNIMBREL_BUILD_UI=OFF >/dev/null
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan -L core --output-on-failure -j"$jobs" --timeout 300

CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug \
    -DNIMBREL_FUZZ=ON -DNIMBREL_BUILD_UI=OFF >/dev/null
cmake --build build-fuzz -j"$jobs"
ctest --test-dir build-fuzz -L fuzz --output-on-failure --timeout 120

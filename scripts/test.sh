#!/usr/bin/env bash
# Installs what is missing, checks that every C++ source is as clang-format writes it
# (scripts/check-format.sh), builds, and runs every test: once in the normal build, once more in a
# build with AddressSanitizer and UndefinedBehaviorSanitizer (core and tests, no console, no
# benchmarks; -O0 keeps that build quick), then the Debian package test (tests/package/package-test.sh:
# a build in build-package/, the package unpacked into an empty root and driven from there), then the
# Windows build and its tests under Wine (scripts/windows.sh --test: build-windows/), and the fuzz
# targets built with clang and run 10 s each over their corpus (fuzz/run.sh 10: build-fuzz/), so none
# of them rots; fuzz/run.sh with a longer time is the real fuzzing.
# STATION_SKIP_SANITIZE=1 leaves out the sanitizer build, STATION_SKIP_PACKAGE=1 the package test,
# STATION_SKIP_WINDOWS=1 the Windows build, STATION_SKIP_FUZZ=1 the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

start=$SECONDS
scripts/setup.sh build
scripts/check-format.sh
built=$SECONDS
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 300
tested=$SECONDS
echo "normal build: $((built - start)) s, tests: $((tested - built)) s"

if [ "${STATION_SKIP_SANITIZE:-0}" != "1" ]; then
    scripts/setup.sh build-asan -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O0 -g1" \
        -DSTATION_SANITIZE=ON -DSTATION_BUILD_GUI=OFF -DSTATION_BUILD_BENCH=OFF
    asanBuilt=$SECONDS
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --test-dir build-asan --output-on-failure -j"$jobs" --timeout 300
    echo "sanitizer build: $((asanBuilt - tested)) s, tests: $((SECONDS - asanBuilt)) s"
fi

if [ "${STATION_SKIP_PACKAGE:-0}" != "1" ]; then
    packageStart=$SECONDS
    tests/package/package-test.sh build-package
    echo "package test: $((SECONDS - packageStart)) s"
fi

if [ "${STATION_SKIP_WINDOWS:-0}" != "1" ]; then
    windowsStart=$SECONDS
    scripts/windows.sh --test --jobs "$jobs"
    echo "windows build and tests: $((SECONDS - windowsStart)) s"
fi

if [ "${STATION_SKIP_FUZZ:-0}" != "1" ]; then
    fuzzStart=$SECONDS
    FUZZ_JOBS=$jobs FUZZ_BUILD_JOBS=$jobs fuzz/run.sh 10
    echo "fuzz targets: $((SECONDS - fuzzStart)) s"
fi

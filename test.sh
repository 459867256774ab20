#!/usr/bin/env bash
# Runs the whole test suite: installs what is missing, builds in build/ (RelWithDebInfo; run.sh keeps its
# Release tree apart in build-run/), runs every CTest case (those that need a display on private virtual
# displays), then runs the suites that need no display again in the AddressSanitizer + UndefinedBehaviorSanitizer
# build (build-asan/), and last builds the Windows zip and tests it under Wine (tools/windows/test-wine.sh).
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"

./tools/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
stage() { echo "== test.sh: $1 (${SECONDS}s so far)"; }

# Audio goes to OpenAL Soft's null back-end unless a test chooses the wave writer itself.
export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}

stage "building in build/"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTROM_BENCH=ON >/dev/null
cmake --build build -j"$jobs"
# Suites that need no display run in parallel; so do the others, each test program on a virtual display of
# its own (Xvfb, started by the test support: tests/support/display.h).
stage "suites without display"
(cd build && ctest --output-on-failure -j"$jobs" -L unit)
stage "suites on their own virtual displays"
(cd build && ctest --output-on-failure -j"$jobs" -LE unit)

# The sanitizer build runs several times slower: its cases get a longer time limit, and the soundtrack
# renders (pure arithmetic on the synthesiser, already run in the normal build above) stay out of it.
stage "building the sanitizer tree in build-asan/"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVELTROM_ASAN=ON -DVELTROM_BENCH=OFF -DVELTROM_DATA=OFF \
  -DVELTROM_TEST_TIMEOUT=900 -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-asan -j"$jobs"
stage "suites without display, sanitizers on"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j"$jobs" -L unit -E '^SoundtrackRender\.')
# The Windows build: cross-built with mingw-w64 (its libraries from the cache after the first run), its
# display-free suites and the zip's program under Wine on a virtual display of its own.
stage "Windows build under Wine"
xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" tools/windows/test-wine.sh build
stage "all tests passed"

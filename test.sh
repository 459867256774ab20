#!/usr/bin/env bash
# Runs the whole test suite: installs what is missing, builds, runs every CTest case under a virtual display,
# then runs the suites that need no display again in the AddressSanitizer + UndefinedBehaviorSanitizer build.
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"

./tools/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)

# Audio goes to OpenAL Soft's null back-end unless a test chooses the wave writer itself.
export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTROM_BENCH=ON >/dev/null
cmake --build build -j"$jobs"
# Suites that need no display run in parallel; the rest share one virtual display (pointer, focus), so
# they run one at a time.
(cd build && ctest --output-on-failure -j"$jobs" -L unit)
(cd build && xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure -LE unit)

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVELTROM_ASAN=ON -DVELTROM_BENCH=OFF -DVELTROM_DATA=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j"$jobs" -L unit)
echo "all tests passed"

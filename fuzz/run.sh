#!/bin/sh
# Fuzzes every harness in turn for SECONDS each (default 60), one process at a time at low priority.
#   fuzz/run.sh [SECONDS] [HARNESS...]
# Builds the harnesses with clang into build-fuzz (VELTROM_FUZZ=ON) when needed. The growing corpus of each
# harness lives in build-fuzz/fuzz-corpus/NAME, the fuzzer's output in build-fuzz/fuzz-logs/NAME.log; an input
# that crashes, leaks, hangs or asks for too much memory is kept as fuzz/crashes/NAME-crash-... (add it to
# fuzz/regress/NAME once the fault is mended, so ./test.sh replays it).
# The hang limit counts wall time: on a busy machine (or at low priority) set VELTROM_FUZZ_TIMEOUT above the
# default 2 seconds, and time the inputs the log's "Slowest unit" lines name (each took a second or more)
# alone with the harness to see whether they are really slow.
set -u
here=$(cd "$(dirname "$0")" && pwd)
src=$(dirname "$here")
build=${VELTROM_FUZZ_BUILD:-$src/build-fuzz}
seconds=${1:-60}
[ $# -gt 0 ] && shift
harnesses=${*:-$(sed -n 's/^\([a-z][a-z0-9_]*\).*/\1/p' "$here/harnesses.txt")}

if [ ! -f "$build/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTROM_FUZZ=ON \
        -DVELTROM_BENCH=OFF -DVELTROM_DATA=OFF >/dev/null || exit 1
fi
mkdir -p "$here/crashes" "$build/fuzz-logs"
status=0
for name in $harnesses; do
    nice -n 10 cmake --build "$build" -j2 --target "fuzz_$name" >/dev/null 2>&1 || {
        echo "$name: not built (skipped)"
        continue
    }
    corpus=$build/fuzz-corpus/$name
    mkdir -p "$corpus"
    log=$build/fuzz-logs/$name.log
    # A second per input is the most any reader may take; one allocation of 512 MB is a finding too.
    regress=$here/regress/$name
    [ -d "$regress" ] || regress=
    # The harnesses write each input to a scratch file beside themselves: run from memory when the machine
    # has a memory file system, which makes a file-reading harness about ten times faster than on a disk.
    harness=$build/fuzz/fuzz_$name
    if [ -d /dev/shm ] && [ -w /dev/shm ]; then
        scratch=$(mktemp -d /dev/shm/veltrom-fuzz.XXXXXX)
        cp "$harness" "$scratch/" && harness=$scratch/fuzz_$name
    fi
    nice -n 10 "$harness" "$corpus" "$here/seeds/$name" $regress \
        -max_total_time="$seconds" -timeout="${VELTROM_FUZZ_TIMEOUT:-2}" -report_slow_units=1 -rss_limit_mb=2048 -malloc_limit_mb=512 \
        -artifact_prefix="$here/crashes/$name-" -print_final_stats=1 >"$log" 2>&1
    result=$?
    [ -n "${scratch:-}" ] && rm -rf "$scratch"
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1)
    ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1)
    echo "$name: exit $result, ${runs:-0} executions, ${cov:-cov: ?}, ${ft:-ft: ?}, corpus $(ls "$corpus" | wc -l)"
    [ "$result" -ne 0 ] && status=1
done
exit $status

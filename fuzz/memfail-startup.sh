#!/bin/sh
# The program's start-up once for every tracked allocation it makes up to its first frame, with that one
# allocation failing (-debug-memfail N). The start-up runs with -default (no dialog; window, loading screen,
# assets, the music through OpenAL's null device) and ends in the orderly way after its first frame
# (-debug-frames 1); one virtual display serves every run, JOBS runs at a time (default 2: a run mostly waits).
# Every run must end with exit code 0 (the failure was survived) or 1 (a fatal error with its message), within
# a minute, and its leak report may hold no more blocks of any kind (site and label, numbers aside) than the
# run without a failure leaves.
#   [JOBS=N] fuzz/memfail-startup.sh [BUILD-DIR]      (a build with the program and its data pack, default build)
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/runs.sh" <<'RUNS'
#!/bin/sh
set -u
build=$1 work=$2 jobs=$3
export ALSOFT_DRIVERS=null
program="$build/veltrom"
# Blocks of a leak report counted per kind: "[file:line] label" with the numbers in the label taken out
# (widgets number their textures in load order, which a failure shifts).
kinds() {
    sed -n 's/ -> [0-9]* bytes$//p' "$1" 2>/dev/null |
        awk '{ i = index($0, "] "); label = substr($0, i + 1); gsub(/[0-9]/, "", label); print substr($0, 1, i) label }' |
        sort | uniq -c
}
# One worker: allocations first, first + jobs, ... up to the count; a line per fault into its report.
worker() {
    first=$1 sites=$2
    out=$work/w$first
    mkdir -p "$out"
    survived=0 fatal=0 bad=0
    n=$first
    while [ "$n" -le "$sites" ]; do
        (cd "$out" && timeout 60 "$program" -default -debug-frames 1 -debug-memfail "$n" -debug-memleak \
            -mf "$out/run.leaks" >"$out/run.out" 2>&1)
        code=$?
        case $code in
            0) survived=$((survived + 1)) ;;
            1) fatal=$((fatal + 1))
               if [ ! -s "$out/run.out" ]; then echo "allocation $n: exit 1 without a message"; bad=$((bad + 1)); fi ;;
            *) echo "allocation $n: exit code $code"; tail -3 "$out/run.out"; bad=$((bad + 1)) ;;
        esac
        kinds "$out/run.leaks" > "$out/run.kinds"
        extra=$(awk 'NR == FNR { good[substr($0, index($0, $2))] = $1; next }
                     $1 > good[substr($0, index($0, $2))] + 0 { print "    " substr($0, index($0, $2)) " (" $1 ")" }' \
                    "$work/good.kinds" "$out/run.kinds")
        if [ -n "$extra" ]; then
            echo "allocation $n: more left in the leak report than without a failure:"; echo "$extra"
            bad=$((bad + 1))
        fi
        rm -f "$out/run.leaks"
        n=$((n + jobs))
    done
    echo "$survived $fatal $bad" > "$out/counts"
}
cd "$work"
"$program" -default -debug-frames 1 -v -debug-memalloc -debug-log "$work/good.log" -debug-memleak \
    -mf "$work/good.leaks" >/dev/null 2>&1 || { echo "the run without a failure did not end with 0"; exit 1; }
sites=$(grep -c "allocated:" "$work/good.log")
kinds "$work/good.leaks" > "$work/good.kinds"
echo "start-up: $sites tracked allocations up to the first frame and the orderly end"
k=1
while [ "$k" -le "$jobs" ]; do
    worker "$k" "$sites" &
    k=$((k + 1))
done
wait
survived=0 fatal=0 bad=0
for counts in "$work"/w*/counts; do
    read s f b < "$counts"
    survived=$((survived + s)) fatal=$((fatal + f)) bad=$((bad + b))
done
echo "start-up: $sites allocation sites failed: $survived runs survived, $fatal ended with a fatal error and its message, $bad faults"
[ "$bad" -eq 0 ]
RUNS
chmod +x "$work/runs.sh"
xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "$work/runs.sh" "$build" "$work" "${JOBS:-2}"

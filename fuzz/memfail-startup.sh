#!/bin/sh
# The program's start-up once for every tracked allocation it makes up to its first frame, with that one
# allocation failing (-debug-memfail N). The start-up runs with -default (no dialog; window, loading screen,
# assets, the music through OpenAL's null device) and ends in the orderly way after its first frame
# (-debug-frames 1); one virtual display serves every run.
# Every run must end with exit code 0 (the failure was survived) or 1 (a fatal error with its message), within
# a minute, and its leak report may name no block that the run without a failure does not also leave.
#   fuzz/memfail-startup.sh [BUILD-DIR]      (a build with the program and its data pack, default build)
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/runs.sh" <<'RUNS'
#!/bin/sh
set -u
build=$1 work=$2
export ALSOFT_DRIVERS=null
program="$build/veltrom"
# labels of a leak report ("[file:line] label -> N bytes" lines), one per line, sorted
labels() { sed -n 's/ -> [0-9]* bytes$//p' "$1" 2>/dev/null | sort -u; }
cd "$work"
"$program" -default -debug-frames 1 -v -debug-memalloc -debug-log "$work/good.log" -debug-memleak \
    -mf "$work/good.leaks" >/dev/null 2>&1 || { echo "the run without a failure did not end with 0"; exit 1; }
sites=$(grep -c "allocated:" "$work/good.log")
labels "$work/good.leaks" > "$work/good.labels"
echo "start-up: $sites tracked allocations up to the first frame and the orderly end"
bad=0 survived=0 fatal=0
n=1
while [ "$n" -le "$sites" ]; do
    timeout 60 "$program" -default -debug-frames 1 -debug-memfail "$n" -debug-memleak \
        -mf "$work/run.leaks" >"$work/run.out" 2>&1
    code=$?
    case $code in
        0) survived=$((survived + 1)) ;;
        1) fatal=$((fatal + 1))
           if [ ! -s "$work/run.out" ]; then echo "allocation $n: exit 1 without a message"; bad=$((bad + 1)); fi ;;
        *) echo "allocation $n: exit code $code"; tail -3 "$work/run.out"; bad=$((bad + 1)) ;;
    esac
    extra=$(labels "$work/run.leaks" | comm -23 - "$work/good.labels")
    if [ -n "$extra" ]; then
        echo "allocation $n: left in the leak report:"; echo "$extra" | sed 's/^/    /'
        bad=$((bad + 1))
    fi
    rm -f "$work/run.leaks"
    n=$((n + 1))
done
echo "start-up: $sites allocation sites failed: $survived runs survived, $fatal ended with a fatal error and its message, $bad faults"
[ "$bad" -eq 0 ]
RUNS
chmod +x "$work/runs.sh"
xvfb-run -a -s "-screen 0 1920x1080x24" "$work/runs.sh" "$build" "$work"

#!/usr/bin/env bash
# The Windows build under Wine, as ./test.sh runs it (on a virtual display: DISPLAY must be set).
#
#   tools/windows/test-wine.sh [NATIVE_BUILD]     (default: build/, which must hold veltrom and veltrom.dat)
#
# 1. tools/windows/build.sh all: the cross toolchain and Wine, the libraries (from the cache when there), the
#    program, the tools, the suites and dist/veltrom-windows-x64.zip.
# 2. The display-free suites under Wine through CTest, one persistent wineserver for all of them; the cases in
#    wine-excluded.txt stay out, each group with its reason.
# 3. The zip unpacked as a user would, and its veltrom.exe run under Wine: a capture that must agree with the
#    Linux program's capture of the same span (compare-capture.py), the start-up dialog ended with Escape (exit
#    0, no presentation), -edit reloading a saved effect while -loop repeats a span, and starts without a sound device and without veltrom.dat (exit 1, the message on
#    standard error and in a box).
# VELTROM_DIALOG_SHOT=FILE.png keeps a picture of the dialog drawn under Wine.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
native=$(cd "${1:-$root/build}" && pwd)
win_build=${VELTROM_WIN_BUILD:-$root/build-windows}

say() { echo "windows: $*"; }
fail() { echo "windows: FAILED: $*" >&2; exit 1; }

[ -n "${DISPLAY:-}" ] || fail "no DISPLAY: run under xvfb-run"
[ -x "$native/veltrom" ] && [ -f "$native/veltrom.dat" ] || fail "no Linux build with its data pack in $native"

# ---- 1. build
built=$(mktemp)
VELTROM_NATIVE_BUILD=$native "$here/build.sh" all | tee "$built"
deps=$(sed -n 's/^deps: //p' "$built" | tail -n 1)
rm -f "$built"
[ -d "$deps" ] || fail "build.sh named no dependency folder"

export WINEPREFIX=${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/veltrom/wine}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
# One wineserver for the whole stage: a program then starts in milliseconds instead of seconds.
mkdir -p "$WINEPREFIX"
wineboot -i >/dev/null 2>&1 || true
wineserver -p || true  # one may be running already
work=$(mktemp -d)
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# ---- 2. suites
exclude=$(grep -v '^\s*#' "$here/wine-excluded.txt" | grep -v '^\s*$' | paste -sd'|')
say "display-free suites under Wine"
(cd "$win_build" && ctest --output-on-failure -j"$(nproc)" -L unit -E "$exclude") || fail "suites under Wine"

# ---- 3. the zip as a user gets it
unzip -q "$root/dist/veltrom-windows-x64.zip" -d "$work"
app=$work/veltrom
[ -f "$app/veltrom.exe" ] && [ -f "$app/veltrom.dat" ] && [ -f "$app/README.txt" ] || fail "the zip lacks a part"

say "capture under Wine against the Linux capture"
span=(-seed 5 -fps 10 -from 40000 -to 41000)
# A relative folder two levels deep, written the Windows way.
(cd "$app" && wine ./veltrom.exe "${span[@]}" -capture 'frames\windows') >"$work/capture.out" 2>&1 ||
  { cat "$work/capture.out"; fail "veltrom.exe -capture"; }
ALSOFT_DRIVERS=null "$native/veltrom" "${span[@]}" -capture "$work/linux" >/dev/null 2>&1 || fail "Linux capture"
"$here/compare-capture.py" "$work/linux" "$app/frames/windows" || fail "the captures differ"

# A window's id once it is on screen (empty when none came within a minute).
window() { timeout 60 xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true; }
# The exit code of a background program once it ended, into $code ("killed" when it ran on for a minute).
# Not in a subshell: only this shell can wait for its own child.
await() {
  local pid=$1
  for _ in $(seq 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    kill -9 "$pid"
    code=killed
    return
  fi
  code=0
  wait "$pid" || code=$?
}

say "start-up dialog, ended with Escape"
(cd "$app" && exec wine ./veltrom.exe) >"$work/dialog.out" 2>&1 &
pid=$!
dialog=$(window "veltrom setup")
[ -n "$dialog" ] || { cat "$work/dialog.out"; fail "no start-up dialog"; }
sleep 1  # its first passes drawn
[ -z "${VELTROM_DIALOG_SHOT:-}" ] || import -window "$dialog" "$VELTROM_DIALOG_SHOT"
xdotool key --window "$dialog" Escape
await "$pid"
[ "$code" = 0 ] || { cat "$work/dialog.out"; fail "Escape in the dialog ended with $code, not 0"; }
[ -z "$(xdotool search --onlyvisible --name '^veltrom$' 2>/dev/null || true)" ] || fail "the presentation started"

# Live editing: the pack's members extracted by qlpack.exe, the program watching them with -edit and looping a
# span; a member saved the way editors save (a temporary file renamed over it) is reloaded, Escape ends with 0.
say "-edit and -loop: a saved effect is reloaded"
(cd "$app" && wine ./qlpack.exe extract veltrom.dat 'edit\work') >/dev/null 2>&1 || fail "qlpack.exe extract"
(cd "$app" && ALSOFT_DRIVERS=null exec wine ./veltrom.exe -default -v -debug-log edit.log -edit 'edit\work' \
   -loop 62000 70000) >"$work/edit.out" 2>&1 &
pid=$!
presentation=$(window "veltrom")
[ -n "$presentation" ] || { cat "$work/edit.out"; fail "-edit: no presentation window"; }
sleep 3
cp "$app/edit/work/title.ife" "$app/edit/work/title.ife.tmp"
mv "$app/edit/work/title.ife.tmp" "$app/edit/work/title.ife"
for _ in $(seq 300); do grep -aq '\[edit\] reloaded title.ife' "$app/edit.log" 2>/dev/null && break; sleep 0.1; done
grep -aq '\[edit\] reloaded title.ife' "$app/edit.log" || { cat "$app/edit.log"; fail "-edit: the saved effect was not reloaded"; }
grep -aq '\[edit\] loop: 62000 ms to 70000 ms' "$app/edit.log" || fail "-loop: no loop in the log"
xdotool key --window "$presentation" Escape
await "$pid"
[ "$code" = 0 ] || { cat "$work/edit.out"; fail "-edit: Escape ended with $code, not 0"; }

# A fatal error after the window manager started: no sound device. Its box is drawn with the GL entry points the
# driver has (extension ones may be missing); the user closes it, the program ends with 1.
fatal_box() {  # what, expected text on standard error, environment for the program...
  local what=$1 said=$2
  shift 2
  say "$what"
  (cd "$app" && exec env "$@" wine ./veltrom.exe -default) >"$work/fatal.out" 2>&1 &
  pid=$!
  box=$(window "veltrom message")
  [ -n "$box" ] || { cat "$work/fatal.out"; fail "$what: no message box"; }
  sleep 1
  xdotool key --window "$box" Return
  await "$pid"
  [ "$code" = 1 ] || { cat "$work/fatal.out"; fail "$what: the program ended with $code, not 1"; }
  grep -q "$said" "$work/fatal.out" || { cat "$work/fatal.out"; fail "$what: no message on standard error"; }
}
fatal_box "a start without a sound device" "Unable to initialise sound system" ALSOFT_DRIVERS=no-such-backend
mv "$app/veltrom.dat" "$work/"
fatal_box "a start without veltrom.dat" "veltrom.dat: no such file" ALSOFT_DRIVERS=null

say "all Windows checks passed"

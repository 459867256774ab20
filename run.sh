#!/usr/bin/env bash
# Builds what playing needs -- the program and its data pack, no tests or benchmarks -- and the small tools the
# README shows, in Release, installing missing packages first, and starts the program with the arguments given.
# The build tree is build-run/, apart from test.sh's build/, so alternating the two scripts never rebuilds the
# other's work.
set -euo pipefail
cd "$(dirname "$0")"

./tools/install-deps.sh

tree=build-run
jobs=$(nproc 2>/dev/null || echo 2)
if [ ! -f "$tree/veltrom" ]; then
  echo "run.sh: building veltrom and its data pack in $tree/ (Release, $jobs jobs); the first build renders" \
       "the soundtrack and takes several minutes"
fi
mkdir -p "$tree"
if ! cmake -S . -B "$tree" -DCMAKE_BUILD_TYPE=Release -DVELTROM_BENCH=OFF >"$tree/configure.log" 2>&1; then
  cat "$tree/configure.log" >&2
  exit 1
fi
# Progress lines ("[ 42%] Building ...") stay; the per-target bookkeeping lines of an up-to-date tree go.
tools=(qlpack wdgshow txinfo qssplay qtxwrite frrender veltrom-dlgbg veltrom-synth veltrom-icon)
cmake --build "$tree" -j"$jobs" --target veltrom veltrom_data "${tools[@]}" |
  sed -u -e '/Built target /d' -e '/Consolidate compiler generated dependencies/d'
exec "./$tree/veltrom" "$@"

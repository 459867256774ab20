#!/usr/bin/env bash
# Builds the committed tree twice, from two clones in folders of different names and depths, in Release and
# without ccache (a cache hit would hide a path that ends up in a file), then compares what a user gets:
# veltrom.dat byte for byte, and the Debian packages' contents (every file's bytes, mode, owner and time
# stamp, and the control data). SOURCE_DATE_EPOCH is the last commit's time, as Debian's builders set it.
#
#   tools/check-reproducible.sh [WORK]     (WORK: where the clones go; a new temporary folder by default)
#
# Exits 0 when both builds agree; prints the first differences otherwise. Takes a while: two whole builds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-$(mktemp -d /tmp/veltrom-repro-XXXXXX)}
jobs=$(nproc 2>/dev/null || echo 2)
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct)}
export CCACHE_DISABLE=1
# Both clones build the commit checked out now, even if the branch moves while the first one builds.
revision=$(git -C "$root" rev-parse HEAD)

build() {  # clone folder
  rm -rf "$1"
  git clone -q "$root" "$1"
  git -C "$1" checkout -q "$revision"
  cmake -S "$1" -B "$1/build" -DCMAKE_BUILD_TYPE=Release -DVELTROM_BENCH=OFF >/dev/null
  cmake --build "$1/build" -j"$jobs" --target veltrom_data package >/dev/null
  mkdir -p "$1/unpacked"
  for deb in "$1"/build/*.deb; do
    dpkg-deb -x "$deb" "$1/unpacked/$(basename "$deb" .deb)"
    dpkg-deb -I "$deb" > "$1/unpacked/$(basename "$deb" .deb).control"
    dpkg-deb -c "$deb" > "$1/unpacked/$(basename "$deb" .deb).listing"
  done
}

first=$work/a
second=$work/second-clone/in/a/deeper/folder
echo "check-reproducible: building $first"
build "$first"
echo "check-reproducible: building $second"
build "$second"

same=0
if cmp "$first/build/veltrom.dat" "$second/build/veltrom.dat"; then
  echo "check-reproducible: veltrom.dat: the same ($(stat -c %s "$first/build/veltrom.dat") bytes)"
else
  same=1
fi
if diff -r "$first/unpacked" "$second/unpacked"; then
  echo "check-reproducible: Debian packages: the same contents, listings and control data"
else
  same=1
fi
exit $same

#!/usr/bin/env bash
# Installs the Debian packages veltrom needs to build, run and test, when any is missing.
# Silent and quick when everything is there; otherwise it names what it installs, waits for a busy package
# manager, and shows apt-get's progress. Needs root (or sudo) only when something is missing.
set -euo pipefail

packages=(
  # build
  build-essential
  cmake
  pkg-config
  ccache          # CMakeLists.txt compiles through it when it is there
  clang
  libclang-rt-14-dev
  # libraries
  libsdl2-dev
  libgl-dev
  libglu1-mesa-dev
  libx11-dev
  libopenal-dev
  libvorbis-dev
  libogg-dev
  libpng-dev
  libjpeg62-turbo-dev
  zlib1g-dev
  libfreetype-dev
  fonts-dejavu-core
  # tests and benchmarks
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  xvfb
  xauth
  libgl1-mesa-dri
  xdotool
  imagemagick
  vorbis-tools
  sox
  ffmpeg          # tests/farm: the farm's video.mp4, read back with ffprobe
  python3
  python3-numpy   # tools/watch-report
  python3-pil     # tools/watch-report, tests/farm
  python3-distributed  # tools/farm: Dask's distributed scheduler
  # installing: the Debian package, checks of the desktop entry and the manual pages
  dpkg-dev
  fakeroot
  file
  desktop-file-utils
  man-db
  groff-base
)

# The Windows cross-build (tools/windows/build.sh) and its tests under Wine: `install-deps.sh --windows`.
windows_packages=(
  g++-mingw-w64-x86-64-posix
  gcc-mingw-w64-x86-64-posix
  mingw-w64-x86-64-dev
  libz-mingw-w64-dev
  nasm          # libjpeg-turbo's SIMD code
  dpkg-dev      # apt-get source
  wine
  wine64
  zip
)
if [ "${1:-}" = "--windows" ]; then
  packages=("${windows_packages[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${#missing[@]} missing Debian package(s): ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

# apt-get, waiting while another package manager (unattended upgrades, another shell) holds the apt or dpkg
# lock instead of failing at once; gives up after 15 minutes of waiting. Other failures end it at once.
apt_get() {
  local waited=0 errors
  errors=$(mktemp)
  while true; do
    if $sudo apt-get -o DPkg::Lock::Timeout=60 "$@" 2>"$errors"; then
      cat "$errors" >&2
      rm -f "$errors"
      return 0
    fi
    if ! grep -qE 'Could not get lock|Unable to acquire|Unable to lock|is another process using it' "$errors" ||
       [ "$waited" -ge 900 ]; then
      cat "$errors" >&2
      rm -f "$errors"
      return 1
    fi
    echo "install-deps: the package manager is busy (another apt or dpkg is running); waiting..."
    sleep 10
    waited=$((waited + 10))
  done
}

apt_get update -q
apt_get install -y -q --no-install-recommends "${missing[@]}"
echo "install-deps: done"

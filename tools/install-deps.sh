#!/usr/bin/env bash
# Installs the Debian packages veltrom needs to build, run and test, when any is missing.
# Quiet and quick when everything is there. Needs root (or sudo) only when something is missing.
set -euo pipefail

packages=(
  # build
  build-essential
  cmake
  pkg-config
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
  python3
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

#!/usr/bin/env bash
# Cross-builds veltrom for Windows x64 on Debian with mingw-w64 and writes dist/veltrom-windows-x64.zip.
#
#   tools/windows/build.sh [deps|program|zip|all]     (default: all)
#
# deps:    fetches the libraries' Debian source packages (a scratch apt sources file; the machine's apt
#          configuration stays as it is), checks each tarball against tools/windows/sources.sha256 and
#          cross-builds them into ~/.cache/veltrom/mingw-<hash>; the hash covers the versions, the recipe
#          below and the toolchain file, so a second run finds them and takes seconds.
# program: cross-builds the program, the tools and the tests into build-windows/ (VELTROM_WIN_BUILD).
# zip:     the program, the tools, the DLLs, the data pack of the native build (build/, VELTROM_NATIVE_BUILD)
#          and a README.txt in dist/veltrom-windows-x64.zip.
# Prints the dependency prefix as "deps: PATH" so callers can find it.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
triplet=x86_64-w64-mingw32
cache_root=${VELTROM_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/veltrom}
win_build=${VELTROM_WIN_BUILD:-$root/build-windows}
native_build=${VELTROM_NATIVE_BUILD:-$root/build}
jobs=${VELTROM_JOBS:-$(nproc)}

say() { echo "windows: $*"; }
die() { echo "windows: error: $*" >&2; exit 1; }

# ---------------------------------------------------------------------------------------------------------
# Packages: the cross compiler, Wine for the tests, the assembler for libjpeg-turbo's SIMD code.
install_packages() {
  "$root/tools/install-deps.sh" --windows
}

# ---------------------------------------------------------------------------------------------------------
# Sources
sources_dir=$cache_root/sources

# Lines of sources.sha256 without comments: "package=version tarball sha256".
source_list() { grep -v '^\s*#' "$here/sources.sha256" | grep -v '^\s*$'; }

verified() {  # tarball sha256
  [ -f "$sources_dir/$1" ] && echo "$2  $sources_dir/$1" | sha256sum --quiet -c - >/dev/null 2>&1
}

fetch_sources() {
  mkdir -p "$sources_dir"
  local missing=() pkg tarball sum
  while read -r pkg tarball sum; do
    verified "$tarball" "$sum" || missing+=("$pkg")
  done < <(source_list)
  [ ${#missing[@]} -eq 0 ] && return 0

  say "fetching ${#missing[@]} source package(s): ${missing[*]}"
  local apt_dir
  apt_dir=$(mktemp -d)
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  # openal-soft comes from the next release: the stable one's tarball has been unreachable.
  cat > "$apt_dir/sources.list" <<'LIST'
deb-src http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian trixie main
LIST
  local apt_opts=(-q -o "Dir::Etc::sourcelist=$apt_dir/sources.list" -o Dir::Etc::sourceparts=/nonexistent
                  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
                  -o APT::Sandbox::User=root)
  apt-get "${apt_opts[@]}" update >/dev/null
  # Only the upstream tarball is used; a missing .dsc or Debian tarball does not matter.
  for pkg in "${missing[@]}"; do
    (cd "$sources_dir" && apt-get "${apt_opts[@]}" source --download-only "$pkg" >/dev/null 2>&1) || true
  done
  rm -rf "$apt_dir"
  while read -r pkg tarball sum; do
    [ -f "$sources_dir/$tarball" ] || die "$pkg: $tarball could not be downloaded"
    verified "$tarball" "$sum" || die "$pkg: $tarball does not match its sha256 in sources.sha256"
  done < <(source_list)
  say "sources verified"
}

tarball_of() {  # package name -> verified tarball path
  local pkg tarball sum
  while read -r pkg tarball sum; do
    [ "${pkg%%=*}" = "$1" ] && { echo "$sources_dir/$tarball"; return 0; }
  done < <(source_list)
  die "no source for $1"
}

# ---------------------------------------------------------------------------------------------------------
# Dependencies: every library as a DLL with its import library, gtest static.
deps_work=""
deps_prefix=""

unpack() {  # package -> source folder
  local dir=$deps_work/src/$1
  rm -rf "$dir" && mkdir -p "$dir"
  tar -xf "$(tarball_of "$1")" -C "$dir" --strip-components=1
  echo "$dir"
}

cmake_dep() {  # name source-folder cmake-options...
  local name=$1 src=$2
  shift 2
  local log=$deps_work/$name.log
  say "building $name"
  if ! { cmake -S "$src" -B "$deps_work/build/$name" -G "Unix Makefiles" \
             -DCMAKE_TOOLCHAIN_FILE="$here/toolchain-mingw64.cmake" -DCMAKE_BUILD_TYPE=Release \
             -DCMAKE_INSTALL_PREFIX="$deps_prefix" -DCMAKE_PREFIX_PATH="$deps_prefix" \
             -DCMAKE_C_COMPILER_LAUNCHER= -DCMAKE_CXX_COMPILER_LAUNCHER= "$@" &&
         cmake --build "$deps_work/build/$name" -j"$jobs" &&
         cmake --install "$deps_work/build/$name"; } >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    die "$name failed (log: $log)"
  fi
}

build_deps() {
  local src
  src=$(unpack libogg)
  # A "LIBRARY ogg" line names the DLL ogg.dll inside while the file is libogg.dll: programs would look for
  # a file that is not there.
  sed -i '/^LIBRARY/d' "$src"/win32/ogg.def
  cmake_dep libogg "$src" -DBUILD_SHARED_LIBS=ON -DBUILD_TESTING=OFF -DINSTALL_DOCS=OFF

  src=$(unpack libvorbis)
  # GNU ld refuses the bare "LIBRARY" line of the module definition files.
  sed -i '/^LIBRARY[[:space:]]*$/d' "$src"/win32/*.def
  cmake_dep libvorbis "$src" -DBUILD_SHARED_LIBS=ON -DBUILD_TESTING=OFF

  src=$(unpack libpng1.6)
  cmake_dep libpng "$src" -DPNG_SHARED=ON -DPNG_STATIC=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF

  src=$(unpack libjpeg-turbo)
  cmake_dep libjpeg-turbo "$src" -DENABLE_SHARED=ON -DENABLE_STATIC=OFF -DWITH_TURBOJPEG=OFF \
    -DCMAKE_ASM_NASM_COMPILER=nasm -DREQUIRE_SIMD=ON

  src=$(unpack freetype)
  cmake_dep freetype "$src" -DBUILD_SHARED_LIBS=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON \
    -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_REQUIRE_ZLIB=ON

  src=$(unpack libsdl2)
  cmake_dep SDL2 "$src" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=OFF

  src=$(unpack openal-soft)
  cmake_dep openal-soft "$src" -DLIBTYPE=SHARED -DALSOFT_UTILS=OFF -DALSOFT_EXAMPLES=OFF \
    -DALSOFT_TESTS=OFF -DALSOFT_INSTALL_CONFIG=OFF -DALSOFT_INSTALL_HRTF_DATA=OFF \
    -DALSOFT_INSTALL_AMBDEC_PRESETS=OFF -DALSOFT_BACKEND_WAVE=ON -DALSOFT_REQUIRE_WINMM=ON \
    -DALSOFT_REQUIRE_DSOUND=ON -DALSOFT_REQUIRE_WASAPI=ON

  src=$(unpack googletest)
  cmake_dep googletest "$src" -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

# The cache folder's name: the hash of the pinned versions, the build recipe and the toolchain file.
deps_hash() {
  { cat "$here/sources.sha256" "$here/toolchain-mingw64.cmake"; declare -f unpack cmake_dep build_deps; } |
    sha256sum | cut -c1-16
}

deps() {
  fetch_sources
  local final=$cache_root/mingw-$(deps_hash)
  if [ -f "$final/.complete" ]; then
    say "dependencies from the cache: $final"
  else
    deps_work=$(mktemp -d "$cache_root/work.XXXXXX")
    deps_prefix=$cache_root/mingw-$(deps_hash).partial
    rm -rf "$deps_prefix"
    mkdir -p "$deps_prefix"
    export VELTROM_MINGW_PREFIX=$deps_prefix
    local start=$SECONDS
    build_deps
    rm -rf "$deps_work" "$final"
    # The prefix is baked into the installed CMake and pkg-config files; keep it valid after the move.
    grep -rlF "$deps_prefix" "$deps_prefix" | xargs -r sed -i "s|$deps_prefix|$final|g"
    mv "$deps_prefix" "$final"
    date -u > "$final/.complete"
    say "dependencies built in $((SECONDS - start)) s: $final"
  fi
  echo "deps: $final"
  DEPS=$final
}

# ---------------------------------------------------------------------------------------------------------
# The program, the tools and the tests.
program() {
  [ -n "${DEPS:-}" ] || deps >/dev/null
  export VELTROM_MINGW_PREFIX=$DEPS
  say "building the program in $win_build"
  # CTest runs the Windows suites under Wine, through wine-run.sh, which finds the DLLs.
  cmake -S "$root" -B "$win_build" -DCMAKE_TOOLCHAIN_FILE="$here/toolchain-mingw64.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTROM_BENCH=OFF -DVELTROM_DATA=OFF -DVELTROM_TEST_TIMEOUT=120 \
    "-DCMAKE_CROSSCOMPILING_EMULATOR=$here/wine-run.sh;$DEPS" >/dev/null
  cmake --build "$win_build" -j"$jobs"
}

# The DLLs a Windows user needs next to the programs: the libraries and the compiler's runtime.
runtime_dlls() {
  ls "$DEPS"/bin/*.dll
  ls /usr/x86_64-w64-mingw32/lib/zlib1.dll /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll
  local gcc_dir
  gcc_dir=$(dirname "$(${triplet}-g++-posix -print-libgcc-file-name)")
  ls "$gcc_dir/libstdc++-6.dll" "$gcc_dir/libgcc_s_seh-1.dll"
}

make_zip() {
  [ -n "${DEPS:-}" ] || deps >/dev/null
  local pack=$native_build/veltrom.dat
  [ -f "$pack" ] || die "no data pack at $pack: build the native program first (cmake --build build)"
  local stage
  stage=$(mktemp -d)
  local dir=$stage/veltrom
  mkdir -p "$dir"
  local program
  for program in veltrom qlpack txinfo qtxwrite frrender qssplay wdgshow; do
    cp "$win_build/$program.exe" "$dir/"
  done
  runtime_dlls | xargs -I{} cp {} "$dir/"
  ${triplet}-strip --strip-unneeded "$dir"/*.exe "$dir"/*.dll
  cp "$pack" "$dir/veltrom.dat"
  sed 's/$/\r/' "$here/README.txt" > "$dir/README.txt"
  mkdir -p "$root/dist"
  rm -f "$root/dist/veltrom-windows-x64.zip"
  (cd "$stage" && zip -q -9 -r "$root/dist/veltrom-windows-x64.zip" veltrom)
  rm -rf "$stage"
  say "wrote dist/veltrom-windows-x64.zip ($(du -k "$root/dist/veltrom-windows-x64.zip" | cut -f1) KiB)"
}

what=${1:-all}
case $what in
  deps) install_packages; deps ;;
  program) install_packages; deps; program ;;
  zip) make_zip ;;
  all) install_packages; deps; program; make_zip ;;
  *) die "usage: $0 [deps|program|zip|all]" ;;
esac

#!/usr/bin/env bash
# test_install.sh prefix|dev|deb BUILD VERSION
#   prefix: installs BUILD into a temporary prefix and uses the copy there as a user would: the program and
#           every tool answer --help and --version, the program plays two frames started from another
#           directory (its log names the installed pack and lands in that directory, nothing is written into
#           the installation), the menu entry validates, every manual page renders without a warning.
#   dev:    the framework for other productions (--component dev): only public headers, each compiling on
#           its own with the flags of its module's pkg-config file; a program of another project's build,
#           configured in a clean environment with find_package(veltrom) alone, links every module and runs;
#           the same through pkg-config --static; the data tools answer --help and have manual pages.
#   deb:    cpack makes the Debian package: its name, control fields and contents.
# Prints one "ok"/"FAIL" line per check and exits 1 when any failed.
set -uo pipefail
mode=$1 build=$(cd "$2" && pwd) version=$3
tools=(qlpack txinfo wdgshow frrender qssplay qtxwrite)
data_tools=(veltrom-synth veltrom-fxgen veltrom-particles veltrom-dlgbg)
modules=(base ffgl wm tl tm qss fr widget runtime version)
work=$(mktemp -d "${TMPDIR:-/tmp}/veltrom-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

check() {  # check WHAT COMMAND...: runs the command, reports
  local what=$1
  shift
  if "$@"; then
    echo "ok: $what"
  else
    echo "FAIL: $what"
    failures=$((failures + 1))
  fi
}
has() { grep -qF -- "$2" <<<"$1"; }
matches() { grep -qE -- "$2" <<<"$1"; }
same() { [ "$1" = "$2" ] || { echo "  expected: $2"; echo "  got:      $1"; return 1; }; }

# "VERSION" or "VERSION (git description)", as --version prints it after the name.
version_re="${version//./\\.}( \([^()]+\))?"

test_prefix() {
  local prefix=$work/prefix run=$work/elsewhere
  mkdir -p "$run"
  check "cmake --install into $prefix" \
    bash -c 'cmake --install "$1" --prefix "$2" >"$3/install.log" 2>&1 || { cat "$3/install.log"; false; }' _ "$build" "$prefix" "$work"
  # Every installed file lies inside the prefix, and only these programs land in bin/.
  check "the install manifest names files inside the prefix only" \
    bash -c '! grep -v "^$1/" "$2/install_manifest.txt"' _ "$prefix" "$build"
  check "bin/ holds the program, its tools and the data tools, no test" \
    same "$(ls "$prefix/bin" | sort | tr '\n' ' ')" "$(printf '%s\n' veltrom "${tools[@]}" "${data_tools[@]}" | sort | tr '\n' ' ')"
  for file in share/veltrom/veltrom.dat share/applications/veltrom.desktop share/doc/veltrom/copyright \
              share/doc/veltrom/README.md share/icons/hicolor/48x48/apps/veltrom.png \
              share/icons/hicolor/256x256/apps/veltrom.png; do
    check "$file installed" test -s "$prefix/$file"
  done
  for size in 48 256; do
    check "the ${size}x${size} icon is a PNG picture of that size" \
      matches "$(file "$prefix/share/icons/hicolor/${size}x${size}/apps/veltrom.png")" \
      "PNG image data, $size x $size, 8-bit/color RGBA"
  done
  local before
  before=$(cd "$prefix" && find . -printf '%p %s %T@\n' | sort)

  cd "$run" || return
  local out
  out=$("$prefix/bin/veltrom" --help)
  check "veltrom --help exits 0 with its usage" test $? -eq 0
  check "veltrom --help lists -default and --version" \
    bash -c 'grep -q "^  -default " <<<"$1" && grep -q "^  --version " <<<"$1" && grep -q "^usage: veltrom" <<<"$1"' _ "$out"
  out=$("$prefix/bin/veltrom" --version)
  check "veltrom --version exits 0" test $? -eq 0
  check "veltrom --version names the release" matches "$out" "^veltrom $version_re\$"
  local versionLine=$out

  # Two frames, started through PATH from another directory, with the log and the leak report asked for.
  env PATH="$prefix/bin:$PATH" ALSOFT_DRIVERS=null veltrom -default -debug-frames 2 -v -debug-memleak \
    >stdout.txt 2>stderr.txt
  local code=$?
  check "two frames from another directory exit 0" test $code -eq 0 || cat stderr.txt
  check "the log lands in the starting directory" test -s "$run/debug.log"
  check "the leak report lands in the starting directory" test -s "$run/debug.memleaks"
  local log
  log=$(cat "$run/debug.log" 2>/dev/null)
  check "the log names the installed pack" has "$log" "[init] pack : $prefix/share/veltrom/veltrom.dat"
  check "the log shows the version --version prints" has "$log" "[init] version : $versionLine"
  check "the log ends in the orderly way" has "$log" "--- End of log."
  check "nothing was written into the installation" same "$(cd "$prefix" && find . -printf '%p %s %T@\n' | sort)" "$before"

  for tool in "${tools[@]}"; do
    out=$("$prefix/bin/$tool" --help)
    check "$tool --help exits 0 with its usage" bash -c '[ "$1" -eq 0 ] && grep -q "^usage: $2" <<<"$3"' _ $? "$tool" "$out"
    out=$("$prefix/bin/$tool" --version)
    check "$tool --version names the release" matches "$out" "^$tool \(veltrom\) $version_re\$"
  done

  out=$(desktop-file-validate "$prefix/share/applications/veltrom.desktop" 2>&1)
  check "desktop-file-validate passes the menu entry" bash -c '[ $1 -eq 0 ] && [ -z "$2" ]' _ $? "$out" || echo "$out"
  local entry
  entry=$(cat "$prefix/share/applications/veltrom.desktop")
  check "the menu entry starts the installed program with its icon" \
    bash -c 'grep -qx "Exec=veltrom" <<<"$1" && grep -qx "Icon=veltrom" <<<"$1"' _ "$entry"

  for name in veltrom "${tools[@]}"; do
    local page=$prefix/share/man/man1/$name.1.gz
    check "man page $name(1) installed" test -s "$page"
    local warnings text
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    check "man -l renders $name(1) without warnings" same "$warnings" ""
    text=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
    check "$name(1) has its name, synopsis and --version" \
      bash -c 'grep -qE "^ +$2 +\\\\?- " <<<"$1" && grep -q "^SYNOPSIS" <<<"$1" && grep -q -- "--version" <<<"$1"' _ "$text" "$name"
  done
}

test_deb() {
  cd "$work" || return
  check "cpack -G DEB makes the package" \
    bash -c 'cpack -G DEB --config "$1/CPackConfig.cmake" -B "$2/out" >cpack.log 2>&1 || { cat cpack.log; false; }' _ "$build" "$work"
  local deb=$work/out/veltrom_${version}_amd64.deb
  check "the package is named veltrom_${version}_amd64.deb" test -s "$deb"
  local fields contents
  fields=$(dpkg-deb -f "$deb" Package Version Architecture Depends Description 2>&1)
  contents=$(dpkg-deb -c "$deb" 2>&1 | awk '{print $6}')
  check "package, version and architecture" \
    bash -c 'grep -qx "Package: veltrom" <<<"$1" && grep -qx "Version: $2" <<<"$1" && grep -qx "Architecture: amd64" <<<"$1"' _ "$fields" "$version"
  local depends
  depends=$(grep '^Depends:' <<<"$fields")
  for library in libc6 libsdl2-2.0-0 libopenal1 libvorbisfile3 libfreetype6 libpng16-16 libjpeg62-turbo zlib1g libgl1 libglu1-mesa; do
    check "Depends names $library" matches "$depends" "[ ,]$library([ ,(]|\$)"
  done
  check "a short and a long description" \
    bash -c 'grep -q "^Description: music-driven real-time presentation" <<<"$1" && [ $(grep -c "^ " <<<"$1") -ge 5 ]' _ "$fields"
  check "every file lies under /usr" bash -c '! grep -v "^\./usr/\|^\./$" <<<"$1"' _ "$contents"
  for file in ./usr/bin/veltrom ./usr/share/veltrom/veltrom.dat ./usr/share/applications/veltrom.desktop \
              ./usr/share/man/man1/veltrom.1.gz ./usr/share/doc/veltrom/copyright; do
    check "the package holds $file" grep -qx -- "$file" <<<"$contents"
  done
  check "the program's package holds none of the framework's files" \
    bash -c '! grep -E "^\./usr/(include|lib)/|veltrom-(synth|fxgen|particles|dlgbg)" <<<"$1"' _ "$contents"

  # veltrom-dev beside it: the framework's headers, libraries, package files and data tools.
  local dev=$work/out/veltrom-dev_${version}_amd64.deb
  check "the package veltrom-dev_${version}_amd64.deb is made" test -s "$dev"
  fields=$(dpkg-deb -f "$dev" Package Version Depends Section 2>&1)
  contents=$(dpkg-deb -c "$dev" 2>&1 | awk '{print $6}')
  check "veltrom-dev: package, version, section" \
    bash -c 'grep -qx "Package: veltrom-dev" <<<"$1" && grep -qx "Version: $2" <<<"$1" && grep -qx "Section: libdevel" <<<"$1"' _ "$fields" "$version"
  depends=$(grep '^Depends:' <<<"$fields")
  check "veltrom-dev depends on veltrom of its own version" has "$depends" "veltrom (= $version)"
  for package in libsdl2-dev libopenal-dev libvorbis-dev libfreetype-dev libpng-dev libjpeg62-turbo-dev zlib1g-dev; do
    check "veltrom-dev depends on $package" matches "$depends" "[ ,]$package([ ,(]|\$)"
  done
  for file in ./usr/include/veltrom/base/sys.h ./usr/include/veltrom/widget/widget.h \
              ./usr/lib/cmake/veltrom/veltromConfig.cmake ./usr/lib/cmake/veltrom/veltromConfigVersion.cmake \
              ./usr/lib/cmake/veltrom/veltromTargets.cmake ./usr/bin/veltrom-synth ./usr/share/man/man1/veltrom-synth.1.gz \
              ./usr/share/doc/veltrom-dev/copyright; do
    check "veltrom-dev holds $file" grep -qx -- "$file" <<<"$contents"
  done
  for module in "${modules[@]}"; do
    check "veltrom-dev holds lib$module.a and veltrom-$module.pc" \
      bash -c 'grep -qx "./usr/lib/veltrom/lib$2.a" <<<"$1" && grep -qx "./usr/lib/pkgconfig/veltrom-$2.pc" <<<"$1"' _ "$contents" "$module"
  done
  check "veltrom-dev holds no internal header" bash -c '! grep -E "_int\.h$|/platform/" <<<"$1"' _ "$contents"
}

# A program of another project: every module's library linked (one call each), started with no display.
write_consumer() {
  mkdir -p "$1"
  cat >"$1/main.cpp" <<'CPP'
#include "base/sys.h"
#include "base/version.h"
#include "wm/WM.h"
#include "tl/TL.h"
#include "tm/TM.h"
#include "qss/QSS.h"
#include "fr/FR.h"
#include "widget/widget.h"
#include "runtime/app.h"
#include <cstdio>
int main()
{
    // Addresses keep the linker from dropping a module's library; one real call shows the base works.
    const void *used[] = {(const void *)&wmInit, (const void *)&txInit, (const void *)&tmInit,
                          (const void *)&QSS_Init, (const void *)&ftInit, (const void *)&wdgInit,
                          (const void *)&appExitAll, (const void *)&SYS_Version};
    char text[] = "Consumer";
    std::printf("%s %d\n", SYS_StrLwr(text), (int)(sizeof used / sizeof used[0]));
    return 0;
}
CPP
  cat >"$1/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(consumer CXX)
set(CMAKE_CXX_STANDARD 17)
find_package(veltrom 1.0 REQUIRED)
add_executable(consumer main.cpp)
target_link_libraries(consumer PRIVATE veltrom::runtime veltrom::tm veltrom::fr veltrom::version)
CMAKE
}

test_dev() {
  local prefix=$work/prefix
  check "cmake --install --component dev into $prefix" \
    bash -c 'cmake --install "$1" --prefix "$2" --component dev >"$3/install.log" 2>&1 || { cat "$3/install.log"; false; }' _ "$build" "$prefix" "$work"
  local headers
  headers=$(cd "$prefix/include/veltrom" 2>/dev/null && find . -type f | sed 's|^\./||' | sort)
  for header in base/sys.h base/log.h base/version.h wm/WM.h wm/gl_stub.h tl/TL.h tm/TM.h qss/QSS.h qss/Vorbis.h \
                fr/FR.h widget/widget.h runtime/app.h runtime/app_gl.h; do
    check "include/veltrom/$header installed" grep -qx -- "$header" <<<"$headers"
  done
  check "no internal header or platform seam installed" \
    bash -c '! grep -E "_int\.h$|platform/|-os\.h$" <<<"$1"' _ "$headers"
  for module in "${modules[@]}"; do
    check "lib/veltrom/lib$module.a installed" test -s "$prefix/lib/veltrom/lib$module.a"
    check "lib/pkgconfig/veltrom-$module.pc installed" test -s "$prefix/lib/pkgconfig/veltrom-$module.pc"
  done
  for file in veltromConfig.cmake veltromConfigVersion.cmake veltromTargets.cmake; do
    check "lib/cmake/veltrom/$file installed" test -s "$prefix/lib/cmake/veltrom/$file"
  done

  # Each header compiles alone, with the flags of its module's pkg-config file and nothing else.
  local failed=() header module
  while read -r header; do
    [[ $header == *.h ]] || continue
    module=${header%%/*}
    printf '#include "%s"\n' "$header" >"$work/one.cpp"
    # shellcheck disable=SC2046
    if ! g++ -std=c++17 -fsyntax-only -Wall -Werror \
         $(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --cflags "veltrom-$module") "$work/one.cpp" \
         >"$work/one.log" 2>&1; then
      failed+=("$header")
      cat "$work/one.log"
    fi
  done <<<"$headers"
  check "every installed header compiles on its own" same "${failed[*]}" ""

  # Another project's build, in an environment that knows nothing but the prefix.
  write_consumer "$work/consumer"
  check "a project configures and builds with find_package(veltrom) against the prefix alone" \
    bash -c 'env -i PATH=/usr/bin:/bin HOME="$1" cmake -S "$1/consumer" -B "$1/consumer-build" \
               -DCMAKE_PREFIX_PATH="$2" >"$1/consumer.log" 2>&1 &&
             env -i PATH=/usr/bin:/bin HOME="$1" cmake --build "$1/consumer-build" >>"$1/consumer.log" 2>&1 ||
             { cat "$1/consumer.log"; false; }' _ "$work" "$prefix"
  check "the project's program runs" same "$("$work/consumer-build/consumer" 2>&1)" "consumer 8"
  check "no path into the source or build tree in the installed package files" \
    bash -c '! grep -rlF -e "$1" -e "$2" "$3/lib/cmake" "$3/lib/pkgconfig"' _ "$(cd "$build/.." && pwd)" "$build" "$prefix"

  # The same program through pkg-config, linked statically as the libraries are.
  check "the program links through pkg-config --static" \
    bash -c 'flags=$(PKG_CONFIG_PATH=$1/lib/pkgconfig pkg-config --static --cflags --libs veltrom-runtime veltrom-tm veltrom-fr veltrom-version) &&
             g++ -std=c++17 "$2/consumer/main.cpp" -o "$2/consumer-pc" $flags >"$2/pc.log" 2>&1 &&
             [ "$("$2/consumer-pc")" = "consumer 8" ] || { cat "$2/pc.log"; false; }' _ "$prefix" "$work"

  for tool in "${data_tools[@]}"; do
    local out
    out=$("$prefix/bin/$tool" --help)
    check "$tool --help exits 0 with its usage" bash -c '[ "$1" -eq 0 ] && grep -q "^usage: $2" <<<"$3"' _ $? "$tool" "$out"
    local page=$prefix/share/man/man1/$tool.1.gz warnings
    check "man page $tool(1) installed" test -s "$page"
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    check "man -l renders $tool(1) without warnings" same "$warnings" ""
  done
}

case $mode in
  prefix) test_prefix ;;
  dev) test_dev ;;
  deb) test_deb ;;
  *) echo "usage: test_install.sh prefix|dev|deb BUILD VERSION" >&2; exit 2 ;;
esac
echo "test_install.sh $mode: $failures check(s) failed"
[ "$failures" -eq 0 ]

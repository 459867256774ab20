#!/usr/bin/env bash
# test_install.sh prefix|deb BUILD VERSION
#   prefix: installs BUILD into a temporary prefix and uses the copy there as a user would: the program and
#           every tool answer --help and --version, the program plays two frames started from another
#           directory (its log names the installed pack and lands in that directory, nothing is written into
#           the installation), the menu entry validates, every manual page renders without a warning.
#   deb:    cpack makes the Debian package: its name, control fields and contents.
# Prints one "ok"/"FAIL" line per check and exits 1 when any failed.
set -uo pipefail
mode=$1 build=$(cd "$2" && pwd) version=$3
tools=(qlpack txinfo wdgshow frrender qssplay qtxwrite)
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
  check "bin/ holds the program and its tools, no test or asset generator" \
    same "$(ls "$prefix/bin" | sort | tr '\n' ' ')" "$(printf '%s\n' veltrom "${tools[@]}" | sort | tr '\n' ' ')"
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
}

case $mode in
  prefix) test_prefix ;;
  deb) test_deb ;;
  *) echo "usage: test_install.sh prefix|deb BUILD VERSION" >&2; exit 2 ;;
esac
echo "test_install.sh $mode: $failures check(s) failed"
[ "$failures" -eq 0 ]

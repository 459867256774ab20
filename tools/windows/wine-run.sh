#!/bin/sh
# wine-run.sh DEPS PROGRAM [ARGUMENTS...]: runs a program of the Windows build under Wine, its DLLs found in
# DEPS/bin (the libraries) and in the cross toolchain (the compiler's runtime), in the Wine prefix
# ~/.cache/veltrom/wine unless WINEPREFIX names another. CTest starts the Windows suites through it.
deps=$1
shift
export WINEPREFIX="${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/veltrom/wine}"
export WINEDEBUG="${WINEDEBUG:--all}"
# A fresh prefix would offer to install Mono and Gecko; nothing here needs them.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
gcc_dir=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
export WINEPATH="Z:$deps/bin;Z:/usr/x86_64-w64-mingw32/lib;Z:$gcc_dir"
exec wine "$@"

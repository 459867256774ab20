# Cross-compiles for Windows x64 with Debian's mingw-w64 (posix thread model: std::thread and std::mutex work).
# The libraries built by tools/windows/build.sh live in the folder named by VELTROM_MINGW_PREFIX; the
# environment carries it, so CMake's own test projects see it too.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELTROM_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELTROM_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELTROM_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VELTROM_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${VELTROM_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${VELTROM_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${VELTROM_MINGW_TRIPLET})
if(DEFINED ENV{VELTROM_MINGW_PREFIX})
  list(PREPEND CMAKE_FIND_ROOT_PATH $ENV{VELTROM_MINGW_PREFIX})
  set(ENV{PKG_CONFIG_LIBDIR} $ENV{VELTROM_MINGW_PREFIX}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

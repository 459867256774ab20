
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/base/cfg.cpp" "base/CMakeFiles/base.dir/cfg.cpp.o" "gcc" "base/CMakeFiles/base.dir/cfg.cpp.o.d"
  "/work/main/base/cfgfile.cpp" "base/CMakeFiles/base.dir/cfgfile.cpp.o" "gcc" "base/CMakeFiles/base.dir/cfgfile.cpp.o.d"
  "/work/main/base/cpu-x86.cpp" "base/CMakeFiles/base.dir/cpu-x86.cpp.o" "gcc" "base/CMakeFiles/base.dir/cpu-x86.cpp.o.d"
  "/work/main/base/dl.cpp" "base/CMakeFiles/base.dir/dl.cpp.o" "gcc" "base/CMakeFiles/base.dir/dl.cpp.o.d"
  "/work/main/base/file-dir.cpp" "base/CMakeFiles/base.dir/file-dir.cpp.o" "gcc" "base/CMakeFiles/base.dir/file-dir.cpp.o.d"
  "/work/main/base/file-pack.cpp" "base/CMakeFiles/base.dir/file-pack.cpp.o" "gcc" "base/CMakeFiles/base.dir/file-pack.cpp.o.d"
  "/work/main/base/file-regularfile.cpp" "base/CMakeFiles/base.dir/file-regularfile.cpp.o" "gcc" "base/CMakeFiles/base.dir/file-regularfile.cpp.o.d"
  "/work/main/base/file.cpp" "base/CMakeFiles/base.dir/file.cpp.o" "gcc" "base/CMakeFiles/base.dir/file.cpp.o.d"
  "/work/main/base/iconv-tables.cpp" "base/CMakeFiles/base.dir/iconv-tables.cpp.o" "gcc" "base/CMakeFiles/base.dir/iconv-tables.cpp.o.d"
  "/work/main/base/info.cpp" "base/CMakeFiles/base.dir/info.cpp.o" "gcc" "base/CMakeFiles/base.dir/info.cpp.o.d"
  "/work/main/base/lang.cpp" "base/CMakeFiles/base.dir/lang.cpp.o" "gcc" "base/CMakeFiles/base.dir/lang.cpp.o.d"
  "/work/main/base/list.cpp" "base/CMakeFiles/base.dir/list.cpp.o" "gcc" "base/CMakeFiles/base.dir/list.cpp.o.d"
  "/work/main/base/log.cpp" "base/CMakeFiles/base.dir/log.cpp.o" "gcc" "base/CMakeFiles/base.dir/log.cpp.o.d"
  "/work/main/base/main.cpp" "base/CMakeFiles/base.dir/main.cpp.o" "gcc" "base/CMakeFiles/base.dir/main.cpp.o.d"
  "/work/main/base/mem.cpp" "base/CMakeFiles/base.dir/mem.cpp.o" "gcc" "base/CMakeFiles/base.dir/mem.cpp.o.d"
  "/work/main/base/netzwerk.cpp" "base/CMakeFiles/base.dir/netzwerk.cpp.o" "gcc" "base/CMakeFiles/base.dir/netzwerk.cpp.o.d"
  "/work/main/base/str.cpp" "base/CMakeFiles/base.dir/str.cpp.o" "gcc" "base/CMakeFiles/base.dir/str.cpp.o.d"
  "/work/main/base/thread.cpp" "base/CMakeFiles/base.dir/thread.cpp.o" "gcc" "base/CMakeFiles/base.dir/thread.cpp.o.d"
  "/work/main/base/time.cpp" "base/CMakeFiles/base.dir/time.cpp.o" "gcc" "base/CMakeFiles/base.dir/time.cpp.o.d"
  "/work/main/base/xml.cpp" "base/CMakeFiles/base.dir/xml.cpp.o" "gcc" "base/CMakeFiles/base.dir/xml.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")

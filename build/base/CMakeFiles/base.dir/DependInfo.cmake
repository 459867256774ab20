
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/base/cfg.cpp" "base/CMakeFiles/base.dir/cfg.cpp.o" "gcc" "base/CMakeFiles/base.dir/cfg.cpp.o.d"
  "/work/main/base/dl.cpp" "base/CMakeFiles/base.dir/dl.cpp.o" "gcc" "base/CMakeFiles/base.dir/dl.cpp.o.d"
  "/work/main/base/list.cpp" "base/CMakeFiles/base.dir/list.cpp.o" "gcc" "base/CMakeFiles/base.dir/list.cpp.o.d"
  "/work/main/base/log.cpp" "base/CMakeFiles/base.dir/log.cpp.o" "gcc" "base/CMakeFiles/base.dir/log.cpp.o.d"
  "/work/main/base/main.cpp" "base/CMakeFiles/base.dir/main.cpp.o" "gcc" "base/CMakeFiles/base.dir/main.cpp.o.d"
  "/work/main/base/mem.cpp" "base/CMakeFiles/base.dir/mem.cpp.o" "gcc" "base/CMakeFiles/base.dir/mem.cpp.o.d"
  "/work/main/base/thread.cpp" "base/CMakeFiles/base.dir/thread.cpp.o" "gcc" "base/CMakeFiles/base.dir/thread.cpp.o.d"
  "/work/main/base/time.cpp" "base/CMakeFiles/base.dir/time.cpp.o" "gcc" "base/CMakeFiles/base.dir/time.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")

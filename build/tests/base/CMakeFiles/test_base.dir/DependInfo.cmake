
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/tests/base/test_cfg_log.cpp" "tests/base/CMakeFiles/test_base.dir/test_cfg_log.cpp.o" "gcc" "tests/base/CMakeFiles/test_base.dir/test_cfg_log.cpp.o.d"
  "/work/main/tests/base/test_mem.cpp" "tests/base/CMakeFiles/test_base.dir/test_mem.cpp.o" "gcc" "tests/base/CMakeFiles/test_base.dir/test_mem.cpp.o.d"
  "/work/main/tests/base/test_thread_time.cpp" "tests/base/CMakeFiles/test_base.dir/test_thread_time.cpp.o" "gcc" "tests/base/CMakeFiles/test_base.dir/test_thread_time.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/main/build/base/CMakeFiles/base.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")

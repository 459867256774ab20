
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/presentation/main.cpp" "presentation/CMakeFiles/veltrom.dir/main.cpp.o" "gcc" "presentation/CMakeFiles/veltrom.dir/main.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/main/build/runtime/CMakeFiles/runtime.dir/DependInfo.cmake"
  "/work/main/build/base/CMakeFiles/base.dir/DependInfo.cmake"
  "/work/main/build/wm/CMakeFiles/wm.dir/DependInfo.cmake"
  "/work/main/build/tl/CMakeFiles/tl.dir/DependInfo.cmake"
  "/work/main/build/qss/CMakeFiles/qss.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")

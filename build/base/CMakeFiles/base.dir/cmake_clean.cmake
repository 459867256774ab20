file(REMOVE_RECURSE
  "CMakeFiles/base.dir/cfg.cpp.o"
  "CMakeFiles/base.dir/cfg.cpp.o.d"
  "CMakeFiles/base.dir/dl.cpp.o"
  "CMakeFiles/base.dir/dl.cpp.o.d"
  "CMakeFiles/base.dir/list.cpp.o"
  "CMakeFiles/base.dir/list.cpp.o.d"
  "CMakeFiles/base.dir/log.cpp.o"
  "CMakeFiles/base.dir/log.cpp.o.d"
  "CMakeFiles/base.dir/main.cpp.o"
  "CMakeFiles/base.dir/main.cpp.o.d"
  "CMakeFiles/base.dir/mem.cpp.o"
  "CMakeFiles/base.dir/mem.cpp.o.d"
  "CMakeFiles/base.dir/thread.cpp.o"
  "CMakeFiles/base.dir/thread.cpp.o.d"
  "CMakeFiles/base.dir/time.cpp.o"
  "CMakeFiles/base.dir/time.cpp.o.d"
  "libbase.a"
  "libbase.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/base.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()

file(REMOVE_RECURSE
  "CMakeFiles/test_base.dir/test_cfg_log.cpp.o"
  "CMakeFiles/test_base.dir/test_cfg_log.cpp.o.d"
  "CMakeFiles/test_base.dir/test_mem.cpp.o"
  "CMakeFiles/test_base.dir/test_mem.cpp.o.d"
  "CMakeFiles/test_base.dir/test_thread_time.cpp.o"
  "CMakeFiles/test_base.dir/test_thread_time.cpp.o.d"
  "test_base"
  "test_base.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/test_base.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()

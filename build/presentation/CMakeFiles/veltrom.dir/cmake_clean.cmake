file(REMOVE_RECURSE
  "../veltrom"
  "../veltrom.pdb"
  "CMakeFiles/veltrom.dir/main.cpp.o"
  "CMakeFiles/veltrom.dir/main.cpp.o.d"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/veltrom.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()

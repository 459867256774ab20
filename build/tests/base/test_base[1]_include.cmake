if(EXISTS "/work/main/build/tests/base/test_base")
  if(NOT EXISTS "/work/main/build/tests/base/test_base[1]_tests.cmake" OR
     NOT "/work/main/build/tests/base/test_base[1]_tests.cmake" IS_NEWER_THAN "/work/main/build/tests/base/test_base" OR
     NOT "/work/main/build/tests/base/test_base[1]_tests.cmake" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}")
    include("/usr/share/cmake-3.25/Modules/GoogleTestAddTests.cmake")
    gtest_discover_tests_impl(
      TEST_EXECUTABLE [==[/work/main/build/tests/base/test_base]==]
      TEST_EXECUTOR [==[env;VELTROM_SOURCE_DIR=/work/main;VELTROM_BINARY_DIR=/work/main/build]==]
      TEST_WORKING_DIR [==[/work/main/build/tests/base]==]
      TEST_EXTRA_ARGS [==[]==]
      TEST_PROPERTIES [==[LABELS;unit;TIMEOUT;300]==]
      TEST_PREFIX [==[]==]
      TEST_SUFFIX [==[]==]
      TEST_FILTER [==[]==]
      NO_PRETTY_TYPES [==[FALSE]==]
      NO_PRETTY_VALUES [==[FALSE]==]
      TEST_LIST [==[test_base_TESTS]==]
      CTEST_FILE [==[/work/main/build/tests/base/test_base[1]_tests.cmake]==]
      TEST_DISCOVERY_TIMEOUT [==[5]==]
      TEST_XML_OUTPUT_DIR [==[]==]
    )
  endif()
  include("/work/main/build/tests/base/test_base[1]_tests.cmake")
else()
  add_test(test_base_NOT_BUILT test_base_NOT_BUILT)
endif()

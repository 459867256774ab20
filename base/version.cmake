cmake_minimum_required(VERSION 3.25)
# Writes OUT, the version header: VERSION, followed by the git description of SOURCE in parentheses when SOURCE
# is a git clone. Run as a script on every build; OUT is only rewritten when its text changes, so a build with
# the same description recompiles nothing.
set(text "${VERSION}")
if(EXISTS "${SOURCE}/.git")
  find_program(GIT_EXECUTABLE git)
  if(GIT_EXECUTABLE)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C "${SOURCE}" describe --always --tags
                    OUTPUT_VARIABLE description OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
    if(NOT failed AND NOT description STREQUAL "")
      set(text "${VERSION} (${description})")
    endif()
  endif()
endif()
file(CONFIGURE OUTPUT "${OUT}" CONTENT "#define VELTROM_VERSION_TEXT \"@text@\"\n" @ONLY)

# The framework for other productions: `cmake --install BUILD --component dev` puts the public headers under
# include/veltrom/<module>/ (included as "base/log.h", "wm/WM.h", ... as the modules include each other), the
# module libraries under lib/veltrom/, a CMake package (find_package(veltrom), one imported target per module)
# and one pkg-config file per module (veltrom-base.pc, ...), and the data tools a production makes its pack
# with. The internal headers (*_int.h and base/platform/, the platform seams) stay out.

set(VELTROM_DEV_INCLUDEDIR include/veltrom)
set(VELTROM_DEV_LIBDIR lib/veltrom)
set(VELTROM_DEV_CMAKEDIR lib/cmake/veltrom)
set(VELTROM_DEV_PCDIR lib/pkgconfig)

# Module, the pkg-config modules its headers and library need (framework modules first), the system
# libraries it links without a pkg-config file, what it is. Bottom layer first.
set(VELTROM_DEV_MODULES base ffgl wm tl tm qss fr widget runtime version)
set(dev_ffgl_requires "veltrom-base" "" "" "fixed-function GL drawn on GLSL ES 3.00 shaders")
set(dev_wm_requires "veltrom-base veltrom-ffgl sdl2" "x11" "" "windows, display modes and the GL and GLU tables")
set(dev_tl_requires "veltrom-base" "libpng libjpeg zlib" "" "the texture library")
set(dev_tm_requires "veltrom-tl veltrom-base veltrom-wm" "" "" "the texture manager")
set(dev_qss_requires "veltrom-base openal vorbisfile" "" "" "the sound system and streamed music")
set(dev_fr_requires "veltrom-base veltrom-tl" "freetype2" "" "the font renderer")
set(dev_widget_requires "veltrom-fr veltrom-tm veltrom-tl veltrom-wm veltrom-base" "" "" "the XML widget engine")
set(dev_runtime_requires "veltrom-base veltrom-wm veltrom-tl veltrom-qss veltrom-widget" "" ""
    "subsystem registry, orderly exits, start-up dialog and message box")
set(dev_version_requires "veltrom-base" "" "" "the release number and build description")
set(dev_dl_flag)
if(CMAKE_DL_LIBS)
  set(dev_dl_flag -l${CMAKE_DL_LIBS})
endif()
set(dev_base_requires "zlib" "sdl2" "-lpthread ${dev_dl_flag}" "options, log, memory, threads, files and packs, XML, module loader")

# Public headers: every header of a module but its internal one; the GL name lists the GL table headers
# include; base's platform seams stay out.
set(dev_headers_base)
file(GLOB dev_headers_base RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/base/*.h)
list(REMOVE_ITEM dev_headers_base base/base_int.h)
foreach(module ffgl wm tl tm qss fr widget runtime)
  file(GLOB headers RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/${module}/*.h ${CMAKE_SOURCE_DIR}/${module}/*.inc)
  list(FILTER headers EXCLUDE REGEX "_int\\.h$")
  set(dev_headers_${module} ${headers})
endforeach()
foreach(module base ffgl wm tl tm qss fr widget runtime)
  foreach(header ${dev_headers_${module}})
    install(FILES ${CMAKE_SOURCE_DIR}/${header} DESTINATION ${VELTROM_DEV_INCLUDEDIR}/${module} COMPONENT dev)
  endforeach()
endforeach()

install(TARGETS ${VELTROM_DEV_MODULES} EXPORT veltromTargets
        ARCHIVE DESTINATION ${VELTROM_DEV_LIBDIR} COMPONENT dev
        INCLUDES DESTINATION ${VELTROM_DEV_INCLUDEDIR})
install(EXPORT veltromTargets NAMESPACE veltrom:: DESTINATION ${VELTROM_DEV_CMAKEDIR} COMPONENT dev)

include(CMakePackageConfigHelpers)
configure_package_config_file(${CMAKE_CURRENT_SOURCE_DIR}/dev/veltromConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/veltromConfig.cmake
  INSTALL_DESTINATION ${VELTROM_DEV_CMAKEDIR}
  PATH_VARS VELTROM_DEV_INCLUDEDIR)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/veltromConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/veltromConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/veltromConfigVersion.cmake
        DESTINATION ${VELTROM_DEV_CMAKEDIR} COMPONENT dev)

# pkg-config files; the prefix is found from the file's own place, so a copied or relocated tree works.
set(VELTROM_PC_PREFIX "\${pcfiledir}/../..")
foreach(module ${VELTROM_DEV_MODULES})
  list(GET dev_${module}_requires 0 requires)
  list(GET dev_${module}_requires 1 requires_private)
  list(GET dev_${module}_requires 2 libs_private)
  list(GET dev_${module}_requires 3 description)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/dev/module.pc.in ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/veltrom-${module}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/veltrom-${module}.pc DESTINATION ${VELTROM_DEV_PCDIR} COMPONENT dev)
endforeach()

# The tools that make a production's data: soundtrack and envelopes, effect and particle textures, dialog
# backgrounds. The pack writer, qlpack, comes with the program's package, which the framework's depends on.
if(VELTROM_DATA_TOOLS)
  install(TARGETS ${VELTROM_DATA_TOOLS} RUNTIME DESTINATION bin COMPONENT dev)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION share/doc/veltrom-dev RENAME copyright COMPONENT dev)

# The reference of the public functions, generated from the headers' comments by Doxygen: the target `docs`,
# not part of the default build, and only when Doxygen is there. Undocumented functions are listed in
# reference/warnings.txt, not fatal.
find_program(VELTROM_DOXYGEN doxygen)
if(VELTROM_DOXYGEN)
  set(VELTROM_REFERENCE_DIR ${CMAKE_BINARY_DIR}/reference)
  set(VELTROM_REFERENCE_INPUT)
  foreach(module base ffgl wm tl tm qss fr widget runtime)
    foreach(header ${dev_headers_${module}})
      if(header MATCHES "\\.h$")
        string(APPEND VELTROM_REFERENCE_INPUT " ${CMAKE_SOURCE_DIR}/${header}")
      endif()
    endforeach()
  endforeach()
  configure_file(${CMAKE_SOURCE_DIR}/docs/reference/Doxyfile.in ${CMAKE_CURRENT_BINARY_DIR}/Doxyfile @ONLY)
  add_custom_target(docs
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VELTROM_REFERENCE_DIR}
    COMMAND ${VELTROM_DOXYGEN} ${CMAKE_CURRENT_BINARY_DIR}/Doxyfile
    COMMAND ${CMAKE_COMMAND} -E echo "Reference: ${VELTROM_REFERENCE_DIR}/html/index.html, undocumented: ${VELTROM_REFERENCE_DIR}/warnings.txt"
    COMMENT "Writing the reference of the public functions"
    VERBATIM)
else()
  add_custom_target(docs
    COMMAND ${CMAKE_COMMAND} -E echo "The reference needs Doxygen (apt-get install doxygen), which was not found."
    COMMAND ${CMAKE_COMMAND} -E false
    VERBATIM)
endif()

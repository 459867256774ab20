# The presentation library: interface effects, assets and signals, frame composition, main program, capture.
# Included by presentation/CMakeLists.txt; the veltrom executable's main() calls pres_Main.
find_package(PNG REQUIRED)
add_library(presentation STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ife.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pres_assets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pres_draw.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pres_frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pres_sprites.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pres_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pres_capture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pres_edit.cpp
)
target_link_libraries(presentation PUBLIC runtime tl qss base PNG::PNG PRIVATE version)

# The FAT32 layout and writer shared by the Windows formatter and its tests.
add_library(orv_fat32layout STATIC
  ${CMAKE_CURRENT_LIST_DIR}/fat32layout/fat32layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fat32layout/fat32layout.h
  ${CMAKE_CURRENT_LIST_DIR}/fat32layout/fat32writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fat32layout/fat32writer.h)
target_include_directories(orv_fat32layout PUBLIC ${CMAKE_SOURCE_DIR}/src)
set_target_properties(orv_fat32layout PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
orvanta_warnings(orv_fat32layout)

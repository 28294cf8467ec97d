# Drive, volume and file-attribute services, and whether this process may
# format a disk. Plain C++ on purpose: no Qt in this library. Each platform
# adds its backend (src/support/<platform>/sources.cmake).
add_library(orv_volumes STATIC
  ${CMAKE_CURRENT_LIST_DIR}/volumes.h ${CMAKE_CURRENT_LIST_DIR}/volumes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pathcheck.h
  ${CMAKE_CURRENT_LIST_DIR}/mountidentity.h
  ${CMAKE_CURRENT_LIST_DIR}/useradmin.h ${CMAKE_CURRENT_LIST_DIR}/useradmin.cpp)
target_include_directories(orv_volumes PUBLIC ${CMAKE_SOURCE_DIR}/src)
set_target_properties(orv_volumes PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
orvanta_warnings(orv_volumes)

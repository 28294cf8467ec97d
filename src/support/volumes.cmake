# Drive, volume and file-attribute services. Plain C++ on purpose: no Qt in
# this library, so a Windows backend can take the place of linux/.
add_library(orv_volumes STATIC
  ${CMAKE_CURRENT_LIST_DIR}/volumes.h ${CMAKE_CURRENT_LIST_DIR}/volumes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/volumes_linux.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux/fsidentify.cpp ${CMAKE_CURRENT_LIST_DIR}/linux/fsidentify.h
  ${CMAKE_CURRENT_LIST_DIR}/linux/mounteddrives.cpp ${CMAKE_CURRENT_LIST_DIR}/linux/mounteddrives.h
  ${CMAKE_CURRENT_LIST_DIR}/linux/fsprobe.cpp ${CMAKE_CURRENT_LIST_DIR}/linux/fsprobe.h
  ${CMAKE_CURRENT_LIST_DIR}/linux/labeltool.cpp ${CMAKE_CURRENT_LIST_DIR}/linux/labeltool.h
  ${CMAKE_CURRENT_LIST_DIR}/pathcheck.h ${CMAKE_CURRENT_LIST_DIR}/linux/pathcheck.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux/mounttable.cpp ${CMAKE_CURRENT_LIST_DIR}/linux/mounttable.h
  ${CMAKE_CURRENT_LIST_DIR}/mountidentity.h ${CMAKE_CURRENT_LIST_DIR}/linux/mountidentity.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linux/runprogram.cpp ${CMAKE_CURRENT_LIST_DIR}/linux/runprogram.h
  ${CMAKE_CURRENT_LIST_DIR}/linux/sysfs.cpp ${CMAKE_CURRENT_LIST_DIR}/linux/sysfs.h
  ${CMAKE_CURRENT_LIST_DIR}/linux/udevprops.cpp ${CMAKE_CURRENT_LIST_DIR}/linux/udevprops.h)
target_include_directories(orv_volumes PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(orv_volumes PRIVATE PkgConfig::LIBMOUNT PkgConfig::LIBBLKID PkgConfig::LIBUDEV)
set_target_properties(orv_volumes PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
orvanta_warnings(orv_volumes)

# Windows (mingw-w64): the Win32 backend in src/support/windows takes the
# place of the Linux one; everything else is shared.
set(ORVANTA_PLATFORM windows)
# One program file: the server modes and the window are linked in.
set(ORVANTA_PROGRAM_PARTS_AS_MODULES OFF)
set(ORVANTA_SUPPORT_WINDOWS ${CMAKE_SOURCE_DIR}/src/support/windows)

# These fragments build Linux-only targets; the same targets are made below.
set(ORVANTA_PLATFORM_REPLACED_FRAGMENTS ${CMAKE_SOURCE_DIR}/src/support/volumes.cmake)
# The portable tests and the Windows-only ones are listed in tests/windows.
set(ORVANTA_PLATFORM_TEST_AREAS support windows)

add_library(orv_volumes STATIC
  ${CMAKE_SOURCE_DIR}/src/support/volumes.h ${CMAKE_SOURCE_DIR}/src/support/volumes.cpp
  ${CMAKE_SOURCE_DIR}/src/support/pathcheck.h
  ${ORVANTA_SUPPORT_WINDOWS}/volumes_windows.cpp
  ${ORVANTA_SUPPORT_WINDOWS}/pathcheck_windows.cpp
  ${CMAKE_SOURCE_DIR}/src/support/mountidentity.h ${ORVANTA_SUPPORT_WINDOWS}/mountidentity_windows.cpp
  ${ORVANTA_SUPPORT_WINDOWS}/widetext.cpp ${ORVANTA_SUPPORT_WINDOWS}/widetext.h
  ${ORVANTA_SUPPORT_WINDOWS}/admintoken.cpp ${ORVANTA_SUPPORT_WINDOWS}/admintoken.h)
target_include_directories(orv_volumes PUBLIC ${CMAKE_SOURCE_DIR}/src)
set_target_properties(orv_volumes PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)

# Swaps one Linux source of a shared target for its Windows counterpart.
function(orvanta_replace_source target linux_source windows_source)
  get_target_property(sources ${target} SOURCES)
  list(REMOVE_ITEM sources ${linux_source})
  list(APPEND sources ${windows_source})
  set_target_properties(${target} PROPERTIES SOURCES "${sources}")
endfunction()

function(orvanta_platform_sources)
  orvanta_warnings(orv_volumes)
  orvanta_replace_source(orv_format ${ORVANTA_FORMAT_DIR}/useradmin.cpp
    ${ORVANTA_SUPPORT_WINDOWS}/useradmin_windows.cpp)
  orvanta_replace_source(orv_identity ${CMAKE_SOURCE_DIR}/src/support/linux/processidentity.cpp
    ${ORVANTA_SUPPORT_WINDOWS}/processidentity_windows.cpp)
  orvanta_replace_source(orv_ini ${CMAKE_SOURCE_DIR}/src/support/linux/safefile.cpp
    ${ORVANTA_SUPPORT_WINDOWS}/safefile_windows.cpp)
  orvanta_replace_source(orv_net ${ORV_NET_DIR}/mediumfile_posix.cpp
    ${ORV_NET_DIR}/mediumfile_windows.cpp)
  orvanta_replace_source(orv_gui ${ORVANTA_APP_DIR}/devicewatcher.cpp
    ${ORVANTA_APP_DIR}/devicewatcher_windows.cpp)

  # The Windows formatter takes the place of the Linux helper.
  set(formatter ${CMAKE_SOURCE_DIR}/src/format/fat32format_windows)
  set_target_properties(fat32format PROPERTIES SOURCES
    "${formatter}/main.cpp;${formatter}/rawvolume.cpp;${formatter}/rawvolume.h;${ORVANTA_FORMAT_DIR}/fat32format/arguments.cpp;${ORVANTA_FORMAT_DIR}/fat32format/confirm.cpp")
  set_property(TARGET fat32format PROPERTY LINK_LIBRARIES orv_fat32layout)
  target_link_options(fat32format PRIVATE -static)

  # A console program that the tests and scripts can read from; the
  # window program carries no console.
  set_target_properties(orvanta-usb-tool PROPERTIES WIN32_EXECUTABLE ON)
endfunction()

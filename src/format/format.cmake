set(ORVANTA_FORMAT_DIR ${CMAKE_CURRENT_LIST_DIR})

# Console runner, fixed-drive snapshot and the administrator check.
add_library(orv_format STATIC
  ${ORVANTA_FORMAT_DIR}/consolecommand.cpp ${ORVANTA_FORMAT_DIR}/consolecommand.h
  ${ORVANTA_FORMAT_DIR}/fixeddrives.cpp ${ORVANTA_FORMAT_DIR}/fixeddrives.h
  ${ORVANTA_FORMAT_DIR}/useradmin.cpp ${ORVANTA_FORMAT_DIR}/useradmin.h
  ${ORVANTA_FORMAT_DIR}/formatterroute.cpp ${ORVANTA_FORMAT_DIR}/formatterroute.h)
target_include_directories(orv_format PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(orv_format PUBLIC orv_volumes orv_msgbox orv_text Qt6::Core)
# The program that lets an ordinary user start the formatter as root.
set(ORVANTA_PKEXEC "/usr/bin/pkexec" CACHE FILEPATH "polkit's pkexec")
set_property(SOURCE ${ORVANTA_FORMAT_DIR}/formatterroute.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS ORVANTA_PKEXEC="${ORVANTA_PKEXEC}")
orvanta_warnings(orv_format)

# The format wizard.
add_library(orv_format_gui STATIC
  ${ORVANTA_FORMAT_DIR}/Form1.cpp ${ORVANTA_FORMAT_DIR}/Form1.h ${ORVANTA_FORMAT_DIR}/Form1.ui)
target_link_libraries(orv_format_gui PUBLIC orv_format Qt6::Widgets)
orvanta_warnings(orv_format_gui)

# The formatter the wizard runs from the program folder.
add_executable(fat32format
  ${ORVANTA_FORMAT_DIR}/fat32format/main.cpp
  ${ORVANTA_FORMAT_DIR}/fat32format/arguments.cpp
  ${ORVANTA_FORMAT_DIR}/fat32format/confirm.cpp
  ${ORVANTA_FORMAT_DIR}/fat32format/blockdevices.cpp
  ${ORVANTA_FORMAT_DIR}/fat32format/mounts.cpp
  ${ORVANTA_FORMAT_DIR}/fat32format/spawn.cpp)
target_link_libraries(fat32format PRIVATE PkgConfig::LIBMOUNT)
orvanta_warnings(fat32format)
set_target_properties(fat32format PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)

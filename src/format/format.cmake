set(ORVANTA_FORMAT_DIR ${CMAKE_CURRENT_LIST_DIR})

# Console runner, fixed-drive snapshot and the formatter's route.
add_library(orv_format STATIC
  ${ORVANTA_FORMAT_DIR}/consolecommand.cpp ${ORVANTA_FORMAT_DIR}/consolecommand.h
  ${ORVANTA_FORMAT_DIR}/fixeddrives.cpp ${ORVANTA_FORMAT_DIR}/fixeddrives.h
  ${ORVANTA_FORMAT_DIR}/formatterroute.cpp ${ORVANTA_FORMAT_DIR}/formatterroute.h
  ${ORVANTA_FORMAT_DIR}/formatterverdict.cpp ${ORVANTA_FORMAT_DIR}/formatterverdict.h)
target_include_directories(orv_format PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(orv_format PUBLIC orv_osfile orv_volumes orv_msgbox orv_text orv_fat32layout
  Qt6::Core)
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

# The formatter the wizard runs from the program folder; each platform adds
# its own half (src/format/fat32format/<platform>).
add_executable(fat32format
  ${ORVANTA_FORMAT_DIR}/fat32format/common/fat32format.h
  ${ORVANTA_FORMAT_DIR}/fat32format/common/exitstatus.h
  ${ORVANTA_FORMAT_DIR}/fat32format/common/arguments.cpp
  ${ORVANTA_FORMAT_DIR}/fat32format/common/confirm.cpp
  ${ORVANTA_FORMAT_DIR}/fat32format/common/stdinterminal.h)
target_include_directories(fat32format PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(fat32format PRIVATE orv_fat32layout)
orvanta_warnings(fat32format)
set_target_properties(fat32format PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)

set(ORVANTA_APP_DIR ${CMAKE_CURRENT_LIST_DIR})

# What every mode shares, and the drive listing: Qt Core only, so
# `--list-drives` starts as fast as a small tool.
add_library(orv_cli STATIC
  ${ORVANTA_APP_DIR}/config.cpp ${ORVANTA_APP_DIR}/config.h
  ${ORVANTA_APP_DIR}/applylayout.cpp ${ORVANTA_APP_DIR}/applylayout.h
  ${ORVANTA_APP_DIR}/serversettings.cpp ${ORVANTA_APP_DIR}/serversettings.h
  ${ORVANTA_APP_DIR}/germanui.cpp ${ORVANTA_APP_DIR}/germanui.h
  ${ORVANTA_APP_DIR}/terminal.cpp ${ORVANTA_APP_DIR}/terminal.h
  ${ORVANTA_APP_DIR}/terminalmode.cpp ${ORVANTA_APP_DIR}/terminalmode.h
  ${ORVANTA_APP_DIR}/cli_drives.cpp ${ORVANTA_APP_DIR}/cli_drives.h)
target_include_directories(orv_cli PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(orv_cli PUBLIC orv_endings orv_stick orv_msgbox orv_text orv_ini orv_layout orv_identity
  Qt6::Core)
target_compile_definitions(orv_cli PRIVATE
  ORVANTA_SERVER_BASE="${ORVANTA_SERVER_BASE}"
  ORVANTA_UPDATE_PAGE="${ORVANTA_UPDATE_PAGE}"
  ORVANTA_DISTRIBUTOR_PAGE="${ORVANTA_DISTRIBUTOR_PAGE}")
orvanta_warnings(orv_cli)

# The terminal modes that talk to the server.
add_library(orv_online STATIC
  ${ORVANTA_APP_DIR}/onlinemodes.cpp ${ORVANTA_APP_DIR}/onlinemodes.h
  ${ORVANTA_APP_DIR}/cli_catalogue.cpp ${ORVANTA_APP_DIR}/cli_catalogue.h
  ${ORVANTA_APP_DIR}/cataloguereport.h
  ${ORVANTA_APP_DIR}/cli_update.cpp ${ORVANTA_APP_DIR}/cli_update.h
  ${ORVANTA_APP_DIR}/cli_update_many.cpp ${ORVANTA_APP_DIR}/cli_update_many.h
  ${ORVANTA_APP_DIR}/rununtilended.h)
target_include_directories(orv_online PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(orv_online PUBLIC orv_cli orv_update)
orvanta_warnings(orv_online)

# The window mode, without the code that talks to the server: the window
# reaches the update check and run through WindowUpdates (windowupdatesource.h),
# so its first paint waits for no network library.
add_library(orv_window STATIC
  ${ORVANTA_APP_DIR}/windowmain.cpp ${ORVANTA_APP_DIR}/windowmain.h
  ${ORVANTA_APP_DIR}/windowupdatesource.h
  ${ORVANTA_APP_DIR}/frmMain.cpp ${ORVANTA_APP_DIR}/frmMain.h ${ORVANTA_APP_DIR}/frmMain.ui
  ${ORVANTA_APP_DIR}/statuspanel.cpp ${ORVANTA_APP_DIR}/statuspanel.h
  ${ORVANTA_APP_DIR}/baraccessible.cpp ${ORVANTA_APP_DIR}/baraccessible.h
  ${ORVANTA_APP_DIR}/elidedlabel.cpp ${ORVANTA_APP_DIR}/elidedlabel.h
  ${ORVANTA_APP_DIR}/elidedpath.cpp ${ORVANTA_APP_DIR}/elidedpath.h
  ${ORVANTA_APP_DIR}/wrappinglabel.cpp ${ORVANTA_APP_DIR}/wrappinglabel.h
  ${ORVANTA_APP_DIR}/textroom.cpp ${ORVANTA_APP_DIR}/textroom.h
  ${ORVANTA_APP_DIR}/windowmsgbox.cpp ${ORVANTA_APP_DIR}/windowmsgbox.h
  ${ORVANTA_APP_DIR}/frmMain_settings.cpp ${ORVANTA_APP_DIR}/frmMain_lifecycle.cpp
  ${ORVANTA_APP_DIR}/frmMain_update.cpp
  ${ORVANTA_APP_DIR}/frmMain_stick.cpp
  ${ORVANTA_APP_DIR}/frmMain_format.cpp
  ${ORVANTA_APP_DIR}/frmMain_relabel.cpp
  ${ORVANTA_APP_DIR}/resources.qrc)
target_include_directories(orv_window PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(orv_window PUBLIC orv_cli orv_catalogue orv_picture orv_chooser orv_hotplug
  orv_tray orv_bar orv_format_gui orv_relabel orv_fontwarmup Qt6::Widgets Qt6::Concurrent)
# The forms of the other folders are compiled here, beside the main window.
set_property(TARGET orv_window PROPERTY AUTOUIC_SEARCH_PATHS ${CMAKE_SOURCE_DIR}/src/app)
orvanta_warnings(orv_window)

# The whole window with its update code linked in. An object library, so the
# choice of WindowUpdates' source lands in whatever links it.
add_library(orv_gui OBJECT ${ORVANTA_APP_DIR}/windowupdatesource_linked.cpp)
target_link_libraries(orv_gui PUBLIC orv_window orv_online)
orvanta_warnings(orv_gui)

add_executable(orvanta-usb-tool ${ORVANTA_APP_DIR}/main.cpp ${ORVANTA_APP_DIR}/programparts.h)
target_link_libraries(orvanta-usb-tool PRIVATE orv_cli)
orvanta_warnings(orvanta-usb-tool)

if(ORVANTA_PROGRAM_PARTS_AS_MODULES)
  # The parts sit where the formatter does (the program folder, or libexec when
  # installed). Everything in a module but its entry stays private, so its
  # copies of the shared code never bind to the binary's.
  target_sources(orvanta-usb-tool PRIVATE ${ORVANTA_APP_DIR}/programparts_modules.cpp)
  foreach(part IN ITEMS online window)
    add_library(orvanta-${part} MODULE ${ORVANTA_APP_DIR}/${part}module.cpp)
    set_target_properties(orvanta-${part} PROPERTIES PREFIX "" SUFFIX ".so"
      LIBRARY_OUTPUT_DIRECTORY ${ORVANTA_PROGRAM_DIR}
      CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    target_link_options(orvanta-${part} PRIVATE LINKER:--exclude-libs,ALL LINKER:-Bsymbolic
      LINKER:--no-undefined)
    orvanta_warnings(orvanta-${part})
    add_dependencies(orvanta-usb-tool orvanta-${part})
  endforeach()
  target_link_libraries(orvanta-online PRIVATE orv_online)
  # The window loads the online part itself, once it is painted.
  target_sources(orvanta-window PRIVATE ${ORVANTA_APP_DIR}/windowupdatesource_module.cpp)
  target_link_libraries(orvanta-window PRIVATE orv_window)
else()
  target_sources(orvanta-usb-tool PRIVATE ${ORVANTA_APP_DIR}/programparts_linked.cpp)
  target_link_libraries(orvanta-usb-tool PRIVATE orv_gui)
endif()

# The program folder: the files of share/ beside the binary.
add_custom_target(orv_share ALL
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/share ${ORVANTA_PROGRAM_DIR}
  COMMENT "Copying share/ into the program folder")
add_dependencies(orvanta-usb-tool orv_share)

set(ORVANTA_APP_DIR ${CMAKE_CURRENT_LIST_DIR})

add_library(orv_gui STATIC
  ${ORVANTA_APP_DIR}/config.cpp ${ORVANTA_APP_DIR}/config.h
  ${ORVANTA_APP_DIR}/programfolder.cpp ${ORVANTA_APP_DIR}/programfolder.h
  ${ORVANTA_APP_DIR}/frmMain.cpp ${ORVANTA_APP_DIR}/frmMain.h ${ORVANTA_APP_DIR}/frmMain.ui
  ${ORVANTA_APP_DIR}/statuspanel.cpp ${ORVANTA_APP_DIR}/statuspanel.h
  ${ORVANTA_APP_DIR}/elidedlabel.cpp ${ORVANTA_APP_DIR}/elidedlabel.h
  ${ORVANTA_APP_DIR}/wrappinglabel.cpp ${ORVANTA_APP_DIR}/wrappinglabel.h
  ${ORVANTA_APP_DIR}/textroom.cpp ${ORVANTA_APP_DIR}/textroom.h
  ${ORVANTA_APP_DIR}/germanui.cpp ${ORVANTA_APP_DIR}/germanui.h
  ${ORVANTA_APP_DIR}/terminal.cpp ${ORVANTA_APP_DIR}/terminal.h
  ${ORVANTA_APP_DIR}/windowmsgbox.cpp ${ORVANTA_APP_DIR}/windowmsgbox.h
  ${ORVANTA_APP_DIR}/cli_catalogue.cpp ${ORVANTA_APP_DIR}/cli_catalogue.h
  ${ORVANTA_APP_DIR}/cataloguereport.h
  ${ORVANTA_APP_DIR}/cli_drives.cpp ${ORVANTA_APP_DIR}/cli_drives.h
  ${ORVANTA_APP_DIR}/cli_update.cpp ${ORVANTA_APP_DIR}/cli_update.h
  ${ORVANTA_APP_DIR}/devicewatcher.cpp ${ORVANTA_APP_DIR}/devicewatcher.h
  ${ORVANTA_APP_DIR}/frmMain_settings.cpp ${ORVANTA_APP_DIR}/frmMain_lifecycle.cpp
  ${ORVANTA_APP_DIR}/frmMain_update.cpp
  ${ORVANTA_APP_DIR}/frmMain_stick.cpp
  ${ORVANTA_APP_DIR}/frmMain_format.cpp
  ${ORVANTA_APP_DIR}/frmMain_relabel.cpp
  ${ORVANTA_APP_DIR}/resources.qrc)
target_include_directories(orv_gui PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(orv_gui PUBLIC orv_stick orv_tray orv_bar orv_ini orv_format_gui orv_update orv_msgbox orv_text
  orv_layout orv_relabel Qt6::Widgets Qt6::Network Qt6::Concurrent)
# The forms of the other folders are compiled here, beside the main window.
set_property(TARGET orv_gui PROPERTY AUTOUIC_SEARCH_PATHS ${CMAKE_SOURCE_DIR}/src/app)
target_compile_definitions(orv_gui PRIVATE
  ORVANTA_SERVER_BASE="${ORVANTA_SERVER_BASE}"
  ORVANTA_UPDATE_PAGE="${ORVANTA_UPDATE_PAGE}"
  ORVANTA_DISTRIBUTOR_PAGE="${ORVANTA_DISTRIBUTOR_PAGE}")
orvanta_warnings(orv_gui)
target_link_libraries(orv_gui PUBLIC orv_identity)

add_executable(orvanta-usb-tool ${ORVANTA_APP_DIR}/main.cpp)
target_link_libraries(orvanta-usb-tool PRIVATE orv_gui)
orvanta_warnings(orvanta-usb-tool)

# The program folder: the files of share/ beside the binary.
add_custom_target(orv_share ALL
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/share ${ORVANTA_PROGRAM_DIR}
  COMMENT "Copying share/ into the program folder")
add_dependencies(orvanta-usb-tool orv_share)

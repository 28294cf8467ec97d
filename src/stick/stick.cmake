add_library(orv_stick STATIC
  ${CMAKE_CURRENT_LIST_DIR}/cDrive.cpp ${CMAKE_CURRENT_LIST_DIR}/cDrive.h
  ${CMAKE_CURRENT_LIST_DIR}/stickpanelview.h ${CMAKE_CURRENT_LIST_DIR}/recordingpanel.h
  ${CMAKE_CURRENT_LIST_DIR}/frmAuswahl.cpp ${CMAKE_CURRENT_LIST_DIR}/frmAuswahl.h
  ${CMAKE_CURRENT_LIST_DIR}/frmAuswahl.ui)
target_include_directories(orv_stick PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(orv_stick PUBLIC orv_volumes orv_ini orv_msgbox orv_text Qt6::Widgets)
orvanta_warnings(orv_stick)

# The drive manager needs Qt Core only, so the terminal modes load no widgets.
add_library(orv_stick STATIC
  ${CMAKE_CURRENT_LIST_DIR}/cDrive.cpp ${CMAKE_CURRENT_LIST_DIR}/cDrive.h
  ${CMAKE_CURRENT_LIST_DIR}/sticklook.cpp ${CMAKE_CURRENT_LIST_DIR}/sticklook.h
  ${CMAKE_CURRENT_LIST_DIR}/stickpanelview.h ${CMAKE_CURRENT_LIST_DIR}/recordingpanel.h)
target_include_directories(orv_stick PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(orv_stick PUBLIC orv_osfile orv_volumes orv_ini orv_msgbox orv_text Qt6::Core)
orvanta_warnings(orv_stick)

add_library(orv_chooser STATIC
  ${CMAKE_CURRENT_LIST_DIR}/frmAuswahl.cpp ${CMAKE_CURRENT_LIST_DIR}/frmAuswahl.h
  ${CMAKE_CURRENT_LIST_DIR}/frmAuswahl.ui)
target_include_directories(orv_chooser PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(orv_chooser PUBLIC orv_stick Qt6::Widgets)
orvanta_warnings(orv_chooser)

# The hot-plug path: looks at the drives off the window's thread and tells
# what came and went.
add_library(orv_hotplug STATIC
  ${CMAKE_CURRENT_LIST_DIR}/drivelook.cpp ${CMAKE_CURRENT_LIST_DIR}/drivelook.h
  ${CMAKE_CURRENT_LIST_DIR}/devicewatcher.cpp ${CMAKE_CURRENT_LIST_DIR}/devicewatcher.h)
target_include_directories(orv_hotplug PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(orv_hotplug PUBLIC orv_stick orv_osfile orv_volumes orv_volumewatch Qt6::Core Qt6::Concurrent)
orvanta_warnings(orv_hotplug)

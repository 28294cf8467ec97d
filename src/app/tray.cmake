add_library(orv_tray STATIC
  ${CMAKE_CURRENT_LIST_DIR}/cTray.cpp ${CMAKE_CURRENT_LIST_DIR}/cTray.h)
target_include_directories(orv_tray PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(orv_tray PUBLIC orv_text Qt6::Widgets)
orvanta_warnings(orv_tray)

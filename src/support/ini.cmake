add_library(orv_ini STATIC
  ${CMAKE_CURRENT_LIST_DIR}/basINI.cpp ${CMAKE_CURRENT_LIST_DIR}/basINI.h
  ${CMAKE_CURRENT_LIST_DIR}/profilefile.cpp ${CMAKE_CURRENT_LIST_DIR}/profilefile.h)
target_include_directories(orv_ini PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(orv_ini PUBLIC orv_osfile orv_text Qt6::Core)
orvanta_warnings(orv_ini)

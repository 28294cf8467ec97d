add_library(orv_picture STATIC
  ${CMAKE_CURRENT_LIST_DIR}/programpicture.cpp ${CMAKE_CURRENT_LIST_DIR}/programpicture.h)
target_include_directories(orv_picture PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(orv_picture PUBLIC orv_osfile Qt6::Gui)
orvanta_warnings(orv_picture)

add_library(orv_systemproxy STATIC ${CMAKE_CURRENT_LIST_DIR}/systemproxy.h
  ${CMAKE_CURRENT_LIST_DIR}/systemproxy.cpp)
target_include_directories(orv_systemproxy PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(orv_systemproxy PUBLIC Qt6::Core)
orvanta_warnings(orv_systemproxy)

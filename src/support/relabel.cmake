# Relabelling a mounted stick the way the platform's desktop does it.
add_library(orv_relabel STATIC ${CMAKE_CURRENT_LIST_DIR}/volumerelabel.h)
target_include_directories(orv_relabel PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(orv_relabel PUBLIC Qt6::Core)
orvanta_warnings(orv_relabel)

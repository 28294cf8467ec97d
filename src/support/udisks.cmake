# Relabelling a mounted stick through UDisks2 over Qt D-Bus. D-Bus is a Linux
# desktop service: other platforms build without it.
find_package(Qt6 COMPONENTS DBus)
add_library(orv_relabel STATIC ${CMAKE_CURRENT_LIST_DIR}/volumerelabel.h)
target_include_directories(orv_relabel PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(orv_relabel PUBLIC Qt6::Core)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND TARGET Qt6::DBus)
  target_sources(orv_relabel PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/linux/udisksrelabel.cpp ${CMAKE_CURRENT_LIST_DIR}/linux/udisksrelabel.h)
  target_link_libraries(orv_relabel PUBLIC Qt6::DBus)
else()
  target_sources(orv_relabel PRIVATE ${CMAKE_CURRENT_LIST_DIR}/volumerelabel_none.cpp)
endif()
orvanta_warnings(orv_relabel)

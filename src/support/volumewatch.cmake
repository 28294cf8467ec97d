# "Volumes may have changed", told by the platform.
add_library(orv_volumewatch STATIC ${CMAKE_CURRENT_LIST_DIR}/volumewatch.h)
target_include_directories(orv_volumewatch PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(orv_volumewatch PUBLIC Qt6::Core)
orvanta_warnings(orv_volumewatch)

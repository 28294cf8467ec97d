# What ends the program from outside, as an event of its own thread.
add_library(orv_endings STATIC
  ${CMAKE_CURRENT_LIST_DIR}/endingsignals.h)
target_include_directories(orv_endings PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(orv_endings PUBLIC Qt6::Core)
orvanta_warnings(orv_endings)

add_library(orv_text STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ansi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ansi.h
  ${CMAKE_CURRENT_LIST_DIR}/keyedlist.h
  ${CMAKE_CURRENT_LIST_DIR}/systemerror.cpp ${CMAKE_CURRENT_LIST_DIR}/systemerror.h
  ${CMAKE_CURRENT_LIST_DIR}/outputpipe.h
  ${CMAKE_CURRENT_LIST_DIR}/consoleoutput.h)
target_include_directories(orv_text PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(orv_text PUBLIC Qt6::Core)
orvanta_warnings(orv_text)

add_library(orv_msgbox STATIC
  ${CMAKE_CURRENT_LIST_DIR}/msgbox.cpp ${CMAKE_CURRENT_LIST_DIR}/msgbox.h
  ${CMAKE_CURRENT_LIST_DIR}/shell.cpp ${CMAKE_CURRENT_LIST_DIR}/shell.h)
target_include_directories(orv_msgbox PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(orv_msgbox PUBLIC Qt6::Core)
orvanta_warnings(orv_msgbox)

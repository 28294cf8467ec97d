# Paths and files at the operating system: the one conversion of paths and
# arguments, and the one way a file is written (beside, synced, renamed, the
# folder synced).
add_library(orv_osfile STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ospath.h
  ${CMAKE_CURRENT_LIST_DIR}/osfile.h
  ${CMAKE_CURRENT_LIST_DIR}/replacement.cpp ${CMAKE_CURRENT_LIST_DIR}/replacement.h
  ${CMAKE_CURRENT_LIST_DIR}/runfolder.cpp ${CMAKE_CURRENT_LIST_DIR}/runfolder.h
  ${CMAKE_CURRENT_LIST_DIR}/boundedread.h)
target_include_directories(orv_osfile PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(orv_osfile PUBLIC orv_text Qt6::Core)
orvanta_warnings(orv_osfile)

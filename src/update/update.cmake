# What the window shows of the catalogue and the stick it writes to: no network
# library, so the window's part can carry it.
add_library(orv_catalogue STATIC
  ${CMAKE_CURRENT_LIST_DIR}/catalogue.cpp ${CMAKE_CURRENT_LIST_DIR}/catalogue.h
  ${CMAKE_CURRENT_LIST_DIR}/fatnames.cpp ${CMAKE_CURRENT_LIST_DIR}/fatnames.h
  ${CMAKE_CURRENT_LIST_DIR}/sticktarget.cpp ${CMAKE_CURRENT_LIST_DIR}/sticktarget.h
  ${CMAKE_CURRENT_LIST_DIR}/windowupdates.h ${CMAKE_CURRENT_LIST_DIR}/checkupdatesview.h
  ${CMAKE_CURRENT_LIST_DIR}/stickupdateview.h)
target_include_directories(orv_catalogue PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(orv_catalogue PUBLIC orv_msgbox orv_text orv_osfile orv_volumes Qt6::Core)
orvanta_warnings(orv_catalogue)

add_library(orv_update STATIC
  ${CMAKE_CURRENT_LIST_DIR}/checkupdates.cpp ${CMAKE_CURRENT_LIST_DIR}/checkupdates.h
  ${CMAKE_CURRENT_LIST_DIR}/localfilecopy.cpp ${CMAKE_CURRENT_LIST_DIR}/localfilecopy.h
  ${CMAKE_CURRENT_LIST_DIR}/manystickupdate.cpp ${CMAKE_CURRENT_LIST_DIR}/manystickupdate.h
  ${CMAKE_CURRENT_LIST_DIR}/privatecachefolder.cpp ${CMAKE_CURRENT_LIST_DIR}/privatecachefolder.h
  ${CMAKE_CURRENT_LIST_DIR}/sharedpieces.cpp ${CMAKE_CURRENT_LIST_DIR}/sharedpieces.h
  ${CMAKE_CURRENT_LIST_DIR}/stickcopyrun.cpp ${CMAKE_CURRENT_LIST_DIR}/stickcopyrun.h
  ${CMAKE_CURRENT_LIST_DIR}/stickupdate.cpp ${CMAKE_CURRENT_LIST_DIR}/stickupdate.h
  ${CMAKE_CURRENT_LIST_DIR}/windowupdates.cpp)
target_include_directories(orv_update PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(orv_update PUBLIC orv_catalogue orv_net orv_msgbox orv_text orv_volumes Qt6::Core)
orvanta_warnings(orv_update)

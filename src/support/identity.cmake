add_library(orv_identity STATIC ${CMAKE_CURRENT_LIST_DIR}/processidentity.h)
target_include_directories(orv_identity PUBLIC ${CMAKE_SOURCE_DIR}/src)
set_target_properties(orv_identity PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
orvanta_warnings(orv_identity)

add_library(orv_fontwarmup STATIC ${CMAKE_CURRENT_LIST_DIR}/fontwarmup.h)
target_include_directories(orv_fontwarmup PUBLIC ${CMAKE_SOURCE_DIR}/src)
orvanta_warnings(orv_fontwarmup)

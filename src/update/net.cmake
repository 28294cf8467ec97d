set(ORV_NET_DIR ${CMAKE_CURRENT_LIST_DIR}/download)
add_library(orv_net STATIC
  ${ORV_NET_DIR}/backgroundwriter.cpp ${ORV_NET_DIR}/backgroundwriter.h
  ${ORV_NET_DIR}/contentdigest.cpp ${ORV_NET_DIR}/contentdigest.h
  ${ORV_NET_DIR}/curlmulti.cpp ${ORV_NET_DIR}/curlmulti.h
  ${ORV_NET_DIR}/curlrequest.cpp ${ORV_NET_DIR}/curlrequest.h
  ${ORV_NET_DIR}/detachedworker.cpp ${ORV_NET_DIR}/detachedworker.h
  ${ORV_NET_DIR}/downloadstatus.cpp ${ORV_NET_DIR}/downloadstatus.h
  ${ORV_NET_DIR}/downtype.h
  ${ORV_NET_DIR}/helperthread.cpp ${ORV_NET_DIR}/helperthread.h
  ${ORV_NET_DIR}/httptransfer.cpp ${ORV_NET_DIR}/httptransfer.h
  ${ORV_NET_DIR}/networkaccess.cpp ${ORV_NET_DIR}/networkaccess.h
  ${ORV_NET_DIR}/ratewindow.cpp ${ORV_NET_DIR}/ratewindow.h
  ${ORV_NET_DIR}/partfile.cpp ${ORV_NET_DIR}/partfile.h
  ${ORV_NET_DIR}/piecepool.cpp ${ORV_NET_DIR}/piecepool.h
  ${ORV_NET_DIR}/samecontentcheck.cpp ${ORV_NET_DIR}/samecontentcheck.h
  ${ORV_NET_DIR}/streamingdownload.cpp ${ORV_NET_DIR}/streamingdownload.h
  ${ORV_NET_DIR}/urlfetch.cpp ${ORV_NET_DIR}/urlfetch.h
  ${ORV_NET_DIR}/wholefile.cpp ${ORV_NET_DIR}/wholefile.h
  ${ORV_NET_DIR}/writerfeed.cpp ${ORV_NET_DIR}/writerfeed.h)
target_include_directories(orv_net PUBLIC ${CMAKE_SOURCE_DIR}/src)
# HTTP through libcurl: it tells a reset or a broken chunk from the end of a body and
# bounds the headers. The system's proxy settings come from support/systemproxy.h.
find_package(CURL 7.88 REQUIRED)
target_link_libraries(orv_net PUBLIC Qt6::Core orv_osfile orv_text PRIVATE orv_systemproxy CURL::libcurl)
orvanta_warnings(orv_net)

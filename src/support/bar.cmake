add_library(orv_bar STATIC
  ${CMAKE_CURRENT_LIST_DIR}/cProgressBar.cpp ${CMAKE_CURRENT_LIST_DIR}/cProgressBar.h)
target_include_directories(orv_bar PUBLIC ${CMAKE_SOURCE_DIR}/src)
# The bar is drawn onto a label, so Widgets beside Core and Gui.
target_link_libraries(orv_bar PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets)
orvanta_warnings(orv_bar)

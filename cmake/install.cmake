# The installed layout (FHS, relocatable): the program finds its files relative
# to its binary, so `cmake --install build --prefix DIR` works for any DIR.
# Linux only (the root CMakeLists.txt); elsewhere the build's bin/ is the
# program folder to ship.
include(GNUInstallDirs)

set(ORVANTA_HOMEPAGE "https://www.orvanta.example/usb-tool/" CACHE STRING
  "Homepage named in the AppStream metainfo")
set(ORVANTA_SCREENSHOT_URL "https://www.orvanta.example/usb-tool/main-window.png" CACHE STRING
  "Screenshot named in the AppStream metainfo (docs/main-window.png, published)")
set(ORVANTA_RELEASE_DATE "2026-12-18" CACHE STRING "Date of the release in the metainfo")

set(ORVANTA_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
configure_file(${ORVANTA_PACKAGING_DIR}/org.orvanta.usbtool.metainfo.xml.in
  ${CMAKE_BINARY_DIR}/packaging/org.orvanta.usbtool.metainfo.xml @ONLY)
configure_file(${ORVANTA_PACKAGING_DIR}/Settings.ini.in
  ${CMAKE_BINARY_DIR}/packaging/Settings.ini @ONLY)

install(TARGETS orvanta-usb-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS fat32format RUNTIME DESTINATION ${ORVANTA_INSTALL_HELPERDIR})
install(TARGETS orvanta-online orvanta-window LIBRARY DESTINATION ${ORVANTA_INSTALL_HELPERDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/share/ DESTINATION ${ORVANTA_INSTALL_DATADIR})
install(FILES ${ORVANTA_PACKAGING_DIR}/org.orvanta.usbtool.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/packaging/org.orvanta.usbtool.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${ORVANTA_PACKAGING_DIR}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${ORVANTA_PACKAGING_DIR}/orvanta-usb-tool.1 ${ORVANTA_PACKAGING_DIR}/orvanta-demo-server.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The system-wide defaults below the prefix (etc/xdg); the package moves them
# to /etc/xdg, where XDG_CONFIG_DIRS looks by default.
install(FILES ${CMAKE_BINARY_DIR}/packaging/Settings.ini
  DESTINATION ${CMAKE_INSTALL_SYSCONFDIR}/xdg/orvanta-usb-tool)
# A sample update server to try the tool with.
install(TARGETS orvanta-demo-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/demo/ DESTINATION ${ORVANTA_INSTALL_DATADIR}/demo
  PATTERN make-demo-files.sh EXCLUDE)

# The policy names the helper by its absolute path, known only when the
# install prefix is (cmake --install --prefix may change it).
install(CODE "
  set(ORVANTA_HELPER_PATH \"\${CMAKE_INSTALL_PREFIX}/${ORVANTA_INSTALL_HELPERDIR}/fat32format\")
  configure_file(\"${ORVANTA_PACKAGING_DIR}/${ORVANTA_POLICY_ID}.policy.in\"
    \"${CMAKE_BINARY_DIR}/packaging/${ORVANTA_POLICY_ID}.policy\" @ONLY)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/polkit-1/actions\"
    TYPE FILE FILES \"${CMAKE_BINARY_DIR}/packaging/${ORVANTA_POLICY_ID}.policy\")
")

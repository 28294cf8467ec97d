# Linux: the volume service and the formatter helper sit on libmount, libblkid
# and libudev; relabelling asks UDisks2 over D-Bus; the window reads the fonts
# ahead through fontconfig; the proxy settings come from libproxy
# (src/support/linux/sources.cmake).
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBMOUNT REQUIRED IMPORTED_TARGET mount)
pkg_check_modules(LIBBLKID REQUIRED IMPORTED_TARGET blkid)
pkg_check_modules(LIBXXHASH REQUIRED IMPORTED_TARGET libxxhash)
pkg_check_modules(LIBUDEV REQUIRED IMPORTED_TARGET libudev)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(LIBPROXY REQUIRED IMPORTED_TARGET libproxy-1.0)
find_package(Threads REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS DBus)

set(ORVANTA_PLATFORM linux)
# The server modes and the window are modules, loaded only when they run.
set(ORVANTA_PROGRAM_PARTS_AS_MODULES ON)
set(ORVANTA_PLATFORM_SKIPPED_TEST_AREAS windows)

# Linux: the volume service and the formatter helper sit on libmount, libblkid
# and libudev (src/support/volumes.cmake, src/format/format.cmake).
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBMOUNT REQUIRED IMPORTED_TARGET mount)
pkg_check_modules(LIBBLKID REQUIRED IMPORTED_TARGET blkid)
pkg_check_modules(LIBUDEV REQUIRED IMPORTED_TARGET libudev)

set(ORVANTA_PLATFORM linux)
# The server modes and the window are modules, loaded only when they run.
set(ORVANTA_PROGRAM_PARTS_AS_MODULES ON)
set(ORVANTA_PLATFORM_REPLACED_FRAGMENTS "")
set(ORVANTA_PLATFORM_SKIPPED_TEST_AREAS windows)

# Called once every component is defined; Linux sources are the defaults.
function(orvanta_platform_sources)
endfunction()

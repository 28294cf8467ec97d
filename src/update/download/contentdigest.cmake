# XXH3 for ContentDigest. Linux links Debian's library, which picks the CPU's widest
# vector unit at run time. The cross build uses it header-only and must not search
# the host's include folder, so it gets a copy of the one header in a folder of its own.
if(CMAKE_CROSSCOMPILING)
  find_file(ORVANTA_XXHASH_HEADER xxhash.h PATHS /usr/include NO_DEFAULT_PATH
            NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  configure_file(${ORVANTA_XXHASH_HEADER} ${CMAKE_BINARY_DIR}/xxhash/xxhash.h COPYONLY)
  target_include_directories(orv_net SYSTEM PRIVATE ${CMAKE_BINARY_DIR}/xxhash)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LIBXXHASH REQUIRED IMPORTED_TARGET libxxhash)
  target_link_libraries(orv_net PRIVATE PkgConfig::LIBXXHASH)
  target_compile_definitions(orv_net PRIVATE ORVANTA_XXHASH_DISPATCH)
endif()

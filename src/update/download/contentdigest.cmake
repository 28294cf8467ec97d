#XXH3 is used header - only.The cross build must not search the host's include
#folder, so it gets a copy of the one header in a folder of its own.
if (CMAKE_CROSSCOMPILING)
find_file(ORVANTA_XXHASH_HEADER xxhash.h PATHS / usr /
          include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    configure_file(${ORVANTA_XXHASH_HEADER} ${CMAKE_BINARY_DIR} / xxhash / xxhash.h COPYONLY)
        target_include_directories(orv_net SYSTEM PRIVATE ${CMAKE_BINARY_DIR} / xxhash) endif()

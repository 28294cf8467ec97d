# Windows (mingw-w64): what each target adds to its portable sources. Nothing
# here takes a source away; a target's own fragment lists only what every
# platform builds.
set(os ${CMAKE_CURRENT_LIST_DIR})

target_sources(orv_volumes PRIVATE
  ${os}/volumes_windows.cpp
  ${os}/pathcheck_windows.cpp
  ${os}/mountidentity_windows.cpp
  ${os}/widetext.cpp ${os}/widetext.h
  ${os}/admintoken.cpp ${os}/admintoken.h
  ${os}/useradmin_windows.cpp)

target_sources(orv_identity PRIVATE ${os}/processidentity_windows.cpp)
target_sources(orv_osfile PRIVATE
  ${os}/ospath_windows.cpp ${os}/ospath_windows.h ${os}/osfile_windows.cpp
  ${os}/runfolder_windows.cpp ${os}/win32errno.cpp ${os}/win32errno.h)
# The owner of a folder: the security calls.
target_link_libraries(orv_osfile PUBLIC advapi32)
# The wide command line.
target_link_libraries(orv_osfile PUBLIC shell32)
target_sources(orv_endings PRIVATE ${os}/endingsignals_windows.cpp)
target_sources(orv_layout PRIVATE ${os}/programfolder_windows.cpp ${os}/modulelibrary_windows.cpp
  ${os}/userplaces_windows.cpp)
target_link_libraries(orv_layout PRIVATE shell32 ole32 uuid)
target_sources(orv_volumewatch PRIVATE ${os}/volumewatch_windows.cpp)
# No desktop service relabels a volume here.
target_sources(orv_relabel PRIVATE ${os}/volumerelabel_windows.cpp)

target_sources(orv_fontwarmup PRIVATE ${os}/fontwarmup_windows.cpp)

target_sources(orv_systemproxy PRIVATE ${os}/systemproxy_windows.cpp)
target_link_libraries(orv_systemproxy PRIVATE Qt6::Network)

target_sources(orv_text PRIVATE ${os}/systemerror_windows.cpp ${os}/outputpipe_windows.cpp
  ${os}/consoleoutput_windows.cpp)
# XXH3 header-only: a copy of the host's one header in a folder of its own, as the
# cross build must not search the host's include folder.
find_file(ORVANTA_XXHASH_HEADER xxhash.h PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
          REQUIRED)
configure_file(${ORVANTA_XXHASH_HEADER} ${CMAKE_BINARY_DIR}/xxhash/xxhash.h COPYONLY)
target_include_directories(orv_net SYSTEM PRIVATE ${CMAKE_BINARY_DIR}/xxhash)

# The formatter writes the FAT32 layout itself onto the raw volume.
set(formatter ${CMAKE_SOURCE_DIR}/src/format/fat32format/windows)
target_sources(fat32format PRIVATE
  ${formatter}/main.cpp ${formatter}/rawvolume.cpp ${formatter}/rawvolume.h
  ${formatter}/stdinterminal_windows.cpp)
target_link_libraries(fat32format PRIVATE orv_fat32layout)
target_link_options(fat32format PRIVATE -static)

# A console program that the tests and scripts can read from; the window
# program carries no console.
set_target_properties(orvanta-usb-tool PROPERTIES WIN32_EXECUTABLE ON)

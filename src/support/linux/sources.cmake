# Linux: what each target adds to its portable sources. Nothing here takes a
# source away; a target's own fragment lists only what every platform builds.
set(os ${CMAKE_CURRENT_LIST_DIR})

target_sources(orv_volumes PRIVATE
  ${os}/volumes_linux.cpp
  ${os}/fsidentify.cpp ${os}/fsidentify.h
  ${os}/mounteddrives.cpp ${os}/mounteddrives.h
  ${os}/drivecandidates.cpp ${os}/drivecandidates.h
  ${os}/mountlisting.cpp ${os}/mountlisting.h
  ${os}/fsprobe.cpp ${os}/fsprobe.h
  ${os}/labeltool.cpp ${os}/labeltool.h
  ${os}/pathcheck.cpp
  ${os}/mounttable.cpp ${os}/mounttable.h
  ${os}/mountidentity.cpp
  ${os}/runprogram.cpp ${os}/runprogram.h
  ${os}/sysfs.cpp ${os}/sysfs.h
  ${os}/udevprops.cpp ${os}/udevprops.h
  ${os}/useradmin.cpp)
target_link_libraries(orv_volumes PRIVATE PkgConfig::LIBMOUNT PkgConfig::LIBBLKID PkgConfig::LIBUDEV)

target_sources(orv_identity PRIVATE ${os}/processidentity.cpp)
target_sources(orv_osfile PRIVATE
  ${os}/ospath_linux.cpp ${os}/ospath_linux.h ${os}/osfile_linux.cpp ${os}/uniquefd.h
  ${os}/runfolder_linux.cpp ${os}/samefile.h)
target_sources(orv_endings PRIVATE ${os}/endingsignals_linux.cpp)
target_sources(orv_layout PRIVATE ${os}/programfolder.cpp ${os}/modulelibrary.cpp ${os}/userplaces.cpp)
target_link_libraries(orv_layout PRIVATE ${CMAKE_DL_LIBS})
target_sources(orv_volumewatch PRIVATE ${os}/volumewatch.cpp)

# UDisks2 over Qt D-Bus.
target_sources(orv_relabel PRIVATE ${os}/udisksrelabel.cpp ${os}/udisksrelabel.h)
target_link_libraries(orv_relabel PUBLIC Qt6::DBus)

# fontconfig, which Qt's font database reads the system's fonts through.
target_sources(orv_fontwarmup PRIVATE ${os}/fontwarmup_linux.cpp)
target_link_libraries(orv_fontwarmup PRIVATE PkgConfig::FONTCONFIG Threads::Threads)

# The desktop's proxy settings, as Qt's lookup reads them here.
target_sources(orv_systemproxy PRIVATE ${os}/systemproxy_linux.cpp)
target_link_libraries(orv_systemproxy PRIVATE PkgConfig::LIBPROXY)

target_sources(orv_text PRIVATE ${os}/systemerror_linux.cpp ${os}/outputpipe_linux.cpp ${os}/consoleoutput.cpp)
# XXH3 from Debian's library, which picks the CPU's widest vector unit at run time.
target_link_libraries(orv_net PRIVATE PkgConfig::LIBXXHASH)
target_compile_definitions(orv_net PRIVATE ORVANTA_XXHASH_DISPATCH)

set(formatter ${CMAKE_SOURCE_DIR}/src/format/fat32format/linux)
target_sources(fat32format PRIVATE
  ${formatter}/main.cpp ${formatter}/blockdevices.cpp ${formatter}/mounts.cpp
  ${formatter}/target.cpp ${formatter}/target.h ${formatter}/descriptorsink.cpp
  ${formatter}/descriptorsink.h ${formatter}/stdinterminal.cpp)
target_link_libraries(fat32format PRIVATE PkgConfig::LIBMOUNT)

# Debian's build flags (hardening on: stack protector, fortified functions,
# full RELRO with immediate binding), so the build's binaries are the ones the
# package ships. Not for sanitizer trees, whose instrumentation
# _FORTIFY_SOURCE would get in the way of, nor for a cross build.
find_program(ORVANTA_DPKG_BUILDFLAGS dpkg-buildflags)
set(ORVANTA_HARDENING_DEFAULT OFF)
if(ORVANTA_DPKG_BUILDFLAGS AND NOT CMAKE_CROSSCOMPILING AND NOT ORVANTA_SANITIZE)
  set(ORVANTA_HARDENING_DEFAULT ON)
endif()
option(ORVANTA_HARDENING "Build with the flags of dpkg-buildflags (hardening=+all)"
  ${ORVANTA_HARDENING_DEFAULT})
if(ORVANTA_HARDENING)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
        ${ORVANTA_DPKG_BUILDFLAGS} --get ${kind}
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    if(kind STREQUAL "LDFLAGS")
      add_link_options(${flags})
    else()
      add_compile_options(${flags})
    endif()
  endforeach()
endif()

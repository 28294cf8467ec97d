# Explorer's view of the Windows programs: an icon, a version sheet and a
# manifest (asInvoker, per-monitor DPI, Windows 10/11, long paths) in each
# exe. The icon is made from the desktop artwork at build time.
enable_language(RC)
set(ORV_WINDOWS_PACKAGING ${CMAKE_CURRENT_LIST_DIR})

find_program(ORV_ICOTOOL icotool REQUIRED)
set(ORV_PROGRAM_ICON ${CMAKE_BINARY_DIR}/resources/orvanta-usb-tool.ico)
set(ORV_ICON_SOURCES)
foreach(size IN ITEMS 16 24 32 48 64 128 256)
  list(APPEND ORV_ICON_SOURCES
    ${CMAKE_SOURCE_DIR}/packaging/icons/hicolor/${size}x${size}/apps/orvanta-usb-tool.png)
endforeach()
# The large one stays PNG inside the icon, as Windows reads it since Vista.
list(POP_BACK ORV_ICON_SOURCES large_icon)
add_custom_command(OUTPUT ${ORV_PROGRAM_ICON}
  COMMAND ${ORV_ICOTOOL} -c -o ${ORV_PROGRAM_ICON} ${ORV_ICON_SOURCES} -r ${large_icon}
  DEPENDS ${ORV_ICON_SOURCES} ${large_icon}
  COMMENT "Making the program icon")
add_custom_target(orv_program_icon DEPENDS ${ORV_PROGRAM_ICON})

# description: the German FileDescription; windres reads it as Windows-1252,
# so umlauts are written as its octal escapes.
function(orvanta_windows_resources target description)
  get_target_property(ORV_RC_FILE ${target} OUTPUT_NAME)
  if(NOT ORV_RC_FILE)
    set(ORV_RC_FILE ${target})
  endif()
  set(ORV_RC_NAME ${ORV_RC_FILE})
  string(APPEND ORV_RC_FILE ".exe")
  set(folder ${CMAKE_BINARY_DIR}/resources/${target})
  set(ORV_RC_DESCRIPTION "${description}")
  set(ORV_RC_MANIFEST ${folder}/${target}.manifest)
  configure_file(${ORV_WINDOWS_PACKAGING}/program.manifest.in ${ORV_RC_MANIFEST} @ONLY)
  set(ORV_RC_ICON_LINE "1 ICON \"${ORV_PROGRAM_ICON}\"")
  foreach(umlaut IN ITEMS "ä;\\344" "ö;\\366" "ü;\\374" "Ä;\\304" "Ö;\\326" "Ü;\\334" "ß;\\337")
    list(GET umlaut 0 letter)
    list(GET umlaut 1 escape)
    string(REPLACE "${letter}" "${escape}" ORV_RC_DESCRIPTION "${ORV_RC_DESCRIPTION}")
  endforeach()
  configure_file(${ORV_WINDOWS_PACKAGING}/program.rc.in ${folder}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${folder}/${target}.rc)
  set_source_files_properties(${folder}/${target}.rc PROPERTIES
    OBJECT_DEPENDS "${ORV_PROGRAM_ICON};${ORV_RC_MANIFEST}")
  add_dependencies(${target} orv_program_icon)
endfunction()

orvanta_windows_resources(orvanta-usb-tool
  "Orvanta USB-Stick Tool: Firmware und Senderlisten auf den USB-Stick")
orvanta_windows_resources(fat32format "FAT32-Formatierer für USB-Festplatten")

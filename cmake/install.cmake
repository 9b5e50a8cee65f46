# Where `cmake --install` puts things, laid out as a Debian system expects them under the
# prefix (/usr for the package), and the .deb that scripts/package makes from the same rules.
include(GNUInstallDirs)

set(FOURPLANE_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/fourplane)
set(generated ${CMAKE_BINARY_DIR}/install)
file(MAKE_DIRECTORY ${generated})

install(TARGETS fourplane scrtool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# A file's text as the body of a License paragraph of a Debian copyright file: each line
# indented by one space, an empty line as " .".
function(debian_licence_text file out)
  file(STRINGS ${file} lines)
  set(text "")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" stripped)
    if(stripped STREQUAL "")
      string(APPEND text " .\n")
    else()
      string(APPEND text " ${line}\n")
    endif()
  endforeach()
  string(REGEX REPLACE "\n$" "" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Manual pages, with the version filled in, compressed as Debian wants them: gzip -9 with no
# name or time stamp, so that the package builds the same twice.
find_program(GZIP gzip REQUIRED)
foreach(page fourplane scrtool)
  configure_file(${CMAKE_SOURCE_DIR}/doc/${page}.1 ${generated}/${page}.1 @ONLY)
  add_custom_command(
    OUTPUT ${generated}/${page}.1.gz
    COMMAND ${GZIP} -9 -n -c ${generated}/${page}.1 > ${generated}/${page}.1.gz
    DEPENDS ${generated}/${page}.1
    VERBATIM)
  list(APPEND manual_pages ${generated}/${page}.1.gz)
endforeach()

# The changelog of a native Debian package, dated by SOURCE_DATE_EPOCH when it is set.
string(TIMESTAMP FOURPLANE_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_SOURCE_DIR}/data/changelog.in ${generated}/changelog @ONLY)
add_custom_command(
  OUTPUT ${generated}/changelog.gz
  COMMAND ${GZIP} -9 -n -c ${generated}/changelog > ${generated}/changelog.gz
  DEPENDS ${generated}/changelog
  VERBATIM)
add_custom_target(fourplane_install_files ALL DEPENDS ${manual_pages} ${generated}/changelog.gz)

install(FILES ${manual_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES data/fourplane.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES data/fourplane-mime.xml DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/mime/packages
        RENAME fourplane.xml)
install(FILES data/fourplane.svg
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)
install(FILES samples/EGASCRNA.SCR DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/fourplane)

# The copyright file in Debian's machine-readable format, with the licence texts in full; the
# licence files of every third-party part beside it, each in its part's folder.
debian_licence_text(${CMAKE_SOURCE_DIR}/third_party/console-setup/u_vga16-licence.txt
                    FOURPLANE_FONT_LICENCE_TEXT)
configure_file(${CMAKE_SOURCE_DIR}/data/copyright.in ${generated}/copyright @ONLY)
install(FILES ${generated}/copyright ${generated}/changelog.gz DESTINATION ${FOURPLANE_DOCDIR})
# third_party/ holds only those licence texts, one folder per part.
install(DIRECTORY third_party/ DESTINATION ${FOURPLANE_DOCDIR})

# The package: scripts/package runs cpack with the DEB generator.
set(CPACK_PACKAGE_NAME fourplane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the fourplane developers")
set(CPACK_PACKAGE_CONTACT "the fourplane developers <fourplane@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keyboard-driven editor for 640 x 350 16-colour pictures")
# CPack puts the summary first; this is the extended description after it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "fourplane edits full-screen 640 x 350 pictures in 16 colours, held in the
four bit planes of an EGA-class display (.scr files). It moves a flashing
cross-hair with the keypad, steps and restores the palette, and edits any
41 x 41 block magnified in a zoom mode. The editor runs on a small emulated
PC of its own, shown in a window or headless for scripts.
.
scrtool converts PNG and JPEG images to .scr pictures and back.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)

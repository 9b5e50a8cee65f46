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

# The changelog of a native Debian package, dated by SOURCE_DATE_EPOCH when it is set; the
# AppStream release below has the same version, date and note.
string(TIMESTAMP FOURPLANE_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(TIMESTAMP FOURPLANE_RELEASE_DATE "%Y-%m-%d" UTC)
set(FOURPLANE_RELEASE_NOTE "Release ${PROJECT_VERSION}.")
configure_file(${CMAKE_SOURCE_DIR}/data/changelog.in ${generated}/changelog @ONLY)
add_custom_command(
  OUTPUT ${generated}/changelog.gz
  COMMAND ${GZIP} -9 -n -c ${generated}/changelog > ${generated}/changelog.gz
  DEPENDS ${generated}/changelog
  VERBATIM)
add_custom_target(fourplane_install_files ALL DEPENDS ${manual_pages} ${generated}/changelog.gz)

# The words that present the package, one home for the Debian description and the AppStream
# metadata: a summary, then paragraphs wrapped for the control file (XML reflows them).
set(FOURPLANE_SUMMARY "keyboard-driven editor for 640 x 350 16-colour pictures")
set(FOURPLANE_DESCRIPTION_PARAGRAPHS
    "Edit full-screen 640 x 350 pictures in 16 colours, held in the four bit
planes of an EGA-class display (.scr files): fourplane moves a flashing
cross-hair with the keypad, steps and restores the palette, and edits any
41 x 41 block magnified in a zoom mode. The editor runs on a small emulated
PC of its own, shown in a window or headless for scripts."
    "The scrtool command converts PNG and JPEG images to .scr pictures and back,
and makes the thumbnails that file managers show of them.")

# The AppStream id, in reverse-DNS form as software centres want it, names the desktop entry
# and the metadata file. The domain is the one of the package's contact address; an id never
# changes once published.
set(FOURPLANE_APP_ID org.example.fourplane)
# The project has no public site yet: example.org is reserved, so until this is set to where
# the site is published (with doc/web-page.png as web-page.png beside its page), the links
# lead nowhere rather than to somebody else's content.
set(FOURPLANE_HOMEPAGE "https://fourplane.example.org/"
    CACHE STRING "The project's site, ending in /; it serves the screenshot web-page.png")
if(NOT FOURPLANE_HOMEPAGE MATCHES "^https://[^/]+/(.*/)?$")
  message(FATAL_ERROR "FOURPLANE_HOMEPAGE is ${FOURPLANE_HOMEPAGE}: give an https:// address "
                      "ending in /, such as https://fourplane.example.org/")
endif()
string(SUBSTRING "${FOURPLANE_SUMMARY}" 0 1 first)
string(SUBSTRING "${FOURPLANE_SUMMARY}" 1 -1 rest)
string(TOUPPER "${first}" first)
set(FOURPLANE_METAINFO_SUMMARY "${first}${rest}")
set(FOURPLANE_METAINFO_DESCRIPTION "")
foreach(paragraph IN LISTS FOURPLANE_DESCRIPTION_PARAGRAPHS)
  string(REPLACE "\n" "\n       " paragraph "${paragraph}")
  string(APPEND FOURPLANE_METAINFO_DESCRIPTION "    <p>${paragraph}</p>\n")
endforeach()
string(REGEX REPLACE "\n$" "" FOURPLANE_METAINFO_DESCRIPTION "${FOURPLANE_METAINFO_DESCRIPTION}")
# The categories are the desktop entry's (software centres file the program under them), the
# MIME type the one that data/fourplane-mime.xml defines.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_SOURCE_DIR}/data/fourplane.desktop ${CMAKE_SOURCE_DIR}/data/fourplane-mime.xml)
file(STRINGS ${CMAKE_SOURCE_DIR}/data/fourplane-mime.xml FOURPLANE_MIME_TYPE
     REGEX "<mime-type type=")
string(REGEX REPLACE ".*type=\"([^\"]+)\".*" "\\1" FOURPLANE_MIME_TYPE "${FOURPLANE_MIME_TYPE}")
file(STRINGS ${CMAKE_SOURCE_DIR}/data/fourplane.desktop categories REGEX "^Categories=")
string(REPLACE "\\;" ";" categories "${categories}")
string(REGEX REPLACE "^Categories=|;$" "" categories "${categories}")
set(FOURPLANE_METAINFO_CATEGORIES "")
foreach(category IN LISTS categories)
  string(APPEND FOURPLANE_METAINFO_CATEGORIES "    <category>${category}</category>\n")
endforeach()
string(REGEX REPLACE "\n$" "" FOURPLANE_METAINFO_CATEGORIES "${FOURPLANE_METAINFO_CATEGORIES}")
set(CPACK_PACKAGE_VENDOR "the fourplane developers")
configure_file(${CMAKE_SOURCE_DIR}/data/fourplane.metainfo.xml.in
               ${generated}/${FOURPLANE_APP_ID}.metainfo.xml @ONLY)
# The thumbnailer names scrtool by its installed path, which file managers run directly.
configure_file(${CMAKE_SOURCE_DIR}/data/fourplane.thumbnailer.in
               ${generated}/fourplane.thumbnailer @ONLY)

install(FILES ${manual_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES data/fourplane.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications
        RENAME ${FOURPLANE_APP_ID}.desktop)
install(FILES ${generated}/${FOURPLANE_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
install(FILES ${generated}/fourplane.thumbnailer
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/thumbnailers)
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
set(CPACK_PACKAGE_CONTACT "the fourplane developers <fourplane@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${FOURPLANE_SUMMARY}")
# CPack puts the summary first; this is the extended description after it.
list(JOIN FOURPLANE_DESCRIPTION_PARAGRAPHS "\n.\n" CPACK_DEBIAN_PACKAGE_DESCRIPTION)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)

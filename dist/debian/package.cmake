# The Debian package: its documents (copyright, changelog, manual page), generated into the build
# folder and installed with the program, and CPack's DEB settings. tools/package configures with
# CMAKE_INSTALL_PREFIX=/usr and runs `cpack` in the build folder, which leaves
# tessivo_<version>_amd64.deb there.
include(GNUInstallDirs)

set(TESSIVO_MAINTAINER "The Tessivo developers <dovrik@example.com>")
set(TESSIVO_HOMEPAGE "https://github.com/tessivo/tessivo")
set(TESSIVO_PACKAGE_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/tessivo)
set(generated ${PROJECT_BINARY_DIR}/dist/debian)

# The copyright file in Debian's machine-readable form, with the license text of LICENSE (from
# its permission notice on) as its License paragraph: each line indented, empty ones as " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
string(FIND "${license}" "Permission is hereby granted" notice)
string(SUBSTRING "${license}" ${notice} -1 license)
string(STRIP "${license}" license)
string(REPLACE "\n\n" "\n.\n" license "${license}")
string(REPLACE "\n" "\n " license "${license}")
set(TESSIVO_LICENSE_TEXT " ${license}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${generated}/copyright @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${generated}/changelog @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/tessivo.1.in ${generated}/tessivo.1 @ONLY)

# gzip -n writes neither the file's name nor its time, so the bytes depend on the text alone.
find_program(TESSIVO_GZIP gzip REQUIRED)
foreach(document changelog tessivo.1)
    add_custom_command(OUTPUT ${generated}/${document}.gz
        COMMAND ${TESSIVO_GZIP} -9 -n -c ${generated}/${document} > ${generated}/${document}.gz
        DEPENDS ${generated}/${document}
        COMMENT "Compressing ${document}")
    list(APPEND compressed ${generated}/${document}.gz)
endforeach()
add_custom_target(package_documents ALL DEPENDS ${compressed})

install(FILES ${generated}/copyright ${generated}/changelog.gz DESTINATION ${TESSIVO_PACKAGE_DOCDIR})
install(FILES ${generated}/tessivo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessivo)
set(CPACK_PACKAGE_VENDOR "The Tessivo developers")
set(CPACK_PACKAGE_CONTACT "${TESSIVO_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "put a text caption onto a picture")
set(CPACK_PACKAGE_DESCRIPTION [[
Tessivo opens a picture (JPEG, BMP, GIF, PCX, ICO or CUR) on a canvas of
exactly its size. Type a caption, set its face, size, bold, italic,
underline and colour, drag it with the mouse to where it belongs, and save
picture and caption together as an uncompressed 24-bit BMP file.

The window's texts are Chinese. A short tune, the folk song Jasmine Flower,
plays while the window is open.]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/staging.cmake)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TESSIVO_HOMEPAGE}")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The linked libraries come from dpkg-shlibdeps. What the program loads at run time no linker
# sees: FluidSynth (through QLibrary), a General MIDI SoundFont, the outline fonts that
# runtime/gui/fonts.cpp maps the Windows faces to, and Qt's translations of its own dialogs.
# The bitmap Song face is an X font package, which Debian lets a package only recommend.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libfluidsynth3, timgm6mb-soundfont | sf2-soundfont-gm, fonts-arphic-uming, fonts-arphic-ukai, \
fonts-wqy-zenhei, fonts-liberation2, fonts-dejavu-core, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xfonts-wqy")
include(CPack)

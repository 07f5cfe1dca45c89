# The program outside Windows, with the desktop entry, its icons and the AppStream metainfo, all
# named by the application id. The icons are drawn with the program's own icon (resources/).
include(GNUInstallDirs)
include(${PROJECT_SOURCE_DIR}/dist/tune.cmake)

# The program lies in a folder of its own, with the tune beside it: the folder of the program
# file (links resolved) is where it looks for its music file, and a tune there that an ordinary
# user cannot delete is read and played in every run. bin/ holds a link to it.
set(TESSIVO_PROGRAM_FOLDER lib/tessivo)
install(TARGETS tessivo RUNTIME DESTINATION ${TESSIVO_PROGRAM_FOLDER})
install(FILES ${TESSIVO_INSTALLED_TUNE} DESTINATION ${TESSIVO_PROGRAM_FOLDER})
# Relative, as Debian wants a link within /usr: ../lib/tessivo/tessivo.
file(RELATIVE_PATH link /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${TESSIVO_PROGRAM_FOLDER}/tessivo)
install(CODE "
    set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    message(STATUS \"Installing: \${bin}/tessivo -> ${link}\")
    file(MAKE_DIRECTORY \"\${bin}\")
    file(CREATE_LINK \"${link}\" \"\${bin}/tessivo\" SYMBOLIC)")

install(FILES ${CMAKE_CURRENT_LIST_DIR}/${TESSIVO_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 24 32 48 64 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/tessivo-${size}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
        RENAME ${TESSIVO_APP_ID}.png)
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/${TESSIVO_APP_ID}.metainfo.xml.in
    ${PROJECT_BINARY_DIR}/dist/linux/${TESSIVO_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/dist/linux/${TESSIVO_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

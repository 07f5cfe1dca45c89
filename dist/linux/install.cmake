# The program outside Windows, with the desktop entry, its icons and the AppStream metainfo, all
# named by the application id. The icons are drawn with the program's own icon (resources/).
include(GNUInstallDirs)
install(TARGETS tessivo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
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

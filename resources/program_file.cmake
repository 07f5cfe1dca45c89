# The desktop entry, its icons and the AppStream metainfo go with the executable outside Windows,
# all named by the application id; app/ installs the executable itself and gives it the Windows
# resource script.
if(NOT WIN32)
    include(GNUInstallDirs)
    install(FILES ${CMAKE_CURRENT_LIST_DIR}/${TESSIVO_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    foreach(size 16 24 32 48 64 128 256)
        install(FILES ${CMAKE_CURRENT_LIST_DIR}/tessivo-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${TESSIVO_APP_ID}.png)
    endforeach()
    configure_file(${CMAKE_CURRENT_LIST_DIR}/${TESSIVO_APP_ID}.metainfo.xml.in
        ${CMAKE_CURRENT_BINARY_DIR}/${TESSIVO_APP_ID}.metainfo.xml @ONLY)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${TESSIVO_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

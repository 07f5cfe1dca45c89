# The desktop entry and its icons go with the executable outside Windows; app/ installs the
# executable itself and gives it the Windows resource script.
if(NOT WIN32)
    include(GNUInstallDirs)
    install(FILES ${CMAKE_CURRENT_LIST_DIR}/tessivo.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    foreach(size 16 32 48)
        install(FILES ${CMAKE_CURRENT_LIST_DIR}/tessivo-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME tessivo.png)
    endforeach()
endif()

# What goes with the executable: on Windows the resource script (icon and version information),
# elsewhere the install rules with the desktop entry and its icons. The executable is defined in
# app/, after this directory, so the calls on it wait for the end of the top directory; EVAL
# puts this directory's paths into them now, since a deferred call expands its arguments late.
include(GNUInstallDirs)
if(WIN32)
    cmake_language(EVAL CODE "
        cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]]
            CALL target_sources tessivo PRIVATE [[${CMAKE_CURRENT_LIST_DIR}/tessivo.rc]])")
endif()
cmake_language(EVAL CODE "
    cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]]
        CALL install TARGETS tessivo RUNTIME DESTINATION [[${CMAKE_INSTALL_BINDIR}]])")

if(NOT WIN32)
    install(FILES ${CMAKE_CURRENT_LIST_DIR}/tessivo.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    foreach(size 16 32 48)
        install(FILES ${CMAKE_CURRENT_LIST_DIR}/tessivo-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME tessivo.png)
    endforeach()
endif()

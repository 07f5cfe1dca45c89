# The tune as a file of its own, for the installed copies that carry it beside the program (the
# Debian package, the Windows setup): the bytes the program embeds (resources/tune.cmake), copied
# again whenever they change. Never into the build's top folder, where the program itself lies.
set(TESSIVO_INSTALLED_TUNE ${PROJECT_BINARY_DIR}/dist/liangzhu.mid)
add_custom_command(OUTPUT ${TESSIVO_INSTALLED_TUNE}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/resources/liangzhu.mid
            ${TESSIVO_INSTALLED_TUNE}
    DEPENDS ${PROJECT_SOURCE_DIR}/resources/liangzhu.mid
    COMMENT "Copying the tune for the installed program" VERBATIM)
add_custom_target(installed_tune ALL DEPENDS ${TESSIVO_INSTALLED_TUNE})

# The Windows folder that runs as it is copied, from `cmake --install <build> --prefix <folder>`:
# tessivo.exe with the DLLs it and its plugins import (Qt's, MinGW's runtime),
# the plugins Qt loads from beside the program, Qt's own Chinese texts, the license and the
# reader's note; everything stripped. tools/windows zips it and builds the setup program from it;
# only the setup program adds the tune (dist/tune.cmake), where the folder may not be writable.
# The rules come after every directory's own (cmake_language(DEFER)), since the strip must see
# every file.
set(TESSIVO_QT_TRANSLATIONS /usr/share/qt6/translations CACHE PATH
    "Where Qt's translations lie (the host's Qt of the same version)")

# The number the zip, the setup program and the Uninstall entry carry; tools/windows reads it from
# windows/version in the build folder.
set(TESSIVO_WINDOWS_VERSION
    ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})
file(WRITE ${PROJECT_BINARY_DIR}/windows/version ${TESSIVO_WINDOWS_VERSION})
include(${PROJECT_SOURCE_DIR}/dist/tune.cmake)

function(tessivo_windows_install)
    # The program sits at the top of its folder, beside the DLLs and plugins below.
    install(TARGETS tessivo RUNTIME DESTINATION .)

    # Qt loads these from folders of these names beside the program.
    set(plugins)
    foreach(plugin platforms:QWindowsIntegrationPlugin styles:QWindowsVistaStylePlugin
                   imageformats:QGifPlugin imageformats:QICOPlugin)
        string(REPLACE ":" ";" plugin ${plugin})
        list(GET plugin 0 folder)
        list(GET plugin 1 target)
        install(IMPORTED_RUNTIME_ARTIFACTS Qt6::${target} LIBRARY DESTINATION ${folder})
        list(APPEND plugins "$<TARGET_FILE:Qt6::${target}>")
    endforeach()

    # The DLLs come from the Windows Qt, the compiler's runtime folder and MinGW's own; the rest
    # are the system's.
    get_target_property(qt_core Qt6::Core IMPORTED_LOCATION_RELEASE)
    if(NOT qt_core)
        get_target_property(qt_core Qt6::Core IMPORTED_LOCATION)
    endif()
    get_filename_component(qt_bin ${qt_core} DIRECTORY)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-libgcc-file-name
                    OUTPUT_VARIABLE libgcc OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(gcc_runtime ${libgcc} DIRECTORY)
    # CMake's search for a PE file's DLLs (MinGW's objdump reads the imports) looks for each
    # name in lower case, as Windows would find it; on Linux the names must then exist so. A
    # folder of lower-case links stands in for the DLL folders, and each DLL found is installed
    # from its real file under its real name.
    set(names ${PROJECT_BINARY_DIR}/windows/dll-names)
    install(CODE "
        set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
        set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
        set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND \"${CMAKE_OBJDUMP}\")
        file(REMOVE_RECURSE \"${names}\")
        file(MAKE_DIRECTORY \"${names}\")
        foreach(place \"${qt_bin}\" \"${gcc_runtime}\" \"/usr/x86_64-w64-mingw32/lib\")
            file(GLOB dlls \"\${place}/*.dll\")
            foreach(dll IN LISTS dlls)
                get_filename_component(name \"\${dll}\" NAME)
                string(TOLOWER \"\${name}\" name)
                if(NOT EXISTS \"${names}/\${name}\")
                    file(CREATE_LINK \"\${dll}\" \"${names}/\${name}\" SYMBOLIC)
                endif()
            endforeach()
        endforeach()
        file(GET_RUNTIME_DEPENDENCIES
            EXECUTABLES \"$<TARGET_FILE:tessivo>\"
            MODULES ${plugins}
            DIRECTORIES \"${names}\"
            PRE_INCLUDE_REGEXES \"^qt6[a-z]+\\\\.dll$\" \"^lib[^/]*\\\\.dll$\"
            PRE_EXCLUDE_REGEXES \".*\"
            RESOLVED_DEPENDENCIES_VAR found
            UNRESOLVED_DEPENDENCIES_VAR missing)
        if(missing)
            message(FATAL_ERROR \"DLLs not found: \${missing}\")
        endif()
        foreach(dll IN LISTS found)
            file(REAL_PATH \"\${dll}\" file)
            file(INSTALL \"\${file}\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}\")
        endforeach()")

    # Qt's dialogs in Chinese; Qt looks for translations/ beside its DLLs.
    install(FILES ${TESSIVO_QT_TRANSLATIONS}/qtbase_zh_CN.qm DESTINATION translations)
    # The reader's note, as Windows' Notepad reads it everywhere: UTF-8 with a byte-order mark,
    # CRLF line ends.
    configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/readme.txt.in
                   ${PROJECT_BINARY_DIR}/windows/说明.txt @ONLY NEWLINE_STYLE CRLF)
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/windows/说明.txt
            DESTINATION .)

    # The MinGW runtime and Qt come with their symbols; the program's user needs none. Strip
    # writes a new time into each file's header: SOURCE_DATE_EPOCH's, else the current one. Zero
    # keeps the link's (-Wl,--no-insert-timestamp), so every install of one build is the same.
    install(CODE "
        foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
            if(file MATCHES \"\\\\.(exe|dll)$\")
                execute_process(COMMAND \"${CMAKE_COMMAND}\" -E env SOURCE_DATE_EPOCH=0
                                        \"${CMAKE_STRIP}\" --strip-unneeded \"\${file}\"
                                COMMAND_ERROR_IS_FATAL ANY)
            endif()
        endforeach()")

    # The setup program's script: tools/windows runs makensis on it once the folder is there.
    set(TESSIVO_SETUP_FOLDER ${PROJECT_BINARY_DIR}/tessivo)
    set(TESSIVO_SETUP_FILES ${PROJECT_BINARY_DIR}/windows/setup_files.nsh)
    set(TESSIVO_SETUP_PROGRAM ${PROJECT_BINARY_DIR}/tessivo-${TESSIVO_WINDOWS_VERSION}-setup.exe)
    set(TESSIVO_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
    set(TESSIVO_ICON ${PROJECT_SOURCE_DIR}/resources/tessivo.ico)
    configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/tessivo.nsi.in
                   ${PROJECT_BINARY_DIR}/windows/tessivo.nsi @ONLY)
endfunction()

cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL tessivo_windows_install)

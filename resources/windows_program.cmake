# The Windows program file's resource script, written for every build: the Windows build compiles
# it into tessivo.exe, and the resource tests read it back on any system that has windres.
set(TESSIVO_RESOURCES ${CMAKE_CURRENT_LIST_DIR})
set(TESSIVO_WINDOWS_RESOURCES ${CMAKE_CURRENT_LIST_DIR}/windows)
configure_file(${TESSIVO_WINDOWS_RESOURCES}/tessivo.rc.in
               ${PROJECT_BINARY_DIR}/resources/windows/tessivo.rc @ONLY)

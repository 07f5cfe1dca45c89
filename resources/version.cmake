# version.h for the Windows resource script, from project(VERSION). The script includes it by
# that name from this build folder; nothing else sees it.
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${CMAKE_CURRENT_BINARY_DIR}/version.h @ONLY)
target_include_directories(tessivo_resources
    PUBLIC $<$<COMPILE_LANGUAGE:RC>:${CMAKE_CURRENT_BINARY_DIR}>)

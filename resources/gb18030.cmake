# GB18030's tables, generated from ICU and committed as runtime/core/gb18030/gb18030_tables.cpp; rebuild
# them (on Linux, where Qt has ICU) with
#   cmake --build build --target regenerate_gb18030
add_executable(gb18030_tables EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/generators/gb18030_tables.cpp)
target_include_directories(gb18030_tables PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(gb18030_tables PRIVATE Qt6::Core)
tessivo_warnings(gb18030_tables)
add_custom_target(regenerate_gb18030
    COMMAND gb18030_tables ${PROJECT_SOURCE_DIR}/runtime/core/gb18030/gb18030_tables.cpp
    DEPENDS gb18030_tables
    COMMENT "Writing runtime/core/gb18030/gb18030_tables.cpp" VERBATIM)

# The program icon: tessivo.ico and the desktop PNGs are generated once and committed.
tessivo_embed(tessivo_resources programIcon ${CMAKE_CURRENT_LIST_DIR}/tessivo.ico)

add_executable(generate_icon EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/generators/icon.cpp)
target_link_libraries(generate_icon PRIVATE Qt6::Gui)
tessivo_warnings(generate_icon)
# cmake --build build --target regenerate_icon rewrites resources/tessivo.ico and tessivo-*.png.
add_custom_target(regenerate_icon
    COMMAND generate_icon ${CMAKE_CURRENT_LIST_DIR}/tessivo.ico ${CMAKE_CURRENT_LIST_DIR}
    COMMENT "Drawing resources/tessivo.ico" VERBATIM)

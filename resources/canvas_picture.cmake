# The canvas's first picture: canvas.jpg is generated once and committed; the program only embeds it.
tessivo_embed(tessivo_resources initialCanvasPicture ${CMAKE_CURRENT_LIST_DIR}/canvas.jpg)

add_executable(generate_canvas_picture EXCLUDE_FROM_ALL
    ${CMAKE_CURRENT_LIST_DIR}/generators/canvas_picture.cpp)
target_link_libraries(generate_canvas_picture PRIVATE Qt6::Gui JPEG::JPEG)
tessivo_warnings(generate_canvas_picture)
# cmake --build build --target regenerate_canvas_picture rewrites resources/canvas.jpg.
add_custom_target(regenerate_canvas_picture
    COMMAND generate_canvas_picture ${CMAKE_CURRENT_LIST_DIR}/canvas.jpg
    COMMENT "Drawing resources/canvas.jpg" VERBATIM)

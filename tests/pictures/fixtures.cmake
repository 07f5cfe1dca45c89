# Picture files made in memory, shared by the decoder tests, the open tests and the benchmarks.
add_library(tessivo_picture_fixtures STATIC ${CMAKE_CURRENT_LIST_DIR}/picture_fixtures.cpp
                                            ${CMAKE_CURRENT_LIST_DIR}/picture_fixtures.h)
target_link_libraries(tessivo_picture_fixtures PUBLIC Qt6::Gui PRIVATE JPEG::JPEG)
target_include_directories(tessivo_picture_fixtures PUBLIC ${PROJECT_SOURCE_DIR})
tessivo_warnings(tessivo_picture_fixtures)

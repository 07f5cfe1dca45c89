# The background tune. liangzhu.mid is generated and committed; rebuild it with
#   cmake --build build --target regenerate_tune
tessivo_embed(tessivo_resources backgroundTune ${CMAKE_CURRENT_LIST_DIR}/liangzhu.mid)

add_executable(make_tune EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/generators/make_tune.cpp)
tessivo_warnings(make_tune)
add_custom_target(regenerate_tune
    COMMAND make_tune ${CMAKE_CURRENT_LIST_DIR}/liangzhu.mid
    DEPENDS make_tune
    COMMENT "Writing resources/liangzhu.mid" VERBATIM)

# tessivo_embed(<target> <symbol> <file>): links a generated source that holds the file's bytes as
#   extern const unsigned char <symbol>[]; extern const std::size_t <symbol>_size;
# in namespace tessivo::embedded, so the executable carries its data without a resource system.
set(TESSIVO_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_file.cmake)
function(tessivo_embed target symbol file)
    get_filename_component(abs ${file} ABSOLUTE)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded_${symbol}.cpp)
    add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -DINPUT=${abs} -DOUTPUT=${out} -DSYMBOL=${symbol} -P ${TESSIVO_EMBED_SCRIPT}
        DEPENDS ${abs} ${TESSIVO_EMBED_SCRIPT}
        COMMENT "Embedding ${file}" VERBATIM)
    target_sources(${target} PRIVATE ${out})
endfunction()

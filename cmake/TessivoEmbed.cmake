# tessivo_embed(<target> <function> <file>): links a generated source that defines
#   std::span<const unsigned char> resources::<function>()
# (declared in resources/embedded.h) over the file's bytes, so the executable carries its data
# without a resource system.
set(TESSIVO_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_file.cmake)
function(tessivo_embed target function file)
    get_filename_component(abs ${file} ABSOLUTE)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded_${function}.cpp)
    add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -DINPUT=${abs} -DOUTPUT=${out} -DFUNCTION=${function} -P ${TESSIVO_EMBED_SCRIPT}
        DEPENDS ${abs} ${TESSIVO_EMBED_SCRIPT}
        COMMENT "Embedding ${file}" VERBATIM)
    target_sources(${target} PRIVATE ${out})
endfunction()

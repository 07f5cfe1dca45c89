# Run by CPack on the staged files, before it packs them: the program stripped as a Debian
# package build strips it (dh_strip), the compiler's .comment notes included.
file(GLOB_RECURSE programs LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/*")
foreach(program ${programs})
    execute_process(COMMAND ${CPACK_STRIP} --remove-section=.comment --remove-section=.note
                            --strip-unneeded ${program}
                    RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "could not strip ${program}")
    endif()
endforeach()

# Run by CPack on the staged files, before it packs them, to leave them as a Debian package
# build does: the program stripped as dh_strip strips it, the compiler's .comment notes
# included, and every folder 0755 as dh_fixperms makes it (CMake creates folders through the
# umask, so a umask of 077 would otherwise reach the package).
# Every ELF file is a program to strip; the link in bin/ is left alone.
file(GLOB_RECURSE files LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
set(programs)
foreach(file ${files})
    if(NOT IS_SYMLINK ${file})
        file(READ ${file} magic LIMIT 4 HEX)
        if(magic STREQUAL "7f454c46") # ELF
            list(APPEND programs ${file})
        endif()
    endif()
endforeach()
foreach(program ${programs})
    execute_process(COMMAND ${CPACK_STRIP} --remove-section=.comment --remove-section=.note
                            --strip-unneeded ${program}
                    RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "could not strip ${program}")
    endif()
endforeach()
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(entry ${CPACK_TEMPORARY_INSTALL_DIRECTORY} ${entries})
    if(IS_DIRECTORY ${entry} AND NOT IS_SYMLINK ${entry})
        file(CHMOD ${entry} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
             GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endif()
endforeach()

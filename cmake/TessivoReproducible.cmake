# Builds that depend on the sources alone, not on where they lie or when they were made. Every
# compile- and link-flag for that lives here and applies to all targets.
#
# -ffile-prefix-map writes the source and build folders relatively into __FILE__ and debug
# information; the last map that matches wins, so the build folder, which may lie inside the
# source folder, comes second.
if(NOT MSVC)
    add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
                        -ffile-prefix-map=${PROJECT_BINARY_DIR}/=build/)
endif()

# The dates of the generated documents (changelog, man page, AppStream release). string(TIMESTAMP)
# takes SOURCE_DATE_EPOCH when it is set (tools/package sets it to the last commit's time), else
# the time of the configure run.
string(TIMESTAMP TESSIVO_SOURCE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP TESSIVO_SOURCE_DATE_RFC2822 "%a, %d %b %Y %H:%M:%S +0000" UTC)

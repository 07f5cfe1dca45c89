# What makes two Windows builds of the same source identical byte for byte, wherever the source
# and the build folder lie: the linker writes no link time into the program's header, and the
# compiler writes relative paths where __FILE__ or debug information would carry absolute ones.
# The binary folder's map comes last: GCC takes the last map that matches, and build-windows/
# lies inside the source. tools/windows-reproducible checks the result.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
                    -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
add_link_options(-Wl,--no-insert-timestamp)

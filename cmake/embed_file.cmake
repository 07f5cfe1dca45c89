file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT} "// Generated from ${INPUT}; do not edit.
#include \"resources/embedded.h\"

namespace resources {
namespace {
alignas(8) const unsigned char bytes[] = {
${bytes}
};
} // namespace

std::span<const unsigned char> ${FUNCTION}() {
    return bytes;
}
} // namespace resources
")

// Recognition and the whole decode path the canvas and the size queries take.
#include "runtime/core/pictures/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    (void)rt::pictures::recognise(bytes);
    const auto picture = rt::pictures::decodeFresh(bytes);
    if (picture && picture.value()->isNull())
        __builtin_trap();
    return 0;
}

// Our own BMP decoder, for files and for the clipboard's packed DIBs.
#include "runtime/core/pictures/bmp_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto picture = rt::pictures::decodeBmp({data, size});
    if (picture && picture.value().isNull())
        __builtin_trap();
    const auto packed = rt::pictures::decodeDib({data, size});
    if (packed && packed.value().isNull())
        __builtin_trap();
    return 0;
}

// Our own PCX decoder.
#include "runtime/core/pictures/pcx_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)rt::pictures::decodePcx({data, size});
    return 0;
}

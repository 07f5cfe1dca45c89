// libjpeg behind our error manager, limits and scan cap.
#include "runtime/core/pictures/jpeg_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)rt::pictures::decodeJpeg({data, size});
    return 0;
}

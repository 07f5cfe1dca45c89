// libjpeg behind our error manager, limits and scan cap; small files in bands too, so that the
// restart marker scan and the bands that begin at markers see them.
#include "runtime/core/pictures/jpeg_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)rt::pictures::decodeJpeg({data, size});
    (void)rt::pictures::decodeJpegWithThreads({data, size}, 3, rt::pictures::JpegBands::Restart);
    return 0;
}

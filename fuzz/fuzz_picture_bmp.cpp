// Our own BMP header reader, then Qt's BMP reader behind it.
#include "runtime/core/bmp_loader.h"
#include "runtime/core/qt_image_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)rt::pictures::bmpSize({data, size});
    (void)rt::pictures::decodeBmp({data, size});
    return 0;
}

// The formats Qt's readers decode after our header checks, recognised by content as the canvas
// recognises them: GIF.
#include "runtime/core/pictures/picture.h"
#include "runtime/core/pictures/qt_image_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    if (rt::pictures::recognise(bytes) == rt::pictures::Format::Gif)
        (void)rt::pictures::decodeGif(bytes);
    return 0;
}

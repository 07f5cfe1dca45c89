// GIF, ICO and CUR: our header checks, then Qt's readers. The first byte picks the format, so
// the rest of the input need not match a signature.
#include "runtime/core/pictures/qt_image_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        (void)rt::pictures::decodeGif(bytes);
        break;
    case 1:
        (void)rt::pictures::decodeIcon(bytes, rt::pictures::IconKind::Icon);
        break;
    default:
        (void)rt::pictures::decodeIcon(bytes, rt::pictures::IconKind::Cursor);
        break;
    }
    return 0;
}

// The EXIF orientation reader: the input as a whole JPEG file (its markers scanned for the
// segment) and as one APP1 payload.
#include "runtime/core/pictures/exif_orientation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const auto inFile = rt::pictures::jpegOrientation(bytes);
    const auto inPayload = rt::pictures::exifOrientation(bytes);
    // Whatever the bytes, a value EXIF defines.
    if (int(inFile) < 1 || int(inFile) > 8 || int(inPayload) < 1 || int(inPayload) > 8)
        __builtin_trap();
    return 0;
}

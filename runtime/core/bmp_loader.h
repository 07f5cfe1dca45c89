#pragma once
// Our own small reader of BMP headers. It checks what the file says against the limits and
// against the bytes the file holds, before any decoder allocates for it, and it is the second
// try of the size queries for BMP files that Qt's reader refuses.
#include <cstdint>
#include <optional>
#include <span>

#include <QSize>

#include "runtime/core/result.h"

namespace rt::pictures {

struct BmpHeader {
    std::int64_t width = 0;
    std::int64_t height = 0; // positive; the rows' order is in topDown
    bool topDown = false;
    int bitsPerPixel = 0;
    std::uint32_t compression = 0;
    std::uint32_t pixelOffset = 0;
};

// The header of a BMP file ("BM", a file header, an info header of any known version), its size
// within the limits and, for uncompressed pixels, all of them present in the file.
Result<BmpHeader> readBmpHeader(std::span<const std::uint8_t> bytes);

// The size of the bitmap in a BMP file that passes readBmpHeader.
Result<QSize> bmpSize(std::span<const std::uint8_t> bytes);

} // namespace rt::pictures

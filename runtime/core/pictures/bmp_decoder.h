#pragma once
// Windows and OS/2 bitmaps: core (OS/2 1.x), OS/2 2.x and Windows 3 to 5 headers; 1, 2, 4, 8, 16,
// 24 and 32 bits a pixel; RLE4 and RLE8; bit-field masks of 1 to 32 bits a channel, with alpha
// where the header declares a mask for it. Bottom-up and top-down rows.
#include <cstdint>
#include <span>

#include <QImage>

#include "runtime/core/result.h"

namespace rt::pictures {

// RGB32, or ARGB32_Premultiplied when the picture has transparent parts: an alpha mask, or
// pixels that run-length data skips or never reaches.
Result<QImage> decodeBmp(std::span<const std::uint8_t> bytes);

// A packed DIB, as the Windows clipboard holds one: the info header, its masks and colour table,
// then the rows, with no file header. The same variants as decodeBmp.
Result<QImage> decodeDib(std::span<const std::uint8_t> dib);

} // namespace rt::pictures

#pragma once
// The one file format the program writes: an uncompressed 24-bit BMP (BITMAPFILEHEADER followed by
// BITMAPINFOHEADER), rows bottom first, no colour table, nothing after the last row.
#include <cstdint>
#include <optional>

#include <QImage>

#include "runtime/core/bytes.h"
#include "runtime/core/result.h"

namespace rt::pictures {

// File header (14) and info header (40); the rows start right after them.
inline constexpr std::int64_t kBmpHeadersSize = 54;
// The file-size field holds 32 bits unsigned.
inline constexpr std::int64_t kMaxBmpFileSize = 0xFFFFFFFF;

// Bytes of one stored row: three per pixel, rounded up to a multiple of four.
std::int64_t bmpRowLength(std::int64_t width);
// Length of the whole file for a picture of that size; nothing when a side is negative or the
// file would not fit the format's 32-bit fields.
std::optional<std::int64_t> bmpFileSize(std::int64_t width, std::int64_t height);

// The 54 header bytes of a file for a picture of that size; nothing over the format's limits.
std::optional<Bytes> bmpHeaders(std::int64_t width, std::int64_t height);

// The picture's rows as the file stores them: bottom row first, blue-green-red, each padded to
// bmpRowLength(width) with zeros. `out` holds height * bmpRowLength(width) bytes. Pictures in
// formats other than RGB32, RGB888 and BGR888 are converted a band at a time; fails with
// OutOfMemory when a band cannot be had.
Status storeBmpRows(const QImage& picture, std::uint8_t* out);

// The complete file for a picture of any format, converted to 24 bits as Qt converts to RGB32
// (alpha is dropped). A picture of no area gives the headers alone. Fails with TooLarge over the
// format's limits and OutOfMemory when the bytes cannot be had.
Result<Bytes> encodeBmp(const QImage& image);

// A file that decodeBmp reads back to the picture's own colours and transparency: the 24-bit file
// above when every pixel is opaque, otherwise 32 bits a pixel with an alpha channel (a
// BITMAPV4HEADER with bit-field masks, colours not premultiplied). Channels of more than 8 bits
// keep their top 8. Fails as encodeBmp does.
Result<Bytes> encodeBmpKeepingAlpha(const QImage& picture);

} // namespace rt::pictures

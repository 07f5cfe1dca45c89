#pragma once
// JPEG through libjpeg: baseline, progressive, arithmetic, grayscale, RGB, CMYK and YCCK, decoded
// straight into an RGB32 picture, then turned upright as its EXIF orientation says.
#include <cstdint>
#include <span>

#include <QImage>
#include <QSize>

#include "runtime/core/result.h"

namespace rt::pictures {

// Scans beyond this many make a file hostile rather than progressive.
inline constexpr int kMaxJpegScans = 100;

Result<QImage> decodeJpeg(std::span<const std::uint8_t> bytes);

// The frame's size as the header gives it, nothing decoded: what an open is about to cost.
Result<QSize> jpegFrameSize(std::span<const std::uint8_t> bytes);

} // namespace rt::pictures

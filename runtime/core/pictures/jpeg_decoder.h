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

// The decoded picture. A big one is decoded in bands on up to platform::decodeThreads() threads,
// row for row as one thread decodes it.
Result<QImage> decodeJpeg(std::span<const std::uint8_t> bytes);
// How the bands of a comparison begin: at restart markers where the file has them on the row
// groups needed and by skipping rows elsewhere (Any), by skipping only (Skip), or at markers only
// (Restart: Error::Unsupported where the markers do not allow it, no decode on one thread after a
// band that warned).
enum class JpegBands { Any, Skip, Restart };
// The picture as the file stores it, without the turn, in this many bands, one thread each, where
// the picture has as many row groups and whatever its size (1: the calling thread alone), for
// comparisons.
Result<QImage> decodeJpegWithThreads(std::span<const std::uint8_t> bytes, int threads,
                                     JpegBands bands = JpegBands::Any);

// The frame's size as the header gives it, nothing decoded: what an open is about to cost.
Result<QSize> jpegFrameSize(std::span<const std::uint8_t> bytes);

} // namespace rt::pictures

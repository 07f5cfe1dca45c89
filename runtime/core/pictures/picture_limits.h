#pragma once
// Limits that no picture file can pass, and the one place that allocates decoded pictures.
#include <cstdint>

#include <QImage>
#include <QLoggingCategory>

#include "runtime/core/result.h"

namespace rt::pictures {

inline constexpr std::int64_t kMaxSide = 32767;
#ifdef TESSIVO_FUZZ_MAX_PIXELS
// Fuzzing explores the parsers, not the memory of the machine: a few hundred bytes may claim a
// picture at the real limit, whose decode under the sanitizers outlasts the fuzzer's time-out.
inline constexpr std::int64_t kMaxPixels = TESSIVO_FUZZ_MAX_PIXELS;
#else
// Larger than today's largest phone photos (200 megapixels).
inline constexpr std::int64_t kMaxPixels = 250'000'000;
#endif
// Qt's icon readers may give an image in another format first (8 bytes a pixel for a 16-bit PNG),
// and converting it holds both: icon images stay small enough for that to be at most 64 MB. The
// format's own largest image is 256 × 256.
inline constexpr std::int64_t kMaxIconPixels = (std::int64_t{64} << 20) / 8;
// A JPEG of more than one scan (progressive, or one scan a component) needs libjpeg's whole
// coefficient buffer, 64 16-bit values for each 8 × 8 block of each component, before it reads any
// data: up to 8 bytes a pixel beside the picture's 4. Every picture within the pixel limit may
// have it; only a file too small to fill it is refused. Huffman coding spends at least one bit on
// each block, so a whole file holds a byte for at most 1024 bytes of buffer; eight times that
// still takes any real file, truncated or not. Below kFreeJpegCoefficientBytes the file's size
// does not matter.
inline constexpr std::int64_t kMostJpegCoefficientBytesPerFileByte = 8 * 1024;
inline constexpr std::int64_t kFreeJpegCoefficientBytes = std::int64_t{64} << 20;
// Four bytes a pixel at the pixel limit, in the unit QImageReader::setAllocationLimit takes.
inline constexpr int kQtAllocationLimitMegabytes = int((kMaxPixels * 4) / (1024 * 1024)) + 1;

// Why a picture was refused or failed to decode ("tessivo.pictures"; debug messages are off
// unless enabled, e.g. QT_LOGGING_RULES="tessivo.pictures.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcPictures)

bool withinLimits(std::int64_t width, std::int64_t height);

// Qt's image readers (GIF, ICO, CUR) get an allocation limit that our own limits never reach;
// the runtime sets it once, at its start.
void setQtReaderLimit();

// Pictures of at least this many bytes get memory of their own (platform::allocateLargeBlock):
// a decoder touches every page of a fresh picture once, and there the faults go off its path.
inline constexpr std::int64_t kLargePictureBytes = std::int64_t{4} << 20;

// A picture of that size, or TooLarge over the limits, OutOfMemory when the memory is not there.
Result<QImage> allocatePicture(std::int64_t width, std::int64_t height, QImage::Format format);

} // namespace rt::pictures

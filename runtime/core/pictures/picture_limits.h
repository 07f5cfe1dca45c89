#pragma once
// Limits that no picture file can pass, and the one place that allocates decoded pictures.
#include <cstdint>

#include <QImage>
#include <QLoggingCategory>

#include "runtime/core/platform/platform.h"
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
// What a file claims is refused only by the pixel limit above and by the memory budget: a decode
// may hold the picture, what its format needs beside it (libjpeg's coefficient buffer for a JPEG
// of several scans, the upright copy of a JPEG stored on its side once libjpeg's memory is gone,
// Qt's image before converting an icon), and this allowance for tables and rows.
// No format guesses how densely its data may be packed: a few bytes may rightly stand for a large
// flat picture. Only a bound of the format itself (uncompressed rows, 63 bytes a PCX run, 4096
// pixels an LZW code, deflate's 1032 to 1) refuses a file as holding less than its picture.
inline constexpr std::int64_t kDecodeAllowance = std::int64_t{64} << 20;
// Qt's PNG reader may give an icon's image in another format first (8 bytes a pixel for 16-bit
// channels), and converting it holds both: icon images stay small enough for that to fit.
// The format's own largest image is 256 × 256.
inline constexpr std::int64_t kMaxIconPixels = kDecodeAllowance / 8;
// Four bytes a pixel at the pixel limit, in the unit QImageReader::setAllocationLimit takes.
inline constexpr int kQtAllocationLimitMegabytes = int((kMaxPixels * 4) / (1024 * 1024)) + 1;

// Why a picture was refused or failed to decode ("tessivo.pictures"; debug messages are off
// unless enabled, e.g. QT_LOGGING_RULES="tessivo.pictures.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcPictures)

bool withinLimits(std::int64_t width, std::int64_t height);

// A decoder's reason for refusing a file, logged as "<format>: <why>" in lcPictures.
Error refuse(const char* format, Error error, const char* why);

// Qt's image readers (GIF, and PNG for icon images) get an allocation limit that our own limits
// never reach; the runtime sets it once, at its start.
void setQtReaderLimit();

// Pictures of at least this many bytes get memory of their own (platform::allocateLargeBlock):
// a decoder touches every page of a fresh picture once, and there the faults go off its path.
inline constexpr std::int64_t kLargePictureBytes = std::int64_t{4} << 20;

// A picture of that size, or TooLarge over the limits, OutOfMemory when the memory is not there.
// Writers: how many threads fill it at once (platform::allocateLargeBlock).
Result<QImage> allocatePicture(std::int64_t width, std::int64_t height, QImage::Format format,
                               platform::BlockWriters writers = platform::BlockWriters::One);

} // namespace rt::pictures

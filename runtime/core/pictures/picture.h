#pragma once
// Pictures: recognition by content, one decoder per format, limits, and a cache so that the
// reads of one open cost one decode.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include <QImage>
#include <QSize>

#include "runtime/core/bytes.h"
#include "runtime/core/result.h"
#include "runtime/core/text.h"

namespace rt::pictures {

enum class Format { Jpeg, Bmp, Ico, Cur, Gif, Pcx };

// A decoded picture, shared and never changed after decoding.
using Picture = std::shared_ptr<const QImage>;

// Content shorter than this is no picture, whatever its first bytes.
inline constexpr std::size_t kShortestPicture = 6;

// The format by the first bytes alone; the name of the file plays no part.
std::optional<Format> recognise(std::span<const std::uint8_t> bytes);

// The canvas's decoder: recognised formats only. The last picture decoded is kept, and the same
// bytes again give it back without decoding.
Result<Picture> decode(const Bytes& bytes);

// Decodes without the cache.
Result<Picture> decodeFresh(std::span<const std::uint8_t> bytes);

// The size queries: the size of the picture the file's bytes decode to.
Result<QSize> querySize(const Text& path);
// 0 when the file holds no picture.
int pictureHeight(const Text& path);
int pictureWidth(const Text& path);
// The same for a file's content as files::readWhole gave it.
Result<QSize> querySize(const Result<Bytes>& read);
int pictureHeight(const Result<Bytes>& read);
int pictureWidth(const Result<Bytes>& read);

struct CacheCounts {
    std::int64_t decodes = 0; // decodes actually run, with the cache or without
    std::int64_t reuses = 0;  // answers from the kept picture
};
CacheCounts cacheCounts();
// Forgets the kept picture and its bytes.
void clearCache();

} // namespace rt::pictures

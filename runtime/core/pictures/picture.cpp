#include "runtime/core/pictures/picture.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "runtime/core/files/files.h"
#include "runtime/core/pictures/bmp_decoder.h"
#include "runtime/core/pictures/icon_decoder.h"
#include "runtime/core/pictures/jpeg_decoder.h"
#include "runtime/core/pictures/pcx_decoder.h"
#include "runtime/core/pictures/picture_limits.h"
#include "runtime/core/pictures/qt_image_formats.h"

namespace rt::pictures {
namespace {

bool startsWith(std::span<const std::uint8_t> bytes, std::string_view text) {
    return bytes.size() >= text.size() && std::memcmp(bytes.data(), text.data(), text.size()) == 0;
}

std::uint16_t wordAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return std::uint16_t(bytes[offset] | (bytes[offset + 1] << 8));
}

// The last bytes decoded and what they gave. Bytes are implicitly shared, so keeping them costs
// nothing while the canvas holds the same block.
struct Cache {
    std::mutex lock;
    Bytes bytes;
    std::optional<Result<Picture>> result;
    CacheCounts counts;
};

// Every decode counts, also those that bypass the cache.
std::atomic<std::int64_t> decodesRun{0};

// Never destroyed: a decode on a thread of its own (the canvas's decode ahead) may still be
// running while the statics go at exit, and the first to use the cache may be that thread.
Cache& cache() {
    static Cache* const instance = new Cache;
    return *instance;
}

const char* nameOf(Format format) {
    switch (format) {
    case Format::Jpeg:
        return "JPEG";
    case Format::Bmp:
        return "BMP";
    case Format::Ico:
        return "ICO";
    case Format::Cur:
        return "CUR";
    case Format::Gif:
        return "GIF";
    case Format::Pcx:
        return "PCX";
    }
    return "?";
}

bool sameContent(const Bytes& a, const Bytes& b) {
    if (a.size() != b.size())
        return false;
    return a.constData() == b.constData() ||
           std::memcmp(a.constData(), b.constData(), std::size_t(a.size())) == 0;
}

Result<QImage> decodeAs(Format format, std::span<const std::uint8_t> bytes) {
    switch (format) {
    case Format::Jpeg:
        return decodeJpeg(bytes);
    case Format::Bmp:
        return decodeBmp(bytes);
    case Format::Ico:
        return decodeIcon(bytes, IconKind::Icon);
    case Format::Cur:
        return decodeIcon(bytes, IconKind::Cursor);
    case Format::Gif:
        return decodeGif(bytes);
    case Format::Pcx:
        return decodePcx(bytes);
    }
    return Error::Unrecognised;
}

} // namespace

std::optional<Format> recognise(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kShortestPicture)
        return std::nullopt;
    if (bytes[0] == 0xFF && bytes[1] == 0xD8)
        return Format::Jpeg;
    if (bytes[0] == 'B' && bytes[1] == 'M')
        return Format::Bmp;
    if (wordAt(bytes, 0) == 0 && wordAt(bytes, 4) > 0) {
        if (wordAt(bytes, 2) == 1)
            return Format::Ico;
        if (wordAt(bytes, 2) == 2)
            return Format::Cur;
    }
    if (startsWith(bytes, "GIF87a") || startsWith(bytes, "GIF89a"))
        return Format::Gif;
    if (bytes[0] == 0x0A && bytes[1] <= 5 && bytes[2] == 0x01 && bytes[3] == 0x08)
        return Format::Pcx;
    if (bytes[0] == 0x0A && bytes[1] == 0x03 && bytes[2] == 0x01 && bytes[3] == 0x01)
        return Format::Pcx;
    return std::nullopt;
}

Result<Picture> decodeFresh(std::span<const std::uint8_t> bytes) {
    const std::optional<Format> format = recognise(bytes);
    if (!format) {
        qCDebug(lcPictures, "no picture: %zu bytes of no format we know", bytes.size());
        return Error::Unrecognised;
    }
    ++decodesRun;
    // The decoders' few containers and the shared picture may meet a failed allocation: it
    // becomes a result here, so that no decode, on any thread, throws.
    try {
        Result<QImage> image = decodeAs(*format, bytes);
        if (!image) {
            qCWarning(lcPictures, "%s picture of %zu bytes not shown: %s", nameOf(*format),
                      bytes.size(), toString(image.error()));
            return image.error();
        }
        return Picture(std::make_shared<const QImage>(std::move(image).value()));
    } catch (const std::bad_alloc&) {
        qCWarning(lcPictures, "%s picture of %zu bytes not shown: out of memory", nameOf(*format),
                  bytes.size());
        return Error::OutOfMemory;
    }
}

Result<Picture> decode(const Bytes& bytes) {
    Cache& kept = cache();
    const std::lock_guard guard(kept.lock);
    if (kept.result && sameContent(kept.bytes, bytes)) {
        // Holding the newest block lets the older copy go.
        kept.bytes = bytes;
        ++kept.counts.reuses;
        return *kept.result;
    }
    // The old picture goes first, so that two large pictures are never held at once.
    kept.result.reset();
    kept.bytes.clear();
    Result<Picture> result = decodeFresh(asSpan(bytes));
    // Recognition alone is cheap: content that is no picture at all is not worth holding on to.
    // A decode stopped as the program ends says nothing about the bytes.
    if (!result && (result.error() == Error::Unrecognised || result.error() == Error::Stopped))
        return result;
    kept.bytes = bytes;
    kept.result = result;
    return result;
}

Result<QSize> querySize(const Result<Bytes>& read) {
    if (!read)
        return read.error();
    const Bytes& bytes = read.value();
    if (bytes.isEmpty())
        return Error::Empty;
    // Our BMP decoder is the bitmap loader the size queries would try next, and it has already
    // had its try: what it refuses has no size either.
    const Result<Picture> picture = decode(bytes);
    if (!picture)
        return picture.error();
    return picture.value()->size();
}

int pictureHeight(const Result<Bytes>& read) {
    const Result<QSize> size = querySize(read);
    return size ? size.value().height() : 0;
}

int pictureWidth(const Result<Bytes>& read) {
    const Result<QSize> size = querySize(read);
    return size ? size.value().width() : 0;
}

Result<QSize> querySize(const Text& path) {
    return querySize(files::readWhole(path));
}

int pictureHeight(const Text& path) {
    return pictureHeight(files::readWhole(path));
}

int pictureWidth(const Text& path) {
    return pictureWidth(files::readWhole(path));
}

CacheCounts cacheCounts() {
    Cache& kept = cache();
    const std::lock_guard guard(kept.lock);
    CacheCounts counts = kept.counts;
    counts.decodes = decodesRun.load();
    return counts;
}

void clearCache() {
    Cache& kept = cache();
    const std::lock_guard guard(kept.lock);
    kept.result.reset();
    kept.bytes.clear();
}

} // namespace rt::pictures

#include "runtime/core/bmp_loader.h"

#include "runtime/core/bytes.h"
#include "runtime/core/picture_limits.h"

namespace rt::pictures {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;         // OS/2 1.x: 16-bit sizes
constexpr std::uint32_t kShortestInfoHeaderSize = 16; // OS/2 2.x, cut after the bit count
constexpr std::uint32_t kLargestHeaderSize = 124;     // the version 5 header

// Compression values of the info header.
constexpr std::uint32_t kUncompressed = 0;
constexpr std::uint32_t kRunLength8 = 1;
constexpr std::uint32_t kRunLength4 = 2;
constexpr std::uint32_t kBitFields = 3;
constexpr std::uint32_t kAlphaBitFields = 6;

constexpr std::int64_t kMostPixelsPerRunLengthByte = 65536;

bool knownDepth(int bits) {
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 ||
           bits == 32;
}

} // namespace

Result<BmpHeader> readBmpHeader(std::span<const std::uint8_t> bytes) {
    ByteReader in(bytes);
    const auto b = in.u8(), m = in.u8();
    if (!b || !m || *b != 'B' || *m != 'M')
        return Error::Unrecognised;
    in.skip(8); // file size and two reserved words, which writers fill in loosely
    const auto pixelOffset = in.u32le();
    const auto infoSize = in.u32le();
    if (!infoSize)
        return Error::Truncated;
    if ((*infoSize != kCoreHeaderSize && *infoSize < kShortestInfoHeaderSize) ||
        *infoSize > kLargestHeaderSize)
        return Error::Corrupt;

    BmpHeader header;
    std::int64_t signedHeight = 0;
    if (*infoSize == kCoreHeaderSize) {
        const auto w = in.u16le(), h = in.u16le();
        const auto planes = in.u16le(), bits = in.u16le();
        if (!bits)
            return Error::Truncated;
        (void)planes;
        header.width = *w;
        signedHeight = *h;
        header.bitsPerPixel = *bits;
    } else {
        const auto w = in.u32le(), h = in.u32le();
        const auto planes = in.u16le(), bits = in.u16le();
        // OS/2 2.x headers may stop after the bit count; the rest then reads as zero.
        const std::uint32_t compression = *infoSize >= 20 ? in.u32le().value_or(0) : 0;
        if (!bits || !in.seek(kFileHeaderSize + *infoSize))
            return Error::Truncated;
        (void)planes;
        header.width = std::int32_t(*w);
        signedHeight = std::int32_t(*h);
        header.bitsPerPixel = *bits;
        header.compression = compression;
    }
    header.topDown = signedHeight < 0;
    header.height = signedHeight < 0 ? -signedHeight : signedHeight;
    header.pixelOffset = *pixelOffset;
    if (!knownDepth(header.bitsPerPixel))
        return Error::Unsupported;
    if (!withinLimits(header.width, header.height))
        return Error::TooLarge;
    if (header.pixelOffset >= bytes.size())
        return Error::Truncated;

    const std::size_t pixelBytes = bytes.size() - header.pixelOffset;
    switch (header.compression) {
    case kBitFields:
    case kAlphaBitFields:
        if (header.bitsPerPixel != 16 && header.bitsPerPixel != 32)
            return Error::Corrupt;
        [[fallthrough]];
    case kUncompressed: {
        const std::int64_t stride = ((header.width * header.bitsPerPixel + 31) / 32) * 4;
        if (stride * header.height > std::int64_t(pixelBytes))
            return Error::TooLarge;
        break;
    }
    case kRunLength8:
    case kRunLength4:
        if (header.bitsPerPixel != (header.compression == kRunLength8 ? 8 : 4))
            return Error::Corrupt;
        // Jumps let a few bytes skip any number of pixels, so no exact bound exists; this one
        // refuses only headers that claim far more than any real file packs into its bytes.
        if (header.width * header.height > std::int64_t(pixelBytes) * kMostPixelsPerRunLengthByte)
            return Error::TooLarge;
        break;
    default:
        return Error::Unsupported;
    }
    return header;
}

Result<QSize> bmpSize(std::span<const std::uint8_t> bytes) {
    const Result<BmpHeader> header = readBmpHeader(bytes);
    if (!header)
        return header.error();
    return QSize(int(header.value().width), int(header.value().height));
}

} // namespace rt::pictures

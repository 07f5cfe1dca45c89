#include "runtime/core/pictures/bmp_writer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TESSIVO_BMP_SSSE3 1
#endif

namespace rt::pictures {

namespace {

constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint16_t kPlanes = 1;
constexpr std::uint16_t kBitsPerPixel = 24;
constexpr std::uint32_t kNoCompression = 0; // BI_RGB
// The 32-bit file with alpha: a Windows 4 header, whose masks say where each channel lies.
constexpr std::uint32_t kV4HeaderSize = 108;
constexpr std::int64_t kV4HeadersSize = 14 + kV4HeaderSize;
constexpr std::uint16_t kBitsWithAlpha = 32;
constexpr std::uint32_t kBitFields = 3;                // BI_BITFIELDS
constexpr std::uint32_t kSrgbColourSpace = 0x73524742; // LCS_sRGB, "sRGB"
constexpr std::uint32_t kRedMask = 0x00FF0000;
constexpr std::uint32_t kGreenMask = 0x0000FF00;
constexpr std::uint32_t kBlueMask = 0x000000FF;
constexpr std::uint32_t kAlphaMask = 0xFF000000;
// Pictures in other formats are converted this many rows at a time, so the conversion never
// needs a second full-size copy.
constexpr int kConversionBand = 64;

class LittleEndianWriter {
public:
    explicit LittleEndianWriter(char* out) : out_(reinterpret_cast<std::uint8_t*>(out)) {}
    void u16(std::uint16_t value) {
        *out_++ = static_cast<std::uint8_t>(value);
        *out_++ = static_cast<std::uint8_t>(value >> 8);
    }
    void u32(std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8)
            *out_++ = static_cast<std::uint8_t>(value >> shift);
    }

private:
    std::uint8_t* out_;
};

// The file header and the info header's first 40 bytes, which every BMP header size shares.
LittleEndianWriter writeFileAndInfoHeaders(char* out, std::uint32_t headersSize,
                                           std::uint32_t infoHeaderSize, std::uint16_t bits,
                                           std::uint32_t compression, std::uint32_t width,
                                           std::uint32_t height, std::uint32_t imageSize) {
    LittleEndianWriter header(out);
    header.u16(0x4D42); // "BM"
    header.u32(headersSize + imageSize);
    header.u16(0);           // reserved
    header.u16(0);           // reserved
    header.u32(headersSize); // offset of the pixel rows
    header.u32(infoHeaderSize);
    header.u32(width);
    header.u32(height); // positive: bottom row first
    header.u16(kPlanes);
    header.u16(bits);
    header.u32(compression);
    header.u32(imageSize);
    header.u32(0); // horizontal resolution
    header.u32(0); // vertical resolution
    header.u32(0); // colours used
    header.u32(0); // important colours
    return header;
}

void writeHeaders(char* out, std::uint32_t width, std::uint32_t height, std::uint32_t imageSize) {
    writeFileAndInfoHeaders(out, static_cast<std::uint32_t>(kBmpHeadersSize), kInfoHeaderSize,
                            kBitsPerPixel, kNoCompression, width, height, imageSize);
}

// QRgb is 0xAARRGGBB, in memory blue, green, red, alpha: the file wants the first three bytes of
// each. Four pixels at a time become one 8-byte and one 4-byte store.
void storeRowPortable(const QRgb* source, int x, int width, std::uint8_t* out) {
    if constexpr (std::endian::native == std::endian::little) {
        for (; x + 4 <= width; x += 4) {
            const std::uint64_t p0 = source[x], p1 = source[x + 1], p2 = source[x + 2];
            const std::uint32_t p3 = source[x + 3];
            const std::uint64_t first = (p0 & 0xFFFFFF) | ((p1 & 0xFFFFFF) << 24) | (p2 << 48);
            const std::uint32_t second = static_cast<std::uint32_t>((p2 >> 16) & 0xFF) | (p3 << 8);
            std::memcpy(out, &first, sizeof first);
            std::memcpy(out + 8, &second, sizeof second);
            out += 12;
        }
    }
    for (; x < width; ++x) {
        const QRgb pixel = source[x];
        out[0] = static_cast<std::uint8_t>(pixel);
        out[1] = static_cast<std::uint8_t>(pixel >> 8);
        out[2] = static_cast<std::uint8_t>(pixel >> 16);
        out += 3;
    }
}

#ifdef TESSIVO_BMP_SSSE3
// One shuffle drops the alpha bytes of four pixels. Each 16-byte store fills 12 bytes and spills
// 4 that the next store overwrites, so it runs only while the row has room for the spill: rows
// before it in the buffer are already stored.
__attribute__((target("ssse3"))) int storeRowSsse3(const QRgb* source, int width,
                                                   std::uint8_t* out) {
    const __m128i dropAlpha = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int x = 0;
    for (; x + 6 <= width; x += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(pixels, dropAlpha));
        out += 12;
    }
    return x;
}

const bool kHasSsse3 = __builtin_cpu_supports("ssse3");
#endif

void storeRow(const QRgb* source, int width, std::uint8_t* out) {
    int x = 0;
#ifdef TESSIVO_BMP_SSSE3
    if (kHasSsse3)
        x = storeRowSsse3(source, width, out);
#endif
    storeRowPortable(source, x, width, out + std::size_t{3} * static_cast<std::size_t>(x));
}

void storeRgb888Row(const std::uint8_t* source, int width, std::uint8_t* out) {
    for (int x = 0; x < width; ++x) {
        out[0] = source[2];
        out[1] = source[1];
        out[2] = source[0];
        source += 3;
        out += 3;
    }
}

// Calls use(rows, top) for bands of the picture's rows as ARGB32, top band first, until one gives
// false; converted a band at a time unless the picture is ARGB32 already. OutOfMemory when a band
// cannot be had.
template <class Use> Status forEachArgbBand(const QImage& picture, Use&& use) {
    const int height = std::max(picture.height(), 0);
    for (int top = 0; top < height; top += kConversionBand) {
        const int rows = std::min(kConversionBand, height - top);
        QImage band;
        if (picture.format() == QImage::Format_ARGB32) {
            band = QImage(picture.constScanLine(top), picture.width(), rows, picture.bytesPerLine(),
                          QImage::Format_ARGB32);
        } else {
            band =
                picture.copy(0, top, picture.width(), rows).convertToFormat(QImage::Format_ARGB32);
            if (band.isNull())
                return Error::OutOfMemory;
        }
        if (!use(band, top))
            break;
    }
    return success();
}

Result<bool> everyPixelOpaque(const QImage& picture) {
    if (!picture.hasAlphaChannel())
        return true;
    bool opaque = true;
    const Status scanned = forEachArgbBand(picture, [&](const QImage& band, int) {
        for (int y = 0; y < band.height() && opaque; ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(band.constScanLine(y));
            opaque = std::all_of(row, row + band.width(),
                                 [](QRgb pixel) { return qAlpha(pixel) == 0xFF; });
        }
        return opaque;
    });
    if (!scanned)
        return scanned.error();
    return opaque;
}

void writeHeadersWithAlpha(char* out, std::uint32_t width, std::uint32_t height,
                           std::uint32_t imageSize) {
    LittleEndianWriter header =
        writeFileAndInfoHeaders(out, static_cast<std::uint32_t>(kV4HeadersSize), kV4HeaderSize,
                                kBitsWithAlpha, kBitFields, width, height, imageSize);
    header.u32(kRedMask);
    header.u32(kGreenMask);
    header.u32(kBlueMask);
    header.u32(kAlphaMask);
    header.u32(kSrgbColourSpace);
    for (int field = 0; field < 9 + 3; ++field)
        header.u32(0); // end points and gamma, unused with sRGB
}

} // namespace

std::int64_t bmpRowLength(std::int64_t width) {
    return (24 * width + 31) / 32 * 4;
}

std::optional<std::int64_t> bmpFileSize(std::int64_t width, std::int64_t height) {
    // Sides this large already overflow the 32-bit size field; checking them first keeps the
    // multiplication far from the 64-bit range.
    if (width < 0 || height < 0 || width > kMaxBmpFileSize || height > kMaxBmpFileSize)
        return std::nullopt;
    const std::int64_t imageSize = bmpRowLength(width) * height;
    if (imageSize > kMaxBmpFileSize - kBmpHeadersSize)
        return std::nullopt;
    return kBmpHeadersSize + imageSize;
}

std::optional<Bytes> bmpHeaders(std::int64_t width, std::int64_t height) {
    const auto total = bmpFileSize(width, height);
    if (!total)
        return std::nullopt;
    Bytes bytes(kBmpHeadersSize, Qt::Uninitialized);
    writeHeaders(bytes.data(), static_cast<std::uint32_t>(width),
                 static_cast<std::uint32_t>(height),
                 static_cast<std::uint32_t>(*total - kBmpHeadersSize));
    return bytes;
}

Status storeBmpRows(const QImage& picture, std::uint8_t* out) {
    const int width = std::max(picture.width(), 0);
    const int height = std::max(picture.height(), 0);
    const auto stride = static_cast<std::size_t>(bmpRowLength(width));
    const std::size_t pixelBytes = std::size_t{3} * static_cast<std::size_t>(width);
    // Row y of the picture is row height - 1 - y of the file.
    auto fileRow = [&](int y) {
        std::uint8_t* row = out + static_cast<std::size_t>(height - 1 - y) * stride;
        std::memset(row + pixelBytes, 0, stride - pixelBytes);
        return row;
    };

    switch (picture.format()) {
    case QImage::Format_RGB32:
        for (int y = 0; y < height; ++y)
            storeRow(reinterpret_cast<const QRgb*>(picture.constScanLine(y)), width, fileRow(y));
        return success();
    case QImage::Format_BGR888:
        for (int y = 0; y < height; ++y)
            std::memcpy(fileRow(y), picture.constScanLine(y), pixelBytes);
        return success();
    case QImage::Format_RGB888:
        for (int y = 0; y < height; ++y)
            storeRgb888Row(picture.constScanLine(y), width, fileRow(y));
        return success();
    default:
        break;
    }
    for (int top = 0; top < height; top += kConversionBand) {
        const int bandHeight = std::min(kConversionBand, height - top);
        const QImage band =
            picture.copy(0, top, width, bandHeight).convertToFormat(QImage::Format_RGB32);
        if (band.isNull())
            return Error::OutOfMemory;
        for (int y = 0; y < bandHeight; ++y)
            storeRow(reinterpret_cast<const QRgb*>(band.constScanLine(y)), width, fileRow(top + y));
    }
    return success();
}

Result<Bytes> encodeBmp(const QImage& picture) {
    const int width = std::max(picture.width(), 0);
    const int height = std::max(picture.height(), 0);
    const auto total = bmpFileSize(width, height);
    if (!total || *total > std::int64_t{std::numeric_limits<qsizetype>::max()})
        return Error::TooLarge;
    Bytes bytes;
    try {
        bytes = Bytes(static_cast<qsizetype>(*total), Qt::Uninitialized);
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    writeHeaders(bytes.data(), static_cast<std::uint32_t>(width),
                 static_cast<std::uint32_t>(height),
                 static_cast<std::uint32_t>(*total - kBmpHeadersSize));
    const Status stored =
        storeBmpRows(picture, reinterpret_cast<std::uint8_t*>(bytes.data() + kBmpHeadersSize));
    if (!stored)
        return stored.error();
    return bytes;
}

Result<Bytes> encodeBmpKeepingAlpha(const QImage& picture) {
    const Result<bool> opaque = everyPixelOpaque(picture);
    if (!opaque)
        return opaque.error();
    if (opaque.value())
        return encodeBmp(picture);

    const std::int64_t width = picture.width();
    const std::int64_t height = picture.height();
    const std::int64_t imageSize = 4 * width * height;
    if (imageSize > kMaxBmpFileSize - kV4HeadersSize ||
        kV4HeadersSize + imageSize > std::int64_t{std::numeric_limits<qsizetype>::max()})
        return Error::TooLarge;
    Bytes bytes;
    try {
        bytes = Bytes(static_cast<qsizetype>(kV4HeadersSize + imageSize), Qt::Uninitialized);
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    writeHeadersWithAlpha(bytes.data(), static_cast<std::uint32_t>(width),
                          static_cast<std::uint32_t>(height),
                          static_cast<std::uint32_t>(imageSize));
    auto* rows = reinterpret_cast<std::uint8_t*>(bytes.data() + kV4HeadersSize);
    const auto stride = static_cast<std::size_t>(4 * width);
    const Status stored = forEachArgbBand(picture, [&](const QImage& band, int top) {
        for (int y = 0; y < band.height(); ++y) {
            // With these masks a pixel, read as a little-endian word, is the QRgb itself.
            const auto* source = reinterpret_cast<const QRgb*>(band.constScanLine(y));
            std::uint8_t* out = rows + static_cast<std::size_t>(height - 1 - top - y) * stride;
            for (std::int64_t x = 0; x < width; ++x, out += 4) {
                const QRgb pixel = source[x];
                out[0] = static_cast<std::uint8_t>(pixel);
                out[1] = static_cast<std::uint8_t>(pixel >> 8);
                out[2] = static_cast<std::uint8_t>(pixel >> 16);
                out[3] = static_cast<std::uint8_t>(pixel >> 24);
            }
        }
        return true;
    });
    if (!stored)
        return stored.error();
    return bytes;
}

} // namespace rt::pictures

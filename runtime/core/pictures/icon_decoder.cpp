#include "runtime/core/pictures/icon_decoder.h"

#include <algorithm>
#include <array>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include "runtime/core/bytes.h"
#include "runtime/core/pictures/bmp_rows.h"
#include "runtime/core/pictures/picture_limits.h"

namespace rt::pictures {
namespace {
// Named, since a unity build shares the anonymous namespace with the other formats' readers.
namespace icon_file {

constexpr std::size_t kDirectorySize = 6;
constexpr std::size_t kEntrySize = 16;
// Windows 3's; the later versions are longer, and the palette follows whichever it is.
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr int kMostImagesTried = 4;
constexpr std::int64_t kMostBytesPerDeflatedByte = 1032;
constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// One entry's image as its own data describes it; the directory's sizes and depth play no part.
struct Image {
    int index = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    int depth = 0;
    bool png = false;
    // A PNG file: the entry's bytes. A bitmap: from the entry's start to the end of the file, since
    // some writers count fewer bytes than its rows and mask take.
    std::span<const std::uint8_t> data;
    std::size_t paletteEntries = 0;
    std::size_t paletteOffset = 0; // these within data
    std::size_t pixelOffset = 0;
    std::size_t maskOffset = 0;
    std::int64_t stride = 0;
};

const char* nameOf(IconKind kind) {
    return kind == IconKind::Cursor ? "CUR" : "ICO";
}

bool withinIconLimits(const Image& image) {
    return withinLimits(image.width, image.height) && image.width * image.height <= kMaxIconPixels;
}

bool isPng(std::span<const std::uint8_t> data) {
    return data.size() >= kPngSignature.size() &&
           std::equal(kPngSignature.begin(), kPngSignature.end(), data.begin());
}

Result<Image> describePng(std::span<const std::uint8_t> data, const char* format) {
    ByteReader in(data);
    in.skip(kPngSignature.size() + 8); // the IHDR chunk's length and type
    const auto width = in.u32be(), height = in.u32be();
    const auto bitDepth = in.u8(), colourType = in.u8();
    if (!in.ok())
        return refuse(format, Error::Truncated, "PNG header cut");
    static constexpr std::array<int, 7> channels = {1, 0, 3, 1, 2, 0, 4};
    Image image;
    image.png = true;
    image.data = data;
    image.width = *width;
    image.height = *height;
    image.depth = *bitDepth * (*colourType < channels.size() ? channels[*colourType] : 0);
    if (!withinIconLimits(image))
        return refuse(format, Error::TooLarge, "PNG image larger than an icon may be");
    // Each row starts with a filter byte; deflate packs at most this many bytes into one.
    const std::int64_t rowBytes = (image.width * std::max(image.depth, 1) + 7) / 8 + 1;
    if (rowBytes * image.height > std::int64_t(data.size()) * kMostBytesPerDeflatedByte)
        return refuse(format, Error::TooLarge, "PNG image larger than deflate could give");
    return image;
}

Result<Image> describeBitmap(std::span<const std::uint8_t> data, const char* format) {
    ByteReader in(data);
    const auto headerSize = in.u32le(), width = in.u32le(), doubleHeight = in.u32le();
    in.skip(2); // planes
    const auto bits = in.u16le();
    // Compression, image size and resolution: icon images are stored uncompressed whatever the
    // field says, and readers take them so.
    in.skip(16);
    const auto coloursUsed = in.u32le();
    if (!in.ok() || *headerSize < kInfoHeaderSize || *headerSize > data.size())
        return refuse(format, Error::Truncated, "bitmap header cut");
    if (*bits != 1 && *bits != 4 && *bits != 8 && *bits != 24 && *bits != 32)
        return refuse(format, Error::Unsupported, "bitmap of neither 1, 4, 8, 24 nor 32 bits");
    Image image;
    image.data = data;
    image.width = std::int32_t(*width);
    image.height = std::int32_t(*doubleHeight) / 2; // the colour rows, then the mask's
    image.depth = *bits;
    if (!withinIconLimits(image))
        return refuse(format, Error::TooLarge, "bitmap larger than an icon may be");
    if (image.depth <= 8) {
        const std::size_t possible = std::size_t{1} << image.depth;
        image.paletteEntries =
            *coloursUsed == 0 ? possible : std::min<std::size_t>(*coloursUsed, possible);
    }
    image.paletteOffset = *headerSize;
    image.pixelOffset = image.paletteOffset + 4 * image.paletteEntries;
    image.stride = (image.width * image.depth + 31) / 32 * 4;
    const std::int64_t rowsEnd = std::int64_t(image.pixelOffset) + image.stride * image.height;
    if (rowsEnd > std::int64_t(data.size()))
        return refuse(format, Error::TooLarge, "fewer bitmap bytes than its rows need");
    image.maskOffset = std::size_t(rowsEnd);
    return image;
}

// Entries from the most preferred on: largest, then deepest, then first in the directory.
Result<std::vector<Image>> rankImages(std::span<const std::uint8_t> bytes, const char* format) {
    ByteReader in(bytes);
    in.skip(4);
    const auto count = in.u16le();
    if (!in.ok())
        return refuse(format, Error::Truncated, "directory cut");
    if (*count == 0)
        return refuse(format, Error::Corrupt, "no images");
    const std::size_t directoryEnd = kDirectorySize + kEntrySize * *count;
    if (directoryEnd > bytes.size())
        return refuse(format, Error::TooLarge, "more entries than the file holds");
    std::vector<Image> images;
    for (int i = 0; i < *count; ++i) {
        in.seek(kDirectorySize + kEntrySize * std::size_t(i) + 8);
        const auto entrySize = in.u32le(), entryOffset = in.u32le();
        if (!in.ok())
            return refuse(format, Error::Truncated, "directory entry cut");
        const std::uint64_t size = *entrySize, offset = *entryOffset;
        if (offset < directoryEnd || offset + size > bytes.size()) {
            refuse(format, Error::Corrupt, "entry passed over: its data outside the file");
            continue;
        }
        const std::span<const std::uint8_t> entry = bytes.subspan(std::size_t(offset));
        const std::span<const std::uint8_t> counted = entry.first(std::size_t(size));
        Result<Image> image =
            isPng(counted) ? describePng(counted, format) : describeBitmap(entry, format);
        if (!image)
            continue;
        image.value().index = i;
        images.push_back(image.value());
    }
    if (images.empty())
        return refuse(format, Error::Corrupt, "no image that can be shown");
    std::stable_sort(images.begin(), images.end(), [](const Image& a, const Image& b) {
        const std::int64_t areaA = a.width * a.height, areaB = b.width * b.height;
        return areaA != areaB ? areaA > areaB : a.depth > b.depth;
    });
    return images;
}

struct Colours {
    std::array<QRgb, 256> palette;
};
using RowReader = void (*)(const bmp_rows::Row&, const Colours&);

// Alpha in the fourth byte, as 32-bit icon images carry it.
void readBgra32(const bmp_rows::Row& row, const Colours&) {
    const std::uint8_t* in = row.bytes;
    for (std::int64_t x = 0; x < row.width; ++x, in += 4)
        row.out[x] = qPremultiply(qRgba(in[2], in[1], in[0], in[3]));
}

// A 32-bit image whose fourth bytes are all zero has no alpha: its mask says what shows, as
// Windows draws it.
bool hasAlpha(const Image& image) {
    if (image.depth != 32)
        return false;
    for (std::int64_t row = 0; row < image.height; ++row) {
        const std::uint8_t* in = image.data.data() + image.pixelOffset + row * image.stride;
        for (std::int64_t x = 0; x < image.width; ++x)
            if (in[4 * x + 3] != 0)
                return true;
    }
    return false;
}

RowReader rowReaderOf(int depth, bool alpha) {
    switch (depth) {
    case 1:
        return bmp_rows::readPackedIndices<1, Colours>;
    case 4:
        return bmp_rows::readPackedIndices<4, Colours>;
    case 8:
        return bmp_rows::readIndices8<Colours>;
    case 24:
        return bmp_rows::readBgr24<Colours>;
    default:
        return alpha ? readBgra32 : bmp_rows::readBgrx32<Colours>;
    }
}

// The colour rows bottom-up, then the AND mask's rows of one bit a pixel, set where the image is
// transparent. An image with alpha has no use for the mask.
Result<QImage> decodeBitmap(const Image& image) {
    Colours colours;
    colours.palette.fill(qRgb(0, 0, 0));
    for (std::size_t i = 0; i < image.paletteEntries; ++i) {
        const std::uint8_t* entry = image.data.data() + image.paletteOffset + 4 * i;
        colours.palette[i] = qRgb(entry[2], entry[1], entry[0]);
    }
    const bool alpha = hasAlpha(image);
    const RowReader readRow = rowReaderOf(image.depth, alpha);
    Result<QImage> picture =
        allocatePicture(image.width, image.height, QImage::Format_ARGB32_Premultiplied);
    if (!picture)
        return picture.error();
    QImage& out = picture.value();
    const std::int64_t maskStride = (image.width + 31) / 32 * 4;
    const std::int64_t fileSize = std::int64_t(image.data.size());
    bool opaque = true;
    for (std::int64_t row = 0; row < image.height; ++row) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(int(image.height - 1 - row)));
        readRow({image.data.data() + image.pixelOffset + row * image.stride, line, image.width},
                colours);
        if (alpha) {
            for (std::int64_t x = 0; x < image.width; ++x)
                opaque = opaque && qAlpha(line[x]) == 255;
            continue;
        }
        // Where the file ends before the mask, nothing is masked.
        const std::int64_t maskRow = std::int64_t(image.maskOffset) + row * maskStride;
        const std::int64_t maskBytes = std::clamp<std::int64_t>(fileSize - maskRow, 0, maskStride);
        const std::int64_t masked = std::min(image.width, 8 * maskBytes);
        for (std::int64_t x = 0; x < masked; ++x)
            if (image.data[std::size_t(maskRow + x / 8)] & (0x80 >> (x % 8))) {
                line[x] = 0;
                opaque = false;
            }
    }
    if (opaque)
        out.reinterpretAsFormat(QImage::Format_RGB32);
    return picture;
}

Result<QImage> decodePng(const Image& image, const char* format) {
    QImage decoded;
    {
        // No copy: the buffer reads the caller's bytes in place.
        const QByteArray data = QByteArray::fromRawData(
            reinterpret_cast<const char*>(image.data.data()), qsizetype(image.data.size()));
        QBuffer buffer;
        buffer.setData(data);
        if (!buffer.open(QIODevice::ReadOnly))
            return Error::Unreadable;
        QImageReader reader(&buffer, "png");
        reader.setAutoTransform(false);
        if (!reader.read(&decoded) || decoded.isNull()) {
            qCDebug(lcPictures, "%s: PNG image: %s", format, qPrintable(reader.errorString()));
            return Error::Corrupt;
        }
    }
    if (!withinLimits(decoded.width(), decoded.height()))
        return refuse(format, Error::TooLarge, "Qt's PNG image outside the limits");
    // The formats the canvas paints fastest; the same depth converts in place.
    const QImage::Format wanted =
        decoded.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (decoded.format() != wanted)
        decoded.convertTo(wanted);
    if (decoded.isNull())
        return Error::OutOfMemory;
    return decoded;
}

} // namespace icon_file
} // namespace

Result<int> chooseIconImage(std::span<const std::uint8_t> bytes) {
    const IconKind kind = bytes.size() > 2 && bytes[2] == 2 ? IconKind::Cursor : IconKind::Icon;
    Result<std::vector<icon_file::Image>> ranked =
        icon_file::rankImages(bytes, icon_file::nameOf(kind));
    if (!ranked)
        return ranked.error();
    return ranked.value().front().index;
}

Result<QImage> decodeIcon(std::span<const std::uint8_t> bytes, IconKind kind) {
    const char* format = icon_file::nameOf(kind);
    Result<std::vector<icon_file::Image>> ranked = icon_file::rankImages(bytes, format);
    if (!ranked)
        return ranked.error();
    Error last = Error::Corrupt;
    const std::size_t tries =
        std::min<std::size_t>(ranked.value().size(), icon_file::kMostImagesTried);
    for (std::size_t i = 0; i < tries; ++i) {
        const icon_file::Image& image = ranked.value()[i];
        Result<QImage> decoded =
            image.png ? icon_file::decodePng(image, format) : icon_file::decodeBitmap(image);
        if (decoded)
            return decoded;
        last = decoded.error();
    }
    return last;
}

} // namespace rt::pictures

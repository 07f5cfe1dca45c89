#include "runtime/core/pictures/qt_image_formats.h"

#include <algorithm>
#include <array>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include "runtime/core/bytes.h"
#include "runtime/core/pictures/picture_limits.h"

namespace rt::pictures {
namespace {

// An LZW code is at least 3 bits and stands for at most 4096 pixels.
constexpr std::int64_t kMostGifPixelsPerByte = 8 * 4096 / 3;
constexpr std::int64_t kMostBytesPerDeflatedByte = 1032;
constexpr std::size_t kIconDirectorySize = 6;
constexpr std::size_t kIconEntrySize = 16;
constexpr int kMostIconImagesTried = 4;
constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

Result<QImage> readWithQt(std::span<const std::uint8_t> bytes, const char* format,
                          int imageNumber = 0) {
    QImage image;
    {
        // No copy: the buffer reads the caller's bytes in place.
        const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                                        qsizetype(bytes.size()));
        QBuffer buffer;
        buffer.setData(data);
        if (!buffer.open(QIODevice::ReadOnly))
            return Error::Unreadable;
        QImageReader reader(&buffer, format);
        reader.setAutoTransform(false);
        if (imageNumber > 0 && !reader.jumpToImage(imageNumber))
            return refuse(format, Error::Corrupt, "no such image");
        if (!reader.read(&image) || image.isNull()) {
            qCDebug(lcPictures, "%s: %s", format, qPrintable(reader.errorString()));
            return Error::Corrupt;
        }
        // The reader may keep sharing the pixels (the GIF reader does): it must be gone before
        // the conversion, or converting copies the whole picture.
    }
    if (!withinLimits(image.width(), image.height()))
        return refuse(format, Error::TooLarge, "Qt's image outside the limits");
    // The formats the canvas paints fastest; the same depth converts in place.
    const QImage::Format wanted =
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (image.format() != wanted)
        image.convertTo(wanted);
    if (image.isNull())
        return Error::OutOfMemory;
    return image;
}

Error refuseGif(Error error, const char* why) {
    return refuse("GIF", error, why);
}

// Where the first image lies on the picture Qt gives: the screen, or the image's extent where the
// screen has no size.
struct GifLayout {
    std::int64_t width = 0, height = 0;
    std::int64_t left = 0, top = 0, right = 0, bottom = 0;
};

// The header check before Qt sees a GIF: sizes within the limits, and the first image's data
// enough to cover that image (an LZW code is at least 3 bits and stands for at most 4096 pixels).
// The rest of the screen needs no data at all.
Result<GifLayout> checkGif(std::span<const std::uint8_t> bytes) {
    ByteReader in(bytes);
    if (!in.skip(6))
        return refuseGif(Error::Truncated, "signature cut");
    const auto screenWidth = in.u16le(), screenHeight = in.u16le();
    const auto flags = in.u8();
    in.skip(2); // background colour, aspect ratio
    if (!in.ok())
        return refuseGif(Error::Truncated, "screen descriptor cut");
    if (*flags & 0x80)
        in.skip(std::size_t{3} << ((*flags & 7) + 1));
    for (;;) {
        const auto introducer = in.u8();
        if (!in.ok())
            return refuseGif(Error::Truncated, "ends before its first image");
        if (*introducer == 0x21) { // extension: a label, then sub-blocks
            in.skip(1);
            for (auto size = in.u8(); size && *size != 0; size = in.u8())
                in.skip(*size);
            continue;
        }
        if (*introducer != 0x2C) // the trailer or garbage before any image
            return refuseGif(Error::Corrupt, "no image before the trailer");
        const auto left = in.u16le(), top = in.u16le(), width = in.u16le(), height = in.u16le();
        const auto imageFlags = in.u8();
        if (!in.ok())
            return refuseGif(Error::Truncated, "image descriptor cut");
        if (*imageFlags & 0x80)
            in.skip(std::size_t{3} << ((*imageFlags & 7) + 1));
        in.skip(1); // LZW code size
        std::int64_t dataBytes = 0;
        for (auto size = in.u8(); size && *size != 0; size = in.u8()) {
            dataBytes += std::min<std::int64_t>(*size, std::int64_t(in.remaining()));
            in.skip(*size);
        }
        GifLayout layout;
        layout.width = *screenWidth ? *screenWidth : std::int64_t{*left} + *width;
        layout.height = *screenHeight ? *screenHeight : std::int64_t{*top} + *height;
        if (!withinLimits(layout.width, layout.height))
            return refuseGif(Error::TooLarge, "size outside the limits");
        if (std::int64_t{*width} * *height > dataBytes * kMostGifPixelsPerByte)
            return refuseGif(Error::TooLarge, "fewer bytes than any LZW codes could fill it from");
        layout.left = std::min<std::int64_t>(*left, layout.width);
        layout.top = std::min<std::int64_t>(*top, layout.height);
        layout.right = std::min<std::int64_t>(std::int64_t{*left} + *width, layout.width);
        layout.bottom = std::min<std::int64_t>(std::int64_t{*top} + *height, layout.height);
        return layout;
    }
}

// What no image covers shows the canvas, as browsers leave it, not the background colour that
// Qt paints there.
void clearUncovered(QImage& image, const GifLayout& layout) {
    const std::int64_t width = image.width(), height = image.height();
    const std::int64_t left = std::min(layout.left, width), right = std::min(layout.right, width);
    const std::int64_t top = std::min(layout.top, height), bottom = std::min(layout.bottom, height);
    if (left == 0 && top == 0 && right == width && bottom == height)
        return;
    // Opaque RGB32 pixels are premultiplied ones already.
    if (image.format() == QImage::Format_RGB32)
        image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    for (std::int64_t y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
        if (y < top || y >= bottom || right <= left) {
            std::fill_n(line, width, QRgb{0});
            continue;
        }
        std::fill_n(line, left, QRgb{0});
        std::fill(line + right, line + width, QRgb{0});
    }
}

struct IconImage {
    int index = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    int depth = 0;
};

bool iconWithinLimits(const IconImage& image) {
    return withinLimits(image.width, image.height) && image.width * image.height <= kMaxIconPixels;
}

// What an icon entry's own data says of its size and depth, or why it cannot be shown.
Result<IconImage> describeIconImage(std::span<const std::uint8_t> data) {
    ByteReader in(data);
    IconImage image;
    if (data.size() >= kPngSignature.size() &&
        std::equal(kPngSignature.begin(), kPngSignature.end(), data.begin())) {
        in.skip(kPngSignature.size() + 8); // the IHDR chunk's length and type
        const auto width = in.u32be(), height = in.u32be();
        const auto bitDepth = in.u8(), colourType = in.u8();
        if (!in.ok())
            return refuse("ICO", Error::Truncated, "PNG header cut");
        static constexpr std::array<int, 7> channels = {1, 0, 3, 1, 2, 0, 4};
        image.width = *width;
        image.height = *height;
        image.depth = *bitDepth * (*colourType < channels.size() ? channels[*colourType] : 0);
        if (!iconWithinLimits(image))
            return refuse("ICO", Error::TooLarge, "PNG image larger than an icon may be");
        // Each row starts with a filter byte; deflate packs at most this many bytes into one.
        const std::int64_t rowBytes = (image.width * std::max(image.depth, 1) + 7) / 8 + 1;
        if (rowBytes * image.height > std::int64_t(data.size()) * kMostBytesPerDeflatedByte)
            return refuse("ICO", Error::TooLarge, "PNG image larger than deflate could give");
        return image;
    }
    const auto headerSize = in.u32le(), width = in.u32le(), doubleHeight = in.u32le();
    const auto planes = in.u16le(), bits = in.u16le();
    if (!in.ok() || *headerSize < 40)
        return refuse("ICO", Error::Truncated, "bitmap header cut");
    (void)planes;
    // Only these depths have a stride; 0 would pass every size check below.
    if (*bits != 1 && *bits != 4 && *bits != 8 && *bits != 16 && *bits != 24 && *bits != 32)
        return refuse("ICO", Error::Unsupported, "bitmap of a depth without a stride");
    image.width = std::int32_t(*width);
    image.height = std::int32_t(*doubleHeight) / 2; // the colour rows, then the mask's
    image.depth = *bits;
    if (!iconWithinLimits(image))
        return refuse("ICO", Error::TooLarge, "bitmap larger than an icon may be");
    const std::int64_t stride = ((image.width * image.depth + 31) / 32) * 4;
    if (stride * image.height > std::int64_t(data.size()))
        return refuse("ICO", Error::TooLarge, "fewer bitmap bytes than its rows need");
    return image;
}

// Entries from the most preferred on: largest, then deepest, then first in the directory.
Result<std::vector<IconImage>> rankIconImages(std::span<const std::uint8_t> bytes) {
    ByteReader in(bytes);
    in.skip(4);
    const auto count = in.u16le();
    if (!in.ok())
        return refuse("ICO", Error::Truncated, "directory cut");
    if (*count == 0)
        return refuse("ICO", Error::Corrupt, "no images");
    const std::size_t directoryEnd = kIconDirectorySize + kIconEntrySize * *count;
    if (directoryEnd > bytes.size())
        return refuse("ICO", Error::TooLarge, "more entries than the file holds");
    std::vector<IconImage> images;
    for (int i = 0; i < *count; ++i) {
        in.seek(kIconDirectorySize + kIconEntrySize * std::size_t(i) + 8);
        const auto entrySize = in.u32le(), entryOffset = in.u32le();
        if (!in.ok())
            return refuse("ICO", Error::Truncated, "directory entry cut");
        const std::uint64_t size = *entrySize, offset = *entryOffset;
        if (offset < directoryEnd || offset + size > bytes.size()) {
            refuse("ICO", Error::Corrupt, "entry passed over: its data outside the file");
            continue;
        }
        Result<IconImage> image =
            describeIconImage(bytes.subspan(std::size_t(offset), std::size_t(size)));
        if (!image)
            continue;
        image.value().index = i;
        images.push_back(image.value());
    }
    if (images.empty())
        return refuse("ICO", Error::Corrupt, "no image that can be shown");
    std::stable_sort(images.begin(), images.end(), [](const IconImage& a, const IconImage& b) {
        const std::int64_t areaA = a.width * a.height, areaB = b.width * b.height;
        return areaA != areaB ? areaA > areaB : a.depth > b.depth;
    });
    return images;
}

} // namespace

Result<QImage> decodeGif(std::span<const std::uint8_t> bytes) {
    const Result<GifLayout> layout = checkGif(bytes);
    if (!layout)
        return layout.error();
    Result<QImage> image = readWithQt(bytes, "gif");
    if (image)
        clearUncovered(image.value(), layout.value());
    return image;
}

Result<int> chooseIconImage(std::span<const std::uint8_t> bytes) {
    Result<std::vector<IconImage>> ranked = rankIconImages(bytes);
    if (!ranked)
        return ranked.error();
    return ranked.value().front().index;
}

Result<QImage> decodeIcon(std::span<const std::uint8_t> bytes, IconKind kind) {
    Result<std::vector<IconImage>> ranked = rankIconImages(bytes);
    if (!ranked)
        return ranked.error();
    const char* format = kind == IconKind::Cursor ? "cur" : "ico";
    Error last = Error::Corrupt;
    const std::size_t tries = std::min<std::size_t>(ranked.value().size(), kMostIconImagesTried);
    for (std::size_t i = 0; i < tries; ++i) {
        Result<QImage> image = readWithQt(bytes, format, ranked.value()[i].index);
        if (image)
            return image;
        last = image.error();
    }
    return last;
}

} // namespace rt::pictures

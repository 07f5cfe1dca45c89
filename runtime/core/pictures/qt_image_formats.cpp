#include "runtime/core/pictures/qt_image_formats.h"

#include <algorithm>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include "runtime/core/bytes.h"
#include "runtime/core/pictures/picture_limits.h"

namespace rt::pictures {
namespace {

// An LZW code is at least 3 bits and stands for at most 4096 pixels.
constexpr std::int64_t kMostGifPixelsPerByte = 8 * 4096 / 3;

Result<QImage> readWithQt(std::span<const std::uint8_t> bytes, const char* format) {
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

} // namespace rt::pictures

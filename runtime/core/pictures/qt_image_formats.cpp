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

// The header check before Qt sees a GIF: sizes within the limits, and the first image's data
// enough to cover the picture it claims (an LZW code is at least 3 bits and stands for at most
// 4096 pixels).
Status checkGif(std::span<const std::uint8_t> bytes) {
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
        // Qt's picture has the screen's size, or the image's extent where the screen has none.
        const std::int64_t pictureWidth =
            *screenWidth ? *screenWidth : std::int64_t{*left} + *width;
        const std::int64_t pictureHeight =
            *screenHeight ? *screenHeight : std::int64_t{*top} + *height;
        if (!withinLimits(pictureWidth, pictureHeight))
            return refuseGif(Error::TooLarge, "size outside the limits");
        const std::int64_t canCover = dataBytes * kMostGifPixelsPerByte;
        if (std::int64_t{*width} * *height > canCover || pictureWidth * pictureHeight > canCover)
            return refuseGif(Error::TooLarge, "fewer bytes than any LZW codes could fill it from");
        return success();
    }
}

} // namespace

Result<QImage> decodeGif(std::span<const std::uint8_t> bytes) {
    if (const Status checked = checkGif(bytes); !checked)
        return checked.error();
    return readWithQt(bytes, "gif");
}

} // namespace rt::pictures

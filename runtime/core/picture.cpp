/*
 * Recognises JPEG data by its first two bytes, and separately decodes picture bytes through QImage
 * into a shared, read-only picture.
 */
#include "runtime/core/picture.h"

namespace rt::pictures {

std::optional<Format> recognise(std::span<const std::uint8_t> bytes) {
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8)
        return Format::Jpeg;
    return std::nullopt;
}

Result<Picture> decode(const Bytes& bytes) {
    QImage image = QImage::fromData(bytes);
    // QImage reports undecodable data only by being null.
    if (image.isNull())
        return Error::Unrecognised;
    return Picture(std::make_shared<const QImage>(std::move(image)));
}

} // namespace rt::pictures

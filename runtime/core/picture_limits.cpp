#include "runtime/core/picture_limits.h"

namespace rt::pictures {

bool withinLimits(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
           width * height <= kMaxPixels;
}

Result<QImage> allocatePicture(std::int64_t width, std::int64_t height, QImage::Format format) {
    if (!withinLimits(width, height))
        return Error::TooLarge;
    QImage image(int(width), int(height), format);
    if (image.isNull())
        return Error::OutOfMemory;
    return image;
}

} // namespace rt::pictures

#include "runtime/core/pictures/picture_limits.h"

#include <QImageReader>

#include "runtime/core/platform/platform.h"

namespace rt::pictures {

Q_LOGGING_CATEGORY(lcPictures, "tessivo.pictures", QtWarningMsg)

bool withinLimits(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
           width * height <= kMaxPixels;
}

Error refuse(const char* format, Error error, const char* why) {
    qCDebug(lcPictures, "%s: %s", format, why);
    return error;
}

void setQtReaderLimit() {
    QImageReader::setAllocationLimit(kQtAllocationLimitMegabytes);
}

namespace {

void freePictureMemory(void* block) {
    platform::freeLargeBlock(block);
}

} // namespace

Result<QImage> allocatePicture(std::int64_t width, std::int64_t height, QImage::Format format,
                               platform::BlockWriters writers) {
    if (!withinLimits(width, height))
        return Error::TooLarge;
    // Rows as Qt lays them out in the images it allocates itself: whole 32-bit words.
    const std::int64_t bytesPerLine =
        (width * QImage::toPixelFormat(format).bitsPerPixel() + 31) / 32 * 4;
    const std::int64_t bytes = bytesPerLine * height;
    if (bytes < kLargePictureBytes) {
        QImage image(int(width), int(height), format);
        if (image.isNull())
            return Error::OutOfMemory;
        return image;
    }
    void* block = platform::allocateLargeBlock(std::size_t(bytes), writers);
    if (block == nullptr)
        return Error::OutOfMemory;
    // The last copy of the image frees the block; a copy that is written to detaches first.
    QImage image(static_cast<uchar*>(block), int(width), int(height), qsizetype(bytesPerLine),
                 format, freePictureMemory, block);
    if (image.isNull()) {
        platform::freeLargeBlock(block);
        return Error::OutOfMemory;
    }
    return image;
}

} // namespace rt::pictures

/*
 * Checks picture sizes against common limits before a QImage is allocated, and sets Qt's own
 * allocation limit for its image readers.
 */
#include "runtime/core/picture_limits.h"

#include <QImageReader>

namespace rt::pictures {

Q_LOGGING_CATEGORY(lcPictures, "tessivo.pictures", QtWarningMsg)

bool withinLimits(std::int64_t width, std::int64_t height) {
    // The sides are tested first, so huge values never reach the multiplication.
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
           width * height <= kMaxPixels;
}

void setQtReaderLimit() {
    QImageReader::setAllocationLimit(kQtAllocationLimitMegabytes);
}

Result<QImage> allocatePicture(std::int64_t width, std::int64_t height, QImage::Format format) {
    if (!withinLimits(width, height))
        return Error::TooLarge;
    QImage image(int(width), int(height), format);
    if (image.isNull())
        return Error::OutOfMemory;
    // QImage leaves new pixels uninitialised, so the caller must write them all.
    return image;
}

} // namespace rt::pictures

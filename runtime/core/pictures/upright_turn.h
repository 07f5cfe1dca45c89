#pragma once
// Turning a decoded picture upright, as its EXIF orientation says.
#include <QImage>
#include <QSize>

#include "runtime/core/pictures/exif_orientation.h"
#include "runtime/core/result.h"

namespace rt::pictures {

QSize uprightSize(QSize stored, Orientation orientation);

// The picture as it stands upright; 32 bits a pixel. AsStored gives it back untouched; the
// mirrors and the half turn work in place; the four that swap the sides write a second picture
// (allocatePicture, so its limits and memory hold), and the stored one goes when this returns.
Result<QImage> turnUpright(QImage stored, Orientation orientation);

} // namespace rt::pictures

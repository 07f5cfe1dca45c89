#pragma once
// Scaling a whole picture to another size, never cropping it.
#include <QImage>
#include <QSize>

namespace rt::pictures {

enum class Scaling {
    Averaging, // each target pixel blends the source pixels it covers
    Repeating, // whole source pixels are kept, repeated or dropped, never blended
};

// Displays of more than 16 bits per pixel average; the others repeat whole pixels.
Scaling scalingForDisplayDepth(int bitsPerPixel);

// The picture stretched to exactly that size. Null when a side of either is zero or the pixels
// cannot be had.
QImage scaledWhole(const QImage& source, QSize size, Scaling scaling);

} // namespace rt::pictures

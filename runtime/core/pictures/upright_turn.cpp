#include "runtime/core/pictures/upright_turn.h"

#include <algorithm>
#include <cstdint>

#include "runtime/core/pictures/picture_limits.h"

namespace rt::pictures {
namespace {

// Square tiles of the stored picture, so that the column written for each of its rows stays in
// the cache: 128 × 128 pixels are 64 KB on each side.
constexpr int kTurnTile = 128;

QRgb* rowOf(QImage& image, int y) {
    return reinterpret_cast<QRgb*>(image.scanLine(y));
}

void mirrorAcross(QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        std::reverse(rowOf(image, y), rowOf(image, y) + image.width());
}

void mirrorUpDown(QImage& image, bool alsoAcross) {
    const int width = image.width(), height = image.height();
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        QRgb* upper = rowOf(image, top);
        QRgb* lower = rowOf(image, bottom);
        std::swap_ranges(upper, upper + width, lower);
        if (alsoAcross) {
            std::reverse(upper, upper + width);
            std::reverse(lower, lower + width);
        }
    }
    if (alsoAcross && height % 2 == 1)
        std::reverse(rowOf(image, height / 2), rowOf(image, height / 2) + width);
}

// The stored pixel (x, y) goes to (y, x) of the upright picture, its column counted from the
// right where flipColumns and its row from the bottom where flipRows. The upright picture is
// written from its first rows to its last, as its pages' warm-up runs ahead of its writer.
void turnAcrossDiagonal(const QImage& stored, QImage& upright, bool flipColumns, bool flipRows) {
    const int width = stored.width(), height = stored.height();
    const auto stride = std::ptrdiff_t(upright.bytesPerLine() / 4);
    auto* target = reinterpret_cast<QRgb*>(upright.bits());
    for (int band = 0; band < width; band += kTurnTile) {
        // The stored columns that make the upright rows band .. band + kTurnTile.
        const int left = flipRows ? std::max(width - band - kTurnTile, 0) : band;
        const int right = flipRows ? width - band : std::min(band + kTurnTile, width);
        for (int top = 0; top < height; top += kTurnTile) {
            const int bottom = std::min(top + kTurnTile, height);
            for (int y = top; y < bottom; ++y) {
                const auto* source = reinterpret_cast<const QRgb*>(stored.constScanLine(y));
                const int column = flipColumns ? height - 1 - y : y;
                for (int x = left; x < right; ++x) {
                    const int row = flipRows ? width - 1 - x : x;
                    target[row * stride + column] = source[x];
                }
            }
        }
    }
}

} // namespace

QSize uprightSize(QSize stored, Orientation orientation) {
    return swapsSides(orientation) ? stored.transposed() : stored;
}

Result<QImage> turnUpright(QImage stored, Orientation orientation) {
    if (orientation == Orientation::AsStored)
        return stored;
    if (stored.depth() != 32)
        return refuse("turn", Error::Unsupported, "not 32 bits a pixel");
    switch (orientation) {
    case Orientation::AsStored:
        break;
    case Orientation::MirroredAcross:
        mirrorAcross(stored);
        return stored;
    case Orientation::HalfTurn:
        mirrorUpDown(stored, true);
        return stored;
    case Orientation::MirroredUpDown:
        mirrorUpDown(stored, false);
        return stored;
    case Orientation::Transposed:
    case Orientation::QuarterTurnClockwise:
    case Orientation::Transversed:
    case Orientation::QuarterTurnAnticlockwise: {
        Result<QImage> upright = allocatePicture(stored.height(), stored.width(), stored.format());
        if (!upright)
            return upright;
        const bool flipColumns = orientation == Orientation::QuarterTurnClockwise ||
                                 orientation == Orientation::Transversed;
        const bool flipRows = orientation == Orientation::Transversed ||
                              orientation == Orientation::QuarterTurnAnticlockwise;
        turnAcrossDiagonal(stored, upright.value(), flipColumns, flipRows);
        return upright;
    }
    }
    return stored;
}

} // namespace rt::pictures

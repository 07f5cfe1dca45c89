#include "runtime/core/pictures/picture_scaling.h"

#include <cstdint>
#include <vector>

namespace rt::pictures {

namespace {

constexpr int kDeepestRepeatingDisplay = 16;

// Target pixel i takes source pixel floor(i * source / target): every source pixel is used at
// least once when stretching and an even selection is kept when shrinking.
std::vector<int> nearestIndices(int target, int source) {
    std::vector<int> indices(static_cast<std::size_t>(target));
    for (int i = 0; i < target; ++i)
        indices[static_cast<std::size_t>(i)] = static_cast<int>(std::int64_t{i} * source / target);
    return indices;
}

QImage repeated(const QImage& source, QSize size) {
    // Working in one 32-bit format keeps the copying loop a plain word copy.
    const QImage::Format format =
        source.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    const QImage from = source.format() == format ? source : source.convertToFormat(format);
    QImage target(size, format);
    if (from.isNull() || target.isNull())
        return {};
    const std::vector<int> columns = nearestIndices(size.width(), from.width());
    const std::vector<int> rows = nearestIndices(size.height(), from.height());
    for (int y = 0; y < size.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(from.constScanLine(rows[std::size_t(y)]));
        auto* out = reinterpret_cast<QRgb*>(target.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            out[x] = in[columns[std::size_t(x)]];
    }
    return target;
}

} // namespace

Scaling scalingForDisplayDepth(int bitsPerPixel) {
    return bitsPerPixel > kDeepestRepeatingDisplay ? Scaling::Averaging : Scaling::Repeating;
}

QImage scaledWhole(const QImage& source, QSize size, Scaling scaling) {
    if (source.isNull() || size.isEmpty())
        return {};
    if (size == source.size())
        return source;
    if (scaling == Scaling::Repeating)
        return repeated(source, size);
    // Qt's smooth scaling averages the covered area when shrinking and interpolates when
    // stretching.
    return source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace rt::pictures

#pragma once
// The benchmarks' big picture: a 6000 × 4000 baseline JPEG with a photo's file size.
#include <algorithm>
#include <cstdint>

#include <QByteArray>
#include <QImage>

#include "tests/pictures/picture_fixtures.h"

namespace bench {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kQuality = 90;

// Something like a photo: smooth gradients with fine noise, so the file has a photo's size.
inline QImage photoLike() {
    QImage picture(kWidth, kHeight, QImage::Format_RGB32);
    std::uint32_t seed = 12345;
    for (int y = 0; y < kHeight; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = static_cast<int>(seed >> 28) - 8;
            line[x] = qRgb(std::clamp(x * 255 / kWidth + noise, 0, 255),
                           std::clamp(y * 255 / kHeight + noise, 0, 255),
                           std::clamp(((x ^ y) & 0xFF) / 2 + 64 + noise, 0, 255));
        }
    }
    return picture;
}

inline QByteArray photoJpeg() {
    return fixtures::jpeg(photoLike(), fixtures::JpegKind::Baseline, kQuality);
}

} // namespace bench

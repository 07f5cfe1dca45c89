#pragma once
// GIF through Qt's image reader, the format named explicitly and let through only after our own
// header checks.
#include <cstdint>
#include <span>

#include <QImage>

#include "runtime/core/result.h"

namespace rt::pictures {

// The first image of the file.
Result<QImage> decodeGif(std::span<const std::uint8_t> bytes);

} // namespace rt::pictures

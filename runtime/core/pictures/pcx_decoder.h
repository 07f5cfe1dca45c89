#pragma once
// ZSoft PCX, run-length encoded: 8 bits a pixel in one plane (256-colour palette at the end, or
// gray without it), three planes (true colour) or four (true colour and alpha, as
// ARGB32_Premultiplied), and 1 bit a pixel in 1 to 4 planes.
#include <cstdint>
#include <span>

#include <QImage>

#include "runtime/core/result.h"

namespace rt::pictures {

Result<QImage> decodePcx(std::span<const std::uint8_t> bytes);

} // namespace rt::pictures

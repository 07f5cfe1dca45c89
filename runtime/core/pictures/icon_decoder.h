#pragma once
// Icons and cursors: the directory, and each image either a bitmap with its AND mask (1, 4, 8, 24
// or 32 bits a pixel, after a Windows info header of any version) or a PNG file, which Qt's PNG
// reader decodes.
#include <cstdint>
#include <span>

#include <QImage>

#include "runtime/core/result.h"

namespace rt::pictures {

enum class IconKind { Icon, Cursor };
// The largest image of the file, of those the deepest; the directory's first when tied. An image
// that fails to decode gives way to the next, up to the fourth. RGB32, or ARGB32_Premultiplied
// when the image has transparent parts.
Result<QImage> decodeIcon(std::span<const std::uint8_t> bytes, IconKind kind);

// Which entry of an icon directory decodeIcon shows, or an error when none can be shown.
Result<int> chooseIconImage(std::span<const std::uint8_t> bytes);

} // namespace rt::pictures

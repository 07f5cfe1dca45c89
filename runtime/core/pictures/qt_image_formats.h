#pragma once
// GIF, ICO and CUR through Qt's image readers, each format named explicitly and let through
// only after our own header checks.
#include <cstdint>
#include <span>

#include <QImage>

#include "runtime/core/result.h"

namespace rt::pictures {

// The first image of the file, on its logical screen; what that image does not cover is clear.
Result<QImage> decodeGif(std::span<const std::uint8_t> bytes);

enum class IconKind { Icon, Cursor };
// The largest image of the file, of those the deepest; the directory's first when tied.
Result<QImage> decodeIcon(std::span<const std::uint8_t> bytes, IconKind kind);

// Which entry of an icon directory decodeIcon shows, or an error when none can be shown.
Result<int> chooseIconImage(std::span<const std::uint8_t> bytes);

} // namespace rt::pictures

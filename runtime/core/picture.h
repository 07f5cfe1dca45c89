#pragma once
// Pictures: recognition by content, one decoder per format, limits, and a cache so that the
// reads of one open cost one decode.
#include <memory>
#include <optional>
#include <span>

#include <QImage>
#include <QSize>

#include "runtime/core/bytes.h"
#include "runtime/core/result.h"
#include "runtime/core/text.h"

namespace rt::pictures {

enum class Format { Jpeg, Bmp, Ico, Cur, Gif, Pcx };

// A decoded picture, shared and never changed after decoding.
using Picture = std::shared_ptr<const QImage>;

std::optional<Format> recognise(std::span<const std::uint8_t> bytes);

// The canvas's decoder: recognised formats only.
Result<Picture> decode(const Bytes& bytes);

} // namespace rt::pictures

#pragma once
// What a byte block plays as, told by its content alone.
#include <cstdint>
#include <cstring>
#include <span>

namespace rt {

enum class SoundKind { None, Wave, Midi };

inline SoundKind soundKindOf(std::span<const std::uint8_t> bytes) {
    const auto tagAt = [&](std::size_t at, const char* tag) {
        return std::memcmp(bytes.data() + at, tag, 4) == 0;
    };
    if (bytes.size() >= 12 && tagAt(0, "RIFF") && tagAt(8, "WAVE"))
        return SoundKind::Wave;
    if (bytes.size() > 4 && tagAt(0, "MThd"))
        return SoundKind::Midi;
    return SoundKind::None;
}

} // namespace rt

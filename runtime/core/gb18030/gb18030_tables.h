#pragma once
// GB18030's mapping where it is a table: the two-byte forms and the four-byte forms of the Basic
// Multilingual Plane. Generated from ICU; the rest of the encoding is arithmetic.
#include <cstddef>
#include <cstdint>

namespace rt::gb18030 {

inline constexpr unsigned kLeadCount = 126;  // 0x81..0xFE
inline constexpr unsigned kTrailCount = 190; // 0x40..0x7E, 0x80..0xFE
// Four-byte forms 81 30 81 30 .. 84 31 A4 39 are the Basic Multilingual Plane.
inline constexpr unsigned kFourByteBmpCount = 39420;

// Code unit of each two-byte form, lead-major; 0xFFFD where the form has no character.
extern const std::uint16_t kTwoByte[kLeadCount * kTrailCount];

struct FourByteRun {
    std::uint32_t index; // linear index of the first four-byte form
    std::uint16_t point;
    std::uint16_t length;
};
extern const FourByteRun kFourByteRuns[]; // ascending by index
extern const std::size_t kFourByteRunCount;

} // namespace rt::gb18030

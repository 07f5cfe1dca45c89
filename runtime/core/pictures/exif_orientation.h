#pragma once
// The one EXIF field a picture's looks depend on: which way up the camera held it. Read from a
// JPEG's first APP1 "Exif" segment, IFD0's Orientation entry; everything else in EXIF is ignored.
#include <cstdint>
#include <span>

namespace rt::pictures {

// EXIF's values: how the stored rows and columns must be turned to stand upright.
enum class Orientation : std::uint8_t {
    AsStored = 1,
    MirroredAcross = 2,       // left and right swapped
    HalfTurn = 3,             // upside down
    MirroredUpDown = 4,       // top and bottom swapped
    Transposed = 5,           // mirrored across the top-left to bottom-right diagonal
    QuarterTurnClockwise = 6, // turned a quarter clockwise to stand upright
    Transversed = 7,          // mirrored across the other diagonal
    QuarterTurnAnticlockwise = 8,
};

// Whether the upright picture's width is the stored height.
inline bool swapsSides(Orientation orientation) {
    return static_cast<int>(orientation) >= 5;
}

// The orientation an APP1 segment's payload (what follows its length field) gives: AsStored
// unless it is an "Exif" segment whose TIFF header, IFD0 and Orientation entry all lie inside
// it and hold a value 1 to 8, and whose chain of IFDs ends without a loop.
Orientation exifOrientation(std::span<const std::uint8_t> app1Payload);

// The orientation of a JPEG file: its first APP1 "Exif" segment before the first scan, read
// from the file's markers. Nothing is decoded; a file without such a segment, or with markers
// that do not hold together, is AsStored.
Orientation jpegOrientation(std::span<const std::uint8_t> file);

} // namespace rt::pictures

#pragma once
// Uncompressed bitmap rows as BMP files and icon images store them, one reader for each depth.
// Colours is the reader's own table: whatever has a 256-entry palette.
#include <cstdint>

#include <QRgb>

namespace rt::pictures::bmp_rows {

struct Row {
    const std::uint8_t* bytes;
    QRgb* out;
    std::int64_t width;
};

// 1, 2 or 4 bits an index, the leftmost pixel in the high bits of a byte.
template <int Bits, class Colours> void readPackedIndices(const Row& row, const Colours& colours) {
    constexpr unsigned indexMask = (1u << Bits) - 1;
    std::int64_t x = 0;
    for (const std::uint8_t* byte = row.bytes; x < row.width; ++byte)
        for (int shift = 8 - Bits; shift >= 0 && x < row.width; shift -= Bits)
            row.out[x++] = colours.palette[(*byte >> shift) & indexMask];
}

template <class Colours> void readIndices8(const Row& row, const Colours& colours) {
    for (std::int64_t x = 0; x < row.width; ++x)
        row.out[x] = colours.palette[row.bytes[x]];
}

template <class Colours> void readBgr24(const Row& row, const Colours&) {
    const std::uint8_t* in = row.bytes;
    for (std::int64_t x = 0; x < row.width; ++x, in += 3)
        row.out[x] = qRgb(in[2], in[1], in[0]);
}

// Without bit fields the fourth byte is unused, never alpha.
template <class Colours> void readBgrx32(const Row& row, const Colours&) {
    const std::uint8_t* in = row.bytes;
    for (std::int64_t x = 0; x < row.width; ++x, in += 4)
        row.out[x] = qRgb(in[2], in[1], in[0]);
}

} // namespace rt::pictures::bmp_rows

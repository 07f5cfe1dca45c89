#include "runtime/core/pictures/pcx_decoder.h"

#include <algorithm>
#include <array>
#include <vector>

#include "runtime/core/bytes.h"
#include "runtime/core/pictures/picture_limits.h"

namespace rt::pictures {
namespace {

constexpr std::size_t kHeaderSize = 128;
constexpr std::size_t kPaletteSize = std::size_t{256} * 3;
constexpr std::uint8_t kPaletteMarker = 0x0C;
// A two-byte run gives at most 63 bytes.
constexpr std::int64_t kLongestRun = 63;

struct Header {
    std::uint8_t manufacturer; // constant flag, 10 = ZSoft .pcx
    std::uint8_t version;      // 3 = version 2.8 without palette, 5 = 3.0 with palette
    std::uint8_t encoding;     // 1 = run-length encoding
    std::uint8_t bitsPerPixel; // per plane
    std::uint16_t xMin, yMin, xMax, yMax;
    std::array<std::uint8_t, 48> colourMap; // 16 RGB entries for up to 16 colours
    std::uint8_t planes;
    std::uint16_t bytesPerLine; // per plane, always even by the format, not always in practice
};

std::optional<Header> readHeader(std::span<const std::uint8_t> bytes) {
    ByteReader in(bytes);
    Header h{};
    auto manufacturer = in.u8(), version = in.u8(), encoding = in.u8(), bits = in.u8();
    auto xMin = in.u16le(), yMin = in.u16le(), xMax = in.u16le(), yMax = in.u16le();
    in.skip(4); // resolution
    auto map = in.take(48);
    in.skip(1); // reserved
    auto planes = in.u8();
    auto bytesPerLine = in.u16le();
    if (!in.ok() || !in.has(kHeaderSize - in.position()))
        return std::nullopt;
    h.manufacturer = *manufacturer;
    h.version = *version;
    h.encoding = *encoding;
    h.bitsPerPixel = *bits;
    h.xMin = *xMin;
    h.yMin = *yMin;
    h.xMax = *xMax;
    h.yMax = *yMax;
    std::copy(map->begin(), map->end(), h.colourMap.begin());
    h.planes = *planes;
    h.bytesPerLine = *bytesPerLine;
    return h;
}

// Decodes run-length data into one scanline of all planes at a time. Runs may cross scanlines,
// as many writers let them; data that ends early leaves the rest zero.
class RunLengthReader {
public:
    explicit RunLengthReader(std::span<const std::uint8_t> data) : data_(data) {}
    void fill(std::span<std::uint8_t> line) {
        std::size_t done = 0;
        while (done < line.size()) {
            if (runLeft_ > 0) {
                const std::size_t n = std::min<std::size_t>(runLeft_, line.size() - done);
                std::fill_n(line.begin() + std::ptrdiff_t(done), n, runValue_);
                done += n;
                runLeft_ -= n;
                continue;
            }
            if (pos_ >= data_.size()) {
                std::fill(line.begin() + std::ptrdiff_t(done), line.end(), std::uint8_t{0});
                return;
            }
            const std::uint8_t byte = data_[pos_++];
            if ((byte & 0xC0) == 0xC0) {
                runLeft_ = byte & 0x3F;
                runValue_ = pos_ < data_.size() ? data_[pos_++] : std::uint8_t{0};
            } else {
                line[done++] = byte;
            }
        }
    }

private:
    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
    std::size_t runLeft_ = 0;
    std::uint8_t runValue_ = 0;
};

// The colours of the 16-colour EGA display, for files that carry no palette of their own.
constexpr std::array<QRgb, 16> kEgaColours = {
    0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA, 0xFFAA0000, 0xFFAA00AA, 0xFFAA5500, 0xFFAAAAAA,
    0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF, 0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF};

QList<QRgb> headerPalette(const Header& h, int colours) {
    QList<QRgb> table;
    if (colours == 2) {
        // One plane of bits is black and white; its header palette is not used.
        table = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
        return table;
    }
    const bool empty =
        std::all_of(h.colourMap.begin(), h.colourMap.end(), [](std::uint8_t v) { return v == 0; });
    for (int i = 0; i < colours; ++i) {
        if (empty)
            table.append(kEgaColours[std::size_t(i)]);
        else
            table.append(qRgb(h.colourMap[3 * std::size_t(i)], h.colourMap[3 * std::size_t(i) + 1],
                              h.colourMap[3 * std::size_t(i) + 2]));
    }
    return table;
}

Error refusePcx(Error error, const char* why) {
    return pictures::refuse("PCX", error, why);
}

// The header's claims checked against the limits and the layouts we read.
Status checkHeader(const Header& h) {
    if (h.manufacturer != 0x0A || h.encoding != 1)
        return refusePcx(Error::Unrecognised, "no ZSoft run-length signature");
    if (h.xMax < h.xMin || h.yMax < h.yMin)
        return refusePcx(Error::Corrupt, "window ending before it starts");
    const std::int64_t width = std::int64_t{h.xMax} - h.xMin + 1;
    const std::int64_t height = std::int64_t{h.yMax} - h.yMin + 1;
    if (!withinLimits(width, height))
        return refusePcx(Error::TooLarge, "size outside the limits");
    const bool bytesPerPixel8 =
        h.bitsPerPixel == 8 && (h.planes == 1 || h.planes == 3 || h.planes == 4);
    const bool bitPlanes = h.bitsPerPixel == 1 && h.planes >= 1 && h.planes <= 4;
    if (!bytesPerPixel8 && !bitPlanes)
        return refusePcx(Error::Unsupported, "bits and planes of no layout we read");
    if (h.bytesPerLine < (width * h.bitsPerPixel + 7) / 8)
        return refusePcx(Error::Corrupt, "fewer bytes a line than the width needs");
    return success();
}

// One scanline of every plane, perPlane bytes a plane, into pixels: one reader for each layout.
struct Line {
    const std::uint8_t* bytes;
    std::size_t perPlane;
    std::size_t planes;
    QRgb* out;
    int width;
};

// One plane of 8-bit indices.
void readIndices8(const Line& line, const std::array<QRgb, 256>& palette) {
    for (int x = 0; x < line.width; ++x)
        line.out[x] = palette[line.bytes[x]];
}

// Red, green and blue planes of 8 bits.
void readColourPlanes(const Line& line, const std::array<QRgb, 256>&) {
    const std::uint8_t* red = line.bytes;
    const std::uint8_t* green = red + line.perPlane;
    const std::uint8_t* blue = green + line.perPlane;
    for (int x = 0; x < line.width; ++x)
        line.out[x] = qRgb(red[x], green[x], blue[x]);
}

// And a fourth plane of alpha, as the readers that know such files take it.
void readColourAlphaPlanes(const Line& line, const std::array<QRgb, 256>&) {
    const std::uint8_t* red = line.bytes;
    const std::uint8_t* green = red + line.perPlane;
    const std::uint8_t* blue = green + line.perPlane;
    const std::uint8_t* alpha = blue + line.perPlane;
    for (int x = 0; x < line.width; ++x)
        line.out[x] = qPremultiply(qRgba(red[x], green[x], blue[x], alpha[x]));
}

// Up to four planes of bits, each plane one bit of the index.
void readBitPlanes(const Line& line, const std::array<QRgb, 256>& palette) {
    for (int x = 0; x < line.width; ++x) {
        const std::size_t byte = std::size_t(x) / 8;
        const int shift = 7 - x % 8;
        std::size_t index = 0;
        for (std::size_t plane = 0; plane < line.planes; ++plane)
            index |= std::size_t((line.bytes[plane * line.perPlane + byte] >> shift) & 1) << plane;
        line.out[x] = palette[index];
    }
}

using LineReader = void (*)(const Line&, const std::array<QRgb, 256>&);

} // namespace

Result<QImage> decodePcx(std::span<const std::uint8_t> bytes) {
    const std::optional<Header> header = readHeader(bytes);
    if (!header)
        return refusePcx(Error::Truncated, "header cut");
    const Header& h = *header;
    if (const Status checked = checkHeader(h); !checked)
        return checked.error();
    const std::int64_t width = std::int64_t{h.xMax} - h.xMin + 1;
    const std::int64_t height = std::int64_t{h.yMax} - h.yMin + 1;

    std::span<const std::uint8_t> data = bytes.subspan(kHeaderSize);
    // Every index a pixel can hold has an entry, so no lookup can leave the table.
    std::array<QRgb, 256> palette{};
    LineReader readLine = readBitPlanes;
    if (h.bitsPerPixel == 8 && h.planes == 1) {
        readLine = readIndices8;
        if (data.size() > kPaletteSize && data[data.size() - kPaletteSize - 1] == kPaletteMarker) {
            const auto colours = data.last(kPaletteSize);
            for (std::size_t i = 0; i < palette.size(); ++i)
                palette[i] = qRgb(colours[3 * i], colours[3 * i + 1], colours[3 * i + 2]);
            data = data.first(data.size() - kPaletteSize - 1);
        } else {
            // Without the palette only gray levels are left to go by.
            for (std::size_t i = 0; i < palette.size(); ++i)
                palette[i] = qRgb(int(i), int(i), int(i));
        }
    } else if (h.bitsPerPixel == 8) {
        readLine = h.planes == 4 ? readColourAlphaPlanes : readColourPlanes;
    } else {
        const QList<QRgb> colours = headerPalette(h, 1 << h.planes);
        std::copy(colours.begin(), colours.end(), palette.begin());
    }

    const std::int64_t lineBytes = std::int64_t{h.bytesPerLine} * h.planes;
    // Two bytes of data give at most kLongestRun bytes of lines: a file below that is cut.
    if (std::int64_t(data.size()) * kLongestRun < lineBytes * height * 2)
        return refusePcx(Error::TooLarge, "fewer bytes than any runs could fill the lines from");

    // Indexed pictures become RGB32 too: the canvas then paints every format alike.
    const bool alpha = h.bitsPerPixel == 8 && h.planes == 4;
    Result<QImage> picture = allocatePicture(
        width, height, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (!picture)
        return picture.error();
    QImage& image = picture.value();

    RunLengthReader runs(data);
    std::vector<std::uint8_t> line(static_cast<std::size_t>(lineBytes));
    for (int y = 0; y < image.height(); ++y) {
        runs.fill(line);
        readLine({line.data(), h.bytesPerLine, h.planes, reinterpret_cast<QRgb*>(image.scanLine(y)),
                  int(width)},
                 palette);
    }
    return picture;
}

} // namespace rt::pictures

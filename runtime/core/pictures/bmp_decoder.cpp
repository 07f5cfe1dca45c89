#include "runtime/core/pictures/bmp_decoder.h"

#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <vector>

#include "runtime/core/bytes.h"
#include "runtime/core/pictures/bmp_rows.h"
#include "runtime/core/pictures/picture_limits.h"

namespace rt::pictures {
namespace {
// Named, since a unity build shares the anonymous namespace with the other formats' readers.
namespace bmp_file {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;        // OS/2 1.x: 16-bit sizes
constexpr std::uint32_t kShortestOs2HeaderSize = 16; // OS/2 2.x, cut after the bit count
constexpr std::uint32_t kLongestOs2HeaderSize = 64;  // OS/2 2.x, every field
constexpr std::uint32_t kInfoHeaderSize = 40;        // Windows 3
constexpr std::uint32_t kMasksInHeaderSize = 52;     // Adobe's: the colour masks in the header
constexpr std::uint32_t kAlphaMaskInHeaderSize = 56; // and the alpha mask too
constexpr std::uint32_t kLargestHeaderSize = 124;    // Windows 5

// Where the info header's fields stand, counted from its size field.
constexpr std::size_t kCoreWidthField = 4; // 16-bit fields in a core header
constexpr std::size_t kCoreHeightField = 6;
constexpr std::size_t kCoreBitCountField = 10;
constexpr std::size_t kWidthField = 4;
constexpr std::size_t kHeightField = 8;
constexpr std::size_t kBitCountField = 14;
constexpr std::size_t kCompressionField = 16;
constexpr std::size_t kColoursUsedField = 32;
constexpr std::size_t kMasksField = 40; // red, green, blue, alpha

// Compression values. OS/2 2.x gives 3 and 4 other meanings (Huffman 1D, RLE24).
constexpr std::uint32_t kUncompressed = 0;
constexpr std::uint32_t kRunLength8 = 1;
constexpr std::uint32_t kRunLength4 = 2;
constexpr std::uint32_t kBitFields = 3;
constexpr std::uint32_t kAlphaBitFields = 6;

// Channels up to this wide scale through a table of their values; wider ones compute each.
constexpr int kWidestTabledChannel = 16;

enum class Kind { Core, Os2, Windows };

struct Header {
    Kind kind = Kind::Windows;
    std::int64_t width = 0;
    std::int64_t height = 0; // positive; the rows' order is in topDown
    bool topDown = false;
    int bits = 0;
    std::uint32_t compression = kUncompressed;
    std::uint32_t coloursUsed = 0;
    std::array<std::uint32_t, 4> masks{}; // red, green, blue, alpha, when bit fields
    std::size_t paletteOffset = 0;        // right after the header and any masks behind it
    std::size_t pixelOffset = 0;
};

Error refuse(Error error, const char* why) {
    return pictures::refuse("BMP", error, why);
}

std::uint32_t field32(std::span<const std::uint8_t> fields, std::size_t at) {
    return fields[at] | (fields[at + 1] << 8) | (std::uint32_t{fields[at + 2]} << 16) |
           (std::uint32_t{fields[at + 3]} << 24);
}
std::uint16_t field16(std::span<const std::uint8_t> fields, std::size_t at) {
    return std::uint16_t(fields[at] | (fields[at + 1] << 8));
}

std::optional<Kind> kindOf(std::uint32_t headerSize) {
    if (headerSize == kCoreHeaderSize)
        return Kind::Core;
    if (headerSize == kInfoHeaderSize || headerSize == kMasksInHeaderSize ||
        headerSize == kAlphaMaskInHeaderSize)
        return Kind::Windows;
    if (headerSize >= kShortestOs2HeaderSize && headerSize <= kLongestOs2HeaderSize)
        return Kind::Os2;
    if (headerSize > kLongestOs2HeaderSize && headerSize <= kLargestHeaderSize)
        return Kind::Windows;
    return std::nullopt;
}

bool bitFields(const Header& h) {
    return h.kind == Kind::Windows &&
           (h.compression == kBitFields || h.compression == kAlphaBitFields);
}

Result<Header> readHeader(std::span<const std::uint8_t> bytes) {
    ByteReader in(bytes);
    const std::uint8_t b = in.u8().value_or(0), m = in.u8().value_or(0);
    in.skip(8); // file size and two reserved words, which writers fill in loosely
    const auto pixelOffset = in.u32le();
    const auto headerSize = in.u32le();
    if (!in.ok())
        return refuse(Error::Truncated, "file header cut");
    if (b != 'B' || m != 'M')
        return refuse(Error::Unrecognised, "no BM signature");
    const std::optional<Kind> kind = kindOf(*headerSize);
    if (!kind)
        return refuse(Error::Corrupt, "unknown header size");

    // Fields the header stops short of read as zero.
    std::array<std::uint8_t, kLargestHeaderSize> fields{};
    in.seek(kFileHeaderSize);
    const auto declared = in.take(*headerSize);
    if (!in.ok())
        return refuse(Error::Truncated, "info header cut");
    std::copy(declared->begin(), declared->end(), fields.begin());

    Header h;
    h.kind = *kind;
    std::int64_t signedHeight = 0;
    if (h.kind == Kind::Core) {
        h.width = field16(fields, kCoreWidthField);
        signedHeight = field16(fields, kCoreHeightField);
        h.bits = field16(fields, kCoreBitCountField);
    } else {
        h.width = std::int32_t(field32(fields, kWidthField));
        signedHeight = std::int32_t(field32(fields, kHeightField));
        h.bits = field16(fields, kBitCountField);
        h.compression = field32(fields, kCompressionField);
        h.coloursUsed = field32(fields, kColoursUsedField);
    }
    if (bitFields(h)) {
        // A Windows 3 header has the masks behind it; later ones hold them.
        const std::size_t masksEnd = kMasksField + (h.compression == kAlphaBitFields ? 16 : 12);
        if (masksEnd > *headerSize) {
            const auto behind = in.take(masksEnd - *headerSize);
            if (!in.ok())
                return refuse(Error::Truncated, "bit-field masks cut");
            std::copy(behind->begin(), behind->end(), fields.begin() + *headerSize);
        }
        for (std::size_t i = 0; i < 4; ++i)
            h.masks[i] = field32(fields, kMasksField + 4 * i);
    }
    h.paletteOffset = in.position();
    h.pixelOffset = *pixelOffset;
    h.topDown = signedHeight < 0;
    h.height = signedHeight < 0 ? -signedHeight : signedHeight;
    return h;
}

struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint64_t largest = 0;           // the channel's largest value, 2^n − 1
    std::vector<std::uint8_t> levels{0}; // 0..255 for each value, for channels of up to 16 bits
    std::uint8_t operator()(std::uint32_t pixel) const {
        const std::uint32_t value = (pixel & mask) >> shift;
        if (value < levels.size())
            return levels[value];
        return scaled(value);
    }
    // round(value × 255 / largest), exact for every width up to 32 bits.
    std::uint8_t scaled(std::uint64_t value) const {
        return std::uint8_t((value * 255 * 2 + largest) / (2 * largest));
    }
};

// A mask is one run of bits within the pixel, of any width up to 32.
Result<Channel> channelOf(std::uint32_t mask) {
    Channel channel;
    channel.mask = mask;
    if (mask == 0)
        return channel;
    while (((mask >> channel.shift) & 1) == 0)
        ++channel.shift;
    const std::uint64_t run = mask >> channel.shift;
    if ((run & (run + 1)) != 0)
        return refuse(Error::Corrupt, "bit-field mask of more than one run of bits");
    int width = 0;
    while (width < 32 && ((run >> width) & 1) != 0)
        ++width;
    channel.largest = (std::uint64_t{1} << width) - 1;
    if (width > kWidestTabledChannel)
        return channel;
    // Filled apart and moved in: GCC 12 at -O3 takes a resize of the one-entry table for an
    // out-of-bounds write (-Warray-bounds).
    std::vector<std::uint8_t> levels(std::size_t(channel.largest) + 1);
    for (std::uint64_t value = 0; value <= channel.largest; ++value)
        levels[std::size_t(value)] = channel.scaled(value);
    channel.levels = std::move(levels);
    return channel;
}

struct Channels {
    Channel red, green, blue, alpha;
    bool hasAlpha() const { return alpha.mask != 0; }
    QRgb operator()(std::uint32_t pixel) const {
        if (!hasAlpha())
            return qRgb(red(pixel), green(pixel), blue(pixel));
        return qPremultiply(qRgba(red(pixel), green(pixel), blue(pixel), alpha(pixel)));
    }
};

Result<Channels> channelsOf(const Header& h) {
    std::array<std::uint32_t, 4> masks = h.masks;
    if (!bitFields(h))
        masks = h.bits == 16 ? std::array<std::uint32_t, 4>{0x7C00, 0x03E0, 0x001F, 0}
                             : std::array<std::uint32_t, 4>{0xFF0000, 0xFF00, 0xFF, 0};
    const std::uint64_t pixelBits = (std::uint64_t{1} << h.bits) - 1;
    std::uint32_t seen = 0;
    for (std::uint32_t mask : masks) {
        if (mask & ~pixelBits)
            return refuse(Error::Corrupt, "bit-field mask outside the pixel");
        if (mask & seen)
            return refuse(Error::Corrupt, "bit-field masks overlap");
        seen |= mask;
    }
    Channels channels;
    Channel* targets[4] = {&channels.red, &channels.green, &channels.blue, &channels.alpha};
    for (std::size_t i = 0; i < 4; ++i) {
        Result<Channel> channel = channelOf(masks[i]);
        if (!channel)
            return channel.error();
        *targets[i] = std::move(channel).value();
    }
    return channels;
}

// Every index a pixel can hold has an entry: those the file does not give are black.
std::array<QRgb, 256> paletteOf(const Header& h, std::span<const std::uint8_t> bytes) {
    std::array<QRgb, 256> palette;
    palette.fill(qRgb(0, 0, 0));
    if (h.bits > 8)
        return palette;
    const std::size_t possible = std::size_t{1} << h.bits;
    std::size_t declared =
        h.coloursUsed == 0 ? possible : std::min<std::size_t>(h.coloursUsed, possible);
    const std::size_t entrySize = h.kind == Kind::Core ? 3 : 4;
    // The palette ends where the pixels begin.
    declared = std::min(declared, (h.pixelOffset - h.paletteOffset) / entrySize);
    for (std::size_t i = 0; i < declared; ++i) {
        const std::uint8_t* entry = bytes.data() + h.paletteOffset + i * entrySize;
        palette[i] = qRgb(entry[2], entry[1], entry[0]);
    }
    return palette;
}

// How one stored row becomes pixels: one reader for each depth.
using bmp_rows::Row;
struct Colours {
    std::array<QRgb, 256> palette;
    Channels channels;
};
using RowReader = void (*)(const Row&, const Colours&);
template <int Bits>
constexpr RowReader readPackedIndices = bmp_rows::readPackedIndices<Bits, Colours>;
constexpr RowReader readIndices8 = bmp_rows::readIndices8<Colours>;
constexpr RowReader readBgr24 = bmp_rows::readBgr24<Colours>;
constexpr RowReader readBgrx32 = bmp_rows::readBgrx32<Colours>;

void readFields16(const Row& row, const Colours& colours) {
    const std::uint8_t* in = row.bytes;
    for (std::int64_t x = 0; x < row.width; ++x, in += 2)
        row.out[x] = colours.channels(std::uint32_t(in[0] | (in[1] << 8)));
}

void readFields32(const Row& row, const Colours& colours) {
    const std::uint8_t* in = row.bytes;
    for (std::int64_t x = 0; x < row.width; ++x, in += 4)
        row.out[x] = colours.channels(std::uint32_t(in[0]) | (std::uint32_t(in[1]) << 8) |
                                      (std::uint32_t(in[2]) << 16) | (std::uint32_t(in[3]) << 24));
}

RowReader rowReaderOf(const Header& h) {
    switch (h.bits) {
    case 1:
        return readPackedIndices<1>;
    case 2:
        return readPackedIndices<2>;
    case 4:
        return readPackedIndices<4>;
    case 8:
        return readIndices8;
    case 16:
        return readFields16;
    case 24:
        return readBgr24;
    default:
        return bitFields(h) ? readFields32 : readBgrx32;
    }
}

Result<QImage> readUncompressed(const Header& h, std::span<const std::uint8_t> bytes) {
    const std::int64_t rowBytes = (h.width * h.bits + 7) / 8;
    const std::int64_t stride = (rowBytes + 3) / 4 * 4;
    // The last row may go without its padding.
    if (stride * (h.height - 1) + rowBytes > std::int64_t(bytes.size() - h.pixelOffset))
        return refuse(Error::TooLarge, "fewer pixel bytes than the picture needs");
    Colours colours{paletteOf(h, bytes), {}};
    if (h.bits == 16 || bitFields(h)) {
        Result<Channels> channels = channelsOf(h);
        if (!channels)
            return channels.error();
        colours.channels = std::move(channels).value();
    }
    const RowReader readRow = rowReaderOf(h);

    const bool alpha = colours.channels.hasAlpha();
    Result<QImage> picture = allocatePicture(
        h.width, h.height, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (!picture)
        return picture.error();
    QImage& image = picture.value();
    for (std::int64_t row = 0; row < h.height; ++row) {
        const std::int64_t y = h.topDown ? row : h.height - 1 - row;
        readRow({bytes.data() + h.pixelOffset + row * stride,
                 reinterpret_cast<QRgb*>(image.scanLine(int(y))), h.width},
                colours);
    }
    return picture;
}

// Pixels the data skips with a jump or an early end of line, or never reaches, stay transparent:
// the canvas's background shows there, as where other readers draw nothing. Jumps let a few bytes
// stand for any number of pixels, which the pixel limit alone bounds. One reader for RLE8 and one
// for RLE4, whose runs alternate the two indices of their byte and whose absolute runs pack two
// indices a byte.
template <int Bits>
Result<QImage> readRunLength(const Header& h, std::span<const std::uint8_t> bytes) {
    static_assert(Bits == 4 || Bits == 8);
    constexpr bool fourBits = Bits == 4;
    const std::span<const std::uint8_t> data = bytes.subspan(h.pixelOffset);
    const std::array<QRgb, 256> palette = paletteOf(h, bytes);
    Result<QImage> picture =
        allocatePicture(h.width, h.height, QImage::Format_ARGB32_Premultiplied);
    if (!picture)
        return picture.error();
    QImage& image = picture.value();
    image.fill(Qt::transparent);

    std::int64_t x = 0, row = 0, written = 0;
    QRgb* line = nullptr;
    std::int64_t lineRow = -1;
    auto put = [&](unsigned index) {
        if (x < h.width && row < h.height) {
            if (lineRow != row) {
                lineRow = row;
                line = reinterpret_cast<QRgb*>(
                    image.scanLine(int(h.topDown ? row : h.height - 1 - row)));
            }
            line[x] = palette[index];
            ++written;
        }
        ++x;
    };
    std::size_t pos = 0;
    while (row < h.height && pos + 2 <= data.size()) {
        const std::uint8_t count = data[pos], value = data[pos + 1];
        pos += 2;
        if (count > 0) { // a run of one index, or of two alternating in RLE4
            const unsigned first = fourBits ? value >> 4 : value;
            const unsigned second = fourBits ? value & 0x0F : value;
            const std::int64_t shown = std::clamp<std::int64_t>(h.width - x, 0, count);
            for (std::int64_t i = 0; i < shown; ++i)
                put(i % 2 == 0 ? first : second);
            x += count - shown;
        } else if (value == 0) { // end of line
            x = 0;
            ++row;
        } else if (value == 1) { // end of bitmap
            break;
        } else if (value == 2) { // jump right and up
            if (pos + 2 > data.size())
                break;
            x += data[pos];
            row += data[pos + 1];
            pos += 2;
        } else { // absolute: value indices, padded to a 16-bit boundary
            const std::size_t length = fourBits ? (value + 1u) / 2 : value;
            const std::size_t available = std::min(length, data.size() - pos);
            const std::size_t indices =
                fourBits ? std::min<std::size_t>(value, 2 * available) : available;
            for (std::size_t i = 0; i < indices; ++i) {
                if (x >= h.width) {
                    x += std::int64_t(indices - i);
                    break;
                }
                put(fourBits ? (data[pos + i / 2] >> (i % 2 == 0 ? 4 : 0)) & 0x0F : data[pos + i]);
            }
            if (available < length)
                break;
            pos += length + length % 2;
        }
    }
    // Every pixel given: nothing transparent is left, and the bits already read as RGB32.
    if (written == h.width * h.height)
        image.reinterpretAsFormat(QImage::Format_RGB32);
    return picture;
}

// What the header says, checked against the limits, the file and the combinations the formats
// allow, before anything is allocated.
Status checkHeader(const Header& h, std::size_t fileSize) {
    if (h.bits != 1 && h.bits != 2 && h.bits != 4 && h.bits != 8 && h.bits != 16 && h.bits != 24 &&
        h.bits != 32)
        return refuse(Error::Unsupported, "bit count");
    if (!withinLimits(h.width, h.height))
        return refuse(Error::TooLarge, "size outside the limits");
    if (h.pixelOffset < h.paletteOffset)
        return refuse(Error::Corrupt, "pixel offset inside the header");
    if (h.pixelOffset >= fileSize)
        return refuse(Error::Truncated, "pixel offset past the end");
    switch (h.compression) {
    case kUncompressed:
        return success();
    case kBitFields:
    case kAlphaBitFields:
        if (h.kind != Kind::Windows)
            return refuse(Error::Unsupported, "OS/2 Huffman or RLE24 compression");
        if (h.bits != 16 && h.bits != 32)
            return refuse(Error::Corrupt, "bit fields of neither 16 nor 32 bits");
        return success();
    case kRunLength8:
    case kRunLength4:
        if (h.bits != (h.compression == kRunLength8 ? 8 : 4))
            return refuse(Error::Corrupt, "run-length data of the wrong bit count");
        return success();
    default:
        return refuse(Error::Unsupported, "compression");
    }
}

Result<QImage> decode(std::span<const std::uint8_t> bytes) {
    const Result<Header> header = readHeader(bytes);
    if (!header)
        return header.error();
    const Header& h = header.value();
    if (const Status checked = checkHeader(h, bytes.size()); !checked)
        return checked.error();
    switch (h.compression) {
    case kRunLength8:
        return readRunLength<8>(h, bytes);
    case kRunLength4:
        return readRunLength<4>(h, bytes);
    default:
        return readUncompressed(h, bytes);
    }
}

// A packed DIB is a file without its 14-byte header: one is put in front, with the rows' offset
// the info header, its masks and its colour table give.
Result<QImage> decodePacked(std::span<const std::uint8_t> dib) {
    std::vector<std::uint8_t> file;
    try {
        file.resize(kFileHeaderSize + dib.size());
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    auto put32 = [&file](std::size_t at, std::uint64_t value) {
        for (int i = 0; i < 4; ++i)
            file[at + std::size_t(i)] = std::uint8_t(value >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, std::min<std::uint64_t>(file.size(), 0xFFFFFFFF));
    std::copy(dib.begin(), dib.end(), file.begin() + kFileHeaderSize);
    const Result<Header> header = readHeader(file);
    if (!header)
        return header.error();
    const Header& h = header.value();
    // Up to 8 bits a pixel a missing count means every index; above, only the count's entries.
    std::uint64_t entries = h.coloursUsed;
    if (h.bits <= 8) {
        const std::uint64_t possible = std::uint64_t{1} << std::max(h.bits, 0);
        entries = entries == 0 ? possible : std::min(entries, possible);
    }
    const std::uint64_t entrySize = h.kind == Kind::Core ? 3 : 4;
    const std::uint64_t pixelOffset = h.paletteOffset + entries * entrySize;
    if (pixelOffset >= file.size())
        return refuse(Error::Truncated, "no rows after the colour table");
    put32(10, pixelOffset);
    return decode(file);
}

} // namespace bmp_file
} // namespace

Result<QImage> decodeBmp(std::span<const std::uint8_t> bytes) {
    return bmp_file::decode(bytes);
}

Result<QImage> decodeDib(std::span<const std::uint8_t> dib) {
    return bmp_file::decodePacked(dib);
}

} // namespace rt::pictures

#include "runtime/core/pictures/exif_orientation.h"

#include <cstring>

namespace rt::pictures {
namespace {

constexpr std::uint8_t kExifSignature[6] = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::uint16_t kTiffMagic = 42;
constexpr std::size_t kTiffHeaderBytes = 8;
constexpr std::size_t kIfdEntryBytes = 12;
constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kTypeShort = 3;
// IFD0 and the thumbnail's IFD1 are all a camera writes; a longer chain, a loop among them, is
// damage.
constexpr std::size_t kMaxIfds = 8;

constexpr std::uint8_t kMarkerStart = 0xFF;
constexpr std::uint8_t kApp1 = 0xE1;
constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kEndOfImage = 0xD9;
constexpr std::uint8_t kTem = 0x01;
constexpr std::uint8_t kFirstRestart = 0xD0;
constexpr std::uint8_t kLastRestart = 0xD7;

// The TIFF structure inside the segment, in its own byte order; every read is checked against
// its length, which is what every offset is measured from.
class Tiff {
public:
    explicit Tiff(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool readOrder() {
        if (bytes_.size() < kTiffHeaderBytes)
            return false;
        if (bytes_[0] == 'I' && bytes_[1] == 'I')
            little_ = true;
        else if (bytes_[0] == 'M' && bytes_[1] == 'M')
            little_ = false;
        else
            return false;
        return word(2) == kTiffMagic;
    }
    bool fits(std::uint64_t offset, std::uint64_t count) const {
        return offset <= bytes_.size() && count <= bytes_.size() - offset;
    }
    // Callers check fits() first.
    std::uint16_t word(std::uint64_t offset) const {
        const std::uint8_t a = bytes_[offset], b = bytes_[offset + 1];
        return std::uint16_t(little_ ? a | (b << 8) : (a << 8) | b);
    }
    std::uint32_t longWord(std::uint64_t offset) const {
        const std::uint32_t first = word(offset), second = word(offset + 2);
        return little_ ? first | (second << 16) : (first << 16) | second;
    }

private:
    std::span<const std::uint8_t> bytes_;
    bool little_ = true;
};

// IFD0's Orientation entry, 0 where it has none or one of another type or count.
std::uint16_t orientationEntry(const Tiff& tiff, std::uint64_t entries, std::uint16_t count) {
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::uint64_t entry = entries + std::uint64_t{i} * kIfdEntryBytes;
        if (tiff.word(entry) != kOrientationTag)
            continue;
        if (tiff.word(entry + 2) != kTypeShort || tiff.longWord(entry + 4) != 1)
            return 0;
        // A SHORT of count 1 stands in the first two bytes of the value field.
        return tiff.word(entry + 8);
    }
    return 0;
}

} // namespace

Orientation exifOrientation(std::span<const std::uint8_t> app1Payload) {
    if (app1Payload.size() < sizeof kExifSignature ||
        std::memcmp(app1Payload.data(), kExifSignature, sizeof kExifSignature) != 0)
        return Orientation::AsStored;
    Tiff tiff(app1Payload.subspan(sizeof kExifSignature));
    if (!tiff.readOrder())
        return Orientation::AsStored;

    std::size_t ifds = 0;
    std::uint16_t value = 0;
    std::uint64_t offset = tiff.longWord(4);
    // IFD0 must be there; a next-IFD offset of 0 ends the chain after it.
    do {
        if (ifds == kMaxIfds || offset < kTiffHeaderBytes)
            return Orientation::AsStored;
        if (!tiff.fits(offset, 2))
            return Orientation::AsStored;
        const std::uint16_t count = tiff.word(offset);
        const std::uint64_t entries = offset + 2;
        const std::uint64_t next = entries + std::uint64_t{count} * kIfdEntryBytes;
        if (!tiff.fits(entries, std::uint64_t{count} * kIfdEntryBytes + 4))
            return Orientation::AsStored;
        if (ifds == 0)
            value = orientationEntry(tiff, entries, count);
        ++ifds;
        offset = tiff.longWord(next);
    } while (offset != 0);

    if (value < 1 || value > 8)
        return Orientation::AsStored;
    return static_cast<Orientation>(value);
}

Orientation jpegOrientation(std::span<const std::uint8_t> file) {
    if (file.size() < 2 || file[0] != kMarkerStart || file[1] != 0xD8)
        return Orientation::AsStored;
    std::size_t pos = 2;
    // The segments before the first scan, as libjpeg finds them: bytes that are no marker and
    // fill bytes skipped, then a marker, then a length that counts itself.
    while (pos < file.size()) {
        while (pos < file.size() && file[pos] != kMarkerStart)
            ++pos;
        while (pos < file.size() && file[pos] == kMarkerStart)
            ++pos;
        if (pos >= file.size())
            break;
        const std::uint8_t marker = file[pos++];
        // A stuffed zero: no marker.
        if (marker == 0)
            continue;
        if (marker == kTem || (marker >= kFirstRestart && marker <= kLastRestart))
            continue;
        if (marker == kStartOfScan || marker == kEndOfImage)
            return Orientation::AsStored;
        if (pos + 2 > file.size())
            break;
        const std::size_t length = std::size_t{file[pos]} << 8 | file[pos + 1];
        if (length < 2 || length > file.size() - pos)
            return Orientation::AsStored;
        const std::span<const std::uint8_t> payload = file.subspan(pos + 2, length - 2);
        if (marker == kApp1 && payload.size() >= sizeof kExifSignature &&
            std::memcmp(payload.data(), kExifSignature, sizeof kExifSignature) == 0)
            return exifOrientation(payload);
        pos += length;
    }
    return Orientation::AsStored;
}

} // namespace rt::pictures

/*
 * Converts between UTF-16 text and GB18030 bytes, with generated tables for the Basic Multilingual
 * Plane and plain arithmetic above it. Decoding looks two-byte forms up directly and finds
 * four-byte forms by binary search over runs; encoding uses a reverse table built from the same
 * data on first use. Both directions share one linear numbering of the four-byte forms, so its
 * place values must stay the same in both.
 */
#include "runtime/core/gb18030/gb18030.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "runtime/core/gb18030/gb18030_tables.h"

namespace rt::gb18030 {
namespace {

// Four-byte forms from 90 30 81 30 on are U+10000 onwards, in order.
constexpr std::uint32_t kSupplementaryStart = (0x90 - 0x81) * 12600;
// Table positions stay below 126 × 190 = 23940 and linear indices of the plane below 39420, so the
// top bit is free to tell the two kinds of entry apart.
constexpr std::uint32_t kTwoByteMark = 0x80000000u;

// 0x7F is no trail byte, so the second range subtracts one more to close the gap: 0x7E gives 62
// and 0x80 gives 63. Other bytes give -1.
int trailIndex(unsigned char c) {
    if (c >= 0x40 && c <= 0x7E)
        return c - 0x40;
    if (c >= 0x80 && c <= 0xFE)
        return c - 0x41;
    return -1;
}

// For each BMP code unit: kTwoByteMark | table position, or 1 + four-byte linear index, or 0.
const std::array<std::uint32_t, 0x10000>& reverseTable() {
    static const auto table = [] {
        auto built = std::make_unique<std::array<std::uint32_t, 0x10000>>();
        built->fill(0);
        // Walking backwards lets the lowest index win where a code unit occurs twice. The added 1
        // keeps linear index 0 apart from an empty entry.
        for (std::size_t i = kFourByteRunCount; i-- > 0;) {
            const FourByteRun& run = kFourByteRuns[i];
            for (std::uint32_t k = 0; k < run.length; ++k)
                (*built)[run.point + k] = run.index + k + 1;
        }
        // Two-byte forms win where a code unit had both.
        for (std::uint32_t i = kLeadCount * kTrailCount; i-- > 0;)
            if (kTwoByte[i] != 0xFFFD)
                (*built)[kTwoByte[i]] = kTwoByteMark | i;
        return built;
    }();
    return *table;
}

// Splits the index by the place values 12600, 1260 and 10. U+10000 has index 189000, which gives
// 15, 0, 0, 0 and so the bytes 90 30 81 30.
void appendFourByte(std::string& out, std::uint32_t index) {
    out.push_back(static_cast<char>(0x81 + index / 12600));
    out.push_back(static_cast<char>(0x30 + index / 1260 % 10));
    out.push_back(static_cast<char>(0x81 + index / 10 % 126));
    out.push_back(static_cast<char>(0x30 + index % 10));
}

// kNone where the form has no character.
constexpr char32_t kNone = 0x110000;

char32_t fourByteBmp(std::uint32_t index) {
    const FourByteRun* end = kFourByteRuns + kFourByteRunCount;
    // The search finds the first run that starts after the index, so only the run before it can
    // hold the index. The index may still lie in the gap behind that run.
    const FourByteRun* run =
        std::upper_bound(kFourByteRuns, end, index,
                         [](std::uint32_t i, const FourByteRun& r) { return i < r.index; });
    if (run == kFourByteRuns)
        return kNone;
    --run;
    return index < run->index + run->length
               ? static_cast<char32_t>(run->point + (index - run->index))
               : kNone;
}

} // namespace

std::string encode(QStringView text) {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()) * 2);
    const auto& reverse = reverseTable();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x80) {
            out.push_back(static_cast<char>(unit));
            continue;
        }
        // Pairs are taken before the table lookup, which knows single code units only.
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            const char32_t point = QChar::surrogateToUcs4(unit, text[i + 1].unicode());
            ++i;
            appendFourByte(out, kSupplementaryStart + (point - 0x10000));
            continue;
        }
        const std::uint32_t entry = reverse[unit];
        if (entry & kTwoByteMark) {
            const std::uint32_t position = entry & ~kTwoByteMark;
            const std::uint32_t trail = position % kTrailCount;
            out.push_back(static_cast<char>(0x81 + position / kTrailCount));
            // Steps over 0x7F, the inverse of trailIndex: 62 gives 0x7E and 63 gives 0x80.
            out.push_back(static_cast<char>(trail < 0x3F ? 0x40 + trail : 0x41 + trail));
        } else if (entry != 0) {
            appendFourByte(out, entry - 1);
        } else {
            out.push_back('?');
        }
    }
    return out;
}

QString decode(std::string_view bytes) {
    QString out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char c = at(i);
        if (c < 0x80) {
            out.append(QChar(c));
            ++i;
            continue;
        }
        char32_t point = kNone;
        std::size_t used = 1;
        if (isLeadByte(c) && i + 1 < bytes.size()) {
            const int trail = trailIndex(at(i + 1));
            if (trail >= 0) {
                point = kTwoByte[(c - 0x81) * kTrailCount + static_cast<unsigned>(trail)];
                // Both bytes are used up even where the table holds 0xFFFD, so such a pair becomes
                // a single U+FFFD.
                used = 2;
            } else if (isDigitByte(at(i + 1)) && i + 3 < bytes.size() && isLeadByte(at(i + 2)) &&
                       isDigitByte(at(i + 3))) {
                // The inverse of appendFourByte: 84 31 A4 39 gives ((3 × 10 + 1) × 126 + 35) × 10
                // + 9 = 39419, the last index of the plane.
                const std::uint32_t index =
                    (((c - 0x81u) * 10 + (at(i + 1) - 0x30u)) * 126 + (at(i + 2) - 0x81u)) * 10 +
                    (at(i + 3) - 0x30u);
                if (index < kFourByteBmpCount)
                    point = fourByteBmp(index);
                else if (index >= kSupplementaryStart && index - kSupplementaryStart < 0x100000)
                    point = 0x10000 + (index - kSupplementaryStart);
                // Without a character only the lead byte is replaced, and the digit after it is
                // decoded again as ASCII.
                if (point != kNone)
                    used = 4;
            }
        }
        if (point == kNone) {
            out.append(QChar(0xFFFD));
        } else if (point > 0xFFFF) {
            out.append(QChar(QChar::highSurrogate(point)));
            out.append(QChar(QChar::lowSurrogate(point)));
        } else {
            out.append(QChar(static_cast<char16_t>(point)));
        }
        i += used;
    }
    return out;
}

} // namespace rt::gb18030

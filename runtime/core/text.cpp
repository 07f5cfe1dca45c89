/*
 * Moves texts between GBK bytes and QString, and reads numbers out of them. Everything that
 * arrives as UTF-8 or QString passes through the gb18030 encoder, while fromGbk takes its bytes
 * unchecked. For numbers, toNumber folds the bytes to ASCII first, marks the longest numeric
 * prefix by hand and gives just that range to std::from_chars. Its result may be infinite, which
 * truncateToInt saturates.
 */
#include "runtime/core/text.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "runtime/core/gb18030/gb18030.h"

namespace rt {

Text Text::fromGbk(std::string bytes) {
    return Text(std::move(bytes));
}

Text Text::fromUtf8(std::string_view utf8) {
    return fromQString(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

Text Text::fromQString(QStringView text) {
    return Text(gb18030::encode(text));
}

QString Text::toQString() const {
    return gb18030::decode(bytes_);
}

namespace {

// Folds full-width forms to ASCII, walking whole characters so a trail byte is never taken for
// a character of its own.
std::string foldFullWidth(const std::string& in) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size();) {
        const auto c = static_cast<unsigned char>(in[i]);
        // A lead byte at the very end has no partner and is copied alone, so in[i + 1] below stays
        // in range.
        if (!gb18030::isLeadByte(c) || i + 1 >= in.size()) {
            out.push_back(in[i]);
            ++i;
            continue;
        }
        const auto c2 = static_cast<unsigned char>(in[i + 1]);
        if (gb18030::isDigitByte(c2) && i + 3 < in.size()) { // GB18030 four-byte sequence
            out.append(in, i, 4);
            i += 4;
            continue;
        }
        // Row A3 mirrors printable ASCII with the high bit set: A3 B1 gives B1 - 80 = 31, the
        // digit 1.
        if (c == 0xA3 && c2 >= 0xA1 && c2 <= 0xFE) {
            out.push_back(static_cast<char>(c2 - 0x80));
        } else if (c == 0xA1 && c2 == 0xA1) {
            out.push_back(' ');
        } else {
            out.append(in, i, 2);
        }
        i += 2;
    }
    return out;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

double toNumber(const Text& text) {
    const std::string s = foldFullWidth(text.bytes());
    std::size_t i = 0;
    while (i < s.size() && isBlank(s[i]))
        ++i;
    bool negative = false;
    // The sign is taken off here because std::from_chars accepts no leading plus; a second sign
    // leaves no digits and gives 0.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    const std::size_t mantissaStart = i;
    std::size_t digits = 0;
    while (i < s.size() && isDigit(s[i])) {
        ++i;
        ++digits;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) {
            ++i;
            ++digits;
        }
    }
    // Without a digit on either side of the point there is no number; this also keeps "inf" and
    // "nan" from reaching std::from_chars.
    if (digits == 0)
        return 0.0;
    std::size_t end = i;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            ++j;
        // An exponent counts only with a digit behind it: "2e+" reads as 2, "2e+1" as 20.
        if (j < s.size() && isDigit(s[j])) {
            while (j < s.size() && isDigit(s[j]))
                ++j;
            end = j;
        }
    }
    const char* first = s.data() + mantissaStart;
    const char* last = s.data() + end;
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    // std::from_chars leaves value unchanged when out of range, so the side is worked out here:
    // "1e400" has magnitude 1 + 400 and gives infinity, "0.001e-400" has -2 - 400 and gives 0.
    if (ec == std::errc::result_out_of_range) {
        // Decide between overflow and underflow from the decimal magnitude.
        long long magnitude = 0;
        const char* p = first;
        while (p < last && (*p == '0'))
            ++p;
        if (p < last && isDigit(*p)) {
            while (p < last && isDigit(*p)) {
                ++magnitude;
                ++p;
            }
        } else if (p < last && *p == '.') {
            ++p;
            while (p < last && *p == '0') {
                --magnitude;
                ++p;
            }
        }
        const char* e = first;
        while (e < last && *e != 'e' && *e != 'E')
            ++e;
        if (e < last) {
            long long exponent = 0;
            // The integer std::from_chars takes a minus but no plus, so a plus is stepped over.
            std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), last, exponent);
            magnitude += exponent;
        }
        value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc() || ptr != last) {
        value = 0.0;
    }
    return negative ? -value : value;
}

std::int32_t truncateToInt(double value) {
    if (std::isnan(value))
        return 0;
    // The limits are tested before the cast, since casting a double outside the target range is
    // undefined.
    if (value >= 2147483647.0)
        return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

Text fromInteger(std::int64_t value) {
    return Text::fromGbk(std::to_string(value));
}

} // namespace rt

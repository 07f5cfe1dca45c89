#pragma once
// GB18030 conversion of our own, the same on every system: Windows has no GB18030 code page
// everywhere (wine lacks 54936) and Qt's Windows builds come without ICU.
#include <string>
#include <string_view>

#include <QString>

namespace rt::gb18030 {

// A lone surrogate becomes '?'.
std::string encode(QStringView text);
// A byte that starts no valid form becomes U+FFFD and decoding goes on at the next byte.
QString decode(std::string_view bytes);

// The first byte of a two- or four-byte form, and the third of a four-byte form.
constexpr bool isLeadByte(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}
// The second and fourth byte of a four-byte form.
constexpr bool isDigitByte(unsigned char c) {
    return c >= 0x30 && c <= 0x39;
}

} // namespace rt::gb18030

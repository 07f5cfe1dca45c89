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

} // namespace rt::gb18030

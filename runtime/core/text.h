#pragma once
// Texts of the program: GBK byte strings. Characters GBK cannot hold are kept as GB18030
// four-byte sequences (GB18030 equals GBK for every GBK character), so nothing typed is lost.
// Conversion to QString happens only at the widget and file-system boundary.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <QString>

namespace rt {

class Text {
public:
    Text() = default;
    static Text fromGbk(std::string bytes);
    // Source literals are UTF-8.
    static Text fromUtf8(std::string_view utf8);
    static Text fromQString(QStringView text);

    QString toQString() const;
    const std::string& bytes() const { return bytes_; }
    bool empty() const { return bytes_.empty(); }
    std::size_t size() const { return bytes_.size(); }

    friend bool operator==(const Text&, const Text&) = default;

private:
    explicit Text(std::string bytes) : bytes_(std::move(bytes)) {}
    std::string bytes_;
};

// A text that may have no value, which reads as the empty text.
using OptionalText = std::optional<Text>;
inline const Text& read(const OptionalText& text) {
    static const Text none;
    return text ? *text : none;
}

// Replaces a stored text: the new value is made by the caller first, then the old one goes.
inline void replace(OptionalText& stored, Text fresh) {
    stored = std::move(fresh);
}

// Full-width ASCII forms and the full-width blank become their one-byte forms, then the longest
// decimal prefix (blanks, sign, digits, point, exponent) is read; no such prefix gives 0.
double toNumber(const Text& text);
// Truncation toward zero, saturated to the 32-bit range (NaN gives 0).
std::int32_t truncateToInt(double value);
Text fromInteger(std::int64_t value);
template <class... Parts> Text concat(const Parts&... parts) {
    std::string joined;
    (joined.append(static_cast<const Text&>(parts).bytes()), ...);
    return Text::fromGbk(std::move(joined));
}

} // namespace rt

#pragma once
// The program's values at the widget boundary: colour values, outer sizes and line breaks.
#include <algorithm>
#include <cstdint>

#include <QColor>
#include <QString>

namespace rt::gui {

// 0x00BBGGRR: red in bits 0..7, green in 8..15, blue in 16..23.
using ColourValue = std::uint32_t;

// The largest width or height a window or control takes; a larger value is taken as this one.
// Below it an extent stays a 16-bit window coordinate on every system, and the 24-bit BMP of a
// canvas that large (54 + 97884 x 32627 bytes) still fits the format's 32-bit file size.
inline constexpr int kMaxOuterSize = 32627;

inline int clampOuterSize(int size) {
    return std::clamp(size, 0, kMaxOuterSize);
}

inline QColor toQColor(ColourValue value) {
    return QColor(static_cast<int>(value & 0xFFu), static_cast<int>((value >> 8) & 0xFFu),
                  static_cast<int>((value >> 16) & 0xFFu));
}

inline ColourValue toColourValue(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    return static_cast<ColourValue>(rgb.red()) | (static_cast<ColourValue>(rgb.green()) << 8) |
           (static_cast<ColourValue>(rgb.blue()) << 16);
}

// The program writes line breaks as "\r\n"; Qt's text widgets hold "\n".
inline QString toWidgetLines(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}
inline QString toProgramLines(QString text) {
    text.replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
    text.replace(QChar(QChar::LineSeparator), QLatin1Char('\n'));
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

// The system's button-face colour: the background of the window and of every control.
QColor buttonFaceColour();

} // namespace rt::gui

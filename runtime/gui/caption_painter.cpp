#include "runtime/gui/caption_painter.h"

#include <QPainter>

#include "runtime/gui/fonts.h"

namespace rt::gui {

namespace {

constexpr double kTenthsPerDegree = 10.0;

// Qt breaks lines at QChar::LineSeparator; a line break of the text is "\r\n", and a lone CR or
// LF counts as one too.
QString withLineSeparators(const QString& text) {
    QString lines;
    lines.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r') {
            lines.append(QChar::LineSeparator);
            if (i + 1 < text.size() && text.at(i + 1) == u'\n') {
                ++i;
            }
        } else if (c == u'\n') {
            lines.append(QChar::LineSeparator);
        } else {
            lines.append(c);
        }
    }
    return lines;
}

} // namespace

QColor colourOf(std::uint32_t colourValue) {
    return QColor(static_cast<int>(colourValue & 0xFFu),
                  static_cast<int>((colourValue >> 8) & 0xFFu),
                  static_cast<int>((colourValue >> 16) & 0xFFu));
}

void paintCaption(QPainter& painter, const QRect& rect, const Text& text, std::uint32_t colourValue,
                  const std::optional<FontDescription>& font) {
    if (text.empty() || rect.isEmpty()) {
        return;
    }
    std::optional<QFont> made = font ? font->toFont() : std::nullopt;
    const std::int32_t angle = font ? font->angle() : 0;

    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.setFont(made ? *made : defaultInterfaceFont());
    painter.setPen(colourOf(colourValue));
    painter.setBrush(Qt::NoBrush);
    painter.setBackgroundMode(Qt::TransparentMode);
    QRect layoutRect = rect;
    if (angle != 0) {
        // The text block turns about its top-left corner; the clip stays the rectangle.
        painter.translate(rect.topLeft());
        painter.rotate(-angle / kTenthsPerDegree);
        layoutRect.moveTopLeft(QPoint(0, 0));
    }
    painter.drawText(layoutRect,
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic,
                     withLineSeparators(text.toQString()));
    painter.restore();
}

} // namespace rt::gui

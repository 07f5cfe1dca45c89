#include "runtime/gui/caption_painter.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>

#include "runtime/gui/fonts.h"

namespace rt::gui {

namespace {

constexpr double kTenthsPerDegree = 10.0;
constexpr int kLayoutFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic;
// Overhang allowed for beyond the advance box, in pixels: a share of the em height and a little
// for antialiasing.
constexpr int kOverhangPerEm = 2;
constexpr int kOverhangPixels = 2;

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

QFont fontFor(const std::optional<FontDescription>& font) {
    std::optional<QFont> made = font ? font->toFont() : std::nullopt;
    return made ? *made : defaultInterfaceFont();
}

} // namespace

void paintCaption(QPainter& painter, const QRect& rect, const Text& text, ColourValue colour,
                  const std::optional<FontDescription>& font) {
    if (text.empty() || rect.isEmpty()) {
        return;
    }
    const std::int32_t angle = font ? font->angle() : 0;

    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.setFont(fontFor(font));
    painter.setPen(toQColor(colour));
    painter.setBrush(Qt::NoBrush);
    painter.setBackgroundMode(Qt::TransparentMode);
    QRect layoutRect = rect;
    if (angle != 0) {
        // The text block turns about its top-left corner; the clip stays the rectangle.
        painter.translate(rect.topLeft());
        painter.rotate(-angle / kTenthsPerDegree);
        layoutRect.moveTopLeft(QPoint(0, 0));
    }
    painter.drawText(layoutRect, kLayoutFlags, withLineSeparators(text.toQString()));
    painter.restore();
}

QRect captionBounds(const QRect& rect, const Text& text,
                    const std::optional<FontDescription>& font) {
    if (text.empty() || rect.isEmpty()) {
        return {};
    }
    if (font && font->angle() != 0) {
        return rect;
    }
    const QFont drawn = fontFor(font);
    const QRect lines =
        QFontMetrics(drawn).boundingRect(rect, kLayoutFlags, withLineSeparators(text.toQString()));
    const int overhang = QFontInfo(drawn).pixelSize() / kOverhangPerEm + kOverhangPixels;
    return lines.adjusted(-overhang, -overhang, overhang, overhang).intersected(rect);
}

} // namespace rt::gui

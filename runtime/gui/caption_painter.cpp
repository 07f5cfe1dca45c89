#include "runtime/gui/caption_painter.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPaintEngine>
#include <QPainter>

#include "runtime/gui/fonts.h"
#include "runtime/gui/text_drawing.h"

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

// The font drawn on a device of that pixel ratio, hinted as on a display of scale 1 whatever the
// process's scale, so a saved picture never depends on the display.
QFont fontFor(const std::optional<FontDescription>& font, qreal devicePixelRatio) {
    std::optional<QFont> made = font ? font->toFont() : std::nullopt;
    QFont drawn = drawnFont(made ? *made : defaultInterfaceFont(), devicePixelRatio);
    // Bitmaps do not turn: turned text draws from the outline face, as Windows turns outlines.
    if (font && font->angle() != 0)
        drawn = outlineFont(drawn);
    if (drawn.hintingPreference() == QFont::PreferDefaultHinting)
        drawn.setHintingPreference(unscaledHinting(QFontInfo(drawn).family(), drawn.pixelSize()));
    return drawn;
}

// Of what the pixels land on: a widget rendered into a picture draws at the picture's ratio.
qreal devicePixelRatioOf(const QPainter& painter) {
    const QPaintEngine* engine = painter.paintEngine();
    const QPaintDevice* device = engine != nullptr ? engine->paintDevice() : painter.device();
    return device != nullptr ? device->devicePixelRatio() : 1.0;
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
    QFont drawn = fontFor(font, devicePixelRatioOf(painter));
    // Bitmap strikes have no bold: as Windows does, the strokes are drawn twice, a pixel apart.
    const bool overstruck = drawsFromStrikes(drawn) && drawn.weight() > QFont::Medium;
    if (overstruck)
        drawn.setWeight(QFont::Normal);
    painter.setFont(drawn);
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
    const QString lines = withLineSeparators(text.toQString());
    drawTextInRect(painter, layoutRect, kLayoutFlags, lines);
    if (overstruck)
        drawTextInRect(painter, layoutRect.translated(1, 0), kLayoutFlags, lines);
    painter.restore();
}

QRect captionBounds(const QRect& rect, const Text& text, const std::optional<FontDescription>& font,
                    qreal devicePixelRatio) {
    if (text.empty() || rect.isEmpty()) {
        return {};
    }
    if (font && font->angle() != 0) {
        return rect;
    }
    const QFont drawn = fontFor(font, devicePixelRatio);
    const QRect lines =
        QFontMetrics(drawn).boundingRect(rect, kLayoutFlags, withLineSeparators(text.toQString()));
    const int overhang = QFontInfo(drawn).pixelSize() / kOverhangPerEm + kOverhangPixels;
    return lines.adjusted(-overhang, -overhang, overhang, overhang).intersected(rect);
}

} // namespace rt::gui

#include "runtime/gui/text_drawing.h"

#include <QPainter>
#include <QTextLayout>

#include "runtime/gui/fonts.h"

namespace rt::gui {

namespace {

struct LineMetrics {
    qreal ascent;
    qreal height;
};

// A line of the outline face as Qt lays it out. Its leading is left out: the outline face has a
// negative one of a pixel at some sizes, but only where no display is scaled, and 宋体 lines are
// one em apart.
LineMetrics outlineLineMetrics(const QFont& drawn, QPaintDevice* device) {
    const QFont outline = outlineFont(drawn);
    QTextLayout probe(QStringLiteral("x"), outline, device);
    probe.beginLayout();
    QTextLine line = probe.createLine();
    probe.endLayout();
    return {line.ascent(), line.height()};
}

// The text as shown, with the characters that "&" marks underlined.
QString withoutMnemonics(const QString& text, bool mnemonics,
                         QList<QTextLayout::FormatRange>& underlined) {
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c = text.at(i);
        if (mnemonics && c == u'&') {
            if (++i == text.size())
                break;
            c = text.at(i);
            if (c != u'&') {
                QTextLayout::FormatRange range;
                range.start = static_cast<int>(shown.size());
                range.length = 1;
                range.format.setFontUnderline(true);
                underlined.append(range);
            }
        }
        shown.append(c == u'\n' ? QChar(QChar::LineSeparator) : c);
    }
    return shown;
}

} // namespace

void drawTextInRect(QPainter& painter, const QRect& rect, int flags, const QString& text) {
    const QFont drawn = painter.font();
    if (!drawsFromStrikes(drawn)) {
        painter.drawText(rect, flags, text);
        return;
    }
    QList<QTextLayout::FormatRange> underlined;
    QString shown = withoutMnemonics(text, (flags & Qt::TextShowMnemonic) != 0, underlined);
    if (flags & Qt::TextSingleLine)
        shown.replace(QChar(QChar::LineSeparator), QLatin1Char(' '));

    QTextLayout layout(shown, drawn, painter.device());
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode((flags & Qt::TextWordWrap) ? QTextOption::WordWrap
                                                  : QTextOption::ManualWrap);
    layout.setTextOption(option);
    layout.setFormats(underlined);
    const LineMetrics pitch = outlineLineMetrics(drawn, painter.device());
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(rect.width());
        // The baseline where the outline face has it.
        line.setPosition(QPointF(0, height + pitch.ascent - line.ascent()));
        height += pitch.height;
    }
    layout.endLayout();
    const qreal top = (flags & Qt::AlignVCenter) ? (rect.height() - height) / 2 : 0;
    layout.draw(&painter, QPointF(rect.x(), rect.y() + top));
}

} // namespace rt::gui

/*
 * Paints a bar that looks raised: light top and left edges, dark bottom and right ones, over a
 * face-coloured fill.
 */
#include "runtime/gui/splitter_bar.h"

#include <QPainter>

#include "runtime/gui/values.h"

namespace rt::gui {

SplitterBar::SplitterBar(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SplitterBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect whole = rect();
    painter.fillRect(whole, buttonFaceColour());
    const QPalette& colours = palette();
    painter.setPen(colours.color(QPalette::Active, QPalette::Light));
    painter.drawLine(whole.topLeft(), whole.topRight());
    painter.drawLine(whole.topLeft(), whole.bottomLeft());
    // Drawn second, so the dark lines own the top-right and bottom-left corner pixels they share
    // with the light ones.
    painter.setPen(colours.color(QPalette::Active, QPalette::Dark));
    painter.drawLine(whole.bottomLeft(), whole.bottomRight());
    painter.drawLine(whole.topRight(), whole.bottomRight());
}

} // namespace rt::gui

#include "runtime/gui/transparent_label.h"

#include <QMouseEvent>
#include <QPainter>

#include "runtime/gui/caption_painter.h"

namespace rt::gui {

TransparentLabel::TransparentLabel(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(false);
}

void TransparentLabel::setText(const Text& text) {
    text_ = text;
    update();
}

void TransparentLabel::setTextColour(ColourValue colour) {
    textColour_ = colour;
    update();
}

void TransparentLabel::setFontDescription(const FontDescription& description) {
    fontDescription_ = description;
    update();
}

void TransparentLabel::setLeft(int left) {
    move(left, y());
}

void TransparentLabel::setTop(int top) {
    move(x(), top);
}

void TransparentLabel::render(QPainter& painter, const QRect& target) const {
    paintCaption(painter, target, text_, textColour_, fontDescription_);
}

void TransparentLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    render(painter, rect());
}

void TransparentLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        emit leftButtonPressed(event->position().toPoint(), event->modifiers());
    event->accept();
}

// The second press of a double-click is no press of its own.
void TransparentLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}

} // namespace rt::gui

#include "runtime/gui/transparent_label.h"

#include <QMouseEvent>
#include <QPainter>

#include "runtime/gui/accessibility.h"
#include "runtime/gui/caption_painter.h"
#include "runtime/gui/window_move_loop.h"

namespace rt::gui {

TransparentLabel::TransparentLabel(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(false);
    // A press on the label may start a window move, which needs to know where it was pressed.
    trackPointerMessages();
}

// repaint() on a label that is not opaque first paints what lies beneath the region, so nothing
// of the former caption stays.
void TransparentLabel::redrawCaption() {
    const QRect before = drawnBounds_;
    drawnBounds_ = captionBounds(rect(), text_, fontDescription_, devicePixelRatio());
    repaint(QRegion(before).united(drawnBounds_));
}

void TransparentLabel::setText(const Text& text) {
    text_ = text;
    redrawCaption();
    notifyNameChanged(this);
}

void TransparentLabel::setTextColour(ColourValue colour) {
    textColour_ = colour;
    repaint(drawnBounds_);
}

void TransparentLabel::setFontDescription(const FontDescription& description) {
    fontDescription_ = description;
    redrawCaption();
}

void TransparentLabel::setFontMember(FontDescription::Member member, std::int32_t value) {
    setFontDescription(withMember(fontDescription_, member, value));
}

void TransparentLabel::setFontMember(FontDescription::Member member, const Text& value) {
    setFontDescription(withMember(fontDescription_, member, value));
}

void TransparentLabel::setLeft(int left) {
    moveWindowNow(*this, QPoint(left, y()));
}

void TransparentLabel::setTop(int top) {
    moveWindowNow(*this, QPoint(x(), top));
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

void TransparentLabel::resizeEvent(QResizeEvent*) {
    drawnBounds_ = captionBounds(rect(), text_, fontDescription_, devicePixelRatio());
}

// The second press of a double-click is no press of its own.
void TransparentLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}

} // namespace rt::gui

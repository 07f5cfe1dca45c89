#include "runtime/gui/transparent_label.h"

#include <QMouseEvent>
#include <QPainter>

#include "runtime/gui/fonts.h"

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

QFont TransparentLabel::captionFont() const {
    QFont font = defaultInterfaceFont();
    if (!fontDescription_)
        return font;
    if (!fontDescription_->faceName.empty())
        font.setFamily(fontDescription_->faceName.toQString());
    if (fontDescription_->size > 0)
        font.setPointSize(fontDescription_->size);
    font.setBold(fontDescription_->bold);
    font.setItalic(fontDescription_->italic);
    font.setUnderline(fontDescription_->underline);
    font.setStrikeOut(fontDescription_->strikeOut);
    return font;
}

void TransparentLabel::render(QPainter& painter, const QRect& target) const {
    if (text_.empty())
        return;
    painter.save();
    painter.setClipRect(target, Qt::IntersectClip);
    painter.setFont(captionFont());
    painter.setPen(toQColor(textColour_));
    painter.drawText(target, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextShowMnemonic,
                     toWidgetLines(text_.toQString()));
    painter.restore();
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

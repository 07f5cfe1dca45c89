/*
 * Draws a plain text label and lends its text to a neighbouring control as that control's
 * accessible name. Setters store a value and schedule a repaint; the drawing happens later in
 * paintEvent, from the stored state.
 */
#include "runtime/gui/label.h"

#include <QPaintEvent>
#include <QPainter>

#include "runtime/gui/accessibility.h"
#include "runtime/gui/text_drawing.h"

namespace rt::gui {

Label::Label(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    // Qt erases nothing beneath an opaque widget, so paintEvent has to fill the whole exposed area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void Label::setText(const Text& text) {
    text_ = text;
    shown_ = toWidgetLines(text.toQString());
    update();
    notifyNameChanged(this);
    // The buddy's name is derived from shown_, so it is renewed here.
    if (buddy_)
        setBuddy(buddy_);
}

void Label::setBuddy(QWidget* control) {
    buddy_ = control;
    if (QWidget* named = accessibleWidget(control))
        named->setAccessibleName(nameFromLabel(shown_));
}

void Label::setTextColour(ColourValue colour) {
    textColour_ = colour;
    update();
}

void Label::setWordWrap(bool wrap) {
    wordWrap_ = wrap;
    update();
}

void Label::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), buttonFaceColour());
    painter.setPen(toQColor(textColour_));
    painter.setFont(font());
    const int layout = wordWrap_ ? (Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap)
                                 : (Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine);
    painter.setClipRect(rect());
    drawTextInRect(painter, rect(), layout | Qt::TextShowMnemonic, shown_);
}

} // namespace rt::gui

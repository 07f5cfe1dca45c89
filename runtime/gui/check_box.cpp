/*
 * Narrows QCheckBox to two states with Tab and click focus, and converts its label between Text
 * and QString.
 */
#include "runtime/gui/check_box.h"

namespace rt::gui {

CheckBox::CheckBox(QWidget* parent) : QCheckBox(parent) {
    setTristate(false);
    setFocusPolicy(Qt::StrongFocus);
}

void CheckBox::setText(const Text& text) {
    QCheckBox::setText(text.toQString());
}

Text CheckBox::text() const {
    return Text::fromQString(QCheckBox::text());
}

} // namespace rt::gui

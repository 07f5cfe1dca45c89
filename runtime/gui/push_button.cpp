/*
 * Wraps QPushButton so that callers pass and get Text, with focus by click, not Tab, and no
 * automatic default.
 */
#include "runtime/gui/push_button.h"

namespace rt::gui {

PushButton::PushButton(QWidget* parent) : QPushButton(parent) {
    setFocusPolicy(Qt::ClickFocus);
    setAutoDefault(false);
}

void PushButton::setText(const Text& text) {
    QPushButton::setText(text.toQString());
}

Text PushButton::text() const {
    return Text::fromQString(QPushButton::text());
}

} // namespace rt::gui

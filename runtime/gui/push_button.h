#pragma once
// A push button with its text centred; a default button draws the heavier frame and takes Enter
// while it has the focus. clicked() is QAbstractButton's.
#include <QPushButton>

#include "runtime/core/text.h"

namespace rt::gui {

class PushButton : public QPushButton {
    Q_OBJECT
public:
    explicit PushButton(QWidget* parent);

    void setText(const Text& text);
    Text text() const;
};

} // namespace rt::gui

#pragma once
// A two-state check box, box on the left. clicked() (QAbstractButton's) comes after the toggle.
#include <QCheckBox>

#include "runtime/core/text.h"

namespace rt::gui {

class CheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit CheckBox(QWidget* parent);

    void setText(const Text& text);
    Text text() const;
    bool checked() const { return isChecked(); }
};

} // namespace rt::gui

#pragma once
// A closed box that shows the selected entry and opens a list; no text field, entries in the
// order given. The box and the opened list together are kDropDownHeight pixels high.
#include <vector>

#include <QComboBox>

#include "runtime/core/text.h"

namespace rt::gui {

class DropDownList : public QComboBox {
    Q_OBJECT
public:
    static constexpr int kDropDownHeight = 160;

    explicit DropDownList(QWidget* parent);

    void setEntries(const std::vector<Text>& entries);
    void select(int index);
    // The selected entry; empty when none is.
    Text currentText() const;

    void showPopup() override;

protected:
    void changeEvent(QEvent* event) override;

signals:
    // The user selected an entry; the box shows it already.
    void entrySelected();

private:
    void wrapDelegate();
};

} // namespace rt::gui

#pragma once
// A label: its text on the button-face colour, left-aligned, no border. One line centred
// vertically, or word wrap from the top edge. "&x" underlines x.
#include <QWidget>

#include "runtime/core/text.h"
#include "runtime/gui/values.h"

namespace rt::gui {

class Label : public QWidget {
    Q_OBJECT
public:
    explicit Label(QWidget* parent);

    void setText(const Text& text);
    const Text& text() const { return text_; }
    void setTextColour(ColourValue colour);
    ColourValue textColour() const { return textColour_; }
    void setWordWrap(bool wrap);
    bool wordWrap() const { return wordWrap_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Text text_;
    QString shown_;
    ColourValue textColour_ = 0;
    bool wordWrap_ = false;
};

} // namespace rt::gui

#pragma once
// A label: its text on the button-face colour, left-aligned, no border. One line centred
// vertically, or word wrap from the top edge. "&x" underlines x.
#include <QPointer>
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
    // The control beside it that the label names for screen readers, as they say the text
    // (without its closing colon); nothing draws differently.
    void setBuddy(QWidget* control);
    QWidget* buddy() const { return buddy_.data(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Text text_;
    QString shown_;
    ColourValue textColour_ = 0;
    bool wordWrap_ = false;
    QPointer<QWidget> buddy_;
};

} // namespace rt::gui

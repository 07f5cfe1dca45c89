#pragma once
// A label that draws only its glyphs, word-wrapped from the top-left corner, over whatever lies
// beneath it (the canvas). A left press anywhere in its rectangle is reported.
#include <optional>

#include <QWidget>

#include "runtime/core/text.h"
#include "runtime/gui/font_description.h"
#include "runtime/gui/values.h"

namespace rt::gui {

class TransparentLabel : public QWidget {
    Q_OBJECT
public:
    explicit TransparentLabel(QWidget* parent);

    void setText(const Text& text);
    const Text& text() const { return text_; }
    void setTextColour(ColourValue colour);
    ColourValue textColour() const { return textColour_; }
    // No description means the default interface font.
    void setFontDescription(const FontDescription& description);
    const std::optional<FontDescription>& fontDescription() const { return fontDescription_; }

    void setLeft(int left);
    void setTop(int top);
    int left() const { return x(); }
    int top() const { return y(); }

    // Draws the caption into target, which stands for the label's own rectangle. The screen
    // and any snapshot both go through here.
    void render(QPainter& painter, const QRect& target) const;

signals:
    void leftButtonPressed(QPoint position, Qt::KeyboardModifiers modifiers);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    Text text_;
    ColourValue textColour_ = 0;
    std::optional<FontDescription> fontDescription_;
};

} // namespace rt::gui

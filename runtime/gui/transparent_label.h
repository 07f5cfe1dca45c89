#pragma once
// A label that draws only its glyphs, word-wrapped from the top-left corner, over whatever lies
// beneath it (the canvas). A left press anywhere in its rectangle is reported.
#include <optional>

#include <QWidget>

#include "runtime/core/text.h"
#include "runtime/gui/values.h"

namespace rt::gui {

// The caption's font record; no record means the default interface font.
struct FontDescription {
    int angle = 0; // tenths of a degree
    bool bold = false;
    bool italic = false;
    bool strikeOut = false;
    bool underline = false;
    int size = 0; // points; 0 is the font's default height
    Text faceName;
    friend bool operator==(const FontDescription&, const FontDescription&) = default;
};

class TransparentLabel : public QWidget {
    Q_OBJECT
public:
    explicit TransparentLabel(QWidget* parent);

    void setText(const Text& text);
    const Text& text() const { return text_; }
    void setTextColour(ColourValue colour);
    ColourValue textColour() const { return textColour_; }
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
    QFont captionFont() const;

    Text text_;
    ColourValue textColour_ = 0;
    std::optional<FontDescription> fontDescription_;
};

} // namespace rt::gui

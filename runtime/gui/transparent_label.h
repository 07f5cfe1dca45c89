#pragma once
// A label that draws only its glyphs, word-wrapped from the top-left corner, over whatever lies
// beneath it (the canvas). A left press anywhere in its rectangle is reported. Every change is
// on the screen when its setter returns and redraws no more than the label's rectangles: a new
// text, font or colour only where the former and the new caption lie.
#include <cstdint>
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
    // Stored as given, top byte included.
    void setTextColour(ColourValue colour);
    ColourValue textColour() const { return textColour_; }
    void setFontDescription(const FontDescription& description);
    // Writes one member; without a description yet, the default interface font's stands in for
    // the other members.
    void setFontMember(FontDescription::Member member, std::int32_t value);
    void setFontMember(FontDescription::Member member, const Text& value);
    // Nothing until the first member is written: the default interface font draws.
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
    void resizeEvent(QResizeEvent* event) override;

private:
    // Repaints, now, what lies beneath the former and the new caption, then the caption.
    void redrawCaption();

    Text text_;
    ColourValue textColour_ = 0;
    std::optional<FontDescription> fontDescription_;
    QRect drawnBounds_; // where the caption on the screen may have glyphs
};

} // namespace rt::gui

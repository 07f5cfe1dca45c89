#pragma once
// The one drawing of a caption, shared by the caption widget and the canvas snapshot so that the
// screen and a saved picture show the same pixels.
#include <optional>

#include <QRect>

#include "runtime/core/text.h"
#include "runtime/gui/font_description.h"
#include "runtime/gui/values.h"

class QPainter;

namespace rt::gui {

// Draws only the glyphs of the text in the colour, inside the rectangle given in the painter's
// coordinates: lines start at "\r\n", wrap at word boundaries at the rectangle's width, left-
// aligned from its top-left corner; "&x" draws an underlined x and "&&" one ampersand. Without a
// font description, or when no font can be made from it, the default interface font is used.
// The painter's state is left as it was.
void paintCaption(QPainter& painter, const QRect& rect, const Text& text, ColourValue colour,
                  const std::optional<FontDescription>& font);

// The part of the rectangle that paintCaption may change for this text and font: where its lines
// lie, widened for glyphs that reach past their advance (italics, heavy faces, underlines).
// Redrawing it is enough to replace one caption by another. Empty for an empty text. The face
// drawn depends on the device's pixel ratio.
QRect captionBounds(const QRect& rect, const Text& text, const std::optional<FontDescription>& font,
                    qreal devicePixelRatio = 1.0);

} // namespace rt::gui

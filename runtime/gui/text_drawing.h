#pragma once
// Text in a rectangle, as QPainter::drawText lays it out, for every control and the caption.
#include <QRect>
#include <QString>

class QPainter;

namespace rt::gui {

// Draws the text in the painter's font. Alignment left, top or vertically centred; word wrap or
// a single line; "&x" underlines x and "&&" draws one ampersand with Qt::TextShowMnemonic. Where
// the font draws from bitmap strikes, the lines keep the pitch and baselines of the outline
// face, so what the layout relies on (line heights, where text sits) does not move with them.
void drawTextInRect(QPainter& painter, const QRect& rect, int flags, const QString& text);

} // namespace rt::gui

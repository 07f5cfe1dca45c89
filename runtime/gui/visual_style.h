#pragma once
// The visual style: a scheme number that restyles push buttons, check boxes, edit boxes and
// drop-down lists of every window, later dialogs included. Labels, the canvas, the caption label,
// the splitter bar and the colour picker paint themselves and keep their look. The control with
// the focus shows a dotted focus mark, the colour picker's included, however it got the focus.
#include <optional>

#include <QColor>

namespace rt::gui {

// The frame colour of schemes 1, 2 and 3; any other scheme has no themed look.
std::optional<QColor> schemeFrameColour(int scheme);
// The frame of a disabled edit or combo box: the button face darkened by 32 in each channel.
QColor disabledFrameColour();
// Switches any themed look off, then on for the scheme (off for schemes without one).
void setVisualStyle(int scheme);
// The scheme in effect; 0 when the themed look is off.
int visualStyle();

} // namespace rt::gui

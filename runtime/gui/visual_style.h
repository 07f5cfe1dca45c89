#pragma once
// The visual style: a scheme that restyles push buttons, check boxes, edit boxes, menus and
// drop-down lists of every window, later dialogs included. Labels, the canvas, the caption label,
// the splitter bar and the colour picker paint themselves and keep their look. The control with
// the focus shows a dotted focus mark, the colour picker's included, however it got the focus.
#include <optional>

#include <QColor>

namespace rt::gui {

// The scheme numbers the program sets; Off, or any number outside the three, has no themed look.
enum class VisualStyleScheme : int { Off = 0, Blue = 1, OliveGreen = 2, Silver = 3 };

// The frame colour of the three themed schemes.
std::optional<QColor> schemeFrameColour(VisualStyleScheme scheme);
// The frame of a disabled edit or combo box: the button face darkened by 32 in each channel.
QColor disabledFrameColour();
// Switches any themed look off, then on for the scheme (off for schemes without one).
void setVisualStyle(VisualStyleScheme scheme);
// The scheme in effect; Off when the themed look is off.
VisualStyleScheme visualStyle();

} // namespace rt::gui

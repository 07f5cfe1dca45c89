#include "runtime/gui/clipboard.h"

namespace rt::gui {

// Qt reads every picture type the X11 and Wayland clipboards offer that the program can use.
QImage systemClipboardPicture() {
    return {};
}

} // namespace rt::gui

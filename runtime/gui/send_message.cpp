/*
 * Maps one message, a title-bar press, to runWindowMoveLoop; any other message or a null window
 * just yields 0.
 */
#include "runtime/gui/send_message.h"

#include "runtime/gui/window_move_loop.h"

namespace rt::gui {

MessageResult SendMessageA(QWidget* window, WindowMessage message, MessageWord word,
                           MessageLong /*value*/) {
    if (window == nullptr) {
        return 0;
    }
    if (message == WM_NCLBUTTONDOWN && word == HTCAPTION) {
        runWindowMoveLoop(*window);
    }
    return 0;
}

} // namespace rt::gui

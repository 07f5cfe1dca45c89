#pragma once
// The open handler's steps after the dialog, for callers that already have the path in the
// dialog's file name (the benchmark measures these), and for pictures that come from no file.
#include <functional>

#include "runtime/core/bytes.h"

namespace ui {
struct MainWindow;
}

namespace editing {

// Opens the picture the dialog names: stores its name and size texts, sizes the canvas and the
// window to it, shows it on the canvas, fills the size boxes and centres the window.
void openChosenPicture(ui::MainWindow& window);

// The open's steps from the stored height and width texts on: the canvas and the window take the
// size, the canvas the picture's bytes (asked for once, after the sizes), the size boxes the
// texts, and the window is centred.
void showPictureOfStoredSize(ui::MainWindow& window, const std::function<rt::Bytes()>& picture);

} // namespace editing

#pragma once
// The open handler's steps after the dialog, for callers that already have the path in the
// dialog's file name (the benchmark measures these).
namespace ui {
struct MainWindow;
}

namespace editing {

// Opens the picture the dialog names: stores its name and size texts, sizes the canvas and the
// window to it, shows it on the canvas, fills the size boxes and centres the window.
void openChosenPicture(ui::MainWindow& window);

} // namespace editing

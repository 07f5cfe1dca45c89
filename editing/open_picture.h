#pragma once
// The open handler's steps after the dialog, for callers that already have the path in the
// dialog's file name (the benchmark measures these).
namespace ui {
struct MainWindow;
}

namespace editing {

// Steps 2 to 11 of opening: the stored texts, the canvas, the window and the size boxes.
void openChosenPicture(ui::MainWindow& window);

} // namespace editing

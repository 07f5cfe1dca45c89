#include "editing/handlers.h"

namespace editing {

void captionTextChanged(ui::MainWindow&) {}
void captionFaceSelected(ui::MainWindow&) {}
void captionSizeSelected(ui::MainWindow&) {}
void captionBoldClicked(ui::MainWindow&) {}
void captionItalicClicked(ui::MainWindow&) {}
void captionUnderlineClicked(ui::MainWindow&) {}
void captionColourChosen(ui::MainWindow&) {}
void captionResetPosition(ui::MainWindow&) {}
void captionPressed(ui::MainWindow&) {}

} // namespace editing

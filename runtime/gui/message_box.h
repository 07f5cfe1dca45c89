#pragma once
// A message box that tells the user something went wrong.
#include "runtime/core/text.h"

class QWidget;

namespace rt::gui {

// Modal over parent (the whole application when null), with a warning icon and one OK button;
// returns once the user has closed it.
void showWarning(QWidget* parent, const Text& title, const Text& text);

} // namespace rt::gui

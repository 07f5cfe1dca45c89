#include "editing/handlers.h"

namespace editing {

void openPicture(ui::MainWindow&) {}

} // namespace editing

#include "editing/handlers.h"

namespace editing {

void savePicture(ui::MainWindow&) {}

} // namespace editing

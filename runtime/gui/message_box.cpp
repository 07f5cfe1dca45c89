/*
 * Shows a warning box from the stack, blocking in a nested event loop until it closes.
 */
#include "runtime/gui/message_box.h"

#include <QMessageBox>

namespace rt::gui {

void showWarning(QWidget* parent, const Text& title, const Text& text) {
    QMessageBox box(QMessageBox::Warning, title.toQString(), text.toQString(), QMessageBox::Ok,
                    parent);
    box.exec();
}

} // namespace rt::gui

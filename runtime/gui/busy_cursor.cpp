/*
 * Pushes the wait cursor on construction and pops it on destruction, so nested guards each undo
 * their own.
 */
#include "runtime/gui/busy_cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace rt::gui {

BusyCursor::BusyCursor(bool shown) : shown_(shown) {
    if (shown_)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

BusyCursor::~BusyCursor() {
    if (shown_)
        QGuiApplication::restoreOverrideCursor();
}

} // namespace rt::gui

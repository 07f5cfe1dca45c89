#include "runtime/gui/busy_cursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QWindow>

#include "runtime/core/platform/platform.h"

namespace rt::gui {

BusyCursor::BusyCursor(bool shown) : shown_(shown) {
    if (shown_)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

BusyCursor::~BusyCursor() {
    if (shown_)
        QGuiApplication::restoreOverrideCursor();
}

void BusyCursor::prepare() {
    static const bool enabled = platform::speedStepEnabled("TESSIVO_PREPARE_BUSY_CURSOR");
    static bool prepared = false;
    // Under an override cursor a window takes no cursor of its own.
    if (!enabled || prepared || QGuiApplication::overrideCursor() != nullptr ||
        QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    prepared = true;
    // Qt's X11 cursors are made the first time a window takes them and kept for the program's
    // life; a window that is never shown takes this one.
    QWindow taker;
    taker.create();
    taker.setCursor(QCursor(Qt::WaitCursor));
}

} // namespace rt::gui

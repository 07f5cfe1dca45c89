/*
 * Reads the button-face colour from the application palette on each call.
 */
#include "runtime/gui/values.h"

#include <QGuiApplication>
#include <QPalette>

namespace rt::gui {

QColor buttonFaceColour() {
    return QGuiApplication::palette().color(QPalette::Active, QPalette::Button);
}

} // namespace rt::gui

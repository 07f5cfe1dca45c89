#include "runtime/gui/fonts.h"

namespace rt::gui {

void installFontSubstitutions() {}

QFont defaultInterfaceFont() {
    QFont font(QString::fromUtf8("宋体"));
    font.setPixelSize(12);
    return font;
}

} // namespace rt::gui

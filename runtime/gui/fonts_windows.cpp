#include "runtime/gui/fonts.h"

#include <QGuiApplication>

namespace rt::gui {

// The offscreen platform reads the fonts of a folder, not the system's, so there the faces need
// mapping as on Linux (the tests under wine give it Debian's fonts).
bool mapsFontFaces() {
    return QGuiApplication::platformName() == QLatin1String("offscreen");
}

// Qt asks Windows for its fonts; there is no configuration to read ahead.
void startFontConfigurationWarmUp() {}

// Qt draws with GDI, which hints fully, unless a display is scaled or another hinting is asked
// for: then with DirectWrite.
QFont::HintingPreference unscaledHinting(const QString&, int) {
    return QFont::PreferFullHinting;
}

} // namespace rt::gui

#include "runtime/core/platform.h"

#include <cfenv>
#include <float.h>
#include <vector>

#include <QGuiApplication>
#include <windows.h>

namespace rt::platform {

QString executablePath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        if (length < buffer.size())
            return QString::fromWCharArray(buffer.data(), static_cast<qsizetype>(length));
        buffer.resize(buffer.size() * 2);
    }
}

char directorySeparator() {
    return '\\';
}

void resetFloatingPointState() {
    std::fesetround(FE_TONEAREST);
    _controlfp_s(nullptr, _MCW_EM, _MCW_EM);
}

// Windows announces the end of a session to the window (WM_QUERYENDSESSION, WM_ENDSESSION) and
// to a console (its control events); nothing of that is taken up here yet.
void installSessionEndNotifier(std::function<void()> /*onEnd*/) {}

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

} // namespace rt::platform

#include "runtime/core/platform.h"

#include <cfenv>

#include <QFileInfo>

namespace rt::platform {

QString executablePath() {
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

char directorySeparator() {
    return '/';
}

void resetFloatingPointState() {
    std::fesetround(FE_TONEAREST);
    std::fenv_t env;
    std::feholdexcept(&env); // clears the flags and leaves every exception non-stop
}

bool mapsFontFaces() {
    return true;
}

} // namespace rt::platform

#include "runtime/core/platform.h"

#include <cfenv>

#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

namespace rt::platform {

QString executablePath() { return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(); }

char directorySeparator() { return '/'; }

void resetFloatingPointState() {
    std::fesetround(FE_TONEAREST);
    std::fenv_t env;
    std::feholdexcept(&env); // clears the flags and leaves every exception non-stop
}

// Debian's Qt is built with ICU, which knows GB18030.
std::string encodeGb18030(QStringView text) {
    QStringEncoder encoder("GB18030");
    const QByteArray bytes = encoder.encode(text);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString decodeGb18030(std::string_view bytes) {
    QStringDecoder decoder("GB18030");
    return decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

} // namespace rt::platform

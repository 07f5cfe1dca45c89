#include "runtime/core/platform.h"

#include <cfenv>
#include <thread>

#include <fontconfig/fontconfig.h>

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
namespace {

// Joined at exit, so the process never ends in the middle of fontconfig.
struct FontConfigurationWarmUp {
    std::thread thread;
    ~FontConfigurationWarmUp() {
        if (thread.joinable())
            thread.join();
    }
};

} // namespace

// Qt reads the configuration through fontconfig's default one, made once for the process: some
// sixty files parsed and the font caches mapped, while the GUI thread starts Qt and the window.
void startFontConfigurationWarmUp() {
    static FontConfigurationWarmUp warmUp;
    if (!warmUp.thread.joinable())
        warmUp.thread = std::thread([] { FcInit(); });
}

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

#include "runtime/core/platform.h"

#include <cerrno>
#include <cfenv>
#include <csignal>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QThread>

namespace rt::platform {

namespace {

// The signal handler only writes a byte; the GUI thread reads it from its event loop.
int sessionEndPipe[2] = {-1, -1};

void onSessionEndSignal(int) {
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(sessionEndPipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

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

void installSessionEndNotifier(std::function<void()> onEnd) {
    if (sessionEndPipe[0] >= 0 || QCoreApplication::instance() == nullptr)
        return;
    if (::pipe2(sessionEndPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier =
        new QSocketNotifier(sessionEndPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [onEnd = std::move(onEnd)] {
        char bytes[16];
        while (::read(sessionEndPipe[0], bytes, sizeof bytes) > 0) {
        }
        onEnd();
    });
    struct sigaction action {};
    action.sa_handler = onSessionEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // Log-out and shut-down send SIGTERM (SIGHUP when the terminal goes); Ctrl+C sends SIGINT.
    for (const int signal : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(signal, &action, nullptr);
}

bool mapsFontFaces() {
    return true;
}

namespace {

// Joined at exit, so the process never ends in the middle of fontconfig or libdbus.
struct StartThread {
    std::thread thread;
    ~StartThread() {
        if (thread.joinable())
            thread.join();
    }
};

} // namespace

// Qt reads the configuration through fontconfig's default one, made once for the process: some
// sixty files parsed and the font caches mapped, while the GUI thread starts Qt and the window.
void startFontConfigurationWarmUp() {
    static StartThread warmUp;
    if (!warmUp.thread.joinable())
        warmUp.thread = std::thread([] { FcInit(); });
}

// Qt's X11 and Wayland platforms make their AT-SPI bridge at the first accessibility event, and
// the bridge opens the session bus there and then; without a bus in the environment libdbus
// first runs dbus-launch to find or start one, some 10 ms. Qt keeps the connection once made, so
// the bridge finds it open. Made from a thread, Qt delivers the bus's messages at once instead of
// from the event loop; the bridge only watches the bus for the screen readers' own.
void startAccessibilityBusConnection() {
    static StartThread connection;
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (connection.thread.joinable() || platform.startsWith(QLatin1String("offscreen")) ||
        platform.startsWith(QLatin1String("minimal")))
        return;
    // The thread that first asks Qt for its thread becomes Qt's main thread: this one.
    QThread::currentThread();
    connection.thread = std::thread([] { QDBusConnection::sessionBus(); });
}

namespace {

// What Qt's fontconfig font engines take at scale 1: the matched pattern's hint style, full
// hinting when it has none.
QFont::HintingPreference matchedHinting(const QString& family, int pixelSize) {
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr)
        return QFont::PreferFullHinting;
    const QByteArray name = family.toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
    if (pixelSize > 0)
        FcPatternAddDouble(pattern, FC_PIXEL_SIZE, pixelSize);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    int style = FC_HINT_FULL;
    if (match != nullptr) {
        if (FcPatternGetInteger(match, FC_HINT_STYLE, 0, &style) != FcResultMatch)
            style = FC_HINT_FULL;
        FcPatternDestroy(match);
    }
    switch (style) {
    case FC_HINT_NONE:
        return QFont::PreferNoHinting;
    case FC_HINT_SLIGHT:
        return QFont::PreferVerticalHinting;
    default: // Qt has no preference for medium hinting
        return QFont::PreferFullHinting;
    }
}

} // namespace

// Asked at every caption paint; a fontconfig match costs more than the paint, and its answer
// does not change while the program runs.
QFont::HintingPreference unscaledHinting(const QString& family, int pixelSize) {
    static std::mutex lock;
    static std::map<std::pair<QString, int>, QFont::HintingPreference> known;
    std::lock_guard guard(lock);
    const auto key = std::make_pair(family, pixelSize);
    if (const auto found = known.find(key); found != known.end())
        return found->second;
    return known.emplace(key, matchedHinting(family, pixelSize)).first->second;
}

} // namespace rt::platform

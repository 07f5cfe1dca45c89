#include "runtime/gui/lifetime.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyleFactory>
#include <QThread>
#include <QTimer>
#include <QTranslator>

#include "runtime/core/files/files.h"
#include "runtime/core/pictures/picture_limits.h"
#include "runtime/core/platform/platform.h"
#include "runtime/gui/accessibility.h"
#include "runtime/gui/fonts.h"
#include "runtime/gui/window.h"
#include "runtime/gui/window_move_loop.h"
#include "runtime/gui/window_system.h"
#include "runtime/sound/audio_output.h"

namespace rt::gui {

void showStartupWindow(Window& window) {
    window.raiseCreated();
    window.show();
    window.activateWindow();
    if (!window.focusWidget())
        window.focusFirstTabStop();
}

namespace {

QtMessageHandler chainedHandler = nullptr;

void fatalStartHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        if (chainedHandler)
            chainedHandler(type, context, text);
        return;
    }
    std::fprintf(stderr, "tessivo: %s\n", qPrintable(text));
    std::fflush(stderr);
    std::_Exit(kFatalExitCode);
}

// Qt's own dialogs (file, colour, message boxes) speak the program's language; without the
// translation file they stay in English.
void installPlatformTranslation(QApplication& application) {
    auto* translator = new QTranslator(&application);
    if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

// How often an ending session looks again for dialogs that still run their own loop.
constexpr int kUnwindRetryMilliseconds = 10;

// Without a display Qt ends the process with exit() from inside the event loop; the window's
// will-be-destroyed event still runs then, from the exit handlers.
Window* windowOpenAtExit = nullptr;

void endWindowOpenAtExit() {
    if (Window* window = std::exchange(windowOpenAtExit, nullptr))
        window->endWithoutClosing();
}

void closeModalWindows() {
    while (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
        if (QApplication::activePopupWidget() == popup)
            break;
    }
    while (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        if (QApplication::activeModalWidget() == modal)
            break;
    }
}

} // namespace

void setUpApplicationLook(QApplication& application) {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    installPlatformTranslation(application);
    installFontSubstitutions();
    // Controls draw at the resolution of the display they are on; one font serves them all, so
    // the strikes only where no display is scaled.
    QApplication::setFont(drawnFont(defaultInterfaceFont(), application.devicePixelRatio()));
    installAccessibility();
}

Lifetime::StartGuard::StartGuard() {
    // Made before the application object: the window system is chosen before Qt starts, and the
    // fonts are read while it does.
    platform::chooseWindowSystem();
    startFontConfigurationWarmUp();
    previous = qInstallMessageHandler(fatalStartHandler);
    chainedHandler = previous;
}

void Lifetime::StartGuard::release() {
    qInstallMessageHandler(previous);
}

Lifetime::Lifetime(int& argc, char** argv) : application_(argc, argv) {
    startGuard_.release();
    QApplication::setQuitOnLastWindowClosed(false);
    pictures::setQtReaderLimit();
}

Lifetime::~Lifetime() {
    windowOpenAtExit = nullptr;
}

bool Lifetime::initialise() {
    const QString executable = platform::executablePath();
    if (executable.isEmpty())
        return false;
    programPath_ = Text::fromQString(QDir::toNativeSeparators(executable));
    programDirectory_ = files::programDirectory();
    programFileName_ = Text::fromQString(QFileInfo(executable).fileName());
    QDir::setCurrent(QFileInfo(executable).absolutePath());
    setUpApplicationLook(application_);
    return true;
}

void Lifetime::registerEndOfRun(std::function<void()> routine) {
    endOfRun_ = std::move(routine);
}

void Lifetime::loadStartupWindow(Window& window) {
    QObject::connect(&window, &Window::controlsDestroyed, &application_,
                     [] { QCoreApplication::postEvent(qApp, new QEvent(QEvent::Quit)); });
    window_ = &window;
    sessionEnding_ = false;
    platform::installSessionEndNotifier([this] { endSession(); });
    watchForLostDisplay();
    static const bool exitHandlerRegistered = std::atexit(endWindowOpenAtExit) == 0;
    if (exitHandlerRegistered)
        windowOpenAtExit = &window;
    const auto forget = [] { windowOpenAtExit = nullptr; };
    QObject::connect(&window, &Window::willBeDestroyed, &application_, forget);
    QObject::connect(&window, &QObject::destroyed, &application_, forget);
    showStartupWindow(window);
    windowShown_ = window.isVisible();
}

void Lifetime::endSession() {
    if (sessionEnding_)
        return;
    sessionEnding_ = true;
    closeWhenUnwound();
}

// A dialog's or a move's own loop runs inside a handler of the program; the window may close
// only once that handler has returned, or it would go on with controls that are gone.
void Lifetime::closeWhenUnwound() {
    endWindowMoveLoop();
    closeModalWindows();
    if (QThread::currentThread()->loopLevel() > 1 || windowMoveLoopRunning()) {
        QTimer::singleShot(kUnwindRetryMilliseconds, &application_, [this] { closeWhenUnwound(); });
        return;
    }
    if (window_)
        window_->close();
    else
        QCoreApplication::quit();
}

void Lifetime::runMessageLoop() {
    if (!windowShown_)
        return;
    QApplication::exec();
}

int Lifetime::fatalError(const char* message) {
    std::fprintf(stderr, "tessivo: %s\n", message);
    fatal_ = true;
    return kFatalExitCode;
}

int Lifetime::finish(int entryResult) {
    if (fatal_)
        return kFatalExitCode;
    if (auto routine = std::exchange(endOfRun_, nullptr))
        routine();
    rt::sound::shutdownAudio();
    return entryResult;
}

} // namespace rt::gui

#include "runtime/gui/lifetime.h"

#include <cstdio>
#include <cstdlib>

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyleFactory>
#include <QTranslator>

#include "runtime/core/files.h"
#include "runtime/core/picture_limits.h"
#include "runtime/core/platform.h"
#include "runtime/gui/accessibility.h"
#include "runtime/gui/fonts.h"
#include "runtime/gui/window.h"
#include "runtime/sound/audio_output.h"

namespace rt::gui {

void loadStartupWindow(Window& window) {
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
    // Made before the application object, so the fonts are read while Qt starts.
    platform::startFontConfigurationWarmUp();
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

Lifetime::~Lifetime() = default;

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
    rt::gui::loadStartupWindow(window);
    windowShown_ = window.isVisible();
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

#include "runtime/gui/lifetime.h"

#include <cstdio>

#include <QDir>
#include <QFileInfo>
#include <QStyleFactory>

#include "runtime/core/files.h"
#include "runtime/core/platform.h"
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

Lifetime::Lifetime(int& argc, char** argv) : application_(argc, argv) {
    QApplication::setQuitOnLastWindowClosed(false);
}

Lifetime::~Lifetime() = default;

bool Lifetime::initialise() {
    const QString executable = platform::executablePath();
    if (executable.isEmpty())
        return false;
    programPath_ = Text::fromQString(QDir::toNativeSeparators(executable));
    programDirectory_ = files::programDirectory();
    programFileName_ = Text::fromQString(QFileInfo(executable).fileName());
    QDir::setCurrent(programDirectory_.toQString());
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    installFontSubstitutions();
    QApplication::setFont(defaultInterfaceFont());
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

// Started by bench_startup: the program's start-up, with the music step or (built with
// TESSIVO_PROBE_WITH_MUSIC=0) without it. Writes one line the moment the main window is shown,
// then closes the window normally, so the music file is gone again before the next run.
#include <cstdio>

#include <QCoreApplication>

#include "app/program.h"
#include "runtime/gui/lifetime.h"
#include "runtime/gui/window.h"

int main(int argc, char** argv) {
    rt::gui::Lifetime runtime(argc, argv);
    if (!runtime.initialise())
        return 1;
    app::ProgramOptions options;
    options.withMusic = TESSIVO_PROBE_WITH_MUSIC != 0;
    auto window = app::makeProgramWindow(options);
    if (!window)
        return 1;
    std::fputs("shown\n", stdout);
    std::fflush(stdout);
    window->window->close();
    QCoreApplication::processEvents();
    window.reset();
    return runtime.finish(0);
}

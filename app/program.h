#pragma once
// The program: its entry, the event table, and the main window's own handlers. Tests make the
// real main window in-process through makeProgramWindow().
#include <memory>

#include "ui/main_window.h"

namespace rt::gui {
class Lifetime;
}

namespace app {

struct ProgramOptions {
    // The created handler's music step and the will-be-destroyed handler's file toggle; off,
    // nothing is written to or deleted from the program directory.
    bool withMusic = true;
    // Raise created, then show and focus the window as the start-up does (showStartupWindow);
    // off, the caller shows it.
    bool show = true;
};

// Every (control, event) pair of the layout bound to its handler.
void bindEventTable(ui::MainWindow& window, const ProgramOptions& options);

// Main window created: the program's visual style, then the music start.
void mainWindowCreated(ui::MainWindow& window, const ProgramOptions& options);
// Main window will be destroyed: the music file toggle.
void mainWindowWillBeDestroyed(const ProgramOptions& options);
// The end-of-run routine: the stored picture texts released.
void endOfRun();

// The real main window, bound; with show set, created has run and the window is shown.
std::unique_ptr<ui::MainWindow> makeProgramWindow(const ProgramOptions& options = {});

// Starts the runtime, clears the floating-point state and the stored picture texts, registers
// the end-of-run routine, then builds, binds and shows the main window and runs the message
// loop until it closes. Gives 0, or -1 when the runtime cannot start the program.
int entry(rt::gui::Lifetime& runtime);

} // namespace app

#pragma once
// The runtime around the program's entry: initialise, the end-of-run routine, loading the
// start-up window, the message loop, and the fatal start-up error.
#include <functional>

#include <QApplication>
#include <QPointer>

#include "runtime/core/text.h"

namespace rt::gui {

class Window;

inline constexpr int kFatalExitCode = -1;

// The window's own start, the last step of Lifetime::loadStartupWindow: made hidden with all its
// controls, it gets its created event, is shown and active, and a control of it has the focus.
// Alone, for windows the runtime does not run (tests that make the program's window in-process).
void showStartupWindow(Window& window);

// The plain look, Qt's dialogs in Chinese, the program's font faces and the interface font, and
// what screen readers learn of the controls.
// The runtime's start does this; tests that make the window in-process call it too.
void setUpApplicationLook(QApplication& application);

class Lifetime {
public:
    Lifetime(int& argc, char** argv);
    ~Lifetime();
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    // Program path, directory and file name recorded; the directory becomes the working
    // directory; fonts and the plain look set up. False when the program path is unknown.
    bool initialise();
    const Text& programPath() const { return programPath_; }
    const Text& programDirectory() const { return programDirectory_; }
    const Text& programFileName() const { return programFileName_; }

    // The one routine called after the message loop has ended.
    void registerEndOfRun(std::function<void()> routine);
    // Makes the window the one the runtime runs, then shows it (showStartupWindow). The message
    // loop then quits once the window's controls are gone, the system's request to end (log-out,
    // shut-down, kill) closes the window as its close box does, and a lost display still raises
    // its will-be-destroyed event.
    void loadStartupWindow(Window& window);
    // Ends any modal dialog, popup and window move, then, back in the message loop, closes the
    // start-up window.
    void endSession();
    // Returns at once when no window is shown.
    void runMessageLoop();
    // Reports the error; finish() then skips the end-of-run routine and gives -1.
    int fatalError(const char* message);
    // After the entry returned: the end-of-run routine (once), the sound stopped, the exit code.
    int finish(int entryResult);

private:
    // Turns Qt's own fatal start-up errors (no display, no platform plugin) into our exit code;
    // lives only while the application object is being made.
    struct StartGuard {
        StartGuard();
        void release();
        QtMessageHandler previous;
    };
    StartGuard startGuard_;
    QApplication application_;
    Text programPath_;
    Text programDirectory_;
    Text programFileName_;
    void closeWhenUnwound();

    std::function<void()> endOfRun_;
    QPointer<Window> window_;
    bool sessionEnding_ = false;
    bool fatal_ = false;
    bool windowShown_ = false;
};

} // namespace rt::gui

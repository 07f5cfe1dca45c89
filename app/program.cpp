/*
 * Starts the program, builds its main window and ties the window's events to the editing and music
 * code. entry() prepares the runtime and the shared state, makeProgramWindow() builds and binds
 * the window, and from then on the message loop drives the work through the connections made in
 * bindEventTable(). Those connections hold a reference to the ui::MainWindow and their own copy of
 * the options, so the window object must stay at one address for as long as its events can fire.
 */
#include "app/program.h"

#include "editing/handlers.h"
#include "editing/picture_texts.h"
#include "music/music_file.h"
#include "runtime/core/platform/platform.h"
#include "runtime/gui/clipboard.h"
#include "runtime/gui/lifetime.h"
#include "runtime/gui/visual_style.h"

namespace app {

namespace {

constexpr rt::gui::VisualStyleScheme kProgramVisualStyle = rt::gui::VisualStyleScheme::OliveGreen;

using Handler = void (*)(ui::MainWindow&);

// Connects a control's event to a handler of the program; the handler gets the whole window.
template <class Control, class Signal>
void bind(ui::MainWindow& window, Control* control, Signal event, Handler handler) {
    // The inner window is the context object, so Qt drops the connection when that window is
    // destroyed. The lambda takes no parameters, so whatever the signal carries is discarded.
    QObject::connect(control, event, window.window.get(), [&window, handler] { handler(window); });
}

} // namespace

void bindEventTable(ui::MainWindow& w, const ProgramOptions& options) {
    using namespace rt::gui;
    // The options are copied, because the default argument of makeProgramWindow() is a temporary
    // that is gone when a later event arrives.
    QObject::connect(w.window.get(), &Window::created, w.window.get(),
                     [&w, options] { mainWindowCreated(w, options); });
    // Captures the options alone, so the handler does not reach into a window that is being torn
    // down.
    QObject::connect(w.window.get(), &Window::willBeDestroyed, w.window.get(),
                     [options] { mainWindowWillBeDestroyed(options); });
    QObject::connect(w.window.get(), &Window::fileDropped, w.window.get(),
                     [&w](const rt::Text& path) { editing::pictureDropped(w, path); });
    auto* clipboard = new ClipboardCommands(*w.window, *w.画板1);
    QObject::connect(clipboard, &ClipboardCommands::pastePictureRequested, w.window.get(),
                     [&w] { editing::pastePicture(w); });
    QObject::connect(clipboard, &ClipboardCommands::copyPictureRequested, w.window.get(),
                     [&w] { editing::copyPicture(w); });
    QObject::connect(clipboard, &ClipboardCommands::pictureDropped, w.window.get(),
                     [&w](const QImage& picture) { editing::pictureDataDropped(w, picture); });
    // clang-format off
    bind(w, w.按钮1,       &PushButton::clicked,              editing::openPicture);
    bind(w, w.按钮2,       &PushButton::clicked,              editing::savePicture);
    bind(w, w.按钮3,       &PushButton::clicked,              editing::captionResetPosition);
    bind(w, w.编辑框1,     &EditBox::contentChanged,          editing::captionTextChanged);
    bind(w, w.组合框1,     &DropDownList::entrySelected,      editing::captionFaceSelected);
    bind(w, w.组合框2,     &DropDownList::entrySelected,      editing::captionSizeSelected);
    bind(w, w.选择框1,     &CheckBox::clicked,                editing::captionBoldClicked);
    bind(w, w.选择框2,     &CheckBox::clicked,                editing::captionItalicClicked);
    bind(w, w.选择框3,     &CheckBox::clicked,                editing::captionUnderlineClicked);
    bind(w, w.颜色选择器1, &ColourPicker::colourChosen,       editing::captionColourChosen);
    bind(w, w.透明标签1,   &TransparentLabel::leftButtonPressed, editing::captionPressed);
    // clang-format on
}

void mainWindowCreated(ui::MainWindow& window, const ProgramOptions& options) {
    rt::gui::setVisualStyle(kProgramVisualStyle);
    if (options.withMusic)
        music::musicStart(window.window->backgroundMusic());
}

void mainWindowWillBeDestroyed(const ProgramOptions& options) {
    if (options.withMusic)
        music::musicFileToggle();
}

void endOfRun() {
    editing::releaseStoredPictureTexts();
}

std::unique_ptr<ui::MainWindow> makeProgramWindow(const ProgramOptions& options) {
    auto window = ui::buildMainWindow();
    if (!window)
        return nullptr;
    // Has to come before showing: showStartupWindow() raises created, and a Qt signal with no
    // connection yet is lost.
    bindEventTable(*window, options);
    if (options.show)
        rt::gui::showStartupWindow(*window->window);
    // Handing over the pointer leaves the object where it is, so the references bound above stay
    // valid.
    return window;
}

int entry(rt::gui::Lifetime& runtime) {
    if (!runtime.initialise())
        return runtime.fatalError("the program's own path is unknown");
    rt::platform::resetFloatingPointState();
    // Cleared while there is no window yet, so no handler can have stored a text that this would
    // throw away.
    editing::storedPictureTexts() = {};
    runtime.registerEndOfRun(endOfRun);
    ProgramOptions options;
    options.show = false; // the runtime shows it
    auto window = makeProgramWindow(options);
    if (!window)
        return runtime.fatalError("the main window cannot be created");
    runtime.loadStartupWindow(*window->window);
    // The window is a local of this function and goes when it returns, after the loop has ended,
    // so the bound references hold for the events the loop delivers.
    runtime.runMessageLoop();
    return 0;
}

} // namespace app

#pragma once
// What the window system does for a top-level window beyond what Qt asks of it. One
// implementation per system, chosen by CMake: x11/ on Linux, window_system_windows.cpp.
class QRegion;
class QWindow;

namespace rt::gui {

// Asks the window system to keep, or no longer to keep, what a top-level window has drawn where
// other windows cover it, and to put it back itself when they go (the X server's backing store):
// a closed dialog or a passing tooltip then leaves no trace even while the program is busy.
// Nothing where the system has no such thing or draws every window from its own copy anyway.
void keepCoveredContents(const QWindow& window, bool keep);

// A paint of a top-level window's backing store, and the flush that ends it, are about to run.
// An expose the window system sent for the window before this call is then left out if it lies
// inside the area passed to flushCovered afterwards: the flush puts those pixels on the screen
// after the window system asked for them. Exposes sent later, or outside that area, all reach Qt.
// Nothing where the system cannot tell which exposes came before.
void flushFollows(const QWindow& window);
// What the flush after the last flushFollows put on the screen, in the window's coordinates.
void flushCovered(const QWindow& window, const QRegion& area);

// From then on a long work on the GUI thread stops once the display's connection is lost
// (platform::endRequested), as Qt then ends the program when its event loop runs again.
void watchForLostDisplay();

} // namespace rt::gui

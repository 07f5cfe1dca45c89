#include "runtime/gui/window_system.h"

namespace rt::gui {

// The desktop window manager draws every window from a copy of its own.
void keepCoveredContents(const QWindow&, bool) {}

// Every paint message asks for what is invalid at the time it is handled.
void flushFollows(const QWindow&) {}
void flushCovered(const QWindow&, const QRegion&) {}

// The session's end comes as a message; there is no display connection to lose.
void watchForLostDisplay() {}

} // namespace rt::gui

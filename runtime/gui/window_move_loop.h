#pragma once
// Moving a window with the mouse while the left button stays down, as a press on its title bar
// does; for a child control the move stays inside its parent.
#include <QPoint>

class QWidget;

namespace rt::gui {

// Starts recording where the pointer was and which buttons were down at each mouse event, so a
// move started while a press is being handled knows the grabbed point. Call it before the
// presses that may start a move come in; calling it again does nothing.
void trackPointerMessages();

// Runs a nested event loop until the left button is released, moving the window so the point
// grabbed at the press stays under the pointer. Pointer positions outside the parent's drawing
// area count as the nearest point inside it; the window itself may end partly outside. Returns
// false, moving nothing, when the left button was not down at the last mouse event or a move is
// already running.
bool runWindowMoveLoop(QWidget& window);

// True from the start of a move until runWindowMoveLoop has returned.
bool windowMoveLoopRunning();
// Lets a running move end where the window stands, as a release of the button would; the loop
// returns once control comes back to it.
void endWindowMoveLoop();

// Moves a window and redraws, before returning, exactly its old and new rectangles in its parent.
void moveWindowNow(QWidget& window, QPoint topLeft);

} // namespace rt::gui

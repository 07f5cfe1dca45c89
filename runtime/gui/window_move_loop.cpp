/*
 * Moves a widget along with the pointer inside a nested event loop, so the call that starts a move
 * returns only when the move has ended. One application-wide filter records the position and
 * buttons of the latest mouse event, and a move starts from that record. A second filter, living
 * for one move, turns later mouse events into new widget positions and quits the loop. Tracking
 * has to be installed before the press that starts a move; otherwise the record shows no button
 * and the move is refused.
 */
#include "runtime/gui/window_move_loop.h"

#include <algorithm>

#include <QApplication>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPointer>
#include <QRegion>
#include <QWidget>

namespace rt::gui {

namespace {

struct PointerMessage {
    QPointF globalPosition;
    Qt::MouseButtons buttons = Qt::NoButton;
};

PointerMessage lastPointerMessage;

bool isPointerMessage(QEvent::Type type) {
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
           type == QEvent::MouseButtonDblClick || type == QEvent::MouseMove;
}

class PointerMessageTracker : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (isPointerMessage(event->type())) {
            const auto* mouse = static_cast<const QMouseEvent*>(event);
            lastPointerMessage = {mouse->globalPosition(), mouse->buttons()};
        }
        return QObject::eventFilter(watched, event);
    }
};

// Owned by the application object; the pointer clears itself when that goes, so tracking can be
// installed anew.
QPointer<PointerMessageTracker> tracker;

// Follows the pointer for one move; observes the mouse events without taking them from their
// receivers.
class MoveFollower : public QObject {
public:
    MoveFollower(QWidget& window, QEventLoop& loop)
        : window_(&window), loop_(loop), pointer_(lastPointerMessage.globalPosition) {
        // Where the widget was grabbed, kept for the whole move: pointer at (150, 90) and widget
        // at (100, 80) give (50, 10), so a pointer at (170, 95) puts the widget at (120, 85).
        grabOffset_ = pointInParent(pointer_) - window.pos();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (window_ == nullptr) {
            loop_.quit();
            return false;
        }
        // The queued call lets the wheel event reach its receiver first; the flag makes one call
        // serve every wheel event arriving before it runs.
        if (event->type() == QEvent::Wheel && !followPending_) {
            // The wheel may scroll the parent under a pointer that stays put; once it has, the
            // grabbed point goes back under the pointer.
            followPending_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    followPending_ = false;
                    follow(pointer_);
                },
                Qt::QueuedConnection);
        } else if (event->type() == QEvent::MouseMove) {
            const auto* mouse = static_cast<const QMouseEvent*>(event);
            follow(mouse->globalPosition());
            // A move without the left button means its release never arrived here, so the move
            // ends now.
            if (!mouse->buttons().testFlag(Qt::LeftButton)) {
                loop_.quit();
            }
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<const QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                follow(mouse->globalPosition());
                loop_.quit();
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // The nearest point of the parent's drawing area, in the parent's coordinates.
    QPoint pointInParent(QPointF global) const {
        const QWidget* parent = window_->parentWidget();
        if (parent == nullptr) {
            return global.toPoint();
        }
        const QPoint point = parent->mapFromGlobal(global).toPoint();
        const QRect area = parent->contentsRect();
        // An empty rectangle has its right edge left of its left edge, bounds std::clamp must not
        // be given.
        if (area.isEmpty()) {
            return area.topLeft();
        }
        return {std::clamp(point.x(), area.left(), area.right()),
                std::clamp(point.y(), area.top(), area.bottom())};
    }

    void follow(QPointF global) {
        if (window_ == nullptr)
            return;
        pointer_ = global;
        const QPoint topLeft = pointInParent(global) - grabOffset_;
        if (topLeft != window_->pos()) {
            moveWindowNow(*window_, topLeft);
        }
    }

    QPointer<QWidget> window_;
    QEventLoop& loop_;
    QPoint grabOffset_;
    QPointF pointer_;
    bool followPending_ = false;
};

QEventLoop* runningMove = nullptr;

} // namespace

void trackPointerMessages() {
    if (tracker != nullptr || qApp == nullptr) {
        return;
    }
    tracker = new PointerMessageTracker(qApp);
    qApp->installEventFilter(tracker);
}

bool runWindowMoveLoop(QWidget& window) {
    trackPointerMessages();
    if (runningMove != nullptr || !lastPointerMessage.buttons.testFlag(Qt::LeftButton)) {
        return false;
    }
    QEventLoop loop;
    runningMove = &loop;
    MoveFollower follower(window, loop);
    // Ends the loop even if no further mouse event comes to reveal that the widget is gone.
    QObject::connect(&window, &QObject::destroyed, &loop, &QEventLoop::quit);
    qApp->installEventFilter(&follower);
    loop.exec();
    // The widget may have been deleted during the loop, so nothing from here on touches it.
    qApp->removeEventFilter(&follower);
    runningMove = nullptr;
    return true;
}

bool windowMoveLoopRunning() {
    return runningMove != nullptr;
}

// Only asks the loop to quit: windowMoveLoopRunning() stays true until control has unwound to
// runWindowMoveLoop(), which is why Window queues its check again.
void endWindowMoveLoop() {
    if (runningMove != nullptr) {
        runningMove->quit();
    }
}

void moveWindowNow(QWidget& window, QPoint topLeft) {
    const QRect before = window.geometry();
    window.move(topLeft);
    QWidget* parent = window.parentWidget();
    if (parent == nullptr) {
        window.repaint();
        return;
    }
    parent->repaint(QRegion(before).united(window.geometry()));
}

} // namespace rt::gui

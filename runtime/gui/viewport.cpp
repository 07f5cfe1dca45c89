/*
 * Moves a control out of its window into a clipping port with two scroll bars, and back again, as
 * the window becomes too small for it. A resize of either widget, or a change of the limit, leads
 * to refit(), which creates, lays out or releases the Viewport. The scroll bar values are the one
 * record of the offset, and placeContent() turns them into the content's position. release() has
 * to come before deletion: the content is a descendant of the viewport and would be destroyed with
 * it.
 */
#include "runtime/gui/viewport.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QEvent>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

namespace rt::gui {

namespace {

// Pixels one line of scrolling moves a picture; a wheel notch scrolls the system's number of lines.
constexpr int kLinePixels = 20;
// QWheelEvent's angle for one notch of a common wheel, in eighths of a degree.
constexpr double kNotchAngle = 120.0;

QScrollBar* makeBar(Qt::Orientation orientation, QWidget* parent) {
    auto* bar = new QScrollBar(orientation, parent);
    // A window's scroll bars take no keyboard focus; the tool controls keep it.
    bar->setFocusPolicy(Qt::NoFocus);
    bar->setSingleStep(kLinePixels);
    bar->hide();
    return bar;
}

} // namespace

Viewport::Viewport(QWidget& window, QWidget& content, QPoint home)
    : QWidget(&window), content_(&content), home_(home), port_(new QWidget(this)),
      horizontal_(makeBar(Qt::Horizontal, this)), vertical_(makeBar(Qt::Vertical, this)) {
    setFocusPolicy(Qt::NoFocus);
    // Stacking works among siblings, so this has to happen while the content is still a child of
    // the window.
    stackUnder(&content);
    // setParent() hides a widget, so the flag is read first. isHidden() rather than isVisible(),
    // because a control that was shown inside a window not yet on the screen is not visible
    // either.
    const bool shown = !content.isHidden();
    content.setParent(port_);
    content.setVisible(shown);
    connect(horizontal_, &QScrollBar::valueChanged, this, &Viewport::placeContent);
    connect(vertical_, &QScrollBar::valueChanged, this, &Viewport::placeContent);
    layOut();
    show();
}

void Viewport::release() {
    if (!content_)
        return;
    QWidget* window = parentWidget();
    const bool shown = !content_->isHidden();
    content_->setParent(window);
    content_->move(home_);
    content_->stackUnder(this);
    content_->setVisible(shown);
    // From here on layOut() and placeContent() do nothing, and so does a second release().
    content_ = nullptr;
    hide();
}

void Viewport::layOut() {
    const QWidget* window = parentWidget();
    if (!content_ || window == nullptr)
        return;
    const QSize area(std::max(0, window->width() - home_.x()),
                     std::max(0, window->height() - home_.y()));
    setGeometry(QRect(home_, area));
    const QSize content = content_->size();
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, vertical_);
    // Each bar takes room from the other direction, which may then need its bar too.
    bool across = false;
    bool down = false;
    // The second pass finds a bar that the other one made necessary. With an extent of 16, content
    // of 300 x 200 in an area of 310 x 190 first needs just the vertical bar; that leaves 294
    // across, so the horizontal one follows.
    for (int pass = 0; pass < 2; ++pass) {
        across = content.width() > area.width() - (down ? extent : 0);
        down = content.height() > area.height() - (across ? extent : 0);
    }
    const QSize port(std::max(0, area.width() - (down ? extent : 0)),
                     std::max(0, area.height() - (across ? extent : 0)));
    port_->setGeometry(QRect(QPoint(0, 0), port));
    horizontal_->setGeometry(0, port.height(), port.width(), extent);
    vertical_->setGeometry(port.width(), 0, extent, port.height());
    // setRange() may pull a value back into a smaller range and signal it. Blocked, the content
    // moves once, below, with both values settled.
    const QSignalBlocker quietAcross(horizontal_);
    const QSignalBlocker quietDown(vertical_);
    horizontal_->setRange(0, std::max(0, content.width() - port.width()));
    horizontal_->setPageStep(std::max(1, port.width()));
    vertical_->setRange(0, std::max(0, content.height() - port.height()));
    vertical_->setPageStep(std::max(1, port.height()));
    horizontal_->setVisible(across);
    vertical_->setVisible(down);
    placeContent();
}

QPoint Viewport::offset() const {
    return {horizontal_->value(), vertical_->value()};
}

// The bars clamp both coordinates to their ranges, so the caller may pass an offset beyond them.
void Viewport::scrollTo(QPoint offset) {
    const QSignalBlocker quietAcross(horizontal_);
    const QSignalBlocker quietDown(vertical_);
    horizontal_->setValue(offset.x());
    vertical_->setValue(offset.y());
    placeContent();
}

QRect Viewport::shownPart() const {
    if (!content_)
        return {};
    return QRect(offset(), port_->size()).intersected(content_->rect());
}

void Viewport::placeContent() {
    if (content_ && content_->pos() != -offset())
        content_->move(-offset());
}

// The wheel scrolls down and up; Shift+wheel and a horizontal wheel scroll across.
void Viewport::wheelEvent(QWheelEvent* event) {
    QPoint angle = event->angleDelta();
    if (event->modifiers().testFlag(Qt::ShiftModifier) && angle.x() == 0)
        angle = QPoint(angle.y(), 0);
    if (angle.isNull()) {
        event->ignore();
        return;
    }
    // With three lines a notch, 120 units make 60 pixels and 5 units make 2.5: two pixels scroll
    // now and 0.5 waits. Truncating towards zero treats both directions alike.
    wheelPixels_ += QPointF(angle) * (QApplication::wheelScrollLines() * kLinePixels / kNotchAngle);
    const QPoint whole(static_cast<int>(std::trunc(wheelPixels_.x())),
                       static_cast<int>(std::trunc(wheelPixels_.y())));
    wheelPixels_ -= QPointF(whole);
    // A turn away from the user shows what lies above, or to the left.
    scrollTo(offset() - whole);
    event->accept();
}

// The home is the control's position at this moment, so the control must already stand at its
// place in the window.
ViewportKeeper::ViewportKeeper(QWidget& window, QWidget& control)
    : window_(&window), control_(&control), home_(control.pos()) {
    window.installEventFilter(this);
    control.installEventFilter(this);
}

ViewportKeeper::~ViewportKeeper() {
    if (viewport_) {
        viewport_->release();
        delete viewport_;
    }
    if (window_)
        window_->removeEventFilter(this);
    if (control_)
        control_->removeEventFilter(this);
}

void ViewportKeeper::setWindowLimited(bool limited) {
    limited_ = limited;
    refit();
}

bool ViewportKeeper::eventFilter(QObject* watched, QEvent* event) {
    // The widget has its new size by the time the event arrives, so refit() can read it. The event
    // still reaches the widget.
    if (event->type() == QEvent::Resize && (watched == window_ || watched == control_))
        refit();
    return QObject::eventFilter(watched, event);
}

void ViewportKeeper::refit() {
    if (!window_ || !control_)
        return;
    // Measured from the home, since inside a viewport the control's own position is the negative
    // scroll offset. An exact fit needs no viewport.
    const bool runsPast = home_.x() + control_->width() > window_->width() ||
                          home_.y() + control_->height() > window_->height();
    const bool needed = limited_ && runsPast;
    if (needed && !viewport_) {
        viewport_ = new Viewport(*window_, *control_, home_);
    } else if (!needed && viewport_) {
        viewport_->release();
        // The deletion itself sets viewport_, a QPointer, to null.
        delete viewport_;
    } else if (viewport_) {
        viewport_->layOut();
    }
}

} // namespace rt::gui

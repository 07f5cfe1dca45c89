#include "runtime/gui/canvas.h"

#include <memory>
#include <thread>

#include <QPaintEvent>
#include <QPainter>

#include "runtime/gui/values.h"

namespace rt::gui {

Canvas::Canvas(QWidget* parent) : QWidget(parent), background_(buttonFaceColour()) {
    setFocusPolicy(Qt::NoFocus);
    // render() covers every pixel it is asked for.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void Canvas::setBackgroundPicture(const Bytes& bytes) {
    picture_.reset();
    if (!bytes.isEmpty()) {
        auto decoded = pictures::decode(bytes);
        if (decoded.ok())
            picture_ = std::move(decoded).value();
    }
    update();
}

namespace {

// Joined before the next one starts and at exit, so no decode outlives the process.
struct AheadDecode {
    std::thread thread;
    ~AheadDecode() {
        if (thread.joinable())
            thread.join();
    }
};

} // namespace

// The decoder keeps the last picture with its bytes, so the canvas's own decode of the same bytes
// gives it back.
void Canvas::decodeAhead(const Bytes& bytes) {
    static AheadDecode ahead;
    if (ahead.thread.joinable())
        ahead.thread.join();
    // The decoder reports every failure as a result, which it logs and keeps with the bytes:
    // the canvas's own decode gives it back.
    ahead.thread = std::thread([bytes] { static_cast<void>(pictures::decode(bytes)); });
}

void Canvas::setBackgroundColour(const QColor& colour) {
    background_ = colour;
    update();
}

void Canvas::setOuterWidth(int width) {
    resize(clampOuterSize(width), height());
}

void Canvas::setOuterHeight(int height) {
    resize(width(), clampOuterSize(height));
}

void Canvas::render(QPainter& painter, const QRect& region) const {
    const QRect area = region.intersected(rect());
    if (area.isEmpty())
        return;
    const QRect covered = picture_ && !picture_->isNull()
                              ? area.intersected(QRect(QPoint(0, 0), picture_->size()))
                              : QRect();
    if (covered.isEmpty()) {
        painter.fillRect(area, background_);
        return;
    }
    // The paint is opaque: where the picture is transparent, the background colour must show,
    // not what was painted there before.
    if (picture_->hasAlphaChannel()) {
        painter.fillRect(area, background_);
    } else {
        const QRegion uncovered = QRegion(area).subtracted(QRegion(covered));
        for (const QRect& part : uncovered)
            painter.fillRect(part, background_);
    }
    painter.drawImage(covered.topLeft(), *picture_, covered);
}

void Canvas::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    render(painter, event->rect());
}

} // namespace rt::gui

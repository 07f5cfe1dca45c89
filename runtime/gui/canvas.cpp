#include "runtime/gui/canvas.h"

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

#include "runtime/gui/canvas.h"

#include <memory>
#include <thread>

#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>

#include "runtime/core/platform.h"
#include "runtime/gui/values.h"

namespace rt::gui {

namespace {

// Below this, a paint's first touch of fresh memory costs too little to share out.
constexpr qsizetype kWarmUpBytes = qsizetype{16} << 20;

// The window's backing store is new memory each time the window grows: every page of it costs a
// fault at its first write, several times what copying the picture into it costs. Helpers take
// those faults for the rows this paint covers, while it copies. Only an image backing store
// (the raster one) has memory to prepare.
std::unique_ptr<platform::PageWarmUp> warmUpTarget(QPainter& painter, const QRect& area) {
    const QPaintEngine* engine = painter.paintEngine();
    const QPaintDevice* device = engine != nullptr ? engine->paintDevice() : nullptr;
    if (device == nullptr || device->devType() != QInternal::Image)
        return nullptr;
    const auto& target = *static_cast<const QImage*>(device);
    const QRect rows =
        painter.deviceTransform().mapRect(QRectF(area)).toAlignedRect().intersected(target.rect());
    if (rows.isEmpty() || qsizetype(rows.height()) * target.bytesPerLine() < kWarmUpBytes)
        return nullptr;
    const qsizetype pixelBytes = target.depth() / 8;
    const uchar* first = target.constScanLine(rows.top()) + rows.left() * pixelBytes;
    const uchar* end = target.constScanLine(rows.bottom()) + (rows.right() + 1) * pixelBytes;
    return std::make_unique<platform::PageWarmUp>(first, std::size_t(end - first));
}

} // namespace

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
    ahead.thread = std::thread([bytes] {
        try {
            static_cast<void>(pictures::decode(bytes));
        } catch (...) {
            // Nothing kept: the canvas decodes the bytes itself and meets the fault there.
        }
    });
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
    const auto warmUp = warmUpTarget(painter, event->rect());
    render(painter, event->rect());
}

} // namespace rt::gui

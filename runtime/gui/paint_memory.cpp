#include "runtime/gui/paint_memory.h"

#include <QImage>
#include <QPaintDevice>

#include "runtime/core/platform/platform.h"

namespace rt::gui {

namespace {

// Below this, a paint's first touch of fresh memory costs too little to share out.
constexpr qsizetype kWarmUpBytes = qsizetype{16} << 20;

} // namespace

std::unique_ptr<platform::PageWarmUp> warmUpPaintArea(const QPaintDevice* device,
                                                      const QRect& area) {
    if (device == nullptr || device->devType() != QInternal::Image)
        return nullptr;
    const auto& target = *static_cast<const QImage*>(device);
    const QRect rows = area.isNull() ? target.rect() : area.intersected(target.rect());
    if (rows.isEmpty() || qsizetype(rows.height()) * target.bytesPerLine() < kWarmUpBytes)
        return nullptr;
    const qsizetype pixelBytes = target.depth() / 8;
    const uchar* first = target.constScanLine(rows.top()) + rows.left() * pixelBytes;
    const uchar* end = target.constScanLine(rows.bottom()) + (rows.right() + 1) * pixelBytes;
    return std::make_unique<platform::PageWarmUp>(first, std::size_t(end - first));
}

} // namespace rt::gui

#include "runtime/gui/paint_memory.h"

#include <QImage>
#include <QPaintDevice>

#include "runtime/core/platform/platform.h"

namespace rt::gui {

namespace {

// Below this, a paint's first touch of fresh memory costs too little to share out.
constexpr qsizetype kWarmUpBytes = qsizetype{16} << 20;

} // namespace

std::unique_ptr<platform::PageWarmUp> warmUpPaintDevice(const QPaintDevice* device) {
    if (device == nullptr || device->devType() != QInternal::Image)
        return nullptr;
    const auto& target = *static_cast<const QImage*>(device);
    if (target.isNull() || target.sizeInBytes() < kWarmUpBytes)
        return nullptr;
    return std::make_unique<platform::PageWarmUp>(target.constBits(),
                                                  std::size_t(target.sizeInBytes()));
}

} // namespace rt::gui

#pragma once

#include <memory>

#include <QRect>

class QPaintDevice;

namespace rt::platform {
class PageWarmUp;
}

namespace rt::gui {

// A paint about to write an area of a raster paint device (a backing store) that is fresh
// memory: helpers put the area's pages in place while it writes. Nothing for other devices or
// for areas too small to be worth sharing out. The area is in device pixels; a null one is the
// whole device.
std::unique_ptr<platform::PageWarmUp> warmUpPaintArea(const QPaintDevice* device,
                                                      const QRect& area = QRect());

} // namespace rt::gui

#pragma once

#include <memory>

class QPaintDevice;

namespace rt::platform {
class PageWarmUp;
}

namespace rt::gui {

// A paint about to write a raster paint device (a backing store) that is fresh memory: helpers
// put its pages in place while it writes. Nothing for other devices, for devices too small to be
// worth sharing out, or for memory mostly in place already.
std::unique_ptr<platform::PageWarmUp> warmUpPaintDevice(const QPaintDevice* device);

} // namespace rt::gui

#include "runtime/gui/x11/expose_filter.h"

#include <algorithm>
#include <utility>

#include <QRectF>

namespace rt::gui::x11 {

ExposeFilter::Flush* ExposeFilter::find(std::uint32_t window) {
    const auto found = std::find_if(flushes_.begin(), flushes_.end(), [window](const Flush& flush) {
        return flush.window == window;
    });
    return found != flushes_.end() ? &*found : nullptr;
}

void ExposeFilter::flushFollows(std::uint32_t window, std::uint32_t marker, qreal pixelRatio) {
    Flush* flush = find(window);
    if (flush == nullptr) {
        if (flushes_.size() >= kMostWindows)
            flushes_.erase(flushes_.begin());
        Flush fresh;
        fresh.window = window;
        flushes_.push_back(std::move(fresh));
        flush = &flushes_.back();
    }
    flush->marker = marker;
    flush->pixelRatio = pixelRatio > 0 ? pixelRatio : 1;
    flush->covered = QRegion();
}

void ExposeFilter::flushCovered(std::uint32_t window, const QRegion& area) {
    if (Flush* flush = find(window))
        flush->covered = area;
}

void ExposeFilter::mappedOrUnmapped(std::uint32_t window) {
    // Qt takes a window for shown again only from the exposes after its map, whenever the map
    // came: after one, every expose reaches Qt until the next flush.
    if (Flush* flush = find(window))
        flush->covered = QRegion();
}

bool ExposeFilter::leavesOut(const Expose& expose) {
    Flush* found = find(expose.window);
    if (found == nullptr)
        return false;
    Flush& flush = *found;
    const bool last = expose.count == 0;
    // The numbers wrap around: compared as a difference.
    const bool before = std::int32_t(expose.sequence - flush.marker) <= 0;
    const QRect exposed = QRectF(expose.x / flush.pixelRatio, expose.y / flush.pixelRatio,
                                 expose.width / flush.pixelRatio, expose.height / flush.pixelRatio)
                              .toAlignedRect();
    // Whatever comes later comes later still: the flush then covers nothing more, even once the
    // numbers have gone round.
    if (!before)
        flush.covered = QRegion();
    const bool covered = before && QRegion(exposed).subtracted(flush.covered).isEmpty();
    if (covered && !(last && flush.passedInSeries))
        return true;
    flush.passedInSeries = !last;
    return false;
}

} // namespace rt::gui::x11

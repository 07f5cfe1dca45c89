#pragma once
// Which of the X server's exposes a flush has answered already. Fed the events as plain values,
// so it needs no server.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <QRegion>
#include <QtGlobal>

namespace rt::gui::x11 {

// An Expose as the server sent it: device pixels, and the sequence number of the last request
// of ours the server had handled when it made the event.
struct Expose {
    std::uint32_t window = 0;
    std::uint32_t sequence = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // How many more exposes of the same series follow; 0 for the last.
    int count = 0;
};

class ExposeFilter {
public:
    // A flush of the window follows the request numbered marker.
    void flushFollows(std::uint32_t window, std::uint32_t marker, qreal pixelRatio);
    // What that flush put on the screen, in logical pixels.
    void flushCovered(std::uint32_t window, const QRegion& area);
    // The window was mapped or unmapped.
    void mappedOrUnmapped(std::uint32_t window);
    // Whether the expose may be left out: it came before the last flush's marker and lies inside
    // what that flush put on the screen. Every other expose, and the last of a series one of
    // which reached Qt, reach Qt.
    bool leavesOut(const Expose& expose);

private:
    struct Flush {
        std::uint32_t window = 0;
        std::uint32_t marker = 0;
        qreal pixelRatio = 1;
        QRegion covered;
        // Qt gathers one series of exposes and takes it when the last (count 0) comes: that one
        // must reach Qt whenever one before it did. Unknown at first, so taken as passed.
        bool passedInSeries = true;
    };

    Flush* find(std::uint32_t window);

    // One entry a top-level window; a few at most.
    static constexpr std::size_t kMostWindows = 8;
    std::vector<Flush> flushes_;
};

} // namespace rt::gui::x11

#pragma once
// The wait cursor over the whole program while a long open or save runs on the GUI thread. The
// work blocks the event loop, so no timer could show it once the work has run long: the caller
// says up front, from the picture's size, whether the work will take long.
#include <cstdint>

namespace rt::gui {

// About 200 ms of work here: the open of a baseline JPEG of this many pixels (decode, canvas,
// paint), or the save of a picture of this size as a BMP. A progressive JPEG takes about three
// times as long, so the busy cursor errs on the side of showing.
inline constexpr std::int64_t kBusyPixels = 12'000'000;
// A file this large takes that long to read and decode, whatever it holds.
inline constexpr std::int64_t kBusyFileBytes = std::int64_t{32} << 20;

class BusyCursor {
public:
    // Shows the wait cursor for the guard's life when shown is true; nothing otherwise.
    explicit BusyCursor(bool shown);
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

    static bool takesLong(std::int64_t pixels) { return pixels >= kBusyPixels; }

    // Loads the wait cursor ahead, before work that may show it: on X11 the first show reads the
    // cursor theme's animation and sends its frames to the server (15 ms on a 6200 x 4400
    // screen, whose cursors are large), on the path of the work. Changes nothing on the screen.
    // TESSIVO_PREPARE_BUSY_CURSOR=0 leaves the load to the first show, for a comparison; this is
    // the one place that reads it.
    static void prepare();

private:
    bool shown_;
};

} // namespace rt::gui

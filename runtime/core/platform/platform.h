#pragma once
// What differs between operating systems. One source file per platform implements it; CMake
// picks the file.
#include <cstddef>
#include <functional>
#include <memory>

#include <QString>

namespace rt::platform {

// Full path of the running executable, or empty when the system cannot tell.
QString executablePath();
// The platform's directory separator as the program writes it into paths.
char directorySeparator();
// Rounding to nearest, every floating-point exception masked.
void resetFloatingPointState();
// Before the application object: the window system Qt is to use where the system offers two. A
// Wayland session with an X server beside it (XWayland) runs the program on X, where a window
// places itself and so can centre; without one, Qt's own choice stands, as does the user's
// QT_QPA_PLATFORM. Prints nothing.
void chooseWindowSystem();
// From then on, when the system asks the program to end as a log-out or shut-down does, onEnd
// runs on the GUI thread from its event loop, not from the system's interruption. Needs the
// application object; a second call does nothing.
void installSessionEndNotifier(std::function<void()> onEnd);
// From such a request (or, on the GUI thread, a lost display) until the event loop has taken it:
// long work looks at it on any thread and stops, so that the end does not wait for it.
bool endRequested();
// How the GUI thread tells that the display is lost (the window system's part of the GUI layer
// sets it once its application exists); nothing where no check is set.
void setWindowSystemLostCheck(bool (*lost)());

// Each speed step can be turned off for a comparison: every one at once with TESSIVO_SPEED_STEPS=0
// in the environment, one alone with its own variable (named where it is read) set to 0.
inline bool speedStepEnabled(const char* variable) {
    static const bool all = qEnvironmentVariable("TESSIVO_SPEED_STEPS") != QLatin1String("0");
    return all && qEnvironmentVariable(variable) != QLatin1String("0");
}

// Page warm-up: the first touch of fresh memory costs a page fault a page, as long again as a big
// picture's decode or its paint into a new backing store. Two steps take those faults on helper
// threads, off the writer's path: allocateLargeBlock for a big picture's pixels while it is
// decoded, and PageWarmUp for a grown window's backing store while the window paints it
// (paint_memory.h).
// Setting TESSIVO_PAGE_WARM_UP=0 in the environment turns both off, for comparison; this is the
// one place that reads it.
bool pageWarmUpEnabled();

// How many threads a big JPEG's decode may share out its rows to: the processors the program may
// run on, at most four. Setting TESSIVO_DECODE_BANDS=0 makes it 1, for comparison; this is the one
// place that reads it.
int decodeThreads();

// Memory of its own for one large block (a big picture's pixels), aligned to
// largeBlockAlignment() and given back to the system at once by freeLargeBlock. Where the system
// can, the block's pages are put in place on a thread of its own from the front onward, while the
// caller writes the block from the front: the first touch of fresh memory, a page fault a page,
// then costs the writer next to nothing. Not so for a block that several threads write at once:
// each takes the faults of its own part side by side, and a thread ahead of them would only take
// a processor from them. Null for no bytes or when the memory is not there.
enum class BlockWriters { One, Several };
void* allocateLargeBlock(std::size_t bytes, BlockWriters writers = BlockWriters::One);
// A block from allocateLargeBlock, or null.
void freeLargeBlock(void* block);
std::size_t largeBlockAlignment();

// Puts the pages of memory the caller is about to write, first to last, in place for writing on
// helper threads, each from the front of its share of the range onward; the caller's own share is
// the first. Changes no byte. Does nothing where the system cannot, or where most pages are in
// place already. Waits for its threads when it goes, so the memory must outlive it.
class PageWarmUp {
public:
    PageWarmUp(const void* first, std::size_t bytes);
    ~PageWarmUp();
    PageWarmUp(const PageWarmUp&) = delete;
    PageWarmUp& operator=(const PageWarmUp&) = delete;

private:
    struct Helpers;
    std::unique_ptr<Helpers> helpers_;
};

} // namespace rt::platform

#include "runtime/core/platform/platform.h"

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <csignal>
#include <cstdlib>
#include <float.h>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QMetaObject>
#include <windows.h>

namespace rt::platform {

QString executablePath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        if (length < buffer.size())
            return QString::fromWCharArray(buffer.data(), static_cast<qsizetype>(length));
        buffer.resize(buffer.size() * 2);
    }
}

// Neither step has anything to do here (see PageWarmUp below).
bool pageWarmUpEnabled() {
    return false;
}

int decodeThreads() {
    static const bool enabled = speedStepEnabled("TESSIVO_DECODE_BANDS");
    const int processors = int(std::thread::hardware_concurrency());
    return enabled ? std::clamp(processors, 1, 4) : 1;
}

// The C runtime's heap, which gives blocks this large their own virtual memory.
void* allocateLargeBlock(std::size_t bytes, BlockWriters) {
    return bytes == 0 ? nullptr : std::malloc(bytes);
}

void freeLargeBlock(void* block) {
    std::free(block);
}

std::size_t largeBlockAlignment() {
    return alignof(std::max_align_t);
}

// Nothing here: Windows faults pages in without a write only through VirtualLock, which the
// process's small minimum working set bounds.
struct PageWarmUp::Helpers {};

PageWarmUp::PageWarmUp(const void*, std::size_t) {}

PageWarmUp::~PageWarmUp() = default;

char directorySeparator() {
    return '\\';
}

// One window system.
void chooseWindowSystem() {}

void resetFloatingPointState() {
    std::fesetround(FE_TONEAREST);
    _controlfp_s(nullptr, _MCW_EM, _MCW_EM);
}

namespace {

std::function<void()> sessionEnd;
std::atomic<bool> endSignalled{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

// The C runtime runs SIGINT's and SIGBREAK's handler on a thread of its own and raise()'s on the
// raising thread: either way the end goes to the GUI thread's event loop. A second one is
// ignored, as on POSIX.
void onSessionEndSignal(int signal) {
    std::signal(signal, SIG_IGN);
    endSignalled.store(true, std::memory_order_relaxed);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            endSignalled.store(false, std::memory_order_relaxed);
            sessionEnd();
        },
        Qt::QueuedConnection);
}

} // namespace

// The end of a Windows session reaches the window itself (WM_QUERYENDSESSION, WM_ENDSESSION),
// which Qt answers by closing it as the close box does. What is left are the C runtime's
// termination signals: raise(SIGTERM), and Ctrl+C or Ctrl+Break where a console is attached.
void installSessionEndNotifier(std::function<void()> onEnd) {
    if (sessionEnd || QCoreApplication::instance() == nullptr)
        return;
    sessionEnd = std::move(onEnd);
    for (const int signal : {SIGTERM, SIGINT, SIGBREAK})
        std::signal(signal, onSessionEndSignal);
}

bool endRequested() {
    return endSignalled.load(std::memory_order_relaxed);
}

// Windows ends the program with WM_ENDSESSION; no connection to a display can be lost.
void setWindowSystemLostCheck(bool (*)()) {}

} // namespace rt::platform

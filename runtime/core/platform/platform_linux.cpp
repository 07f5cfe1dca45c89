#include "runtime/core/platform/platform.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cfenv>
#include <csignal>
#include <cstdint>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QThread>

namespace rt::platform {

namespace {

// The signal handler only raises the flag and writes a byte; the GUI thread reads the byte from
// its event loop.
int sessionEndPipe[2] = {-1, -1};
std::atomic<bool> endSignalled{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
// The GUI thread of the application that installed the notifier.
std::atomic<QThread*> endWatchingThread{nullptr};
// Whether the display is gone: the window system's part of the GUI layer knows.
std::atomic<bool (*)()> windowSystemLost{nullptr};

void onSessionEndSignal(int) {
    const int savedErrno = errno;
    endSignalled.store(true, std::memory_order_relaxed);
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(sessionEndPipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

QString executablePath() {
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

char directorySeparator() {
    return '/';
}

void resetFloatingPointState() {
    std::fesetround(FE_TONEAREST);
    std::fenv_t env;
    std::feholdexcept(&env); // clears the flags and leaves every exception non-stop
}

void chooseWindowSystem() {
    // Qt prefers its Wayland plugin whenever a compositor answers, X or not, and names a missing
    // plugin on every start; on Wayland a window cannot move itself.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

void installSessionEndNotifier(std::function<void()> onEnd) {
    if (sessionEndPipe[0] >= 0 || QCoreApplication::instance() == nullptr)
        return;
    if (::pipe2(sessionEndPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    endWatchingThread = QCoreApplication::instance()->thread();
    QObject::connect(QCoreApplication::instance(), &QObject::destroyed,
                     [] { endWatchingThread = nullptr; });
    auto* notifier =
        new QSocketNotifier(sessionEndPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [onEnd = std::move(onEnd)] {
        char bytes[16];
        while (::read(sessionEndPipe[0], bytes, sizeof bytes) > 0) {
        }
        endSignalled.store(false, std::memory_order_relaxed);
        onEnd();
    });
    struct sigaction action {};
    action.sa_handler = onSessionEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // Log-out and shut-down send SIGTERM (SIGHUP when the terminal goes); Ctrl+C sends SIGINT.
    for (const int signal : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(signal, &action, nullptr);
}

bool endRequested() {
    if (endSignalled.load(std::memory_order_relaxed))
        return true;
    // Only the GUI thread asks the window system, while the application object is there for
    // certain.
    if (QThread::currentThread() != endWatchingThread.load(std::memory_order_relaxed))
        return false;
    const auto lost = windowSystemLost.load(std::memory_order_relaxed);
    return lost != nullptr && lost();
}

void setWindowSystemLostCheck(bool (*lost)()) {
    windowSystemLost.store(lost, std::memory_order_relaxed);
}

namespace {

std::size_t smallPage() {
    static const std::size_t size = [] {
        const long page = ::sysconf(_SC_PAGESIZE);
        return page > 0 ? std::size_t(page) : std::size_t{4096};
    }();
    return size;
}

// The chunk the warm-up thread puts in place at a time, and how often it looks whether the block
// is still wanted.
constexpr std::size_t kWarmUpStep = std::size_t{2} << 20;

// In the page before the block.
struct BlockHeader {
    std::size_t mappedBytes = 0;
    std::atomic<bool> dropped{false};
    std::thread warmUp;
};

// A fresh page costs a fault at its first touch, with the kernel's bookkeeping for it (a few
// microseconds, more in a virtual machine): for a picture of 100 MB as long as its decode takes.
// The warm-up thread takes these faults in chunks, ahead of a writer that starts at the front.
void warmUp(char* block, std::size_t bytes, const std::atomic<bool>& dropped) {
    for (std::size_t done = 0; done < bytes && !dropped.load(std::memory_order_relaxed);
         done += kWarmUpStep) {
        // Changes no byte; refused by kernels before 5.14, which then fault page by page.
        if (::madvise(block + done, std::min(kWarmUpStep, bytes - done), MADV_POPULATE_WRITE) != 0)
            return;
    }
}

} // namespace

bool pageWarmUpEnabled() {
    static const bool enabled = speedStepEnabled("TESSIVO_PAGE_WARM_UP");
    return enabled;
}

namespace {

int processorsToRunOn() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return std::max(1, CPU_COUNT(&set));
}

// Beyond four bands the rows above the last band, which it must decode too, eat the gain.
constexpr int kMostDecodeThreads = 4;

} // namespace

int decodeThreads() {
    static const bool enabled = speedStepEnabled("TESSIVO_DECODE_BANDS");
    return enabled ? std::min(kMostDecodeThreads, processorsToRunOn()) : 1;
}

// A mapping of its own, so that freeing gives the pages back at once.
void* allocateLargeBlock(std::size_t bytes, BlockWriters writers) {
    const std::size_t page = smallPage();
    static_assert(sizeof(BlockHeader) <= 4096);
    if (bytes == 0 || bytes > SIZE_MAX / 2)
        return nullptr;
    const std::size_t length = (bytes + page - 1) / page * page;
    void* mapped =
        ::mmap(nullptr, page + length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    auto* header = new (mapped) BlockHeader;
    header->mappedBytes = page + length;
    char* block = static_cast<char*>(mapped) + page;
    if (!pageWarmUpEnabled() || writers == BlockWriters::Several)
        return block;
    try {
        header->warmUp = std::thread(warmUp, block, length, std::cref(header->dropped));
    } catch (const std::system_error&) {
        // No thread to spare: the writer takes the faults itself.
    }
    return block;
}

void freeLargeBlock(void* block) {
    if (block == nullptr)
        return;
    void* mapped = static_cast<char*>(block) - smallPage();
    auto* header = static_cast<BlockHeader*>(mapped);
    header->dropped = true;
    if (header->warmUp.joinable())
        header->warmUp.join();
    const std::size_t mappedBytes = header->mappedBytes;
    header->~BlockHeader();
    ::munmap(mapped, mappedBytes);
}

std::size_t largeBlockAlignment() {
    return smallPage();
}

namespace {

// More threads than this gain little: the kernel's page bookkeeping for one mapping is shared.
constexpr int kMostWarmUpShares = 4;

// Whether most of the range's pages are there already (a repaint, not a fresh buffer).
bool mostlyInPlace(std::uintptr_t first, std::uintptr_t end) {
    const std::size_t page = smallPage();
    const std::uintptr_t start = first / page * page;
    std::vector<unsigned char> resident((end - start + page - 1) / page);
    if (::mincore(reinterpret_cast<void*>(start), end - start, resident.data()) != 0)
        return true;
    const auto inPlace = std::count_if(resident.begin(), resident.end(),
                                       [](unsigned char flags) { return (flags & 1) != 0; });
    return std::size_t(inPlace) * 2 > resident.size();
}

} // namespace

struct PageWarmUp::Helpers {
    std::vector<std::thread> threads;
    std::atomic<bool> dropped{false};
};

PageWarmUp::PageWarmUp(const void* first, std::size_t bytes) {
    const int shares = std::min(kMostWarmUpShares, processorsToRunOn());
    const std::size_t page = smallPage();
    const auto start = reinterpret_cast<std::uintptr_t>(first);
    if (!pageWarmUpEnabled() || shares < 2 || bytes < page * shares ||
        mostlyInPlace(start, start + bytes))
        return;
    helpers_ = std::make_unique<Helpers>();
    const std::size_t share = bytes / std::size_t(shares) / page * page;
    try {
        for (int index = 1; index < shares; ++index) {
            // The front of each share starts on a page of its own; the last takes the rest.
            const std::uintptr_t from = (start + share * std::size_t(index)) / page * page;
            const std::uintptr_t to =
                index + 1 == shares ? start + bytes : (start + share * std::size_t(index + 1));
            helpers_->threads.emplace_back(warmUp, reinterpret_cast<char*>(from),
                                           std::size_t(to - from), std::cref(helpers_->dropped));
        }
    } catch (const std::system_error&) {
        // Fewer helpers, or none: the writer takes the rest of the faults itself.
    }
}

PageWarmUp::~PageWarmUp() {
    if (!helpers_)
        return;
    // The caller has written the range: what the helpers have not reached is in place already.
    helpers_->dropped = true;
    for (std::thread& thread : helpers_->threads)
        thread.join();
}

} // namespace rt::platform

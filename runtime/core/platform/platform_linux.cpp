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

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegion>
#include <QSocketNotifier>
#include <QThread>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

namespace rt::platform {

namespace {

// The signal handler only raises the flag and writes a byte; the GUI thread reads the byte from
// its event loop.
int sessionEndPipe[2] = {-1, -1};
std::atomic<bool> endSignalled{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
// The GUI thread of the application that installed the notifier.
std::atomic<QThread*> endWatchingThread{nullptr};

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
#if QT_CONFIG(xcb)
    // Qt reads the X connection on a thread of its own and marks it broken there; it ends the
    // program once its event loop runs again. Only the GUI thread looks, while the application
    // object is there for certain.
    if (QThread::currentThread() != endWatchingThread.load(std::memory_order_relaxed))
        return false;
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (application == nullptr)
        return false;
    const auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr && x11->connection() != nullptr &&
           xcb_connection_has_error(x11->connection()) != 0;
#else
    return false;
#endif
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
    static const bool enabled = qEnvironmentVariable("TESSIVO_PAGE_WARM_UP") != QLatin1String("0");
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
    static const bool enabled = qEnvironmentVariable("TESSIVO_DECODE_BANDS") != QLatin1String("0");
    return enabled ? std::min(kMostDecodeThreads, processorsToRunOn()) : 1;
}

// A mapping of its own, so that freeing gives the pages back at once.
void* allocateLargeBlock(std::size_t bytes) {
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
    if (!pageWarmUpEnabled())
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

// Without a compositor the X server keeps no copy of a window: what another window covered is
// gone, and the program is asked to draw it again, which it can only do from its event loop.
void keepCoveredContents(const QWindow& window, bool keep) {
#if QT_CONFIG(xcb)
    const auto* x11 = qGuiApp != nullptr
                          ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                          : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr || window.winId() == 0)
        return;
    const std::uint32_t backingStore =
        keep ? XCB_BACKING_STORE_WHEN_MAPPED : XCB_BACKING_STORE_NOT_USEFUL;
    xcb_change_window_attributes(x11->connection(), xcb_window_t(window.winId()),
                                 XCB_CW_BACKING_STORE, &backingStore);
#else
    static_cast<void>(window);
    static_cast<void>(keep);
#endif
}

#if QT_CONFIG(xcb)
namespace {

xcb_connection_t* x11Connection() {
    const auto* x11 = qGuiApp != nullptr
                          ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                          : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

// An event carries the sequence number of the last request of ours the server had handled when
// it made the event. An expose numbered no later than a request sent before a flush came before
// the flush's image: the flush has put back whatever of it the flush covers.
class FlushedExposes final : public QAbstractNativeEventFilter {
public:
    struct Flush {
        xcb_window_t window = 0;
        std::uint32_t marker = 0;
        qreal pixelRatio = 1;
        QRegion covered;
        // Qt gathers one series of exposes and takes it when the last (count 0) comes: that one
        // must reach Qt whenever one before it did. Unknown at first, so taken as passed.
        bool passedInSeries = true;
    };

    Flush* find(xcb_window_t window) {
        const auto found =
            std::find_if(flushes_.begin(), flushes_.end(),
                         [window](const Flush& flush) { return flush.window == window; });
        return found != flushes_.end() ? &*found : nullptr;
    }

    Flush& flushOf(xcb_window_t window) {
        if (Flush* known = find(window))
            return *known;
        // One entry a top-level window; a few at most.
        if (flushes_.size() >= kMostWindows)
            flushes_.erase(flushes_.begin());
        Flush fresh;
        fresh.window = window;
        flushes_.push_back(std::move(fresh));
        return flushes_.back();
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const std::uint8_t kind = event->response_type & 0x7f;
        if (kind == XCB_MAP_NOTIFY || kind == XCB_UNMAP_NOTIFY) {
            // Qt takes a window for shown again only from the exposes after its map, whenever the
            // map came: after one, every expose reaches Qt until the next flush.
            const xcb_window_t window =
                kind == XCB_MAP_NOTIFY
                    ? static_cast<const xcb_map_notify_event_t*>(message)->window
                    : static_cast<const xcb_unmap_notify_event_t*>(message)->window;
            if (Flush* flush = find(window))
                flush->covered = QRegion();
            return false;
        }
        if (kind != XCB_EXPOSE)
            return false;
        const auto* expose = static_cast<const xcb_expose_event_t*>(message);
        Flush* found = find(expose->window);
        if (found == nullptr)
            return false;
        Flush& flush = *found;
        const bool last = expose->count == 0;
        // The numbers wrap around: compared as a difference.
        const bool before = std::int32_t(event->full_sequence - flush.marker) <= 0;
        const QRect exposed =
            QRectF(expose->x / flush.pixelRatio, expose->y / flush.pixelRatio,
                   expose->width / flush.pixelRatio, expose->height / flush.pixelRatio)
                .toAlignedRect();
        // Whatever comes later comes later still: the flush then covers nothing more, even once
        // the numbers have gone round.
        if (!before)
            flush.covered = QRegion();
        const bool covered = before && QRegion(exposed).subtracted(flush.covered).isEmpty();
        if (covered && !(last && flush.passedInSeries))
            return true;
        flush.passedInSeries = !last;
        return false;
    }

private:
    static constexpr std::size_t kMostWindows = 8;
    std::vector<Flush> flushes_;
};

FlushedExposes* flushedExposes() {
    static FlushedExposes filter;
    static QCoreApplication* installedOn = nullptr;
    if (QCoreApplication::instance() == nullptr)
        return nullptr;
    if (installedOn != QCoreApplication::instance()) {
        installedOn = QCoreApplication::instance();
        installedOn->installNativeEventFilter(&filter);
    }
    return &filter;
}

} // namespace
#endif

void flushFollows(const QWindow& window) {
#if QT_CONFIG(xcb)
    xcb_connection_t* connection = x11Connection();
    FlushedExposes* filter = flushedExposes();
    if (connection == nullptr || filter == nullptr || window.winId() == 0)
        return;
    FlushedExposes::Flush& flush = filter->flushOf(xcb_window_t(window.winId()));
    flush.marker = xcb_no_operation(connection).sequence;
    flush.pixelRatio = window.devicePixelRatio() > 0 ? window.devicePixelRatio() : 1;
    flush.covered = QRegion();
#else
    static_cast<void>(window);
#endif
}

void flushCovered(const QWindow& window, const QRegion& area) {
#if QT_CONFIG(xcb)
    FlushedExposes* filter = x11Connection() != nullptr ? flushedExposes() : nullptr;
    if (filter == nullptr || window.winId() == 0)
        return;
    if (FlushedExposes::Flush* flush = filter->find(xcb_window_t(window.winId())))
        flush->covered = area;
#else
    static_cast<void>(window);
    static_cast<void>(area);
#endif
}

} // namespace rt::platform

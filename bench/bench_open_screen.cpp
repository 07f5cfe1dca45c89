// Opening the 6000 × 4000 JPEG in the real program on an Xvfb screen (8192 × 8192 unless
// --screen WIDTHxHEIGHT gives another, such as 1920x1080), as a user does it: a click on the open
// button, the path typed into the dialog, Return. From the Return until X Damage has reported
// nothing for a while: the time of the window's last drawing and the area drawn, against one djpeg
// decode of the same file run in turn with it; and how long the window, once grown, shows parts not
// drawn since: from the ConfigureNotify that grows it until X Damage has covered all of it.
// --program names the program (the build's own by default); --baseline another one, opened in turn
// with it in every round and reported beside it; --restart writes the photo with a restart marker
// at every row of MCUs, as cameras do. Qt before Xlib, whose macros clash with Qt's
// names.
#include "bench/photo.h"
#include "bench/x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 15;
constexpr double kTimeGoal = 1.5;
constexpr double kAreaGoal = 1.3;
// One frame at 60 frames a second, about 16.7 ms.
constexpr double kBlackGoalMs = 1000.0 / 60;
// The open button's centre in the window, from the layout.
constexpr int kOpenButtonX = 9 + 134 / 2;
// The sums give the point (76, 150), relative to the window's own corner; openOnce() adds the
// window's place on the screen.
constexpr int kOpenButtonY = 136 + 28 / 2;
// How long the screen must stay undrawn before an open counts as finished. The wait itself is not
// in the reported time, but a longer pause in the middle of the drawing would end the measurement
// early.
constexpr auto kQuiet = std::chrono::milliseconds(700);
constexpr auto kSettle = std::chrono::milliseconds(400);
constexpr auto kTimeout = std::chrono::seconds(20);

fs::path g_work;
fs::path g_program;
fs::path g_baseline; // empty: none
fs::path g_photo;
std::string g_display;
Display* g_x = nullptr;
// The first event number the server gave the Damage extension; its events arrive as this number
// plus their own offset.
int g_damageEvent = 0;
// The report lines are kept here and printed at the very end, below the benchmark library's own
// table.
std::vector<std::string> g_lines;
bool g_verbose = false;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Handles every pending event; gives the first top-level window mapped since, if any.
template <class OnEvent> void pump(std::chrono::milliseconds wait, OnEvent onEvent) {
    // An onEvent that returns true ends the wait at once and leaves the later events queued for
    // the next pump(); one that returns false keeps it going until the time is up. Events handed
    // to onEvent are gone from the queue either way.
    const auto end = Clock::now() + wait;
    do {
        while (XPending(g_x)) {
            XEvent event;
            XNextEvent(g_x, &event);
            if (onEvent(event))
                return;
        }
        // Sleeps until the connection has data, at most 5 ms, so that the loop neither spins nor
        // overshoots its deadline by much.
        pollfd fd{ConnectionNumber(g_x), POLLIN, 0};
        poll(&fd, 1, 5);
    } while (Clock::now() < end);
}

// Gives 0 when nothing is mapped in time. It relies on main() having selected
// SubstructureNotifyMask on the root window. Override-redirect windows, as menus and tooltips
// usually are, are passed over, and events that come before the match are dropped.
Window waitMapped(std::chrono::milliseconds wait) {
    Window mapped = 0;
    pump(wait, [&](const XEvent& event) {
        if (event.type == MapNotify && event.xmap.event == DefaultRootWindow(g_x) &&
            !event.xmap.override_redirect) {
            mapped = event.xmap.window;
            return true;
        }
        return false;
    });
    return mapped;
}

void key(KeySym symbol, bool shift) {
    // XTest sends keys by key code and knows nothing of characters, so a shifted symbol needs
    // Shift held down around it as a key press of its own.
    const KeyCode shiftCode = XKeysymToKeycode(g_x, XK_Shift_L);
    const KeyCode code = XKeysymToKeycode(g_x, symbol);
    if (shift)
        XTestFakeKeyEvent(g_x, shiftCode, True, 0);
    XTestFakeKeyEvent(g_x, code, True, 0);
    XTestFakeKeyEvent(g_x, code, False, 0);
    if (shift)
        XTestFakeKeyEvent(g_x, shiftCode, False, 0);
    XFlush(g_x);
}

void type(const std::string& text) {
    for (const char c : text) {
        // Covers the characters of the photo's path: the slashes, the dot, the hyphens, and the
        // letters and digits that mkdtemp() puts in. 'C', for example, becomes XK_a + 2 with
        // Shift. Another kind of character in the path needs a case here, or it stays NoSymbol.
        KeySym symbol = NoSymbol;
        bool shift = false;
        if (c == '/')
            symbol = XK_slash;
        else if (c == '.')
            symbol = XK_period;
        else if (c == '-')
            symbol = XK_minus;
        else if (c == '_')
            symbol = XK_underscore, shift = true;
        else if (std::isupper(static_cast<unsigned char>(c)))
            symbol = XK_a + (c - 'A'), shift = true;
        else if (std::islower(static_cast<unsigned char>(c)))
            symbol = XK_a + (c - 'a');
        else if (std::isdigit(static_cast<unsigned char>(c)))
            symbol = XK_0 + (c - '0');
        key(symbol, shift);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

struct Opened {
    // Counted from the last Return sent to the last damage report, without the quiet time that
    // follows.
    double lastDrawingMs = -1;
    double area = 0;       // pixels reported damaged after the Return
    double windowArea = 0; // the window's area once it has grown
    double blackMs = 0;    // grown, with parts not drawn since
    double peakMB = -1;    // the program's peak resident memory once the screen is quiet
};

// The highest resident memory the process has had, from its status; -1 where unknown.
double peakResidentMB(pid_t pid) {
    // The process must still be running: once it has exited, its status no longer carries the
    // memory lines.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    // The kernel gives the figure in units of 1024 bytes and the result is in millions of bytes,
    // so 500000 kB becomes 512 MB. strtod() skips the blanks after the six characters of the
    // label.
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) * 1024 / 1e6;
    return -1;
}

// From each growth of the window until the damage reported since covers the whole window.
class Undrawn {
public:
    // Takes the size the window has now, so it must be made before the step that is expected to
    // grow the window.
    explicit Undrawn(Window window) : window_(window) {
        Window root = 0;
        int x = 0, y = 0;
        unsigned border = 0, depth = 0;
        XGetGeometry(g_x, window, &root, &x, &y, &width_, &height_, &border, &depth);
    }
    ~Undrawn() {
        if (region_)
            XDestroyRegion(region_);
    }
    // The region is a raw Xlib handle freed in the destructor, so a copy would free it twice.
    Undrawn(const Undrawn&) = delete;
    Undrawn& operator=(const Undrawn&) = delete;

    void configured(const XConfigureEvent& event) {
        if (event.window != window_)
            return;
        const auto width = unsigned(event.width), height = unsigned(event.height);
        // Growth in either direction starts the clock. If the window grows again before it was
        // covered, the region and the start time stay, so the two count as one span, measured
        // against the newest size.
        if ((width > width_ || height > height_) && !region_) {
            region_ = XCreateRegion();
            since_ = Clock::now();
        }
        width_ = width;
        height_ = height;
    }
    void damaged(const XRectangle& area) {
        if (!region_)
            return;
        // XUnionRectWithRegion() takes a pointer to a non-const rectangle.
        XRectangle copy = area;
        XUnionRectWithRegion(&copy, region_, region_);
        // RectangleIn means wholly covered. In a window grown to 1000 × 800, damage to the upper
        // 500 rows gives RectanglePart and the clock runs on; damage to the lower 300 rows then
        // completes it. The parts visible before the growth have to be drawn again as well.
        if (XRectInRegion(region_, 0, 0, width_, height_) == RectangleIn) {
            totalMs_ += msSince(since_);
            XDestroyRegion(region_);
            region_ = nullptr;
        }
    }
    // Still not covered counts until now.
    double totalMs() const { return totalMs_ + (region_ ? msSince(since_) : 0); }

private:
    Window window_;
    unsigned width_ = 0;
    unsigned height_ = 0;
    // Non-null exactly while a growth waits to be covered; since_ has a meaning only then.
    Region region_ = nullptr;
    Clock::time_point since_;
    double totalMs_ = 0;
};

// Runs one whole open in a fresh process. The result stays empty if the window or the dialog does
// not appear or the dialog does not go away; closing the window and reaping the process follow in
// those cases too, as far as there is a window to close.
std::optional<Opened> openOnce(const fs::path& program) {
    const fs::path directory = program.parent_path();
    // PULSE_SERVER names a socket path that is not there, so a PulseAudio client in the program
    // finds no server to play through.
    const pid_t pid = bench::spawn(
        {program.string()},
        {{"DISPLAY=" + g_display, "QT_QPA_PLATFORM=xcb", "PULSE_SERVER=unix:/nonexistent/socket"},
         directory});
    std::optional<Opened> result;
    const Window window = waitMapped(kTimeout);
    if (window) {
        // Lets the first painting settle and throws its events away, so the click meets a window
        // that is ready.
        pump(kSettle, [](const XEvent&) { return false; });
        Window child = 0;
        int rootX = 0, rootY = 0;
        // XTest moves the pointer in screen coordinates, so the window's corner is translated to
        // the root window first.
        XTranslateCoordinates(g_x, window, DefaultRootWindow(g_x), 0, 0, &rootX, &rootY, &child);
        XTestFakeMotionEvent(g_x, 0, rootX + kOpenButtonX, rootY + kOpenButtonY, 0);
        XTestFakeButtonEvent(g_x, 1, True, 0);
        XTestFakeButtonEvent(g_x, 1, False, 0);
        XFlush(g_x);
        const Window dialog = waitMapped(kTimeout);
        if (dialog) {
            pump(kSettle, [](const XEvent&) { return false; });
            type(g_photo.string());
            pump(kSettle, [](const XEvent&) { return false; });
            // Created this late so that the start-up and the dialog's opening are not counted. Raw
            // rectangles report each drawing as it happens, with no need to subtract the damage
            // between reports.
            const Damage damage = XDamageCreate(g_x, window, XDamageReportRawRectangles);
            // Makes sure the server has taken the request; the short pump then discards reports
            // already under way, so that counting starts with the Return.
            XSync(g_x, False);
            pump(std::chrono::milliseconds(50), [](const XEvent&) { return false; });
            Opened opened;
            Undrawn undrawn(window);
            bool dialogGone = false;
            auto start = Clock::now();
            auto last = start;
            key(XK_Return, false);
            // A completion list that was showing takes the first Return.
            for (int returns = 1; returns < 3 && !dialogGone; ++returns) {
                // Stops right at the dialog's unmapping, which leaves the events behind it in the
                // queue for the measuring loop below.
                pump(std::chrono::milliseconds(300), [&](const XEvent& event) {
                    if (event.type == UnmapNotify && event.xunmap.window == dialog)
                        dialogGone = true;
                    return dialogGone;
                });
                if (!dialogGone) {
                    // The clock starts anew, so the time runs from the Return that closed the
                    // dialog and not from one that a completion list took.
                    start = last = Clock::now();
                    key(XK_Return, false);
                }
            }
            const auto end = start + kTimeout;
            // Ends once nothing has been drawn for kQuiet, or at kTimeout if the drawing does not
            // stop. Since last begins at the Return, the first report has to come within kQuiet as
            // well.
            while (dialogGone && Clock::now() < end && Clock::now() - last < kQuiet) {
                pump(std::chrono::milliseconds(10), [&](const XEvent& event) {
                    if (event.type == ConfigureNotify && event.xconfigure.window == window) {
                        undrawn.configured(event.xconfigure);
                        if (g_verbose)
                            std::fprintf(stderr, "%7.1f ms configured %d,%d %dx%d\n",
                                         msSince(start), event.xconfigure.x, event.xconfigure.y,
                                         event.xconfigure.width, event.xconfigure.height);
                    }
                    if (event.type == g_damageEvent + XDamageNotify) {
                        const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
                        undrawn.damaged(notify.area);
                        // Overlaps are counted each time they are drawn: a window painted twice in
                        // full has an area of 2.0 times its own.
                        opened.area += double(notify.area.width) * notify.area.height;
                        if (g_verbose)
                            std::fprintf(stderr, "%7.1f ms damage %d,%d %dx%d\n", msSince(start),
                                         notify.area.x, notify.area.y, notify.area.width,
                                         notify.area.height);
                        // Moves with damage alone; a mere change of size or place does not prolong
                        // the measured time.
                        last = Clock::now();
                    }
                    return false;
                });
            }
            if (dialogGone) {
                opened.lastDrawingMs =
                    std::chrono::duration<double, std::milli>(last - start).count();
                // The size is read after the drawing has ended, so the area is compared with the
                // grown window and not with the initial one.
                Window root = 0;
                int x = 0, y = 0;
                unsigned width = 0, height = 0, border = 0, depth = 0;
                XGetGeometry(g_x, window, &root, &x, &y, &width, &height, &border, &depth);
                opened.windowArea = double(width) * height;
                opened.blackMs = undrawn.totalMs();
                // Must be read before the window is closed below, since the program may exit then.
                opened.peakMB = peakResidentMB(pid);
                result = opened;
            }
            XDamageDestroy(g_x, damage);
        }
        bench::closeWindow(g_x, window);
    }
    bench::reap(pid, std::chrono::seconds(10));
    return result;
}

// The yardstick is a whole process: its start, the reading of the file, the decode and the output
// written to /dev/null.
double djpegOnce() {
    const auto start = Clock::now();
    const pid_t pid =
        bench::spawn({"djpeg", "-outfile", "/dev/null", g_photo.string()}, {{}, g_work});
    waitpid(pid, nullptr, 0);
    return msSince(start);
}

// Takes a copy because it sorts. With the 15 values of a full run it picks index 7, the eighth
// smallest; with an even count it takes the upper of the two middle ones, and with none it gives
// 0.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// One entry per round in each vector, at the same index.
struct Series {
    std::vector<double> open, ratios, areas, black, peak;
    void add(const Opened& opened, double decodeMs) {
        peak.push_back(opened.peakMB);
        open.push_back(opened.lastDrawingMs);
        // Pairs the open with the decode of its own round, so that a slow spell of the machine
        // weighs on both sides.
        ratios.push_back(opened.lastDrawingMs / decodeMs);
        areas.push_back(opened.area / opened.windowArea);
        black.push_back(opened.blackMs);
    }
};

// Needs at least one round in the series, because the largest values are read straight from
// max_element().
void report(const char* who, const Series& series, const std::vector<double>& djpeg) {
    // The goal is judged by this ratio, not by the median of the pair ratios, and the two can
    // differ: opens of 300, 400 and 500 ms with decodes of 200, 400 and 250 ms give 400 / 250 =
    // 1.6 here, but pair ratios of 1.5, 1.0 and 2.0 with the median 1.5.
    const double ratio = median(series.open) / median(djpeg);
    char line[400];
    std::snprintf(
        line, sizeof line,
        "%sReturn to last drawing: %.1f ms, one djpeg decode %.1f ms, ratio of medians %.3f, "
        "median of pair ratios %.3f (goal <= %.1f)%s",
        who, median(series.open), median(djpeg), ratio, median(series.ratios), kTimeGoal,
        ratio <= kTimeGoal ? "" : "  OVER THE GOAL");
    g_lines.push_back(line);
    std::snprintf(line, sizeof line,
                  "%sarea drawn: median %.2f times the window's area, largest %.2f (goal <= "
                  "%.1f)%s",
                  who, median(series.areas),
                  *std::max_element(series.areas.begin(), series.areas.end()), kAreaGoal,
                  median(series.areas) <= kAreaGoal ? "" : "  OVER THE GOAL");
    g_lines.push_back(line);
    std::snprintf(line, sizeof line,
                  "%sgrown but not yet drawn: median %.1f ms, largest %.1f ms (goal <= %.1f, one "
                  "frame)%s",
                  who, median(series.black),
                  *std::max_element(series.black.begin(), series.black.end()), kBlackGoalMs,
                  median(series.black) <= kBlackGoalMs ? "" : "  OVER THE GOAL");
    g_lines.push_back(line);
    std::snprintf(line, sizeof line, "%speak resident memory: median %.1f MB, largest %.1f MB", who,
                  median(series.peak), *std::max_element(series.peak.begin(), series.peak.end()));
    g_lines.push_back(line);
}

void openOnScreen(benchmark::State& state) {
    // This round is not recorded: it brings the photo and djpeg itself into the page cache before
    // anything is measured.
    djpegOnce();
    openOnce(g_program); // warms the page cache and the font caches
    if (!g_baseline.empty())
        openOnce(g_baseline);
    std::vector<double> djpeg;
    Series program, baseline;
    bool openFirst = true;
    for (auto _ : state) {
        double decodeMs = 0;
        std::optional<Opened> opened, old;
        // The order turns from round to round, so that neither gains from coming first.
        if (openFirst) {
            opened = openOnce(g_program);
            if (!g_baseline.empty())
                old = openOnce(g_baseline);
            decodeMs = djpegOnce();
        } else {
            decodeMs = djpegOnce();
            if (!g_baseline.empty())
                old = openOnce(g_baseline);
            opened = openOnce(g_program);
        }
        openFirst = !openFirst;
        // One failed open ends the benchmark before any report, so the medians cover complete
        // rounds.
        if (!opened || (!g_baseline.empty() && !old)) {
            state.SkipWithError("the picture was not opened");
            return;
        }
        // The same decode time serves the program and the baseline of this round, which keeps
        // their ratios comparable.
        djpeg.push_back(decodeMs);
        program.add(*opened, decodeMs);
        if (old)
            baseline.add(*old, decodeMs);
        // The library expects seconds.
        state.SetIterationTime(opened->lastDrawingMs / 1000);
    }
    state.counters["ratio"] = median(program.open) / median(djpeg);
    state.counters["area_ratio"] = median(program.areas);
    state.counters["black_ms"] = median(program.black);
    report("", program, djpeg);
    if (!g_baseline.empty()) {
        report("baseline: ", baseline, djpeg);
        char line[200];
        // Below 1, the program is faster than the baseline.
        std::snprintf(line, sizeof line,
                      "program against baseline: %.3f times its Return to last drawing "
                      "(medians)",
                      median(program.open) / median(baseline.open));
        g_lines.push_back(line);
        state.counters["against_baseline"] = median(program.open) / median(baseline.open);
    }
}

} // namespace

// Manual time, because an iteration also holds the program's start, the settling waits and the
// djpeg run. The count is fixed so that the library does not choose its own.
BENCHMARK(openOnScreen)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    std::string programPath = TESSIVO_PROGRAM;
    std::string baselinePath;
    std::string screen = "8192x8192";
    // Stops one short of the end, since these options take the next argument as their value; one
    // given last without a value is ignored.
    for (int index = 1; index + 1 < argc; ++index) {
        if (std::strcmp(argv[index], "--program") == 0)
            programPath = argv[index + 1];
        else if (std::strcmp(argv[index], "--baseline") == 0)
            baselinePath = argv[index + 1];
        else if (std::strcmp(argv[index], "--screen") == 0)
            screen = argv[index + 1];
    }
    bool restartMarkers = false;
    // A pass of its own up to the last argument, as these two switches stand without a value.
    for (int index = 1; index < argc; ++index) {
        g_verbose = g_verbose || std::strcmp(argv[index], "--verbose") == 0;
        restartMarkers = restartMarkers || std::strcmp(argv[index], "--restart") == 0;
    }
    // mkdtemp() writes the final name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/tessivo-open-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    g_work = pattern;
    // The program runs as a copy in a directory of its own, because its music step writes to and
    // deletes from the program directory. The baseline gets a separate one below.
    g_program = g_work / "program" / "tessivo";
    fs::create_directories(g_program.parent_path());
    fs::copy_file(programPath, g_program);
    if (!baselinePath.empty()) {
        g_baseline = g_work / "baseline" / "tessivo";
        fs::create_directories(g_baseline.parent_path());
        fs::copy_file(baselinePath, g_baseline);
    }
    g_photo = g_work / "photo.jpg";
    const QByteArray jpeg = restartMarkers
                                ? fixtures::jpeg(bench::photoLike(), fixtures::JpegKind::Baseline,
                                                 bench::kQuality, fixtures::Chroma::Halved, 1)
                                : bench::photoJpeg();
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before a program opens it.
    std::ofstream(g_photo, std::ios::binary).write(jpeg.constData(), std::streamsize(jpeg.size()));

    const pid_t xvfb = bench::startXvfb(screen + "x24", g_work, g_display);
    g_x = xvfb > 0 ? XOpenDisplay(g_display.c_str()) : nullptr;
    int damageError = 0, major = 0, minor = 0, testError = 0;
    // The event and error numbers of XTest are not used, so both go into one variable.
    if (!g_x || !XDamageQueryExtension(g_x, &g_damageEvent, &damageError) ||
        !XTestQueryExtension(g_x, &testError, &testError, &major, &minor)) {
        std::fprintf(stderr, "no Xvfb with Damage and XTest\n");
        return 1;
    }
    // Brings the map, unmap and configure events of top-level windows to this client. waitMapped()
    // and openOnce() depend on it, so it must come before the first program is started.
    XSelectInput(g_x, DefaultRootWindow(g_x), SubstructureNotifyMask);

    // Verbose mode takes the place of the benchmark. The first open warms the caches and the
    // second is summed up, though both write their events to stderr.
    if (g_verbose) {
        // Each damage report of one open, to see what is drawn when.
        openOnce(g_program);
        if (const auto opened = openOnce(g_program))
            std::printf("last drawing %.1f ms, area %.2f times the window's, grown but not yet "
                        "drawn %.1f ms, peak resident memory %.1f MB\n",
                        opened->lastDrawingMs, opened->area / opened->windowArea, opened->blackMs,
                        opened->peakMB);
    } else {
        // Takes out the library's own options and leaves the others, such as --program, which were
        // read above.
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }

    bench::endXvfb(g_x, xvfb, g_work);
    for (const std::string& line : g_lines)
        std::printf("%s\n", line.c_str());
    return 0;
}

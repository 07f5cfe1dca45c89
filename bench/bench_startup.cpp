// Time from process start until the main window stops drawing (X Damage quiet), for the real
// program against two baselines started in turn with it on one private Xvfb: the least Qt
// Widgets window, and the program's window written as plain Qt code (the fair one); then the
// same held to two cores, and the program's CPU time over ten idle seconds with the tune playing
// into a PulseAudio null sink and with no audio device at all. --program PATH times another
// build of the program, --baseline PATH compares against that one program only (an earlier
// build), --runs N sets the rounds (15), --no-idle skips the idle figures, --verbose prints
// every run.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/x_session.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 15;
constexpr double kFairGoal = 1.0;
constexpr auto kMapTimeout = std::chrono::seconds(30);
constexpr auto kExitTimeout = std::chrono::seconds(10);
// No drawing for this long after the map ends a start. A caret's blink (500 ms) would count.
constexpr auto kQuiet = std::chrono::milliseconds(400);
constexpr auto kDrawTimeout = std::chrono::seconds(10);
constexpr auto kSettle = std::chrono::seconds(3);
constexpr auto kIdle = std::chrono::seconds(10);

fs::path g_work;
std::string g_display;
Display* g_x = nullptr;
int g_damageEvent = 0;
std::vector<std::string> g_lines;
bool g_verbose = false;

struct Program {
    std::string name;
    fs::path path;
    std::vector<std::string> environment; // added to ours
    bool twoCores = false;
};

// A started program whose window is mapped; closed the way a window manager closes it.
struct Started {
    pid_t pid = -1;
    Window window = 0;
    Clock::time_point begin;
    double mappedMs = -1;
};

struct Run {
    double mappedMs = -1;
    double drawnMs = -1; // the last drawing before the screen went quiet
    double drawings = 0; // damage reports after the map
    double area = 0;     // their pixels
};

double msSince(Clock::time_point begin, Clock::time_point now = Clock::now()) {
    return std::chrono::duration<double, std::milli>(now - begin).count();
}

int ignoreXError(Display*, XErrorEvent*) {
    return 0;
}

// Handles every event until onEvent says so or the time is up.
template <class OnEvent> bool pump(Clock::time_point end, OnEvent onEvent) {
    while (Clock::now() < end) {
        while (XPending(g_x)) {
            XEvent event;
            XNextEvent(g_x, &event);
            if (onEvent(event))
                return true;
        }
        pollfd fd{ConnectionNumber(g_x), POLLIN, 0};
        poll(&fd, 1, 5);
    }
    return false;
}

std::optional<Started> start(const Program& program) {
    XSync(g_x, True); // earlier runs' events dropped
    std::vector<std::string> environment = program.environment;
    environment.push_back("DISPLAY=" + g_display);
    environment.push_back("QT_QPA_PLATFORM=xcb");
    Started started;
    started.begin = Clock::now();
    started.pid = bench::spawn({program.path.string()},
                               {environment, program.path.parent_path(), program.twoCores});
    const bool mapped = pump(started.begin + kMapTimeout, [&](const XEvent& event) {
        if (event.type != MapNotify || event.xmap.event != DefaultRootWindow(g_x))
            return false;
        started.mappedMs = msSince(started.begin);
        started.window = event.xmap.window;
        return true;
    });
    if (mapped)
        return started;
    kill(started.pid, SIGKILL);
    waitpid(started.pid, nullptr, 0);
    return std::nullopt;
}

// Closed as a user closes it, so it leaves no music file behind; its windows gone before the
// next start, so what the server draws in their place is not the next one's.
void close(const Started& started) {
    const auto begin = Clock::now();
    bench::closeWindow(g_x, started.window);
    const bool ended = bench::reap(started.pid, kExitTimeout);
    const bool destroyed = pump(Clock::now() + std::chrono::seconds(2), [&](const XEvent& event) {
        return event.type == DestroyNotify && event.xdestroywindow.window == started.window;
    });
    if (g_verbose || !ended)
        std::fprintf(stderr, "closed in %.1f ms%s%s\n", msSince(begin), ended ? "" : ", killed",
                     destroyed ? "" : ", window not destroyed");
}

// The screen's every drawing reaches the root window's damage: the time of the last one.
Run runOnce(const Program& program) {
    Run run;
    const auto started = start(program);
    if (!started)
        return run;
    run.mappedMs = started->mappedMs;
    auto last = Clock::now();
    const auto end = started->begin + kDrawTimeout;
    // Until nothing was drawn for kQuiet, each drawing putting the end further off.
    while (Clock::now() < end && Clock::now() - last < kQuiet)
        pump(std::min(end, last + kQuiet), [&](const XEvent& event) {
            if (event.type != g_damageEvent + XDamageNotify)
                return false;
            const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
            last = Clock::now();
            ++run.drawings;
            run.area += double(notify.area.width) * notify.area.height;
            if (g_verbose)
                std::fprintf(stderr, "%s %7.1f ms damage %d,%d %dx%d\n", program.name.c_str(),
                             msSince(started->begin, last), notify.area.x, notify.area.y,
                             notify.area.width, notify.area.height);
            return true;
        });
    run.drawnMs = msSince(started->begin, last);
    if (g_verbose)
        std::fprintf(stderr, "%s mapped %.1f ms, drawn %.1f ms, %.0f drawings of %.0f pixels\n",
                     program.name.c_str(), run.mappedMs, run.drawnMs, run.drawings, run.area);
    close(*started);
    return run;
}

// User plus system time of the whole process so far, dead threads included, in seconds.
double cpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const auto paren = text.rfind(')');
    if (paren == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(paren + 2));
    std::string field;
    long ticks = 0;
    for (int index = 3; fields >> field && index <= 15; ++index)
        if (index == 14 || index == 15)
            ticks += std::strtol(field.c_str(), nullptr, 10);
    return double(ticks) / double(sysconf(_SC_CLK_TCK));
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    if (values.empty())
        return 0;
    const std::size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

Program g_program;
std::vector<Program> g_baselines;

// All in turn, the order turned each round so each goes first as often, the first round
// dropped; the program's time over each baseline's of the same round is one pair.
void startup(benchmark::State& state, bool twoCores) {
    std::vector<Program> programs{g_program};
    programs.insert(programs.end(), g_baselines.begin(), g_baselines.end());
    for (Program& program : programs) {
        program.twoCores = twoCores;
        runOnce(program);
    }
    const std::size_t count = programs.size();
    std::vector<std::vector<Run>> runs(count);
    std::vector<std::vector<double>> drawnRatios(count), mappedRatios(count);
    std::size_t first = 0;
    for (auto _ : state) {
        std::vector<Run> round(count);
        for (std::size_t step = 0; step < count; ++step) {
            const std::size_t index = (first + step) % count;
            round[index] = runOnce(programs[index]);
            if (round[index].mappedMs < 0) {
                state.SkipWithError("a window was not mapped");
                return;
            }
        }
        first = (first + 1) % count;
        for (std::size_t index = 0; index < count; ++index) {
            runs[index].push_back(round[index]);
            drawnRatios[index].push_back(round[0].drawnMs / round[index].drawnMs);
            mappedRatios[index].push_back(round[0].mappedMs / round[index].mappedMs);
        }
        state.SetIterationTime(round[0].drawnMs / 1000);
    }
    const auto medianOf = [&](std::size_t index, double Run::*member) {
        std::vector<double> values;
        for (const Run& run : runs[index])
            values.push_back(run.*member);
        return median(values);
    };
    char line[512];
    std::snprintf(line, sizeof line,
                  "start-up%s, medians: %s mapped %.1f ms, drawn %.1f ms, %.0f drawings of %.0f "
                  "pixels",
                  twoCores ? " on two cores" : "", programs[0].name.c_str(),
                  medianOf(0, &Run::mappedMs), medianOf(0, &Run::drawnMs),
                  medianOf(0, &Run::drawings), medianOf(0, &Run::area));
    g_lines.push_back(line);
    state.counters["program_ms"] = medianOf(0, &Run::drawnMs);
    for (std::size_t index = 1; index < count; ++index) {
        const double ratio = median(drawnRatios[index]);
        const bool fair = programs[index].name == "plain Qt window";
        std::snprintf(line, sizeof line,
                      "  %s: mapped %.1f ms, drawn %.1f ms, %.0f drawings of %.0f pixels; the "
                      "program's time over it, median of pairs: drawn %.3f%s, mapped %.3f",
                      programs[index].name.c_str(), medianOf(index, &Run::mappedMs),
                      medianOf(index, &Run::drawnMs), medianOf(index, &Run::drawings),
                      medianOf(index, &Run::area), ratio,
                      !fair                ? ""
                      : ratio <= kFairGoal ? " (goal <= 1.00)"
                                           : " (goal <= 1.00) OVER",
                      median(mappedRatios[index]));
        g_lines.push_back(line);
        state.counters[programs[index].name == "plain Qt window" ? "fair_ratio" : "ratio"] = ratio;
    }
}

double idleCpu(const std::vector<std::string>& environment) {
    Program program = g_program;
    program.environment = environment;
    const auto started = start(program);
    if (!started)
        return -1;
    std::this_thread::sleep_for(kSettle);
    const double before = cpuSeconds(started->pid);
    std::this_thread::sleep_for(kIdle);
    const double after = cpuSeconds(started->pid);
    close(*started);
    return after - before;
}

void idle() {
    // No server to connect to and no card: the program must stay silent and still.
    const std::vector<std::string> noDevice = {"PULSE_SERVER=unix:/nonexistent/socket",
                                               "ALSA_CONFIG_PATH=/nonexistent"};
    char line[256];
    std::snprintf(line, sizeof line, "idle CPU over 10 s, no audio device: %.2f s (goal <= 0.1 s)",
                  idleCpu(noDevice));
    g_lines.push_back(line);

    const fs::path pulse = g_work / "pulse";
    fs::create_directories(pulse);
    const std::string socket = (pulse / "native").string();
    const pid_t server =
        bench::spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                      "--load=module-null-sink sink_name=cap",
                      "--load=module-native-protocol-unix socket=" + socket},
                     {{"PULSE_RUNTIME_PATH=" + pulse.string(), "HOME=" + pulse.string()}, pulse});
    for (int waited = 0; waited < 100 && !fs::exists(socket); ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (server > 0 && fs::exists(socket)) {
        std::snprintf(line, sizeof line,
                      "idle CPU over 10 s, tune playing into a PulseAudio null sink: %.2f s",
                      idleCpu({"PULSE_SERVER=unix:" + socket}));
    } else {
        std::snprintf(line, sizeof line, "no PulseAudio server could be started: no figure");
    }
    g_lines.push_back(line);
    if (server > 0) {
        kill(server, SIGTERM);
        bench::reap(server, std::chrono::seconds(5));
    }
}

} // namespace

int main(int argc, char** argv) {
    bool withIdle = true;
    std::string programPath = TESSIVO_PROGRAM;
    std::string baselinePath;
    int runs = kRuns;
    for (int index = 1; index < argc; ++index) {
        if (std::strcmp(argv[index], "--no-idle") == 0)
            withIdle = false;
        else if (std::strcmp(argv[index], "--verbose") == 0)
            g_verbose = true;
        else if (std::strcmp(argv[index], "--runs") == 0 && index + 1 < argc)
            runs = std::max(1, std::atoi(argv[++index]));
        else if (std::strcmp(argv[index], "--program") == 0 && index + 1 < argc)
            programPath = argv[++index];
        else if (std::strcmp(argv[index], "--baseline") == 0 && index + 1 < argc)
            baselinePath = argv[++index];
    }
    g_program.name = "program";
    if (baselinePath.empty())
        g_baselines = {{"least Qt window", TESSIVO_BARE_WINDOW, {}},
                       {"plain Qt window", TESSIVO_PLAIN_WINDOW, {}}};
    else
        g_baselines = {{"baseline", baselinePath, {}}};
    char pattern[] = "/tmp/tessivo-startup-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    g_work = pattern;
    // Copies in directories of their own: the program writes its music file beside itself.
    std::vector<Program*> all{&g_program};
    for (Program& baseline : g_baselines)
        all.push_back(&baseline);
    for (std::size_t index = 0; index < all.size(); ++index) {
        Program& program = *all[index];
        const fs::path source(index == 0 ? fs::path(programPath) : program.path);
        const fs::path directory = g_work / ("program-" + std::to_string(index));
        fs::create_directories(directory);
        program.path = directory / source.filename();
        fs::copy_file(source, program.path);
    }
    const pid_t xvfb = bench::startXvfb("1280x1024x24", g_work, g_display);
    g_x = xvfb > 0 ? XOpenDisplay(g_display.c_str()) : nullptr;
    int damageError = 0;
    if (!g_x || !XDamageQueryExtension(g_x, &g_damageEvent, &damageError)) {
        std::fprintf(stderr, "no Xvfb with Damage\n");
        return 1;
    }
    XSetErrorHandler(ignoreXError);
    XSelectInput(g_x, DefaultRootWindow(g_x), SubstructureNotifyMask);
    XDamageCreate(g_x, DefaultRootWindow(g_x), XDamageReportRawRectangles);

    for (const bool twoCores : {false, true})
        benchmark::RegisterBenchmark(
            twoCores ? "startup/two_cores" : "startup/all_cores",
            [twoCores](benchmark::State& state) { startup(state, twoCores); })
            ->UseManualTime()
            ->Iterations(runs)
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (withIdle)
        idle();

    bench::endXvfb(g_x, xvfb, g_work);
    for (const std::string& line : g_lines)
        std::printf("%s\n", line.c_str());
    return 0;
}

// Time from process start to the main window mapped, for the real program against the least Qt
// Widgets window, both started in turn on one private Xvfb; then the same held to two cores,
// and the program's CPU time over ten idle seconds with the tune playing into a PulseAudio null
// sink and with no audio device at all. --program PATH times another build of the program,
// --baseline PATH compares against another program (an earlier build), --no-idle skips the idle
// figures.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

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
constexpr double kGoal = 1.3;
constexpr auto kMapTimeout = std::chrono::seconds(30);
constexpr auto kExitTimeout = std::chrono::seconds(10);
constexpr auto kSettle = std::chrono::seconds(3);
constexpr auto kIdle = std::chrono::seconds(10);

fs::path g_work;
std::string g_display;
Display* g_x = nullptr;
std::vector<std::string> g_lines;

struct Program {
    fs::path path;
    std::vector<std::string> environment; // added to ours
    bool twoCores = false;
};

// A started program whose window is mapped; closed the way a window manager closes it.
struct Started {
    pid_t pid = -1;
    Window window = 0;
    double mappedMs = -1;
};

int ignoreXError(Display*, XErrorEvent*) {
    return 0;
}

std::optional<Started> start(const Program& program) {
    XSync(g_x, True); // earlier runs' events dropped
    std::vector<std::string> environment = program.environment;
    environment.push_back("DISPLAY=" + g_display);
    environment.push_back("QT_QPA_PLATFORM=xcb");
    const auto begin = Clock::now();
    Started started;
    started.pid = bench::spawn({program.path.string()},
                               {environment, program.path.parent_path(), program.twoCores});
    const auto end = begin + kMapTimeout;
    while (Clock::now() < end) {
        while (XPending(g_x)) {
            XEvent event;
            XNextEvent(g_x, &event);
            if (event.type == MapNotify && event.xmap.event == DefaultRootWindow(g_x)) {
                started.mappedMs =
                    std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
                started.window = event.xmap.window;
                return started;
            }
        }
        pollfd fd{ConnectionNumber(g_x), POLLIN, 0};
        poll(&fd, 1, 20);
    }
    kill(started.pid, SIGKILL);
    waitpid(started.pid, nullptr, 0);
    return std::nullopt;
}

// Closed as a user closes it, so it leaves no music file behind.
void close(const Started& started) {
    bench::closeWindow(g_x, started.window);
    bench::reap(started.pid, kExitTimeout);
}

double runOnce(const Program& program) {
    const auto started = start(program);
    if (!started)
        return -1;
    close(*started);
    return started->mappedMs;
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
    return values.empty() ? 0 : values[values.size() / 2];
}

Program g_program, g_bare;

// Both in turn, the order swapped each round, the first round dropped.
void startup(benchmark::State& state, bool twoCores) {
    Program program = g_program, bare = g_bare;
    program.twoCores = bare.twoCores = twoCores;
    runOnce(program);
    runOnce(bare);
    std::vector<double> programMs, bareMs, ratios;
    bool programFirst = true;
    for (auto _ : state) {
        double ms[2];
        ms[programFirst ? 0 : 1] = runOnce(programFirst ? program : bare);
        ms[programFirst ? 1 : 0] = runOnce(programFirst ? bare : program);
        programFirst = !programFirst;
        if (ms[0] < 0 || ms[1] < 0) {
            state.SkipWithError("a window was not mapped");
            return;
        }
        programMs.push_back(ms[0]);
        bareMs.push_back(ms[1]);
        ratios.push_back(ms[0] / ms[1]);
        state.SetIterationTime(ms[0] / 1000);
    }
    const double ratio = median(programMs) / median(bareMs);
    state.counters["program_ms"] = median(programMs);
    state.counters["bare_ms"] = median(bareMs);
    state.counters["ratio"] = ratio;
    char line[256];
    std::snprintf(line, sizeof line,
                  "start-up to window mapped%s: program %.1f ms, bare Qt window %.1f ms, ratio of "
                  "medians %.3f, median of pair ratios %.3f (goal <= %.1f)%s",
                  twoCores ? " on two cores" : "", median(programMs), median(bareMs), ratio,
                  median(ratios), kGoal, ratio <= kGoal ? "" : "  OVER THE GOAL");
    g_lines.push_back(line);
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

BENCHMARK_CAPTURE(startup, all_cores, false)
    ->UseManualTime()
    ->Iterations(kRuns)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(startup, two_cores, true)
    ->UseManualTime()
    ->Iterations(kRuns)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    bool withIdle = true;
    std::string programPath = TESSIVO_PROGRAM;
    std::string baselinePath = TESSIVO_BARE_WINDOW;
    for (int index = 1; index < argc; ++index) {
        if (std::strcmp(argv[index], "--no-idle") == 0)
            withIdle = false;
        else if (std::strcmp(argv[index], "--program") == 0 && index + 1 < argc)
            programPath = argv[++index];
        else if (std::strcmp(argv[index], "--baseline") == 0 && index + 1 < argc)
            baselinePath = argv[++index];
    }
    char pattern[] = "/tmp/tessivo-startup-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    g_work = pattern;
    // Copies in directories of their own: the program writes its music file beside itself.
    for (auto [from, program] :
         {std::pair{programPath.c_str(), &g_program}, std::pair{baselinePath.c_str(), &g_bare}}) {
        const fs::path source(from);
        const fs::path directory = g_work / (program == &g_program ? "program" : "baseline");
        fs::create_directories(directory);
        program->path = directory / source.filename();
        fs::copy_file(source, program->path);
    }
    const pid_t xvfb = bench::startXvfb("1280x1024x24", g_work, g_display);
    g_x = xvfb > 0 ? XOpenDisplay(g_display.c_str()) : nullptr;
    if (!g_x) {
        std::fprintf(stderr, "no Xvfb\n");
        return 1;
    }
    XSetErrorHandler(ignoreXError);
    XSelectInput(g_x, DefaultRootWindow(g_x), SubstructureNotifyMask);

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

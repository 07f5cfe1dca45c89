#pragma once
// What the benchmarks that drive a real program on a private Xvfb share: starting processes with
// their own environment, reaping them, the Xvfb itself, and closing a window the way a window
// manager does.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace bench {

struct SpawnOptions {
    std::vector<std::string> environment; // added to ours
    std::filesystem::path directory = "/";
    bool twoCores = false; // held to the last two processors the caller may use
    int keepFd = -1;       // left open in the child
};

// The child's output goes nowhere; it starts in options.directory.
inline pid_t spawn(const std::vector<std::string>& argv, const SpawnOptions& options) {
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    // Two of the caller's own processors: a benchmark held to some cores under taskset must not
    // put its child onto others.
    cpu_set_t allowed;
    if (options.twoCores && sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        cpu_set_t cores;
        CPU_ZERO(&cores);
        for (int cpu = CPU_SETSIZE - 1, taken = 0; cpu >= 0 && taken < 2; --cpu)
            if (CPU_ISSET(cpu, &allowed)) {
                CPU_SET(cpu, &cores);
                ++taken;
            }
        sched_setaffinity(0, sizeof cores, &cores);
    }
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    for (int fd = 3; fd < 256; ++fd)
        if (fd != options.keepFd)
            close(fd);
    if (chdir(options.directory.c_str()) != 0)
        _exit(127);
    for (const std::string& entry : options.environment)
        putenv(const_cast<char*>(entry.c_str()));
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

// False when the process had to be killed.
inline bool reap(pid_t pid, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return false;
}

// Xvfb on a display number of its own choosing, as the end-to-end tests start it; sets display
// to ":N". Gives its process id, or -1. -noreset keeps the server as it is between one client's
// end and the next one's start.
inline pid_t startXvfb(const std::string& screen, const std::filesystem::path& directory,
                       std::string& display) {
    int ends[2];
    if (pipe(ends) != 0)
        return -1;
    SpawnOptions options;
    options.directory = directory;
    options.keepFd = ends[1];
    const pid_t pid = spawn({"Xvfb", "-displayfd", std::to_string(ends[1]), "-screen", "0", screen,
                             "-nolisten", "tcp", "-noreset"},
                            options);
    close(ends[1]);
    std::string number;
    char c = 0;
    while (read(ends[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(ends[0]);
    if (number.empty())
        return -1;
    display = ":" + number;
    return pid;
}

// The end of what startXvfb began: the connection, the Xvfb, the benchmark's folder.
inline void endXvfb(Display* x, pid_t xvfb, const std::filesystem::path& directory) {
    if (x != nullptr)
        XCloseDisplay(x);
    kill(xvfb, SIGTERM);
    reap(xvfb, std::chrono::seconds(5));
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

// WM_DELETE_WINDOW, so the program ends as a user closes it.
inline void closeWindow(Display* x, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, window, False, NoEventMask, &event);
    XFlush(x);
}

} // namespace bench

#pragma once
// Memory measured in a child process, so that each measurement starts from the same state.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <type_traits>

namespace bench {

// A field of /proc/self/status in kilobytes ("VmRSS:", "VmHWM:"), or -1.
inline long statusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0)
            return std::strtol(line.c_str() + length, nullptr, 10);
    return -1;
}

// Runs work in a child process and gives what it returned, or failed when the child gave nothing.
template <class Work, class Result = std::invoke_result_t<Work&>>
Result inChild(Work work, Result failed) {
    static_assert(std::is_trivially_copyable_v<Result>);
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return failed;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        const Result result = work();
        if (write(pipeEnds[1], &result, sizeof result) != sizeof result)
            _exit(1);
        _exit(0);
    }
    close(pipeEnds[1]);
    Result result = failed;
    if (read(pipeEnds[0], &result, sizeof result) != sizeof result)
        result = failed;
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return result;
}

} // namespace bench

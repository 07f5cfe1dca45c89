/*
 * Lowers the process's file size limit for the lifetime of an object and puts it back afterwards,
 * makes FIFOs, and leaves the exclusive hold inactive.
 */
#include "tests/support/file_faults.h"

#include <csignal>

#include <QFile>
#include <sys/resource.h>
#include <sys/stat.h>

namespace testsupport {

FileSizeLimit::FileSizeLimit(std::int64_t bytes) {
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    saved_[0] = saved.rlim_cur;
    saved_[1] = saved.rlim_max;
    // Ignored before the limit drops, so no write can raise the signal in between.
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Only the soft limit changes; the destructor may raise it again without special rights.
    limited.rlim_cur = static_cast<rlim_t>(bytes);
    active_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
}

FileSizeLimit::~FileSizeLimit() {
    const rlimit saved{static_cast<rlim_t>(saved_[0]), static_cast<rlim_t>(saved_[1])};
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler_);
}

ExclusiveHold::ExclusiveHold(const QString&) {}
ExclusiveHold::~ExclusiveHold() = default;

bool makeFifo(const QString& path) {
    return mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

} // namespace testsupport

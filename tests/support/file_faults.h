#pragma once
// File faults made for real, for the tests of what a failure leaves behind. Each system has the
// faults it has; active() is false where this one cannot make it, and the test skips.
#include <cstdint>

#include <QString>

namespace testsupport {

// Every file of this process refuses to grow past the limit (EFBIG), as a full disk would, root
// included. POSIX only (RLIMIT_FSIZE); the signal it would raise is ignored while it holds.
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::int64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool active() const { return active_; }

private:
    std::uint64_t saved_[2] = {};
    void (*previousHandler_)(int) = nullptr;
    bool active_ = false;
};

// The file held open without sharing, as another program may hold it on Windows: it cannot be
// replaced or deleted meanwhile. POSIX has no such hold.
class ExclusiveHold {
public:
    explicit ExclusiveHold(const QString& path);
    ~ExclusiveHold();
    ExclusiveHold(const ExclusiveHold&) = delete;
    ExclusiveHold& operator=(const ExclusiveHold&) = delete;
    bool active() const { return handle_ != nullptr; }

private:
    void* handle_ = nullptr;
};

// A FIFO at the path; false where the system has none (Windows).
bool makeFifo(const QString& path);

} // namespace testsupport

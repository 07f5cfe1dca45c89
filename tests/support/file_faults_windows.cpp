/*
 * Holds a file open without sharing until the object is destroyed; the size limit and the FIFO
 * report that they are unavailable.
 */
#include "tests/support/file_faults.h"

#include <QDir>
#include <windows.h>

namespace testsupport {

// Windows has no per-process limit on a file's size.
FileSizeLimit::FileSizeLimit(std::int64_t) {}
FileSizeLimit::~FileSizeLimit() = default;

ExclusiveHold::ExclusiveHold(const QString& path) {
    const QString native = QDir::toNativeSeparators(path);
    // The share mode of 0 is what keeps others from opening, replacing or deleting the file.
    HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t*>(native.utf16()), GENERIC_READ, 0,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Failure is not a null handle, so it is filtered out here to keep active() false.
    if (handle != INVALID_HANDLE_VALUE)
        handle_ = handle;
}

ExclusiveHold::~ExclusiveHold() {
    if (handle_)
        CloseHandle(handle_);
}

bool makeFifo(const QString&) {
    return false;
}

} // namespace testsupport

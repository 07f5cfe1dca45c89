#pragma once
// File operations of the program. Paths are program texts; they become QStrings only here.
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include <QString>

#include "runtime/core/bytes.h"
#include "runtime/core/result.h"
#include "runtime/core/text.h"

class QSaveFile;

namespace rt::files {

// Largest file read whole; anything larger counts as unreadable rather than exhausting memory.
inline constexpr std::int64_t kMaxReadBytes = std::int64_t{1} << 30;

// The folder that holds the executable, without a trailing separator.
Text programDirectory();
// The folder part of an executable's path, as programDirectory() gives it.
Text directoryOf(const QString& executablePath);
// The program directory, the separator and the name.
Text inProgramDirectory(const Text& name);
// A directory entry of that name exists: a file, a directory or a link.
bool exists(const Text& path);
// Deletes a file (never a directory, never a read-only file); true when it was deleted.
bool removeFile(const Text& path);
// The whole content, empty for an empty file. Fails with NotFound for an empty path or no such
// file, Unreadable for what is no regular file or cannot be read, TooLarge over the limit.
Result<Bytes> readWhole(const Text& path, std::int64_t maxBytes = kMaxReadBytes);
// A file read whole once and handed out again while it keeps its size and modification time, so
// that the steps of one open share one read; a file changed in between is read anew.
class SharedRead {
public:
    explicit SharedRead(Text path) : path_(std::move(path)) {}
    const Text& path() const { return path_; }
    // As readWhole gives it.
    Result<Bytes> bytes();

private:
    struct Version {
        std::int64_t size = -1;
        std::int64_t modified = 0; // milliseconds since the epoch
        bool operator==(const Version&) const = default;
    };
    std::optional<Version> versionNow() const;

    Text path_;
    std::optional<Version> version_;
    Bytes bytes_;
};

// Creates or truncates the file and writes the bytes; true when all were written.
bool writeWhole(const Text& path, const Bytes& bytes);

// Why replacing a file failed: the step that failed and the system's own words for it.
struct WriteFailure {
    enum class Cause {
        NoName,      // the path is empty
        NotCreated,  // no new file could be made beside the target (missing folder, no rights)
        NotWritten,  // the bytes could not all be written
        DiskFull,    // the device has no room for them
        NotReplaced, // the complete new file could not be moved over the target
    };
    Cause cause = Cause::NotWritten;
    QString systemReason;
};

// Writes the bytes to a new file beside the target and moves it over the target only once it is
// complete: a failure leaves an existing file exactly as it was and leaves no partial file.
// Fails with WriteFailed (NotFound for an empty path); `failure`, when given, says why.
Status replaceWhole(const Text& path, const Bytes& bytes, WriteFailure* failure = nullptr);

// A file replaced piece by piece, with the guarantees of replaceWhole: the pieces go to a new file
// beside the target, which takes the target's place only on a successful commit. Dropped without
// one, it leaves the target as it was and no new file behind.
class Replacement {
public:
    explicit Replacement(const Text& path);
    ~Replacement();
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    // False once anything has failed; pieces after a failure are not written.
    bool append(const char* data, qsizetype size);
    bool append(const Bytes& bytes) { return append(bytes.constData(), bytes.size()); }
    // Fails with WriteFailed (NotFound for an empty path); `failure`, when given, says why.
    Status commit(WriteFailure* failure = nullptr);

private:
    std::unique_ptr<QSaveFile> file_;
    std::optional<WriteFailure> failure_;
};

QString toNativePath(const Text& path);

} // namespace rt::files

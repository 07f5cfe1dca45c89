#pragma once
// File operations of the program. Paths are program texts; they become QStrings only here.
#include <cstdint>

#include "runtime/core/bytes.h"
#include "runtime/core/result.h"
#include "runtime/core/text.h"

namespace rt::files {

// Largest file read whole; anything larger counts as unreadable rather than exhausting memory.
inline constexpr std::int64_t kMaxReadBytes = std::int64_t{1} << 30;

// The folder that holds the executable, without a trailing separator.
Text programDirectory();
// The program directory, the separator and the name.
Text inProgramDirectory(const Text& name);
// A directory entry of that name exists: a file, a directory or a link.
bool exists(const Text& path);
// Deletes a file (never a directory); true when it was deleted.
bool removeFile(const Text& path);
// The whole content; empty when missing, unreadable, empty or over the limit.
Bytes readWhole(const Text& path, std::int64_t maxBytes = kMaxReadBytes);
// Creates or truncates the file and writes the bytes; true when all were written.
bool writeWhole(const Text& path, const Bytes& bytes);

QString toNativePath(const Text& path);

} // namespace rt::files

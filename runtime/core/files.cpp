/*
 * Reads, writes, replaces and deletes files named by program texts, and builds paths beside the
 * executable. The file operations refuse an empty path before toNativePath turns it into a
 * QString. Failure reaches the caller as an empty block from readWhole, as false from writeWhole
 * and removeFile, and as a Status from replaceWhole, which can also fill in a WriteFailure.
 */
#include "runtime/core/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "runtime/core/platform.h"

namespace rt::files {

QString toNativePath(const Text& path) {
    return path.toQString();
}

Text programDirectory() {
    const QString exe = platform::executablePath();
    if (exe.isEmpty())
        return {};
    QString dir = QDir::toNativeSeparators(QFileInfo(exe).absolutePath());
    // The size check keeps a lone "/" from becoming empty, while "C:\" shortens to "C:".
    while (dir.size() > 1 && (dir.endsWith(QLatin1Char('/')) || dir.endsWith(QLatin1Char('\\'))))
        dir.chop(1);
    return Text::fromQString(dir);
}

Text inProgramDirectory(const Text& name) {
    const Text separator = Text::fromGbk(std::string(1, platform::directorySeparator()));
    const Text directory = programDirectory();
    return concat(directory, separator, name);
}

bool exists(const Text& path) {
    if (path.empty())
        return false;
    const QFileInfo info(toNativePath(path));
    // exists() follows links, so a link whose target is gone counts only through isSymLink().
    return info.exists() || info.isSymLink();
}

bool removeFile(const Text& path) {
    if (path.empty())
        return false;
    const QFileInfo info(toNativePath(path));
    if (info.isDir())
        return false;
    return QFile::remove(info.filePath());
}

Bytes readWhole(const Text& path, std::int64_t maxBytes) {
    if (path.empty())
        return {};
    QFile file(toNativePath(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A directory opens on some systems; it has no bytes to give.
    if (QFileInfo(file).isDir())
        return {};
    const qint64 size = file.size();
    // Checked before the resize below, so an oversized file costs no allocation.
    if (size > maxBytes)
        return {};
    Bytes bytes;
    if (!file.isSequential() && size > 0) {
        bytes.resize(size);
        qint64 done = 0;
        while (done < size) {
            const qint64 n = file.read(bytes.data() + done, size - done);
            if (n <= 0)
                break;
            done += n;
        }
        bytes.resize(done); // a file that shrank while read gives what was there
        return bytes;
    }
    // Size unknown in advance (a pipe, /proc): read in pieces up to the limit.
    char buffer[65536];
    for (;;) {
        const qint64 n = file.read(buffer, sizeof buffer);
        if (n <= 0)
            break;
        // Tested before appending, so the block never outgrows the limit: with 100000 allowed,
        // 65536 bytes fit, but a further 34465 would make 100001 and the result is empty.
        if (bytes.size() + n > maxBytes)
            return {};
        bytes.append(buffer, n);
    }
    return bytes;
}

// Fills in the caller's failure record, if one was passed, and hands back the error, so each exit
// of replaceWhole is a single return.
static Status failed(WriteFailure* failure, WriteFailure::Cause cause, const QString& reason,
                     Error error = Error::WriteFailed) {
    if (failure)
        *failure = WriteFailure{cause, reason};
    return error;
}

static WriteFailure::Cause causeOfWriteError(QFileDevice::FileError error) {
    // Qt reports a full device (ENOSPC) as a resource error.
    return error == QFileDevice::ResourceError ? WriteFailure::Cause::DiskFull
                                               : WriteFailure::Cause::NotWritten;
}

// QSaveFile collects the bytes in a temporary file and renames it over the target in commit, so a
// failure before that leaves the old content untouched.
Status replaceWhole(const Text& path, const Bytes& bytes, WriteFailure* failure) {
    if (path.empty())
        return failed(failure, WriteFailure::Cause::NoName, {}, Error::NotFound);
    QSaveFile file(toNativePath(path));
    // Never fall back to writing over the target in place.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return failed(failure, WriteFailure::Cause::NotCreated, file.errorString());
    if (file.write(bytes) != bytes.size() || file.error() != QFileDevice::NoError)
        return failed(failure, causeOfWriteError(file.error()), file.errorString());
    // The destructor discards the new file when commit has not succeeded.
    if (!file.commit()) {
        // A rename error means the new content was written but could not take the target's place.
        const QFileDevice::FileError error = file.error();
        const WriteFailure::Cause cause = error == QFileDevice::RenameError
                                              ? WriteFailure::Cause::NotReplaced
                                              : causeOfWriteError(error);
        return failed(failure, cause, file.errorString());
    }
    return success();
}

// Opening already empties the target, so a failed write loses the old content; replaceWhole keeps
// it.
bool writeWhole(const Text& path, const Bytes& bytes) {
    if (path.empty())
        return false;
    QFile file(toNativePath(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool written = file.write(bytes) == bytes.size();
    // Flushing comes first so that it runs even after a short write, and errors held back by
    // buffering still turn the result false.
    return file.flush() && written;
}

} // namespace rt::files

#include "runtime/core/files/files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "runtime/core/platform/platform.h"

namespace rt::files {

QString toNativePath(const Text& path) {
    return path.toQString();
}

Text directoryOf(const QString& executablePath) {
    QString dir = QDir::toNativeSeparators(QFileInfo(executablePath).absolutePath());
    // A program in the root keeps no separator ("C:" on Windows, "" here), so joining a name
    // gives one separator, never two.
    while (dir.endsWith(QLatin1Char('/')) || dir.endsWith(QLatin1Char('\\')))
        dir.chop(1);
    return Text::fromQString(dir);
}

Text programDirectory() {
    const QString exe = platform::executablePath();
    if (exe.isEmpty())
        return {};
    return directoryOf(exe);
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
    return info.exists() || info.isSymLink();
}

bool removeFile(const Text& path) {
    if (path.empty())
        return false;
    const QFileInfo info(toNativePath(path));
    if (info.isDir())
        return false;
    // A read-only file stays, as it does where the system itself refuses: unlink alone would
    // take it whenever the directory is writable, and root ignores the mode altogether.
    if (!info.isSymLink() && info.exists() && !(info.permissions() & QFileDevice::WriteOwner))
        return false;
    return QFile::remove(info.filePath());
}

Result<Bytes> readWhole(const Text& path, std::int64_t maxBytes) {
    if (path.empty())
        return Error::NotFound;
    const QFileInfo info(toNativePath(path));
    if (!info.exists())
        return Error::NotFound;
    // Only a regular file (or a link to one) is read: opening a FIFO waits for a writer, and a
    // device may never end.
    if (!info.isFile())
        return Error::Unreadable;
    QFile file(toNativePath(path));
    if (!file.open(QIODevice::ReadOnly))
        return Error::Unreadable;
    const qint64 size = file.size();
    if (size > maxBytes)
        return Error::TooLarge;
    Bytes bytes;
    if (!file.isSequential() && size > 0) {
        bytes.resize(size);
        qint64 done = 0;
        while (done < size) {
            const qint64 n = file.read(bytes.data() + done, size - done);
            if (n < 0)
                return Error::Unreadable;
            if (n == 0)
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
        if (n < 0)
            return Error::Unreadable;
        if (n == 0)
            break;
        if (bytes.size() + n > maxBytes)
            return Error::TooLarge;
        bytes.append(buffer, n);
    }
    return bytes;
}

static WriteFailure::Cause causeOfWriteError(QFileDevice::FileError error) {
    // Qt reports a full device (ENOSPC) as a resource error.
    return error == QFileDevice::ResourceError ? WriteFailure::Cause::DiskFull
                                               : WriteFailure::Cause::NotWritten;
}

Replacement::Replacement(const Text& path) {
    if (path.empty()) {
        failure_ = WriteFailure{WriteFailure::Cause::NoName, {}};
        return;
    }
    file_ = std::make_unique<QSaveFile>(toNativePath(path));
    // Never fall back to writing over the target in place.
    file_->setDirectWriteFallback(false);
    if (!file_->open(QIODevice::WriteOnly))
        failure_ = WriteFailure{WriteFailure::Cause::NotCreated, file_->errorString()};
}

// QSaveFile's destructor discards the new file unless commit succeeded.
Replacement::~Replacement() = default;

bool Replacement::append(const char* data, qsizetype size) {
    if (failure_)
        return false;
    // A device that fills up takes part of a write and refuses the rest: only writing on gets the
    // system's own words for the failure. Flushing each piece does the same for buffered ones.
    qsizetype written = 0;
    while (written < size) {
        const qint64 part = file_->write(data + written, size - written);
        if (part <= 0)
            break;
        written += static_cast<qsizetype>(part);
    }
    if (written != size || !file_->flush() || file_->error() != QFileDevice::NoError) {
        failure_ = WriteFailure{causeOfWriteError(file_->error()), file_->errorString()};
        return false;
    }
    return true;
}

Status Replacement::commit(WriteFailure* failure) {
    if (!failure_ && !file_->commit()) {
        const QFileDevice::FileError error = file_->error();
        failure_ = WriteFailure{error == QFileDevice::RenameError ? WriteFailure::Cause::NotReplaced
                                                                  : causeOfWriteError(error),
                                file_->errorString()};
    }
    if (!failure_)
        return success();
    if (failure)
        *failure = *failure_;
    return failure_->cause == WriteFailure::Cause::NoName ? Error::NotFound : Error::WriteFailed;
}

Status replaceWhole(const Text& path, const Bytes& bytes, WriteFailure* failure) {
    Replacement file(path);
    file.append(bytes);
    return file.commit(failure);
}

std::optional<SharedRead::Version> SharedRead::versionNow() const {
    const QFileInfo info(toNativePath(path_));
    if (!info.isFile())
        return std::nullopt;
    return Version{info.size(), info.lastModified().toMSecsSinceEpoch()};
}

Result<Bytes> SharedRead::bytes() {
    // Taken before the read: a change while it reads shows at the next call.
    const std::optional<Version> now = versionNow();
    if (now && version_ == now)
        return bytes_;
    version_.reset();
    bytes_.clear();
    Result<Bytes> read = readWhole(path_);
    if (read && now) {
        version_ = now;
        bytes_ = read.value();
    }
    return read;
}

bool writeWhole(const Text& path, const Bytes& bytes) {
    if (path.empty())
        return false;
    QFile file(toNativePath(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool written = file.write(bytes) == bytes.size();
    return file.flush() && written;
}

} // namespace rt::files

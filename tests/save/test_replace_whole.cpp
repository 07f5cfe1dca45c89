/*
 * Checks that replacing a file is all or nothing: the target ends up with the complete new
 * content, or a failure leaves the folder as it was. Content goes in at once through replaceWhole
 * or in pieces through a Replacement, which takes effect at commit. The tests provoke failures
 * while creating, writing and swapping in the file, then compare the status, the reported cause,
 * the old bytes and the folder's listing. The listing matters as much as the bytes, since a
 * leftover working file would show there. init() gives each run a new temporary folder.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "tests/support/file_checks.h"

#include "tests/support/file_faults.h"

#include <cerrno>
#include <cstring>

#include "runtime/core/files/files.h"

using rt::files::WriteFailure;

namespace {

using testsupport::contentOf;
using testsupport::entriesOf;
using testsupport::putFile;

rt::Text pathText(const QString& path) {
    return rt::Text::fromQString(path);
}

// The bytes run 7, 38, 69 and so on, wrapping at 256. As 31 is odd, 256 bytes in a row are all
// different, so a lost or misplaced piece shows. The same size gives the same bytes again, which
// lets tests build the expected content anew.
QByteArray newContent(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(i * 31 + 7);
    return bytes;
}

} // namespace

class TestReplaceWhole : public QObject {
    Q_OBJECT
private slots:
    void init();
    void createsNewFile();
    void replacesExistingFileWhole();
    void failurePartWayKeepsOldFile_data();
    void failurePartWayKeepsOldFile();
    void heldTargetKeepsOldFile();
    void piecesMakeTheWholeFile();
    void droppedWithoutCommitKeepsOldFile();
    void failureToCreate_data();
    void failureToCreate();
    void emptyNameIsRefused();

private:
    // Assigning a new folder destroys the old QTemporaryDir, which removes its directory and
    // files.
    std::unique_ptr<QTemporaryDir> folder_;
};

// Qt Test calls this before each test function and each data row, so rows cannot see one another's
// files.
void TestReplaceWhole::init() {
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
}

void TestReplaceWhole::createsNewFile() {
    // The name is not ASCII, so the path must survive the conversion to rt::Text and on to the
    // file system.
    const QString target = folder_->filePath(QStringLiteral("图片.jpg"));
    const QByteArray bytes = newContent(100000);
    QVERIFY(rt::files::replaceWhole(pathText(target), bytes).ok());
    QCOMPARE(contentOf(target), bytes);
    // The target must be the sole entry: a working file left beside it would fail here.
    QCOMPARE(entriesOf(folder_->path()), QStringList{QStringLiteral("图片.jpg")});
}

void TestReplaceWhole::replacesExistingFileWhole() {
    const QString target = folder_->filePath(QStringLiteral("a.jpg"));
    putFile(target, newContent(500000)); // longer than the new content: no old tail may stay
    // Six bytes replace 500000, so writing over the old file in place without cutting it would be
    // caught.
    const QByteArray bytes = QByteArrayLiteral("BM new");
    QVERIFY(rt::files::replaceWhole(pathText(target), bytes).ok());
    QCOMPARE(contentOf(target), bytes);
    QCOMPARE(entriesOf(folder_->path()), QStringList{QStringLiteral("a.jpg")});
}

void TestReplaceWhole::failurePartWayKeepsOldFile_data() {
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("targetExists");
    QTest::addColumn<int>("pieces");
    QTest::newRow("over an existing file, fails after 1000 bytes") << 1000LL << true << 1;
    QTest::newRow("over an existing file, fails at once") << 0LL << true << 1;
    QTest::newRow("new file, fails after 4096 bytes") << 4096LL << false << 1;
    // Three pieces of 100000 bytes: the limit of 250000 falls inside the third, after two that
    // fit.
    QTest::newRow("in pieces, fails in the third") << 250000LL << true << 3;
    // Pieces of 1000 bytes reach the limit after the hundredth, with many appends still to come
    // after the failure.
    QTest::newRow("in small pieces, fails in a later one") << 100000LL << true << 300;
}

void TestReplaceWhole::failurePartWayKeepsOldFile() {
    QFETCH(qint64, limit);
    QFETCH(bool, targetExists);
    QFETCH(int, pieces);
    const QString target = folder_->filePath(QStringLiteral("old.jpg"));
    const QByteArray old = QByteArrayLiteral("the picture the user already had");
    if (targetExists)
        putFile(target, old);

    // This probe is a temporary that ends with the condition; the limit for the test itself is set
    // below, once the old file is in place.
    if (!testsupport::FileSizeLimit(limit).active())
        QSKIP("this system cannot make a write fail part-way (no per-process file size limit)");
    WriteFailure failure;
    rt::Status status = rt::success();
    {
        // Declared before the Replacement, so it is destroyed after it: the Replacement also
        // cleans up with the limit still in force.
        testsupport::FileSizeLimit limited{limit};
        QVERIFY(limited.active());
        const QByteArray bytes = newContent(300000);
        rt::files::Replacement file(pathText(target));
        // 300000 divides evenly by 1, 3 and 300. A piece count that does not divide it would drop
        // the tail of the content.
        const qsizetype pieceSize = bytes.size() / pieces;
        // The results of append are ignored on purpose: commit must still report a write that
        // failed earlier.
        for (int i = 0; i < pieces; ++i)
            file.append(bytes.constData() + i * pieceSize, pieceSize);
        status = file.commit(&failure);
    }
    QVERIFY(!status.ok());
    QCOMPARE(status.error(), rt::Error::WriteFailed);
    QCOMPARE(failure.cause, WriteFailure::Cause::NotWritten);
    // The system's own words, not a shrug: the message box shows them.
    QCOMPARE(failure.systemReason, QString::fromLocal8Bit(std::strerror(EFBIG)));
    if (targetExists) {
        QCOMPARE(contentOf(target), old);
        QCOMPARE(entriesOf(folder_->path()), QStringList{QStringLiteral("old.jpg")});
    } else {
        // Without an old file, not even an empty or partial target may appear.
        QCOMPARE(entriesOf(folder_->path()), QStringList());
    }
}

// Windows' form of a failed replace: another program holds the target open without sharing.
void TestReplaceWhole::heldTargetKeepsOldFile() {
    const QString target = folder_->filePath(QStringLiteral("old.jpg"));
    const QByteArray old = QByteArrayLiteral("the picture the user already had");
    putFile(target, old);
    WriteFailure failure;
    rt::Status status = rt::success();
    {
        // The hold ends with this block, before contentOf opens the target to read it.
        testsupport::ExclusiveHold hold(target);
        if (!hold.active())
            QSKIP("nothing on this system holds a file against being replaced");
        status = rt::files::replaceWhole(pathText(target), newContent(300000), &failure);
    }
    QVERIFY(!status.ok());
    QCOMPARE(status.error(), rt::Error::WriteFailed);
    // NotReplaced tells this case from NotWritten: the new content could be written, and putting
    // it in the target's place failed.
    QCOMPARE(failure.cause, WriteFailure::Cause::NotReplaced);
    // The wording differs between systems, so the test asks only that there is some.
    QVERIFY(!failure.systemReason.isEmpty());
    QCOMPARE(contentOf(target), old);
    QCOMPARE(entriesOf(folder_->path()), QStringList{QStringLiteral("old.jpg")});
}

void TestReplaceWhole::piecesMakeTheWholeFile() {
    const QString target = folder_->filePath(QStringLiteral("a.jpg"));
    putFile(target, newContent(1000));
    const QByteArray bytes = newContent(70000);
    {
        rt::files::Replacement file(pathText(target));
        // The pieces are 54, 30000 and 39946 bytes, 70000 together; their uneven sizes would show
        // a wrong offset between appends.
        QVERIFY(file.append(bytes.left(54)));
        QVERIFY(file.append(bytes.mid(54, 30000)));
        QVERIFY(file.append(bytes.mid(30054)));
        QVERIFY(file.commit().ok());
    }
    QCOMPARE(contentOf(target), bytes);
    QCOMPARE(entriesOf(folder_->path()), QStringList{QStringLiteral("a.jpg")});
}

void TestReplaceWhole::droppedWithoutCommitKeepsOldFile() {
    const QString target = folder_->filePath(QStringLiteral("a.jpg"));
    const QByteArray old = QByteArrayLiteral("kept as it was");
    putFile(target, old);
    {
        // The Replacement is destroyed without commit, which must discard the 200000 bytes and
        // leave no trace of them.
        rt::files::Replacement file(pathText(target));
        QVERIFY(file.append(newContent(200000)));
    }
    QCOMPARE(contentOf(target), old);
    QCOMPARE(entriesOf(folder_->path()), QStringList{QStringLiteral("a.jpg")});
}

void TestReplaceWhole::failureToCreate_data() {
    QTest::addColumn<QString>("relativeTarget");
    QTest::addColumn<QString>("blockingFile"); // made as a plain file first, when not empty
    QTest::newRow("missing folder") << "missing/a.jpg"
                                    << "";
    QTest::newRow("folder is a file") << "folder/a.jpg"
                                      << "folder";
    // The trailing slash is a mark for the test: it asks for a folder with the target's own name.
    QTest::newRow("target is a folder") << "a.jpg/"
                                        << "";
}

void TestReplaceWhole::failureToCreate() {
    QFETCH(QString, relativeTarget);
    QFETCH(QString, blockingFile);
    if (!blockingFile.isEmpty())
        putFile(folder_->filePath(blockingFile), "kept");
    if (relativeTarget.endsWith(QLatin1Char('/'))) {
        // The mark is cut off before the call, so replaceWhole gets a plain name that happens to
        // belong to a folder.
        relativeTarget.chop(1);
        QVERIFY(QDir(folder_->path()).mkdir(relativeTarget));
    }
    // Taken after the blocking file or folder is made, so these count as part of the unchanged
    // state.
    const QStringList before = entriesOf(folder_->path());

    WriteFailure failure;
    const rt::Status status = rt::files::replaceWhole(pathText(folder_->filePath(relativeTarget)),
                                                      QByteArrayLiteral("BM"), &failure);
    QVERIFY(!status.ok());
    QCOMPARE(status.error(), rt::Error::WriteFailed);
    // A folder in the target's place must be noticed at creation as well, not reported as a failed
    // replace.
    QCOMPARE(failure.cause, WriteFailure::Cause::NotCreated);
    QVERIFY(!failure.systemReason.isEmpty());
    QCOMPARE(entriesOf(folder_->path()), before);
    if (!blockingFile.isEmpty())
        QCOMPARE(contentOf(folder_->filePath(blockingFile)), QByteArray("kept"));
}

void TestReplaceWhole::emptyNameIsRefused() {
    WriteFailure failure;
    const rt::Status status =
        rt::files::replaceWhole(rt::Text(), QByteArrayLiteral("BM"), &failure);
    QVERIFY(!status.ok());
    // A missing name has an error of its own, not the WriteFailed of the other failures.
    QCOMPARE(status.error(), rt::Error::NotFound);
    QCOMPARE(failure.cause, WriteFailure::Cause::NoName);
}

QTEST_GUILESS_MAIN(TestReplaceWhole)
#include "test_replace_whole.moc"

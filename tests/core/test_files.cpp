/*
 * Tests the file helpers against the real file system: finding a program's directory, reading a
 * whole file with its errors and size limit, and a shared read that notices changes. Tests that
 * need files make them in a temporary folder of their own, so no row depends on another. Where a
 * device or FIFO is needed and the system has none, the test is skipped. Expected errors travel
 * through the tables as ints, with -1 for a successful read.
 */
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "runtime/core/files/files.h"
#include "tests/support/file_faults.h"

class TestFiles : public QObject {
    Q_OBJECT
private slots:
    // Paths in the system's own form: its root ("/", "C:/") and separators.
    void directoryOf_data() {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("directory");
        const QString root = QDir::rootPath();
        const auto native = [](const QString& path) { return QDir::toNativeSeparators(path); };
        // The input keeps Qt's forward slashes and the result must have the system's: with root
        // "C:/" the directory is "C:\opt\tessivo", without a separator at its end.
        QTest::newRow("ordinary") << root + "opt/tessivo/tessivo" << native(root + "opt/tessivo");
        QTest::newRow("chinese folder") << root + QString::fromUtf8("home/用户/工具/tessivo")
                                        << native(root + QString::fromUtf8("home/用户/工具"));
        // Joining a name to the root's directory must give one separator.
        QTest::newRow("root") << root + "tessivo" << native(root).chopped(1);
    }
    void directoryOf() {
        QFETCH(QString, executable);
        QFETCH(QString, directory);
        QCOMPARE(rt::files::directoryOf(executable).toQString(), directory);
    }
    // What cannot be read says why; an empty file is no failure.
    void readWholeFailures_data() {
        QTest::addColumn<QString>("name"); // inside a fresh directory; "" the empty path
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<int>("error"); // -1: read
        const qint64 whole = rt::files::kMaxReadBytes;
        QTest::newRow("empty path")
            << QString() << QByteArray() << whole << int(rt::Error::NotFound);
        QTest::newRow("no such file")
            << QStringLiteral("missing/file") << QByteArray() << whole << int(rt::Error::NotFound);
        QTest::newRow("a directory")
            << QStringLiteral(".") << QByteArray() << whole << int(rt::Error::Unreadable);
        // Eleven bytes against a limit of 10 fail, while the ten of the next row pass: the limit
        // itself is still allowed.
        QTest::newRow("over the limit") << QStringLiteral("eleven") << QByteArray("eleven byte")
                                        << qint64{10} << int(rt::Error::TooLarge);
        QTest::newRow("at the limit")
            << QStringLiteral("ten") << QByteArray("ten bytes.") << qint64{10} << -1;
        QTest::newRow("empty file") << QStringLiteral("empty") << QByteArray() << whole << -1;
    }
    void readWholeFailures() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(qint64, maxBytes);
        QFETCH(int, error);
        QTemporaryDir dir;
        // An empty name must stay an empty path; joined to the folder it would name the folder,
        // which is a different case.
        const QString path = name.isEmpty() ? QString() : dir.filePath(name);
        // A file is made when there is content or when the read should succeed. This covers the
        // empty file, and leaves the missing file and the directory alone.
        if (!content.isEmpty() || error < 0) {
            // Closed at the end of this block, so its buffered bytes are on disk before the read.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(content), content.size());
        }
        const rt::Result<rt::Bytes> read =
            rt::files::readWhole(rt::Text::fromQString(path), maxBytes);
        QCOMPARE(read.ok(), error < 0);
        if (error < 0)
            QCOMPARE(read.value(), content);
        else
            QCOMPARE(int(read.error()), error);
    }
    void readWholeRefusesADevice() {
        if (!QFileInfo::exists(QStringLiteral("/dev/zero")))
            QSKIP("this system has no /dev/zero");
        // The device yields zeros without end, so it has to be refused rather than read up to a
        // limit.
        const auto read = rt::files::readWhole(rt::Text::fromUtf8("/dev/zero"));
        QVERIFY(!read);
        QCOMPARE(read.error(), rt::Error::Unreadable);
    }
    // A FIFO without a writer would block the read forever.
    void readWholeDoesNotWaitOnFifo() {
        QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("liangzhu.mid"));
        if (!testsupport::makeFifo(fifo))
            QSKIP("this system has no FIFOs");
        const auto read = rt::files::readWhole(rt::Text::fromQString(fifo));
        QVERIFY(!read);
        QCOMPARE(read.error(), rt::Error::Unreadable);
    }
    // The steps of an open share one read while the file stays the same; a file changed in
    // between, even to the same size, is read anew.
    void sharedReadRereadsAChangedFile_data() {
        QTest::addColumn<QByteArray>("changed");
        QTest::addColumn<bool>("sameSize");
        QTest::newRow("unchanged") << QByteArray() << true;
        QTest::newRow("other size") << QByteArray("a longer picture") << false;
        QTest::newRow("same size, later time") << QByteArray("the newer") << true;
    }
    void sharedReadRereadsAChangedFile() {
        QFETCH(QByteArray, changed);
        QFETCH(bool, sameSize);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("picture.jpg"));
        const QByteArray first("the first");
        // Flushes before setting the time, since bytes written out later, at the close, would set
        // the modification time to the present again.
        const auto write = [&path](const QByteArray& content, const QDateTime& modified) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() &&
                   file.flush() && file.setFileTime(modified, QFileDevice::FileModificationTime);
        };
        // A minute back leaves room for a later time that is still in the past, so the change
        // needs no waiting and does not depend on how finely the file system keeps times.
        const QDateTime earlier = QDateTime::currentDateTimeUtc().addSecs(-60);
        QVERIFY(write(first, earlier));
        rt::files::SharedRead read(rt::Text::fromQString(path));
        // Kept alive to the end: while it holds its block, a new read cannot be given the same
        // address, so comparing the pointers below is sound.
        const rt::Result<rt::Bytes> once = read.bytes();
        QVERIFY(once);
        QCOMPARE(once.value(), first);
        if (!changed.isEmpty()) {
            // Checks the table itself: "the first" and "the newer" are both 9 bytes, so only the
            // time tells them apart.
            QCOMPARE(changed.size() == first.size(), sameSize);
            QVERIFY(write(changed, earlier.addSecs(1)));
        }
        const rt::Result<rt::Bytes> again = read.bytes();
        QVERIFY(again);
        QCOMPARE(again.value(), changed.isEmpty() ? first : changed);
        // Unchanged, the same bytes come back without a read: the same block.
        QCOMPARE(again.value().constData() == once.value().constData(), changed.isEmpty());
        // Bytes read earlier must not stand in for a file that is gone.
        QVERIFY(QFile::remove(path));
        QCOMPARE(read.bytes().error(), rt::Error::NotFound);
    }
};

QTEST_GUILESS_MAIN(TestFiles)
#include "test_files.moc"

#include <QDir>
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
    void readWholeGivesNothingForMissingDirectoryOrEmpty() {
        QCOMPARE(rt::files::readWhole(rt::Text()).size(), 0);
        QCOMPARE(rt::files::readWhole(rt::Text::fromUtf8("/nonexistent/file")).size(), 0);
        QCOMPARE(rt::files::readWhole(rt::Text::fromUtf8("/tmp")).size(), 0);
        QCOMPARE(rt::files::readWhole(rt::Text::fromUtf8("/dev/zero")).size(), 0);
    }
    // A FIFO without a writer would block the read forever.
    void readWholeDoesNotWaitOnFifo() {
        QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("liangzhu.mid"));
        if (!testsupport::makeFifo(fifo))
            QSKIP("this system has no FIFOs");
        QCOMPARE(rt::files::readWhole(rt::Text::fromQString(fifo)).size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestFiles)
#include "test_files.moc"

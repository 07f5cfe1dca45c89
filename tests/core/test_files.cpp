#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include "runtime/core/files.h"

class TestFiles : public QObject {
    Q_OBJECT
private slots:
    void directoryOf_data() {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("directory");
        QTest::newRow("ordinary") << "/opt/tessivo/tessivo"
                                  << "/opt/tessivo";
        QTest::newRow("chinese folder")
            << QString::fromUtf8("/home/用户/工具/tessivo") << QString::fromUtf8("/home/用户/工具");
        // Joining a name to the root's directory must give one separator.
        QTest::newRow("root") << "/tessivo"
                              << "";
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
        const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("liangzhu.mid")));
        QCOMPARE(mkfifo(fifo.constData(), 0600), 0);
        QCOMPARE(rt::files::readWhole(rt::Text::fromQString(QString::fromLocal8Bit(fifo))).size(),
                 0);
    }
};

QTEST_GUILESS_MAIN(TestFiles)
#include "test_files.moc"

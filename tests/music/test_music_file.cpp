// The music file toggle and the music start work on the program directory, which is where the
// executable lies: each case copies this test binary into a fresh directory and runs the step
// there in a child process.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <string_view>

#include "music/music_file.h"
#include "resources/embedded.h"
#include "runtime/sound/background_music.h"

namespace {

constexpr int kChildTimeoutMs = 60000;
// The same two constants are passed to the child by the parent and matched in main, so one binary
// is both the test and the step under test.
const char* const kToggle = "--toggle";
const char* const kStart = "--start";

QByteArray tuneBytes() {
    const auto tune = resources::backgroundTune();
    return QByteArray(reinterpret_cast<const char*>(tune.data()),
                      static_cast<qsizetype>(tune.size()));
}

// The first enum says what the directory holds before the step, the second what must lie at the
// tune's path after it. Unwritable concerns the directory itself; the path in it is then empty.
enum class Before { Nothing, File, ReadOnlyTune, Directory, Unwritable };
enum class After { Nothing, Tune, Directory };

// Root may write anywhere; only the immutable attribute stops it (ext4, not tmpfs).
bool setImmutable(const QString& directory, bool on) {
    // True only when chattr ran and succeeded. A missing program gives a negative result, so it
    // counts as a refusal as well.
    return QProcess::execute(QStringLiteral("chattr"),
                             {on ? QStringLiteral("+i") : QStringLiteral("-i"), directory}) == 0;
}

} // namespace

// Makes the two enums usable as test data columns. The macro has to stand at global scope, ahead
// of the addColumn and QFETCH calls that use the types.
Q_DECLARE_METATYPE(Before)
Q_DECLARE_METATYPE(After)

class TestMusicFile : public QObject {
    Q_OBJECT
private slots:
    void step_data();
    void step();
};

// Runs `step` from the copy of this binary; its standard output.
static QByteArray runChild(const QString& copy, const QString& step) {
    QProcess child;
    child.start(copy, {step});
    // A child that cannot start, takes too long or exits with an error gives a text that equals
    // none of the expected reports.
    if (!child.waitForFinished(kChildTimeoutMs) || child.exitCode() != 0)
        return "child failed";
    return child.readAllStandardOutput().trimmed();
}

void TestMusicFile::step_data() {
    QTest::addColumn<QString>("step");
    QTest::addColumn<Before>("before");
    QTest::addColumn<After>("after");
    QTest::addColumn<QByteArray>("report"); // music start: "started size"

    QTest::newRow("toggle writes the tune")
        << kToggle << Before::Nothing << After::Tune << QByteArray();
    QTest::newRow("toggle deletes a file")
        << kToggle << Before::File << After::Nothing << QByteArray();
    // The file holds the tune's own bytes, so finding the tune afterwards means it was neither
    // deleted nor changed.
    QTest::newRow("toggle leaves a read-only file")
        << kToggle << Before::ReadOnlyTune << After::Tune << QByteArray();
    QTest::newRow("toggle leaves a directory")
        << kToggle << Before::Directory << After::Directory << QByteArray();
    QTest::newRow("toggle in an unwritable directory")
        << kToggle << Before::Unwritable << After::Nothing << QByteArray();
    // The report is what main prints in the child: 1 when playback started, then the size of the
    // music in bytes, here the whole tune.
    QTest::newRow("start in a clean directory plays the tune")
        << kStart << Before::Nothing << After::Tune << QByteArray("1 8589");
    // The leftover file is gone afterwards and no music is loaded: size 0, not started.
    QTest::newRow("start with a file left behind is silent")
        << kStart << Before::File << After::Nothing << QByteArray("0 0");
    QTest::newRow("start with a read-only tune plays it and keeps it")
        << kStart << Before::ReadOnlyTune << After::Tune << QByteArray("1 8589");
    QTest::newRow("start with a directory of that name is silent")
        << kStart << Before::Directory << After::Directory << QByteArray("0 0");
    QTest::newRow("start in an unwritable directory is silent")
        << kStart << Before::Unwritable << After::Nothing << QByteArray("0 0");
}

void TestMusicFile::step() {
    QFETCH(QString, step);
    QFETCH(Before, before);
    QFETCH(After, after);
    QFETCH(QByteArray, report);

    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString copy = directory.filePath(QStringLiteral("tessivo_step"));
    // The copy is made before the directory can turn immutable, since nothing could be added to it
    // after that. QFile::copy carries the permissions over, so the copy can be executed.
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
    const QString path = directory.filePath(QStringLiteral("liangzhu.mid"));
    if (before == Before::File) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("left by an earlier run");
    } else if (before == Before::ReadOnlyTune) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(tuneBytes());
        // The bytes are written and the file closed before the write permission is taken away.
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    } else if (before == Before::Directory) {
        QVERIFY(QDir(directory.path()).mkdir(QStringLiteral("liangzhu.mid")));
    } else if (before == Before::Unwritable) {
        // When the attribute cannot be set there is nothing to undo, so the skip may come before
        // the guard exists.
        if (!setImmutable(directory.path(), true))
            QSKIP(
                "chattr +i is not available here: no way to make a directory unwritable for root");
    }

    // Even a failed check must leave a directory that QTemporaryDir can remove.
    const auto writableAgain = qScopeGuard([&] {
        // The guard is declared after the temporary directory and so runs before its destructor,
        // on early returns from failed checks too.
        if (before == Before::Unwritable)
            setImmutable(directory.path(), false);
    });
    const QByteArray output = runChild(copy, step);
    // The toggle prints nothing, so its rows have an empty report and are judged by what lies at
    // the path.
    if (!report.isEmpty())
        QCOMPARE(output, report);

    // Built only after the child has ended, because QFileInfo may keep what it learned about a
    // file.
    const QFileInfo info(path);
    switch (after) {
    case After::Nothing:
        QVERIFY(!info.exists());
        break;
    case After::Tune: {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), tuneBytes());
        break;
    }
    case After::Directory:
        QVERIFY(info.isDir());
        break;
    }
}

int main(int argc, char** argv) {
    // The step flags are handled before QtTest sees the arguments, which would take them for
    // options of its own.
    if (argc == 2 && std::string_view(argv[1]) == kToggle) {
        music::musicFileToggle();
        return 0;
    }
    if (argc == 2 && std::string_view(argv[1]) == kStart) {
        rt::sound::BackgroundMusic windowMusic;
        music::musicStart(windowMusic);
        std::printf("%d %lld\n", windowMusic.playbackStarted() ? 1 : 0,
                    static_cast<long long>(windowMusic.music().size()));
        return 0;
    }
    // The parent needs the application object: applicationFilePath, which finds the binary to
    // copy, depends on it.
    QCoreApplication app(argc, argv);
    TestMusicFile test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_music_file.moc"

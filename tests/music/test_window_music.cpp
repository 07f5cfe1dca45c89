// The main window's music against the one audio output: it sounds from the moment it is set
// until the window object goes, through the will-be-destroyed step; shutting the runtime down
// stops it for good.
#include <QApplication>
#include <QTest>

#include "resources/embedded.h"
#include "runtime/gui/window.h"
#include "runtime/sound/audio_output.h"
#include "runtime/sound/background_music.h"
#include "tests/support/own_process.h"

namespace {

QByteArray tuneBytes() {
    const auto tune = resources::backgroundTune();
    return QByteArray(reinterpret_cast<const char*>(tune.data()),
                      static_cast<qsizetype>(tune.size()));
}

rt::sound::AudioOutput& output() {
    return rt::sound::AudioOutput::instance();
}

} // namespace

class TestWindowMusic : public QObject {
    Q_OBJECT
private slots:
    void everySettingStartsAnew();
    void musicPlaysUntilTheWindowIsReleased();
    void shutdownStopsTheMusicForGood();
};

void TestWindowMusic::everySettingStartsAnew() {
    rt::sound::BackgroundMusic music;
    music.setMusic(tuneBytes());
    const auto first = output().playing();
    QVERIFY(first != 0);
    music.setPlayCount(rt::sound::PlayCount::RepeatEndlessly);
    const auto second = output().playing();
    QVERIFY(second != 0);
    QVERIFY(second != first); // from the beginning, not carried on
    music.setPlayCount(rt::sound::PlayCount::None);
    QCOMPARE(output().playing(), 0u);
    music.setPlayCount(rt::sound::PlayCount::Once);
    QVERIFY(output().playing() != 0);
    music.setMusic(QByteArray("not music"));
    QCOMPARE(output().playing(), 0u);
}

void TestWindowMusic::musicPlaysUntilTheWindowIsReleased() {
    rt::gui::Window window(300, 200);
    window.backgroundMusic().setMusic(tuneBytes());
    const auto token = output().playing();
    QVERIFY(token != 0);
    QStringList steps;
    const auto sounding = [&] {
        return output().playing() == token ? QStringLiteral("playing") : QStringLiteral("stopped");
    };
    connect(&window, &rt::gui::Window::willBeDestroyed, this,
            [&] { steps << QStringLiteral("will be destroyed: ") + sounding(); });
    connect(&window, &rt::gui::Window::controlsDestroyed, this,
            [&] { steps << QStringLiteral("controls destroyed: ") + sounding(); });
    window.show();
    window.close();
    steps << QStringLiteral("closed: ") + sounding();
    QCOMPARE(steps, (QStringList{QStringLiteral("will be destroyed: playing"),
                                 QStringLiteral("controls destroyed: playing"),
                                 QStringLiteral("closed: stopped")}));
}

// The output stays shut down for the rest of the process, which is why it has one of its own.
void TestWindowMusic::shutdownStopsTheMusicForGood() {
    TESSIVO_TEST_IN_OWN_PROCESS();
    rt::sound::BackgroundMusic music;
    music.setMusic(tuneBytes());
    QVERIFY(output().playing() != 0);
    rt::sound::shutdownAudio();
    QCOMPARE(output().playing(), 0u);
    music.setPlayCount(rt::sound::PlayCount::RepeatEndlessly);
    QVERIFY(!music.playbackStarted());
    QCOMPARE(output().playing(), 0u);
}

QTEST_MAIN(TestWindowMusic)
#include "test_window_music.moc"

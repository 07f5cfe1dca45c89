/*
 * Checks sound from the bytes up to the output: recognising the kind, timing MIDI events,
 * resampling waves, and starting and stopping background music. The embedded tune is the main
 * input and is also compared with what its generator writes. To check timing without a sound
 * device, a backend that pulls a fixed number of frames drives the real output into a synthesiser
 * that only records. One test starts this same binary as a child, whose branch in main plays the
 * tune and shuts the sound down, so that its output can be captured.
 */
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <string_view>
#include <vector>

#include "resources/embedded.h"
#include "runtime/core/bytes.h"
#include "runtime/core/midi/midi_sequencer.h"
#include "runtime/core/sound_kind.h"
#include "runtime/sound/audio_output.h"
#include "runtime/sound/background_music.h"
#include "runtime/sound/output_backend.h"
#include "runtime/sound/playback.h"
#include "runtime/sound/synthesiser.h"

using rt::SoundKind;
using rt::midi::Event;
using rt::midi::Sequence;

namespace {

// Frames a second for the MIDI tests; the wave tests render at 8000 to keep their expected values
// short.
constexpr int kRate = 44100;
constexpr int kChildTimeoutMs = 60000;
const char* const kPlayAndShutDown = "--play-and-shut-down";
const char* testProgram = nullptr; // argv[0]: the tests run without an application object

rt::Bytes tuneBytes() {
    const auto tune = resources::backgroundTune();
    return rt::Bytes(reinterpret_cast<const char*>(tune.data()),
                     static_cast<qsizetype>(tune.size()));
}

// Null when the tune cannot be parsed, so callers check the pointer before they use it.
std::shared_ptr<const Sequence> tuneSequence() {
    auto read = rt::midi::readSmf(rt::asSpan(tuneBytes()));
    return read ? std::make_shared<const Sequence>(std::move(read).value()) : nullptr;
}

// A note-on for key 60 on the first channel. The sequencer test looks only at times, so all its
// events may be the same note.
Event noteOn(std::int64_t us) {
    return {us, 0x90, 60, 64};
}

// Absolute frames at which the sequencer hands out events over `total` frames.
QList<qint64> eventFrames(const Sequence& sequence, bool repeat, std::int64_t total,
                          std::int64_t block) {
    // The sequencer reports offsets within the current block, so the block's start is added to get
    // absolute frames. Blocks are handed over whole, and the last one may reach past total: with
    // blocks of 512, the 110250 frames become 110592.
    rt::midi::Sequencer sequencer(std::make_shared<const Sequence>(sequence), repeat, kRate);
    QList<qint64> frames;
    for (std::int64_t start = 0; start < total; start += block)
        sequencer.advance(block,
                          [&](std::int64_t offset, const Event&) { frames << start + offset; });
    return frames;
}

// Records what reaches it with the frame it takes effect at: the frames rendered before it.
class RecordingSynthesiser final : public rt::sound::Synthesiser {
public:
    // The stamp is right only if the renderer splits a period at each event. An event due at frame
    // 11025 falls inside the eleventh period of 1024, so 785 frames of that period must be
    // rendered before it is sent.
    void send(const Event& event) override {
        sent << QList<qint64>{rendered, event.status, event.data1, event.data2};
    }
    void reset() override { resets << rendered; }
    void render(float* left, float* right, int frames) override {
        // Silence is enough, since the tests look at the count of frames and not at the sound.
        std::fill(left, left + frames, 0.0f);
        std::fill(right, right + frames, 0.0f);
        rendered += frames;
    }
    qint64 rendered = 0;
    QList<QList<qint64>> sent; // frame, status, data 1, data 2
    QList<qint64> resets;
};

// A device that asks for `total` frames, a period at a time, as fast as they come.
class PeriodicBackend final : public rt::sound::OutputBackend {
public:
    // The synthesiser is held by reference and must outlive the backend and the output that owns
    // it.
    PeriodicBackend(RecordingSynthesiser& synth, int period, qint64 total)
        : synth_(synth), period_(period), total_(total) {}
    // Returns once total frames have been asked for. The loop renders whole periods, so total has
    // to be a multiple of the period for the count to come out exact.
    void run(rt::sound::PlaybackFeed& feed) override {
        rt::sound::FeedRenderer renderer(feed, &synth_);
        std::vector<float> left(static_cast<std::size_t>(period_)), right(left.size());
        for (qint64 done = 0; done < total_; done += period_)
            renderer.render(left.data(), right.data(), period_);
    }

private:
    RecordingSynthesiser& synth_;
    int period_;
    qint64 total_;
};

} // namespace

class TestPlayback : public QObject {
    Q_OBJECT
private slots:
    void embeddedTuneIsTheDescribedFile();
    void generatorRebuildsTheEmbeddedTune();
    void soundKind_data();
    void soundKind();
    void sequencer_data();
    void sequencer();
    void everyEventAtItsFrameThroughTheOutput_data();
    void everyEventAtItsFrameThroughTheOutput();
    void wavePlayback_data();
    void wavePlayback();
    void backgroundMusic_data();
    void backgroundMusic();
    void settingMusicAgainReplacesIt();
    void audioOutputPrintsNothing();
};

void TestPlayback::embeddedTuneIsTheDescribedFile() {
    const rt::Bytes tune = tuneBytes();
    QCOMPARE(tune.size(), 8589);
    QCOMPARE(tune.left(4), QByteArray("MThd"));
    // The length is given explicitly here and below because the header contains zero bytes, at
    // which a plain C string would end.
    QCOMPARE(tune.mid(4, 10), QByteArray("\0\0\0\6" // header length 6
                                         "\0\1"     // format 1
                                         "\0\3"     // three tracks
                                         "\1\xE0",  // 480 ticks a quarter note
                                         10));
    const auto sequence = tuneSequence();
    QVERIFY(sequence);
    // A tune that parses to next to nothing would make the timing tests below pass without proving
    // much.
    QVERIFY(sequence->events.size() > 100);
    QCOMPARE(sequence->endUs, sequence->events.back().timeUs); // ends with its last note
}

// The committed file is the generator's output byte for byte, so the tune can be rebuilt and
// reviewed from its source.
void TestPlayback::generatorRebuildsTheEmbeddedTune() {
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString written = directory.filePath(QStringLiteral("tune.mid"));
    QProcess generator;
    // The generator comes from the build directory and gets the output path as its only argument.
    // If it was not built, the start fails and so does the wait.
    generator.start(QStringLiteral(TESSIVO_BINARY_DIR "/resources/make_tune"), {written});
    QVERIFY(generator.waitForFinished(kChildTimeoutMs));
    QCOMPARE(generator.exitCode(), 0);
    QFile file(written);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), tuneBytes());
}

void TestPlayback::soundKind_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("kind");
    // The column holds plain ints, so the enum needs no registration as a test data type.
    const auto k = [](SoundKind kind) { return static_cast<int>(kind); };
    QTest::newRow("empty") << QByteArray() << k(SoundKind::None);
    // Twelve bytes, "RIFF", a size and "WAVE", are enough to be taken for a wave. The size field
    // is zero here, so it plays no part in the decision.
    QTest::newRow("wave header alone") << QByteArray("RIFF\0\0\0\0WAVE", 12) << k(SoundKind::Wave);
    QTest::newRow("RIFF of another kind")
        << QByteArray("RIFF\0\0\0\0AVI ", 12) << k(SoundKind::None);
    QTest::newRow("eleven bytes of wave")
        << QByteArray("RIFF\0\0\0\0WAV", 11) << k(SoundKind::None);
    // Four letters are not enough for MIDI: at least one byte must follow them, as the next row
    // shows.
    QTest::newRow("MThd and one byte") << QByteArray("MThd\0", 5) << k(SoundKind::Midi);
    QTest::newRow("MThd alone") << QByteArray("MThd") << k(SoundKind::None);
    QTest::newRow("text") << QByteArray("hello, world") << k(SoundKind::None);
}

void TestPlayback::soundKind() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, kind);
    QCOMPARE(static_cast<int>(rt::soundKindOf(rt::asSpan(bytes))), kind);
}

void TestPlayback::sequencer_data() {
    QTest::addColumn<QList<qint64>>("eventUs");
    QTest::addColumn<qint64>("endUs");
    QTest::addColumn<bool>("repeat");
    QTest::addColumn<qint64>("block");
    QTest::addColumn<QList<qint64>>("frames");
    // 0 and 250 ms in a pass of one second, for 2.5 seconds.
    const QList<qint64> events{0, 250000};
    // 250000 microseconds at 44100 frames a second is frame 11025.
    QTest::newRow("once") << events << qint64{1000000} << false << qint64{512}
                          << QList<qint64>{0, 11025};
    // Passes start at 0, 44100 and 88200, and each adds its second event 11025 frames later. The
    // third pass is cut off at frame 110250, after both of its events.
    QTest::newRow("repeating") << events << qint64{1000000} << true << qint64{512}
                               << QList<qint64>{0, 11025, 44100, 55125, 88200, 99225};
    // A block of 55125 frames is longer than the pass of 44100, so a single advance has to cross
    // the end of a pass and go on in the next.
    QTest::newRow("blocks longer than a pass")
        << events << qint64{1000000} << true << qint64{kRate * 5 / 4}
        << QList<qint64>{0, 11025, 44100, 55125, 88200, 99225};
    // The event at the end of a pass and the first one of the next share a frame. Both must be
    // handed out, which is why 44100 and 88200 appear twice.
    QTest::newRow("last event at the very end")
        << QList<qint64>{0, 1000000} << qint64{1000000} << true << qint64{64}
        << QList<qint64>{0, 44100, 44100, 88200, 88200};
    // Repeating a pass of no length would never move forward, so the repeat is ignored and its two
    // events come once.
    QTest::newRow("pass of no length plays once")
        << QList<qint64>{0, 0} << qint64{0} << true << qint64{64} << QList<qint64>{0, 0};
}

void TestPlayback::sequencer() {
    QFETCH(QList<qint64>, eventUs);
    QFETCH(qint64, endUs);
    QFETCH(bool, repeat);
    QFETCH(qint64, block);
    QFETCH(QList<qint64>, frames);
    Sequence sequence;
    for (qint64 us : eventUs)
        sequence.events.push_back(noteOn(us));
    sequence.endUs = endUs;
    // 44100 * 5 / 2 is 110250 frames, the two and a half seconds the expected lists cover.
    QCOMPARE(eventFrames(sequence, repeat, kRate * 5 / 2, block), frames);
}

void TestPlayback::everyEventAtItsFrameThroughTheOutput_data() {
    QTest::addColumn<int>("period");
    QTest::addColumn<bool>("repeat");
    QTest::newRow("FluidSynth's period, repeating") << 1024 << true;
    QTest::newRow("10 ms periods, repeating") << kRate / 100 << true;
    // 997 is prime, so period boundaries do not fall into step with round time values.
    QTest::newRow("an odd period, once") << 997 << false;
}

// The embedded tune through the output's front, over one pass and well into the next: every
// event reaches the synthesiser at its own frame, whatever the device's period, and the second
// pass starts at the frame of the first one's last event.
void TestPlayback::everyEventAtItsFrameThroughTheOutput() {
    QFETCH(int, period);
    QFETCH(bool, repeat);
    const auto sequence = tuneSequence();
    QVERIFY(sequence);
    // Rounds to the nearest frame: 12 microseconds are 0.53 of a frame and give 1, while 10 are
    // 0.44 and give 0.
    const auto frameOf = [](std::int64_t us) { return (us * kRate + 500000) / 1000000; };
    const qint64 pass = frameOf(sequence->endUs);
    // Whole periods, covering the pass and ten seconds more.
    const qint64 total = (pass + 10 * kRate + period - 1) / period * period;
    // The expected list is worked out independently of the sequencer: each pass starts a whole
    // number of passes from frame 0, and events at or past total are left out because the device
    // does not ask for those frames. Without repeat only the pass at 0 is added.
    QList<QList<qint64>> expected;
    for (qint64 start = 0; start < total && (repeat || start == 0); start += pass)
        for (const Event& event : sequence->events)
            if (start + frameOf(event.timeUs) < total)
                expected << QList<qint64>{start + frameOf(event.timeUs), event.status, event.data1,
                                          event.data2};
    // A repeating row must reach into the second pass, or it would not test the turn from one to
    // the next.
    QVERIFY(expected.size() > static_cast<qsizetype>(sequence->events.size()) || !repeat);

    // Declared outside the block below so that it outlives the output, whose backend refers to it,
    // and can be examined once the output is gone.
    RecordingSynthesiser synth;
    {
        rt::sound::AudioOutput output(std::make_unique<PeriodicBackend>(synth, period, total));
        QVERIFY(output.play(std::make_unique<rt::sound::MidiPlayback>(sequence, repeat, kRate)));
        output.shutdown(); // waits for the device to have asked for every frame
    }
    QCOMPARE(synth.rendered, total);
    QCOMPARE(synth.resets, QList<qint64>{0}); // once, as the playback starts
    // Equal sizes are checked first, so the loop can index both lists with the same i.
    QCOMPARE(synth.sent.size(), expected.size());
    // Compared one by one so that a failure names the first event that is off, with its actual and
    // its due frame.
    for (qsizetype i = 0; i < expected.size(); ++i)
        QVERIFY2(
            synth.sent[i] == expected[i],
            qPrintable(QStringLiteral("event %1 reached the synthesiser at frame %2, due at %3")
                           .arg(i)
                           .arg(synth.sent[i][0])
                           .arg(expected[i][0])));
}

void TestPlayback::wavePlayback_data() {
    QTest::addColumn<int>("channels");
    QTest::addColumn<QList<float>>("samples"); // interleaved
    QTest::addColumn<int>("sourceRate");
    QTest::addColumn<bool>("repeat");
    QTest::addColumn<QList<float>>("left");
    QTest::addColumn<QList<float>>("right");
    QTest::addColumn<bool>("finished");
    // One frame at 0.5 and one at -0.5, so a lost, repeated or swapped frame shows at once.
    const QList<float> mono{0.5f, -0.5f};
    // Rendered at 8000 Hz, six frames.
    QTest::newRow("once, then silence")
        << 1 << mono << 8000 << false << QList<float>{0.5f, -0.5f, 0, 0, 0, 0}
        << QList<float>{0.5f, -0.5f, 0, 0, 0, 0} << true;
    QTest::newRow("repeating, no gap")
        << 1 << mono << 8000 << true << QList<float>{0.5f, -0.5f, 0.5f, -0.5f, 0.5f, -0.5f}
        << QList<float>{0.5f, -0.5f, 0.5f, -0.5f, 0.5f, -0.5f} << false;
    // Each source frame covers two output frames, so the positions are 0, 0.5, 1 and 1.5. The
    // value at 0.5 is halfway between 0.5 and -0.5, which is 0. At 1.5 the last sample is mixed
    // with silence, giving -0.25.
    QTest::newRow("half the rate, once: halfway values, fading into silence")
        << 1 << mono << 4000 << false << QList<float>{0.5f, 0, -0.5f, -0.25f, 0, 0}
        << QList<float>{0.5f, 0, -0.5f, -0.25f, 0, 0} << true;
    // At position 1.5 the neighbour is the first sample again, so halfway between -0.5 and 0.5 is
    // 0, where the row above has -0.25.
    QTest::newRow("half the rate, repeating: the last frame leads into the first")
        << 1 << mono << 4000 << true << QList<float>{0.5f, 0, -0.5f, 0, 0.5f, 0}
        << QList<float>{0.5f, 0, -0.5f, 0, 0.5f, 0} << false;
    // Interleaved samples alternate between the sides: the frames are (0.25, -0.75) and (0.5,
    // -1.0).
    QTest::newRow("stereo keeps its sides")
        << 2 << QList<float>{0.25f, -0.75f, 0.5f, -1.0f} << 8000 << false
        << QList<float>{0.25f, 0.5f, 0, 0, 0, 0} << QList<float>{-0.75f, -1.0f, 0, 0, 0, 0} << true;
}

void TestPlayback::wavePlayback() {
    QFETCH(int, channels);
    QFETCH(QList<float>, samples);
    QFETCH(int, sourceRate);
    QFETCH(bool, repeat);
    QFETCH(QList<float>, left);
    QFETCH(QList<float>, right);
    QFETCH(bool, finished);
    auto sound = std::make_shared<rt::wave::WaveSound>();
    sound->channels = channels;
    sound->sampleRate = sourceRate;
    sound->samples.assign(samples.begin(), samples.end());
    rt::sound::WavePlayback playback(sound, repeat, 8000);
    // Two calls: a block boundary must not lose or repeat a frame.
    std::vector<float> gotLeft(6, 9.0f), gotRight(6, 9.0f);
    // A wave needs no synthesiser, so null is passed. The buffers start at 9.0, a value outside
    // the range of the samples, so a frame left unwritten would show.
    playback.render(nullptr, gotLeft.data(), gotRight.data(), 4);
    playback.render(nullptr, gotLeft.data() + 4, gotRight.data() + 4, 2);
    QCOMPARE(QList<float>(gotLeft.begin(), gotLeft.end()), left);
    QCOMPARE(QList<float>(gotRight.begin(), gotRight.end()), right);
    // Six frames go past the end of each sound, so a sound played once has finished by now, while
    // a repeating one does not finish.
    QCOMPARE(playback.finished(), finished);
}

void TestPlayback::backgroundMusic_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("storedCount");
    QTest::addColumn<bool>("started");
    const QByteArray tune = tuneBytes();
    // RIFF, size, WAVE; "fmt " 16: PCM, mono, 8000 Hz, 16000 B/s, align 2, 16 bits;
    // "data" 4: two samples.
    const QByteArray wave("RIFF\x2C\0\0\0WAVE"
                          "fmt \x10\0\0\0\1\0\1\0\x40\x1F\0\0\x80\x3E\0\0\2\0\x10\0"
                          "data\4\0\0\0\0\x10\0\xF0",
                          48);
    // A copy, so changing it leaves tune intact for the other rows. Byte 7 is the lowest byte of
    // the big-endian header length, which turns 6 into 7.
    QByteArray badHeader = tune;
    badHeader[7] = 7; // header length 7
    QTest::newRow("tune, repeating") << tune << 0 << 0 << true;
    QTest::newRow("tune, once") << tune << 1 << 1 << true;
    // Count 0 repeats, 1 plays once and 2 plays nothing. The two rows after this one show that
    // numbers outside the range are moved to its nearer end: 7 is stored as 2, and -3 as 0, which
    // plays.
    QTest::newRow("tune, count 2 is none") << tune << 2 << 2 << false;
    QTest::newRow("count above 2") << tune << 7 << 2 << false;
    QTest::newRow("negative count") << tune << -3 << 0 << true;
    QTest::newRow("no bytes") << QByteArray() << 0 << 0 << false;
    QTest::newRow("not music") << QByteArray("just some text") << 0 << 0 << false;
    QTest::newRow("MIDI with header length 7") << badHeader << 0 << 0 << false;
    QTest::newRow("wave") << wave << 0 << 0 << true;
    // These twelve bytes pass as a wave by their header, yet have no format or samples to play, so
    // being recognised is not enough to start.
    QTest::newRow("wave without chunks") << QByteArray("RIFF\0\0\0\0WAVE", 12) << 0 << 0 << false;
}

void TestPlayback::backgroundMusic() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, count);
    QFETCH(int, storedCount);
    QFETCH(bool, started);
    rt::sound::BackgroundMusic music;
    // The music is set first, while the count still has its default, under which a playable tune
    // starts. The count set next must therefore also stop it, as the rows with count 2 require.
    music.setMusic(bytes);
    // The counts are the numbers a program sets, in range or not.
    music.setPlayCount(static_cast<rt::sound::PlayCount>(count));
    QCOMPARE(static_cast<int>(music.playCount()), storedCount);
    // The bytes are kept as given, even when they cannot be played.
    QCOMPARE(music.music(), bytes);
    QCOMPARE(music.playbackStarted(), started);
    music.stop();
    QVERIFY(!music.playbackStarted());
}

void TestPlayback::settingMusicAgainReplacesIt() {
    rt::sound::BackgroundMusic music;
    music.setMusic(tuneBytes());
    QVERIFY(music.playbackStarted());
    // Empty music takes the place of the tune: playback ends and the old bytes are dropped.
    music.setMusic(QByteArray());
    QVERIFY(!music.playbackStarted());
    QVERIFY(music.music().isEmpty());
}

// Whether or not the machine has a sound device, starting the output and shutting it down again
// writes nothing: trouble with sound is silence, never a message.
void TestPlayback::audioOutputPrintsNothing() {
    QProcess child;
    // Run as a separate process so that everything it writes can be captured, including what
    // libraries print directly to the standard streams.
    child.start(QString::fromLocal8Bit(testProgram), {kPlayAndShutDown});
    QVERIFY(child.waitForFinished(kChildTimeoutMs));
    // The child exits with 0 only if the tune counted as started, so the silence checked below is
    // not that of a child that did nothing.
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(child.readAllStandardError(), QByteArray());
    QCOMPARE(child.readAllStandardOutput(), QByteArray());
}

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == kPlayAndShutDown) {
        rt::sound::BackgroundMusic music;
        music.setMusic(tuneBytes());
        // Joins the start-up of the output: the SoundFont and the driver have been tried.
        rt::sound::shutdownAudio();
        // Still expected to be true after the shutdown, and on a machine without a sound device:
        // it tells that the music was accepted, not that it can be heard.
        return music.playbackStarted() ? 0 : 1;
    }
    // Set before the tests run, because audioOutputPrintsNothing starts this path.
    testProgram = argv[0];
    TestPlayback test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_playback.moc"

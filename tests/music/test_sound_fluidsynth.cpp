// FluidSynth, the Linux backend's synthesiser, rendering the embedded tune offline.
#include <QTest>

#include <cmath>
#include <vector>

#include "resources/embedded.h"
#include "runtime/core/bytes.h"
#include "runtime/sound/fluidsynth/fluid_synthesiser.h"
#include "runtime/sound/fluidsynth/soundfont.h"
#include "runtime/sound/playback.h"

using rt::midi::Sequence;

namespace {

constexpr int kRate = 44100;
constexpr int kBlockFrames = 1024;
constexpr int kEnvelopeWindow = kRate / 100; // 10 ms

std::shared_ptr<const Sequence> tuneSequence() {
    const auto tune = resources::backgroundTune();
    auto read = rt::midi::readSmf(tune);
    return read ? std::make_shared<const Sequence>(std::move(read).value()) : nullptr;
}

double rms(const std::vector<float>& samples, std::size_t from, std::size_t count) {
    double sum = 0;
    for (std::size_t i = from; i < from + count; ++i)
        sum += double{samples[i]} * samples[i];
    return std::sqrt(sum / static_cast<double>(count));
}

std::vector<double> envelope(const std::vector<float>& samples, std::size_t from,
                             std::size_t windows) {
    std::vector<double> out;
    for (std::size_t w = 0; w < windows; ++w)
        out.push_back(rms(samples, from + w * kEnvelopeWindow, kEnvelopeWindow));
    return out;
}

double correlation(const std::vector<double>& a, const std::vector<double>& b) {
    double meanA = 0, meanB = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        meanA += a[i];
        meanB += b[i];
    }
    meanA /= static_cast<double>(a.size());
    meanB /= static_cast<double>(b.size());
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ab += (a[i] - meanA) * (b[i] - meanB);
        aa += (a[i] - meanA) * (a[i] - meanA);
        bb += (b[i] - meanB) * (b[i] - meanB);
    }
    return ab / std::sqrt(aa * bb);
}

} // namespace

class TestFluidSynth : public QObject {
    Q_OBJECT
private slots:
    void tuneRepeatsRightAfterItsLastEvent();
};

// Rendered offline without any device: the tune sounds, and the second pass is the first one
// again, starting at the frame of the first pass's last event.
void TestFluidSynth::tuneRepeatsRightAfterItsLastEvent() {
    const std::string soundFont = rt::sound::fluidsynth::findSoundFont();
    if (soundFont.empty())
        QSKIP("no General MIDI SoundFont installed (Debian: timgm6mb-soundfont)");
    auto synth = rt::sound::fluidsynth::FluidSynthesiser::create(soundFont, {kRate, false});
    QVERIFY(synth);
    const auto sequence = tuneSequence();
    QVERIFY(sequence);
    rt::sound::MidiPlayback playback(sequence, true, kRate);
    const std::int64_t pass = playback.sequencer().passFrames();
    QVERIFY(pass > 10 * kRate);

    const std::size_t total = static_cast<std::size_t>(pass) + 8 * kRate;
    std::vector<float> left(total + kBlockFrames), right(total + kBlockFrames);
    for (std::size_t at = 0; at < total; at += kBlockFrames)
        playback.render(synth.get(), left.data() + at, right.data() + at, kBlockFrames);
    QCOMPARE(playback.sequencer().passes(), std::int64_t{1});
    QVERIFY(!playback.finished());

    const auto passStart = static_cast<std::size_t>(pass);
    QVERIFY2(rms(left, 0, kRate) > 0.01, "the first second is silent");
    // The opening of the tune sounds at once again: no gap after the last event.
    const double opening = rms(left, 0, kRate / 5);
    QVERIFY(opening > 0.005);
    QVERIFY(rms(left, passStart, kRate / 5) > 0.5 * opening);
    // Once the last note's release has died away the passes agree: compare loudness envelopes
    // (the waveforms differ by the synthesiser's block timing).
    const std::size_t windows = 300;
    const auto first = envelope(left, 2 * kRate, windows);
    const auto second = envelope(left, passStart + 2 * kRate, windows);
    QVERIFY2(correlation(first, second) > 0.95, "the second pass is not the first one again");
    // ...and only at this alignment: 60 ms later or earlier is another place in the tune.
    const auto late = envelope(left, passStart + 2 * kRate + 6 * kEnvelopeWindow, windows);
    const auto early = envelope(left, passStart + 2 * kRate - 6 * kEnvelopeWindow, windows);
    QVERIFY(correlation(first, late) < correlation(first, second) - 0.05);
    QVERIFY(correlation(first, early) < correlation(first, second) - 0.05);
}

QTEST_APPLESS_MAIN(TestFluidSynth)
#include "test_sound_fluidsynth.moc"

/*
 * Produces the next block of sound from either kind of source. A MIDI playback lets its sequencer
 * split the block at each event and has the synthesiser fill the pieces; a wave playback resamples
 * its own data and ignores the synthesiser. playbackFor chooses between them from the bytes, and
 * each object keeps its place from one render call to the next.
 */
#include "runtime/sound/playback.h"

#include <algorithm>
#include <cmath>

#include "runtime/core/sound_kind.h"

namespace rt::sound {

MidiPlayback::MidiPlayback(std::shared_ptr<const midi::Sequence> sequence, bool repeat,
                           int sampleRate)
    : sequencer_(std::move(sequence), repeat, sampleRate) {}

void MidiPlayback::render(Synthesiser* synth, float* left, float* right, int frames) {
    if (!synth) {
        std::fill(left, left + frames, 0.0f);
        std::fill(right, right + frames, 0.0f);
        // The sequence still moves on without a synthesiser, so its time passes as it would with
        // sound.
        sequencer_.advance(frames, [](std::int64_t, const midi::Event&) {});
        return;
    }
    // Render up to each event, then let it take effect.
    int rendered = 0;
    // Offsets count from the start of this block: with 441 frames and one event at 100, frames 0
    // to 99 are rendered, the event is sent, and the last call renders the other 341.
    sequencer_.advance(frames, [&](std::int64_t offset, const midi::Event& event) {
        const int upTo = static_cast<int>(offset);
        synth->render(left + rendered, right + rendered, upTo - rendered);
        rendered = upTo;
        synth->send(event);
    });
    synth->render(left + rendered, right + rendered, frames - rendered);
}

// A 22050 Hz sound at 44100 Hz output gets a step of 0.5. An empty sound starts finished, so
// sampleAt never takes a remainder by zero.
WavePlayback::WavePlayback(std::shared_ptr<const wave::WaveSound> sound, bool repeat,
                           int sampleRate)
    : sound_(std::move(sound)), repeat_(repeat),
      step_(static_cast<double>(sound_->sampleRate) / sampleRate),
      finished_(sound_->frames() == 0) {}

float WavePlayback::sampleAt(std::size_t frame, int channel) const {
    const std::size_t frames = sound_->frames();
    // The interpolation asks for one frame past the last: a repeating sound then blends into its
    // first frame, one played once into silence.
    if (frame >= frames) {
        if (!repeat_)
            return 0.0f;
        frame %= frames;
    }
    const int source = std::min(channel, sound_->channels - 1); // mono feeds both sides
    // Channels are interleaved: the right side of stereo frame 10 is sample 10 * 2 + 1 = 21.
    return sound_->samples[frame * sound_->channels + source];
}

void WavePlayback::render(Synthesiser*, float* left, float* right, int frames) {
    const auto total = static_cast<double>(sound_->frames());
    for (int i = 0; i < frames; ++i) {
        if (finished_) {
            left[i] = right[i] = 0.0f;
            continue;
        }
        // Linear interpolation between the two nearest source frames.
        const auto frame = static_cast<std::size_t>(position_);
        const auto fraction = static_cast<float>(position_ - std::floor(position_));
        // At position 1.25 this gives 0.75 of frame 1 plus 0.25 of frame 2.
        left[i] = sampleAt(frame, 0) * (1 - fraction) + sampleAt(frame + 1, 0) * fraction;
        right[i] = sampleAt(frame, 1) * (1 - fraction) + sampleAt(frame + 1, 1) * fraction;
        position_ += step_;
        // Subtracting the length keeps the fraction across the seam: position 100.25 in a sound of
        // 100 frames becomes 0.25, not 0.
        if (position_ >= total) {
            if (repeat_)
                position_ -= total;
            else
                finished_ = true;
        }
    }
}

// Data of a known kind that its reader rejects gives nullptr, just as unknown data does.
std::unique_ptr<Playback> playbackFor(std::span<const std::uint8_t> bytes, bool repeat) {
    switch (soundKindOf(bytes)) {
    case SoundKind::Wave: {
        auto sound = wave::readWave(bytes);
        if (!sound)
            return nullptr;
        return std::make_unique<WavePlayback>(
            std::make_shared<const wave::WaveSound>(std::move(sound).value()), repeat);
    }
    case SoundKind::Midi: {
        auto sequence = midi::readSmf(bytes);
        if (!sequence)
            return nullptr;
        return std::make_unique<MidiPlayback>(
            std::make_shared<const midi::Sequence>(std::move(sequence).value()), repeat);
    }
    case SoundKind::None:
        break;
    }
    return nullptr;
}

} // namespace rt::sound

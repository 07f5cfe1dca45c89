#pragma once
// What the audio output renders: a MIDI sequence through the synthesiser, or wave samples.
#include <cstdint>
#include <memory>

#include "runtime/core/midi/midi_sequencer.h"
#include "runtime/core/wave/wave_reader.h"
#include "runtime/sound/synthesiser.h"

namespace rt::sound {

class Playback {
public:
    virtual ~Playback() = default;
    // Overwrites both buffers with the next frames. synth may be null (no SoundFont).
    virtual void render(Synthesiser* synth, float* left, float* right, int frames) = 0;
    virtual bool finished() const = 0;
};

class MidiPlayback final : public Playback {
public:
    MidiPlayback(std::shared_ptr<const midi::Sequence> sequence, bool repeat,
                 int sampleRate = kOutputRate);
    void render(Synthesiser* synth, float* left, float* right, int frames) override;
    bool finished() const override { return sequencer_.finished(); }
    const midi::Sequencer& sequencer() const { return sequencer_; }
    // For a backend whose system times the events itself.
    midi::Sequencer& sequencer() { return sequencer_; }

private:
    midi::Sequencer sequencer_;
};

class WavePlayback final : public Playback {
public:
    WavePlayback(std::shared_ptr<const wave::WaveSound> sound, bool repeat,
                 int sampleRate = kOutputRate);
    void render(Synthesiser* synth, float* left, float* right, int frames) override;
    bool finished() const override { return finished_; }

private:
    float sampleAt(std::size_t frame, int channel) const;

    std::shared_ptr<const wave::WaveSound> sound_;
    bool repeat_;
    double step_; // source frames per output frame
    double position_ = 0;
    bool finished_ = false;
};

// The playback the bytes call for, by content: wave, MIDI or nothing (nullptr).
std::unique_ptr<Playback> playbackFor(std::span<const std::uint8_t> bytes, bool repeat);

} // namespace rt::sound

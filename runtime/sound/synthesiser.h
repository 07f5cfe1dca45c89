#pragma once
// Where a playback's MIDI events go: a General MIDI synthesiser that renders into float buffers
// (on Linux FluidSynth with a SoundFont, in tests a recorder). Used from one thread at a time.
#include "runtime/core/midi/smf_reader.h"

namespace rt::sound {

inline constexpr int kOutputRate = 44100;

class Synthesiser {
public:
    virtual ~Synthesiser() = default;
    virtual void send(const midi::Event& event) = 0;
    // Silences every voice at once and puts programs and controllers back to their defaults.
    virtual void reset() = 0;
    // Overwrites both buffers with the next frames.
    virtual void render(float* left, float* right, int frames) = 0;
};

} // namespace rt::sound

#pragma once
// A General MIDI synthesiser that renders into float buffers: FluidSynth with a SoundFont, or on
// Windows the system's own, which sounds by itself.
// Used from one thread at a time.
#include <memory>
#include <string>

#include "runtime/core/midi/smf_reader.h"

struct _fluid_hashtable_t;
struct _fluid_synth_t;

namespace rt::sound {

struct FluidSynthFunctions;

inline constexpr int kOutputRate = 44100;

class Synthesiser {
public:
    struct Options {
        int sampleRate = kOutputRate;
        bool effects = true; // reverb and chorus
    };
    // Loads the SoundFont; nullptr when it cannot.
    static std::unique_ptr<Synthesiser> create(const std::string& soundFont, Options options);
    static std::unique_ptr<Synthesiser> create(const std::string& soundFont) {
        return create(soundFont, Options{});
    }
    ~Synthesiser();
    Synthesiser(const Synthesiser&) = delete;
    Synthesiser& operator=(const Synthesiser&) = delete;

    void send(const midi::Event& event);
    // Silences every voice at once and puts programs and controllers back to their defaults.
    void reset();
    // Overwrites both buffers with the next frames.
    void render(float* left, float* right, int frames);

private:
    Synthesiser() = default;
    const FluidSynthFunctions* f_ = nullptr; // where FluidSynth synthesises
    _fluid_hashtable_t* settings_ = nullptr;
    _fluid_synth_t* synth_ = nullptr;
    void* systemOut_ = nullptr; // where the system synthesises itself (Windows: the MIDI mapper)
};

// Keeps FluidSynth from printing: sound trouble is silence, never a message. Loads FluidSynth.
void silenceSynthesiserLog();

} // namespace rt::sound

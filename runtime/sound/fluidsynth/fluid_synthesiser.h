#pragma once
// FluidSynth with a SoundFont, rendering into float buffers on the caller's thread.
#include <memory>
#include <string>

#include "runtime/sound/synthesiser.h"

struct _fluid_hashtable_t;
struct _fluid_synth_t;

namespace rt::sound::fluidsynth {

struct FluidSynthFunctions;

class FluidSynthesiser final : public Synthesiser {
public:
    struct Options {
        int sampleRate = kOutputRate;
        bool effects = true; // reverb and chorus
    };
    // Loads the SoundFont; nullptr when it cannot.
    static std::unique_ptr<FluidSynthesiser> create(const std::string& soundFont, Options options);
    static std::unique_ptr<FluidSynthesiser> create(const std::string& soundFont) {
        return create(soundFont, Options{});
    }
    ~FluidSynthesiser() override;
    FluidSynthesiser(const FluidSynthesiser&) = delete;
    FluidSynthesiser& operator=(const FluidSynthesiser&) = delete;

    void send(const midi::Event& event) override;
    void reset() override;
    void render(float* left, float* right, int frames) override;

private:
    FluidSynthesiser() = default;
    const FluidSynthFunctions* f_ = nullptr;
    _fluid_hashtable_t* settings_ = nullptr;
    _fluid_synth_t* synth_ = nullptr;
};

// Keeps FluidSynth from printing: sound trouble is silence, never a message. Loads FluidSynth.
void silenceSynthesiserLog();

} // namespace rt::sound::fluidsynth

/*
 * Turns MIDI events into samples with FluidSynth. create makes the settings, builds the
 * synthesiser from them and loads the SoundFont; after that the caller alternates send and render,
 * and an event is heard from the first frame rendered after it. The object owns both FluidSynth
 * handles until it is destroyed.
 */
#include "runtime/sound/synthesiser.h"

#include <fluidsynth.h>

namespace rt::sound {

namespace {
// FluidSynth's default of 0.2 leaves a General MIDI tune far below other programs' sound.
constexpr double kGain = 1.0;
} // namespace

void silenceSynthesiserLog() {
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
        fluid_set_log_function(level, nullptr, nullptr);
}

std::unique_ptr<Synthesiser> Synthesiser::create(const std::string& soundFont, Options options) {
    if (soundFont.empty())
        return nullptr;
    // FluidSynth's log functions are global, so they are cleared before the first call that could
    // print.
    silenceSynthesiserLog();
    // From here on an early return destroys self, and the destructor frees whichever handles were
    // made.
    std::unique_ptr<Synthesiser> self(new Synthesiser);
    self->settings_ = new_fluid_settings();
    if (!self->settings_)
        return nullptr;
    fluid_settings_setnum(self->settings_, "synth.sample-rate", options.sampleRate);
    fluid_settings_setnum(self->settings_, "synth.gain", kGain);
    fluid_settings_setint(self->settings_, "synth.reverb.active", options.effects ? 1 : 0);
    fluid_settings_setint(self->settings_, "synth.chorus.active", options.effects ? 1 : 0);
    // Our own thread calls the synthesiser; no lock needed inside it.
    fluid_settings_setint(self->settings_, "synth.threadsafe-api", 0);
    self->synth_ = new_fluid_synth(self->settings_);
    if (!self->synth_)
        return nullptr;
    if (fluid_synth_sfload(self->synth_, soundFont.c_str(), 1) == FLUID_FAILED)
        return nullptr;
    return self;
}

Synthesiser::~Synthesiser() {
    // The synthesiser goes first because it still refers to the settings it was made from.
    if (synth_)
        delete_fluid_synth(synth_);
    if (settings_)
        delete_fluid_settings(settings_);
}

void Synthesiser::send(const midi::Event& event) {
    const int channel = event.status & 0x0F;
    const int key = event.data1;
    const int value = event.data2;
    switch (event.status & 0xF0) {
    case 0x80:
        fluid_synth_noteoff(synth_, channel, key);
        break;
    case 0x90:
        // A note-on with velocity 0 is MIDI's other way of writing a note-off.
        if (value == 0)
            fluid_synth_noteoff(synth_, channel, key);
        else
            fluid_synth_noteon(synth_, channel, key, value);
        break;
    case 0xA0:
        fluid_synth_key_pressure(synth_, channel, key, value);
        break;
    case 0xB0:
        fluid_synth_cc(synth_, channel, key, value);
        break;
    case 0xC0:
        fluid_synth_program_change(synth_, channel, key);
        break;
    case 0xD0:
        fluid_synth_channel_pressure(synth_, channel, key);
        break;
    case 0xE0:
        // Two 7-bit halves, the low one first: 0 and 64 give 64 << 7 = 8192, the centre of the
        // 14-bit range.
        fluid_synth_pitch_bend(synth_, channel, key | (value << 7));
        break;
    default:
        break;
    }
}

void Synthesiser::reset() {
    fluid_synth_all_sounds_off(synth_, -1);
    fluid_synth_system_reset(synth_);
}

void Synthesiser::render(float* left, float* right, int frames) {
    // Two events at the same frame leave nothing to render between them.
    if (frames > 0)
        fluid_synth_write_float(synth_, frames, left, 0, 1, right, 0, 1);
}

} // namespace rt::sound

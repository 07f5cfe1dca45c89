#pragma once
// FluidSynth's functions as the sound layer calls them, looked up in the library the first time
// sound starts, off the GUI thread. Linked the usual way, FluidSynth and the forty-odd libraries
// it needs (JACK, SDL, sndfile, codecs, libgomp) would be loaded and relocated before the
// program's first line runs; the window needs none of them.
#include <fluidsynth.h>

namespace rt::sound::fluidsynth {

struct FluidSynthFunctions {
    decltype(&::fluid_set_log_function) setLogFunction = nullptr;
    decltype(&::new_fluid_settings) newSettings = nullptr;
    decltype(&::delete_fluid_settings) deleteSettings = nullptr;
    decltype(&::fluid_settings_setnum) setNumber = nullptr;
    decltype(&::fluid_settings_setint) setInteger = nullptr;
    decltype(&::fluid_settings_setstr) setString = nullptr;
    decltype(&::new_fluid_synth) newSynth = nullptr;
    decltype(&::delete_fluid_synth) deleteSynth = nullptr;
    decltype(&::fluid_synth_sfload) loadSoundFont = nullptr;
    decltype(&::fluid_synth_noteon) noteOn = nullptr;
    decltype(&::fluid_synth_noteoff) noteOff = nullptr;
    decltype(&::fluid_synth_key_pressure) keyPressure = nullptr;
    decltype(&::fluid_synth_cc) controlChange = nullptr;
    decltype(&::fluid_synth_program_change) programChange = nullptr;
    decltype(&::fluid_synth_channel_pressure) channelPressure = nullptr;
    decltype(&::fluid_synth_pitch_bend) pitchBend = nullptr;
    decltype(&::fluid_synth_all_sounds_off) allSoundsOff = nullptr;
    decltype(&::fluid_synth_system_reset) systemReset = nullptr;
    decltype(&::fluid_synth_write_float) writeFloat = nullptr;
    decltype(&::new_fluid_audio_driver2) newAudioDriver = nullptr;
    decltype(&::delete_fluid_audio_driver) deleteAudioDriver = nullptr;
};

// Loaded once, from whichever thread asks first; nullptr when the library or one of its
// functions is missing, and the sound then stays silent.
const FluidSynthFunctions* fluidSynth();

} // namespace rt::sound::fluidsynth

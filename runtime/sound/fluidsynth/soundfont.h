#pragma once
// Where the system keeps its General MIDI SoundFont.
#include <string>

namespace rt::sound::fluidsynth {

// The first SoundFont found in the usual places; empty when none is installed.
std::string findSoundFont();

} // namespace rt::sound::fluidsynth

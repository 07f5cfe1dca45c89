#pragma once
// The process's one audio output. The first play starts the system's backend on a thread of the
// output's own (on Linux the SoundFont, the synthesiser, then FluidSynth's PulseAudio or ALSA
// driver; on Windows the MIDI mapper's stream, or waveOut for wave data); every call returns at
// once. With no sound device it stays silent.
#include <cstdint>
#include <memory>

#include "runtime/sound/playback.h"

namespace rt::sound {

class OutputBackend;

class AudioOutput {
public:
    using Token = std::uint64_t; // 0 is no playback

    static AudioOutput& instance();
    // Null after shutdown at the end of the process.
    static AudioOutput* ifAlive();

    // Replaces whatever plays with this playback, from its beginning.
    Token play(std::unique_ptr<Playback> playback);
    // Stops the playback if it is still the one playing.
    void stop(Token token);
    // The playback handed out last and not stopped since; 0 when nothing is meant to sound.
    Token playing() const;
    // Stops the sound and closes the device; later plays are silent.
    void shutdown();

    // An output of its own over another backend; the process's one is instance().
    explicit AudioOutput(std::unique_ptr<OutputBackend> backend);
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

private:
    void startSoon();
    struct State;
    std::unique_ptr<State> state_;
};

// The runtime's end: the sound stops before the process goes.
void shutdownAudio();

} // namespace rt::sound

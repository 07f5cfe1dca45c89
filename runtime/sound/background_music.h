#pragma once
// A window's background music: a byte block played as MIDI or wave sound, told apart by content,
// with a play count 0 (repeat endlessly), 1 (once) or 2 (none). Playback runs off the GUI thread.
#include <cstdint>
#include <memory>

#include "runtime/core/bytes.h"

namespace rt::sound {

class BackgroundMusic {
public:
    BackgroundMusic();
    ~BackgroundMusic(); // stops the music
    BackgroundMusic(const BackgroundMusic&) = delete;
    BackgroundMusic& operator=(const BackgroundMusic&) = delete;

    // Stops what plays, keeps a copy of the bytes, starts anew with the current play count.
    void setMusic(const Bytes& bytes);
    // Stops what plays, stores the count clamped to 0..2, starts anew from the beginning.
    void setPlayCount(int count);
    void stop();

    const Bytes& music() const { return music_; }
    int playCount() const { return playCount_; }
    // The last start found playable music and handed it to the audio output (which is silent
    // when the machine has no sound device).
    bool playbackStarted() const { return token_ != 0; }

private:
    void start();
    Bytes music_;
    int playCount_ = 0;
    std::uint64_t token_ = 0;
};

} // namespace rt::sound

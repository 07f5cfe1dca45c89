#pragma once
// A window's background music: a byte block played as MIDI or wave sound, told apart by content,
// with a play count. Playback runs off the GUI thread.
#include <cstdint>
#include <memory>

#include "runtime/core/bytes.h"

namespace rt::sound {

// The play count the program sets, by its numbers.
enum class PlayCount : int { RepeatEndlessly = 0, Once = 1, None = 2 };

class BackgroundMusic {
public:
    BackgroundMusic();
    ~BackgroundMusic(); // stops the music
    BackgroundMusic(const BackgroundMusic&) = delete;
    BackgroundMusic& operator=(const BackgroundMusic&) = delete;

    // Stops what plays, keeps a copy of the bytes, starts anew with the current play count.
    void setMusic(const Bytes& bytes);
    // Stops what plays, stores the count (a number below 0 as RepeatEndlessly, above 2 as None),
    // starts anew from the beginning.
    void setPlayCount(PlayCount count);
    void stop();

    const Bytes& music() const { return music_; }
    PlayCount playCount() const { return playCount_; }
    // The last start found playable music and handed it to the audio output (which is silent
    // when the machine has no sound device).
    bool playbackStarted() const { return token_ != 0; }

private:
    void start();
    Bytes music_;
    PlayCount playCount_ = PlayCount::RepeatEndlessly;
    std::uint64_t token_ = 0;
};

} // namespace rt::sound

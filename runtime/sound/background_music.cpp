/*
 * Keeps at most one tune going on the shared audio output: a change of bytes or count ends the
 * running playback by its token, then starts over.
 */
#include "runtime/sound/background_music.h"

#include <algorithm>

#include "runtime/sound/audio_output.h"

namespace rt::sound {

BackgroundMusic::BackgroundMusic() = default;
BackgroundMusic::~BackgroundMusic() {
    stop();
}

void BackgroundMusic::setMusic(const Bytes& bytes) {
    stop();
    music_ = bytes;
    start();
}

void BackgroundMusic::setPlayCount(PlayCount count) {
    stop();
    playCount_ = static_cast<PlayCount>(std::clamp(static_cast<int>(count),
                                                   static_cast<int>(PlayCount::RepeatEndlessly),
                                                   static_cast<int>(PlayCount::None)));
    start();
}

void BackgroundMusic::stop() {
    if (token_ == 0)
        return;
    // Null once the process's output is destroyed; the token is then simply forgotten.
    if (AudioOutput* output = AudioOutput::ifAlive())
        output->stop(token_);
    token_ = 0;
}

void BackgroundMusic::start() {
    if (music_.isEmpty() || playCount_ == PlayCount::None)
        return;
    auto playback = playbackFor(asSpan(music_), playCount_ == PlayCount::RepeatEndlessly);
    if (!playback)
        return;
    // play gives 0 after the output's shutdown, so token_ stays 0 and playbackStarted remains
    // false.
    if (AudioOutput* output = AudioOutput::ifAlive())
        token_ = output->play(std::move(playback));
}

} // namespace rt::sound

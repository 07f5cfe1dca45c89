#include "runtime/sound/background_music.h"

#include <algorithm>

#include "runtime/sound/audio_output.h"

namespace rt::sound {

namespace {
constexpr int kRepeatEndlessly = 0;
constexpr int kNoMusic = 2;
} // namespace

BackgroundMusic::BackgroundMusic() = default;
BackgroundMusic::~BackgroundMusic() {
    stop();
}

void BackgroundMusic::setMusic(const Bytes& bytes) {
    stop();
    music_ = bytes;
    start();
}

void BackgroundMusic::setPlayCount(int count) {
    stop();
    playCount_ = std::clamp(count, kRepeatEndlessly, kNoMusic);
    start();
}

void BackgroundMusic::stop() {
    if (token_ == 0)
        return;
    if (AudioOutput* output = AudioOutput::ifAlive())
        output->stop(token_);
    token_ = 0;
}

void BackgroundMusic::start() {
    if (music_.isEmpty() || playCount_ == kNoMusic)
        return;
    auto playback = playbackFor(asSpan(music_), playCount_ == kRepeatEndlessly);
    if (!playback)
        return;
    if (AudioOutput* output = AudioOutput::ifAlive())
        token_ = output->play(std::move(playback));
}

} // namespace rt::sound

#include "runtime/sound/background_music.h"

#include <algorithm>

namespace rt::sound {

BackgroundMusic::BackgroundMusic() = default;
BackgroundMusic::~BackgroundMusic() { stop(); }

void BackgroundMusic::setMusic(const Bytes& bytes) {
    stop();
    music_ = bytes;
    start();
}

void BackgroundMusic::setPlayCount(int count) {
    stop();
    playCount_ = std::clamp(count, 0, 2);
    start();
}

void BackgroundMusic::stop() {}
void BackgroundMusic::start() {}

} // namespace rt::sound

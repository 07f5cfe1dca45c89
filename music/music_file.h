#pragma once
// The background-music file liangzhu.mid in the program directory, and the start of the music.
namespace rt::sound {
class BackgroundMusic;
}

namespace music {

// Writes the file when it is absent, deletes it when it is present.
void musicFileToggle();
// The created handler's music step: toggle, read the file back, hand it to the window to repeat
// endlessly.
void musicStart(rt::sound::BackgroundMusic& windowMusic);

} // namespace music

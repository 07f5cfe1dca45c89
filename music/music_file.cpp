#include "music/music_file.h"

namespace music {

void musicFileToggle() {}
void musicStart(rt::sound::BackgroundMusic&) {}

} // namespace music

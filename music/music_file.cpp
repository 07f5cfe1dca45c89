#include "music/music_file.h"

#include "resources/embedded.h"
#include "runtime/core/files/files.h"
#include "runtime/sound/background_music.h"

namespace music {
namespace {

rt::Text backgroundMusicPath() {
    return rt::files::inProgramDirectory(rt::Text::fromUtf8("liangzhu.mid"));
}

rt::Bytes embeddedTune() {
    const auto tune = resources::backgroundTune();
    return rt::Bytes(reinterpret_cast<const char*>(tune.data()),
                     static_cast<qsizetype>(tune.size()));
}

} // namespace

// Failures are ignored on purpose: a directory that cannot be written, a read-only file or a
// directory of that name just leave the run silent.
void musicFileToggle() {
    if (rt::files::exists(backgroundMusicPath())) {
        rt::files::removeFile(backgroundMusicPath());
        return;
    }
    rt::files::writeWhole(backgroundMusicPath(), embeddedTune());
}

void musicStart(rt::sound::BackgroundMusic& windowMusic) {
    musicFileToggle();
    // No file, or none that can be read, plays nothing.
    const rt::Bytes bytes = rt::files::readWhole(backgroundMusicPath()).valueOr({});
    windowMusic.setMusic(bytes);
    windowMusic.setPlayCount(rt::sound::PlayCount::RepeatEndlessly);
}

} // namespace music

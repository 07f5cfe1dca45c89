/*
 * Picks the system's SoundFont by trying a fixed list of paths in order, so an earlier entry wins
 * over a later one.
 */
#include "runtime/sound/fluidsynth/soundfont.h"

#include <array>
#include <filesystem>

namespace rt::sound::fluidsynth {

std::string findSoundFont() {
    // Debian's alternatives link first, then the packages that provide it, then other
    // distributions' folders.
    static constexpr std::array kCandidates = {
        "/usr/share/sounds/sf2/default-GM.sf2",    "/usr/share/sounds/sf2/TimGM6mb.sf2",
        "/usr/share/sounds/sf2/FluidR3_GM.sf2",    "/usr/share/soundfonts/default.sf2",
        "/usr/share/soundfonts/FluidR3_GM.sf2",    "/usr/share/soundfonts/TimGM6mb.sf2",
        "/usr/share/sounds/sf3/default-GM.sf3",    "/usr/share/sounds/sf3/MuseScore_General.sf3",
        "/usr/local/share/soundfonts/default.sf2",
    };
    for (const char* candidate : kCandidates) {
        std::error_code error;
        // Links are followed, so one whose target is gone is passed over. With the error code a
        // path that cannot be examined counts as absent instead of throwing.
        if (std::filesystem::is_regular_file(candidate, error))
            return candidate;
    }
    return {};
}

} // namespace rt::sound::fluidsynth

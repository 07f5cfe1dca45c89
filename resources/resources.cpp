#include "resources/embedded.h"

// Placeholders until the generated data is embedded; each is replaced by its own source file.
namespace tessivo::embedded {

std::span<const unsigned char> programIcon() { return {}; }
std::span<const unsigned char> initialCanvasPicture() { return {}; }
std::span<const unsigned char> backgroundTune() { return {}; }

} // namespace tessivo::embedded

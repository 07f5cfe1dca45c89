#pragma once
// Bytes the executable carries in its constant data.
#include <span>

namespace resources {

// The program icon: an ICO file with the four images of the window and the executable.
std::span<const unsigned char> programIcon();
// The canvas's first picture: a 400 x 268 baseline JPEG.
std::span<const unsigned char> initialCanvasPicture();
// The background tune: a Standard MIDI File.
std::span<const unsigned char> backgroundTune();

} // namespace resources

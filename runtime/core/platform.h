#pragma once
// What differs between operating systems. One source file per platform implements it; CMake
// picks the file.
#include <QString>

namespace rt::platform {

// Full path of the running executable, or empty when the system cannot tell.
QString executablePath();
// The platform's directory separator as the program writes it into paths.
char directorySeparator();
// Rounding to nearest, every floating-point exception masked.
void resetFloatingPointState();

} // namespace rt::platform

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
// Whether the program's face names (宋体, 黑体, Arial, ...) need mapping to installed fonts; on
// Windows they are the system's own.
bool mapsFontFaces();

} // namespace rt::platform

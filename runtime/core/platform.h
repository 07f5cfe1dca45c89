#pragma once
// What differs between operating systems. One source file per platform implements it; CMake
// picks the file.
#include <functional>
#include <string>
#include <string_view>

#include <QString>

namespace rt::platform {

// Full path of the running executable, or empty when the system cannot tell.
QString executablePath();
// The platform's directory separator as the program writes it into paths.
char directorySeparator();
// Rounding to nearest, every floating-point exception masked.
void resetFloatingPointState();
// From then on, when the system asks the program to end as a log-out or shut-down does, onEnd
// runs on the GUI thread from its event loop, not from the system's interruption. Needs the
// application object; a second call does nothing.
void installSessionEndNotifier(std::function<void()> onEnd);

std::string encodeGb18030(QStringView text);
QString decodeGb18030(std::string_view bytes);

} // namespace rt::platform

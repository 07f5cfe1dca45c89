#pragma once
// What differs between operating systems. One source file per platform implements it; CMake
// picks the file.
#include <functional>

#include <QFont>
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
// Whether the program's face names (宋体, 黑体, Arial, ...) need mapping to installed fonts; on
// Windows they are the system's own.
bool mapsFontFaces();
// Starts reading the system's font configuration on a thread of its own where the system's
// fonts are found that way, so the first text laid out need not wait for it; else nothing.
void startFontConfigurationWarmUp();
// Starts connecting to the desktop's session bus on a thread of its own where Qt reaches the
// screen readers through it: the first control made announces itself and would otherwise wait
// there for the connection. Called before the application object, while Qt starts; else, or a
// second time, nothing.
void startAccessibilityBusConnection();

// The hinting the system gives the face at that pixel size on a display of scale factor 1.
// Qt drops hinting altogether once any display is scaled; a font that asks for this explicitly
// draws the same glyphs at every scale.
QFont::HintingPreference unscaledHinting(const QString& family, int pixelSize);

} // namespace rt::platform

#pragma once
// Font faces of the program mapped to installed fonts, and the default interface font. What
// differs by system (whether faces need mapping, fontconfig's part) sits in fonts_linux.cpp and
// fonts_windows.cpp; CMake picks the file.
#include <QFont>
#include <QString>
#include <QStringList>

namespace rt::gui {

// Maps the program's face names (宋体, 黑体, Arial, impact, ...) to installed fonts with real
// glyphs where the system lacks them (not on Windows). Called once at start, before any widget
// exists.
void installFontSubstitutions();
// The platform's default font for dialog and control text: 宋体 at a 12-pixel em height, as the
// default GUI font of Chinese Windows is 9 points at 96 DPI.
QFont defaultInterfaceFont();

// The font as drawn on a device of that pixel ratio. Faces with bitmap strikes (宋体, 新宋体)
// draw from them at the strikes' pixel sizes where a device pixel is a picture pixel, upright;
// at other sizes, on scaled displays and in italics from their outline face.
QFont drawnFont(const QFont& font, qreal devicePixelRatio);
// The font with the strikes drawnFont may have chosen taken out again.
QFont outlineFont(const QFont& font);
// Whether drawnFont chose the strikes: they have no bold of their own.
bool drawsFromStrikes(const QFont& font);

// Points the font at a face name as the program gives it. Faces without an installed font fall
// back to the default interface face, so Chinese text never draws as boxes. Faces whose only
// style is heavy get a heavy weight whatever was asked: call this after setting the weight.
void selectFace(QFont& font, const QString& faceName);

// Whether the program's face names (宋体, 黑体, Arial, ...) need mapping to installed fonts; on
// Windows they are the system's own.
bool mapsFontFaces();
// Starts reading the system's font configuration on a thread of its own where the system's
// fonts are found that way, so the first text laid out need not wait for it; else nothing.
// Needs no application object.
void startFontConfigurationWarmUp();
// The hinting the system gives the face at that pixel size on a display of scale factor 1.
// Qt drops hinting altogether once any display is scaled; a font that asks for this explicitly
// draws the same glyphs at every scale.
QFont::HintingPreference unscaledHinting(const QString& family, int pixelSize);

} // namespace rt::gui

#pragma once
// Font faces of the program mapped to installed fonts, and the default interface font.
#include <QFont>

namespace rt::gui {

// Maps the program's face names (宋体, 黑体, Arial, impact, ...) to installed fonts with real
// glyphs. Called once at start, before any widget exists.
void installFontSubstitutions();
// The platform's default font for dialog and control text.
QFont defaultInterfaceFont();

} // namespace rt::gui

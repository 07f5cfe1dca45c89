/*
 * Turns the seven members of a font record, written one at a time, into a QFont. A description
 * starts as a copy of the default interface font, setMember changes single fields and converts
 * sizes from points to pixels, and toFont builds the font to draw with. Out-of-range sizes and
 * weights are stored as they come and dealt with only in toFont. The withMember functions do the
 * same on a copy, leaving the caller's description untouched.
 */
#include "runtime/gui/font_description.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QGuiApplication>
#include <QScreen>

#include "runtime/gui/fonts.h"

namespace rt::gui {

namespace {

constexpr double kPointsPerInch = 72.0;
constexpr double kDpiWithoutScreen = 96.0;
constexpr std::int32_t kLightestWeight = 1;
constexpr std::int32_t kHeaviestWeight = 1000;
// Glyphs taller than this no longer fit the coordinates our widgets use.
constexpr std::int32_t kLargestEmHeight = 32767;

const char* const kFallbackFaceName = "宋体";

// Rounds to whole pixels: 9 points at 96 DPI give 9 * 96 / 72 = 12. The result 0 stands for the
// default height.
std::int32_t emHeightOf(std::int32_t points, double dpi) {
    // Written as a negation so that a NaN resolution also ends here.
    if (points <= 0 || !(dpi > 0.0))
        return 0;
    const double pixels = std::round(static_cast<double>(points) * dpi / kPointsPerInch);
    // Converting a double beyond the int32 range is undefined, so the height is capped before the
    // cast.
    if (pixels >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(pixels);
}

} // namespace

double verticalDpi() {
    if (!qGuiApp)
        return kDpiWithoutScreen;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchY() : kDpiWithoutScreen;
}

FontDescription FontDescription::ofDefaultInterfaceFont() {
    const QFont font = defaultInterfaceFont();
    FontDescription description;
    description.angle_ = 0;
    description.weight_ = font.weight();
    description.italic_ = font.italic();
    description.strikeOut_ = font.strikeOut();
    description.underline_ = font.underline();
    // pixelSize() is -1 for a font sized in points, hence the conversion.
    description.emHeight_ =
        font.pixelSize() > 0 ? font.pixelSize() : emHeightOf(font.pointSize(), verticalDpi());
    description.faceName_ = Text::fromQString(font.family());
    description.stretch_ = font.stretch();
    description.fixedPitch_ = font.fixedPitch();
    description.styleHint_ = font.styleHint();
    description.styleStrategy_ = font.styleStrategy();
    description.hintingPreference_ = font.hintingPreference();
    return description;
}

void FontDescription::setMember(Member member, std::int32_t value) {
    setMember(member, value, verticalDpi());
}

void FontDescription::setMember(Member member, std::int32_t value, double dpi) {
    switch (member) {
    case kAngle:
        angle_ = value;
        break;
    case kBold:
        // Clearing bold stores 0, not a normal weight of 400.
        weight_ = value != 0 ? kBoldWeight : 0;
        break;
    case kItalic:
        italic_ = value != 0;
        break;
    case kStrikeOut:
        strikeOut_ = value != 0;
        break;
    case kUnderline:
        underline_ = value != 0;
        break;
    case kSize:
        emHeight_ = emHeightOf(value, dpi);
        break;
    case kFaceName:
    default:
        break;
    }
}

void FontDescription::setMember(Member member, const Text& value) {
    if (member != kFaceName)
        return;
    // A name that is too long is replaced whole, never cut short.
    if (value.empty() || value.size() > kLongestFaceName)
        faceName_ = Text::fromUtf8(kFallbackFaceName);
    else
        faceName_ = value;
}

// The angle is not carried over, as a QFont has no rotation: drawing code must take it from
// angle().
std::optional<QFont> FontDescription::toFont() const {
    const std::int32_t emHeight = emHeight_ != 0 ? emHeight_ : defaultInterfaceFont().pixelSize();
    // At 96 DPI, 24575 points give 32767 pixels and pass; 24576 give 32768 and yield no font.
    if (emHeight < 1 || emHeight > kLargestEmHeight)
        return std::nullopt;
    QFont font;
    font.setPixelSize(emHeight);
    // Weight 0 leaves the choice to the face, which is its normal weight.
    font.setWeight(weight_ == 0 ? QFont::Normal
                                : static_cast<QFont::Weight>(
                                      std::clamp(weight_, kLightestWeight, kHeaviestWeight)));
    font.setItalic(italic_);
    font.setStrikeOut(strikeOut_);
    font.setUnderline(underline_);
    font.setStretch(stretch_);
    font.setFixedPitch(fixedPitch_);
    font.setStyleHint(styleHint_, styleStrategy_);
    font.setHintingPreference(hintingPreference_);
    // Must follow setWeight: for a heavy-only face such as Impact, selectFace raises 700 to Black,
    // which a later setWeight would undo.
    selectFace(font, faceName_.toQString());
    return font;
}

FontDescription withMember(const std::optional<FontDescription>& current,
                           FontDescription::Member member, std::int32_t value) {
    FontDescription description = current.value_or(FontDescription::ofDefaultInterfaceFont());
    description.setMember(member, value);
    return description;
}

FontDescription withMember(const std::optional<FontDescription>& current,
                           FontDescription::Member member, const Text& value) {
    FontDescription description = current.value_or(FontDescription::ofDefaultInterfaceFont());
    description.setMember(member, value);
    return description;
}

} // namespace rt::gui

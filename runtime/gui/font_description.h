#pragma once
// The seven-member font record a caption carries, with the remaining attributes a platform font
// has besides them.
#include <cstdint>
#include <optional>

#include <QFont>

#include "runtime/core/text.h"

namespace rt::gui {

class FontDescription {
public:
    // The members' indices in their fixed order, as the program writes them.
    enum Member : int {
        kAngle = 0,
        kBold = 1,
        kItalic = 2,
        kStrikeOut = 3,
        kUnderline = 4,
        kSize = 5,
        kFaceName = 6,
    };

    static constexpr std::int32_t kBoldWeight = 700;
    static constexpr std::size_t kLongestFaceName = 31; // GBK bytes

    // A complete description of the default interface font.
    static FontDescription ofDefaultInterfaceFont();

    // The numeric members, kAngle to kSize; a size is in points and becomes an em height at the
    // screen's vertical resolution. Any other member is ignored.
    void setMember(Member member, std::int32_t value);
    void setMember(Member member, std::int32_t value, double verticalDpi);
    // kFaceName. Any other member is ignored.
    void setMember(Member member, const Text& value);

    std::int32_t angle() const { return angle_; }   // tenths of a degree, counter-clockwise
    std::int32_t weight() const { return weight_; } // 0 means the face's normal weight
    bool italic() const { return italic_; }
    bool strikeOut() const { return strikeOut_; }
    bool underline() const { return underline_; }
    std::int32_t emHeight() const { return emHeight_; } // pixels; 0 means the default height
    const Text& faceName() const { return faceName_; }

    // The attributes the handlers never set, in our platform's terms: character width, pitch and
    // family, output quality. Qt fonts carry no character set; every face is Unicode.
    int stretch() const { return stretch_; }
    bool fixedPitch() const { return fixedPitch_; }
    QFont::StyleHint styleHint() const { return styleHint_; }
    QFont::StyleStrategy styleStrategy() const { return styleStrategy_; }
    QFont::HintingPreference hintingPreference() const { return hintingPreference_; }

    // The font to draw with, its pixel size being the em height; nothing when no font can be made
    // from the description.
    std::optional<QFont> toFont() const;

    friend bool operator==(const FontDescription&, const FontDescription&) = default;

private:
    FontDescription() = default;

    std::int32_t angle_ = 0;
    std::int32_t weight_ = 0;
    bool italic_ = false;
    bool strikeOut_ = false;
    bool underline_ = false;
    std::int32_t emHeight_ = 0;
    Text faceName_;
    int stretch_ = QFont::AnyStretch;
    bool fixedPitch_ = false;
    QFont::StyleHint styleHint_ = QFont::AnyStyle;
    QFont::StyleStrategy styleStrategy_ = QFont::PreferDefault;
    QFont::HintingPreference hintingPreference_ = QFont::PreferDefaultHinting;
};

// Writing one member where there may be no description yet: the default interface font's
// description stands in for a missing one, so a first size keeps the default face and a first
// face keeps the default height.
FontDescription withMember(const std::optional<FontDescription>& current,
                           FontDescription::Member member, std::int32_t value);
FontDescription withMember(const std::optional<FontDescription>& current,
                           FontDescription::Member member, const Text& value);

// The screen's vertical resolution in dots per inch; 96 without a screen.
double verticalDpi();

} // namespace rt::gui

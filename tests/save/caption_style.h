#pragma once
// Sets the caption label's font as the tool controls' handlers do, whichever way the label takes
// it: member by member (the font record's indices) or, before it has member setters, as one
// whole description.
#include <cstdint>
#include <type_traits>

#include <QString>

#include "runtime/core/text.h"

namespace testsupport {

struct CaptionStyle {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QString face;      // empty: the label's own
    int pointSize = 0; // 0: the label's own
};

template <class Label> void setCaptionStyle(Label& label, const CaptionStyle& style) {
    using Description = typename std::remove_cvref_t<decltype(label.fontDescription())>::value_type;
    if constexpr (requires { label.setFontMember(0, std::int32_t{0}); }) {
        label.setFontMember(Description::kBold, style.bold ? 1 : 0);
        label.setFontMember(Description::kItalic, style.italic ? 1 : 0);
        label.setFontMember(Description::kUnderline, style.underline ? 1 : 0);
        if (style.pointSize > 0)
            label.setFontMember(Description::kSize, style.pointSize);
        if (!style.face.isEmpty())
            label.setFontMember(Description::kFaceName, rt::Text::fromQString(style.face));
    } else {
        Description font;
        font.bold = style.bold;
        font.italic = style.italic;
        font.underline = style.underline;
        font.faceName = rt::Text::fromQString(style.face);
        font.size = style.pointSize;
        label.setFontDescription(font);
    }
}

} // namespace testsupport

#include "runtime/gui/fonts.h"

#include <algorithm>
#include <array>

#include <QFontDatabase>

namespace rt::gui {

namespace {

constexpr int kDefaultInterfaceEmHeight = 12;

// Debian fonts from the packages the program depends on. Each Latin face lists a CJK font after
// it, as Chinese Windows links its Latin faces to 宋体 for the characters they lack.
constexpr const char* kSong = "AR PL UMing CN";
constexpr const char* kKai = "AR PL UKai CN";
constexpr const char* kHei = "WenQuanYi Zen Hei";
// Song drawn from bitmaps, one pixel per stroke, as Windows draws 宋体 from its own strikes.
constexpr const char* kSongStrikes = "WenQuanYi Bitmap Song";
// The pixel sizes xfonts-wqy has strikes for: 9, 10, 10.5, 11 and 12 points.
constexpr std::array kStrikeSizes{12, 13, 14, 15, 16};

struct FaceMapping {
    const char* face; // as the program names it, UTF-8
    std::array<const char*, 2> installed;
    bool heavyOnly;
    const char* strikes = nullptr; // a bitmap face drawn instead at kStrikeSizes
};

const FaceMapping kFaceMappings[] = {
    {"宋体", {kSong, kHei}, false, kSongStrikes},
    {"SimSun", {kSong, kHei}, false, kSongStrikes},
    {"新宋体", {kSong, kHei}, false, kSongStrikes},
    {"NSimSun", {kSong, kHei}, false, kSongStrikes},
    {"楷体_GB2312", {kKai, kSong}, false},
    {"KaiTi_GB2312", {kKai, kSong}, false},
    {"楷体", {kKai, kSong}, false},
    {"黑体", {kHei, kSong}, false},
    {"SimHei", {kHei, kSong}, false},
    // Metric-compatible replacements.
    {"Arial", {"Liberation Sans", kSong}, false},
    {"Courier New", {"Liberation Mono", kSong}, false},
    {"Times New Roman", {"Liberation Serif", kSong}, false},
    // No metric twins in Debian: the nearest design.
    {"Georgia", {"DejaVu Serif", kSong}, false},
    {"Tahoma", {"DejaVu Sans", kSong}, false},
    {"Verdana", {"DejaVu Sans", kSong}, false},
    // Fontconfig files "impact" under fantasy, which Debian fills with a dingbats font; a heavy
    // sans is what the face looks like.
    {"Impact", {"DejaVu Sans", kHei}, true},
};

const FaceMapping* mappingOf(const QString& faceName) {
    for (const FaceMapping& mapping : kFaceMappings) {
        if (faceName.compare(QString::fromUtf8(mapping.face), Qt::CaseInsensitive) == 0) {
            return &mapping;
        }
    }
    return nullptr;
}

// The one strike face. Asked for every caption drawn; each answer is a fontconfig query, and the
// installed faces do not change while the program runs.
bool songStrikesInstalled() {
    static const bool installed = QFontDatabase::hasFamily(QString::fromUtf8(kSongStrikes));
    return installed;
}

bool isStrikeFace(const QString& family) {
    return family.compare(QString::fromUtf8(kSongStrikes), Qt::CaseInsensitive) == 0;
}

} // namespace

void installFontSubstitutions() {
    if (!mapsFontFaces()) {
        return;
    }
    for (const FaceMapping& mapping : kFaceMappings) {
        QStringList installed;
        for (const char* family : mapping.installed) {
            installed << QString::fromUtf8(family);
        }
        QFont::removeSubstitutions(QString::fromUtf8(mapping.face));
        QFont::insertSubstitutions(QString::fromUtf8(mapping.face), installed);
    }
}

QFont defaultInterfaceFont() {
    QFont font;
    selectFace(font, QString::fromUtf8("宋体"));
    font.setPixelSize(kDefaultInterfaceEmHeight);
    // Grey-level antialiasing looks the same on every paint device, so the caption drawn on the
    // screen and into a saved picture cannot differ.
    font.setStyleStrategy(QFont::NoSubpixelAntialias);
    return font;
}

QFont drawnFont(const QFont& font, qreal devicePixelRatio) {
    QFont drawn = outlineFont(font);
    QStringList families = drawn.families();
    const FaceMapping* mapping =
        families.isEmpty() || !mapsFontFaces() ? nullptr : mappingOf(families.first());
    // A strike scaled by the display would be blocky, and bitmaps do not slant.
    const bool strikes =
        mapping != nullptr && mapping->strikes != nullptr && songStrikesInstalled() &&
        devicePixelRatio == 1.0 && !font.italic() &&
        std::find(kStrikeSizes.begin(), kStrikeSizes.end(), font.pixelSize()) != kStrikeSizes.end();
    if (strikes)
        families.prepend(QString::fromUtf8(mapping->strikes));
    drawn.setFamilies(families);
    return drawn;
}

QFont outlineFont(const QFont& font) {
    QFont outline = font;
    QStringList families = font.families();
    while (!families.isEmpty() && isStrikeFace(families.first()))
        families.removeFirst();
    outline.setFamilies(families);
    return outline;
}

bool drawsFromStrikes(const QFont& font) {
    return !font.families().isEmpty() && isStrikeFace(font.families().first());
}

void selectFace(QFont& font, const QString& faceName) {
    const QString interfaceFace = QString::fromUtf8("宋体");
    QStringList families{faceName};
    if (faceName.compare(interfaceFace, Qt::CaseInsensitive) != 0) {
        families << interfaceFace;
    }
    font.setFamilies(families);
    const FaceMapping* mapping = mapsFontFaces() ? mappingOf(faceName) : nullptr;
    if (mapping != nullptr && mapping->heavyOnly && font.weight() < QFont::Black) {
        font.setWeight(QFont::Black);
    }
}

} // namespace rt::gui

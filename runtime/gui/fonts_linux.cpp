#include "runtime/gui/fonts.h"

#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include <fontconfig/fontconfig.h>

namespace rt::gui {

bool mapsFontFaces() {
    return true;
}

namespace {

// Joined at exit, so the process never ends in the middle of fontconfig.
struct FontConfigurationWarmUp {
    std::thread thread;
    ~FontConfigurationWarmUp() {
        if (thread.joinable())
            thread.join();
    }
};

} // namespace

// Qt reads the configuration through fontconfig's default one, made once for the process: some
// sixty files parsed and the font caches mapped, while the GUI thread starts Qt and the window.
void startFontConfigurationWarmUp() {
    static FontConfigurationWarmUp warmUp;
    if (!warmUp.thread.joinable())
        warmUp.thread = std::thread([] { FcInit(); });
}

namespace {

// What Qt's fontconfig font engines take at scale 1: the matched pattern's hint style, full
// hinting when it has none.
QFont::HintingPreference matchedHinting(const QString& family, int pixelSize) {
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr)
        return QFont::PreferFullHinting;
    const QByteArray name = family.toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
    if (pixelSize > 0)
        FcPatternAddDouble(pattern, FC_PIXEL_SIZE, pixelSize);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    int style = FC_HINT_FULL;
    if (match != nullptr) {
        if (FcPatternGetInteger(match, FC_HINT_STYLE, 0, &style) != FcResultMatch)
            style = FC_HINT_FULL;
        FcPatternDestroy(match);
    }
    switch (style) {
    case FC_HINT_NONE:
        return QFont::PreferNoHinting;
    case FC_HINT_SLIGHT:
        return QFont::PreferVerticalHinting;
    default: // Qt has no preference for medium hinting
        return QFont::PreferFullHinting;
    }
}

} // namespace

// Asked at every caption paint; a fontconfig match costs more than the paint, and its answer
// does not change while the program runs.
QFont::HintingPreference unscaledHinting(const QString& family, int pixelSize) {
    static std::mutex lock;
    static std::map<std::pair<QString, int>, QFont::HintingPreference> known;
    std::lock_guard guard(lock);
    const auto key = std::make_pair(family, pixelSize);
    if (const auto found = known.find(key); found != known.end())
        return found->second;
    return known.emplace(key, matchedHinting(family, pixelSize)).first->second;
}

} // namespace rt::gui

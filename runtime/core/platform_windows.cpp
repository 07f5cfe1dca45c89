#include "runtime/core/platform.h"

#include <cfenv>
#include <float.h>
#include <vector>

#include <windows.h>

namespace rt::platform {

namespace {
constexpr UINT kCodePageGb18030 = 54936;
}

QString executablePath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        if (length < buffer.size())
            return QString::fromWCharArray(buffer.data(), static_cast<qsizetype>(length));
        buffer.resize(buffer.size() * 2);
    }
}

char directorySeparator() { return '\\'; }

void resetFloatingPointState() {
    std::fesetround(FE_TONEAREST);
    _controlfp_s(nullptr, _MCW_EM, _MCW_EM);
}

// Windows announces the end of a session to the window (WM_QUERYENDSESSION, WM_ENDSESSION) and
// to a console (its control events); nothing of that is taken up here yet.
void installSessionEndNotifier(std::function<void()> /*onEnd*/) {}

// Qt's Windows builds come without ICU; the system converter knows GB18030.
std::string encodeGb18030(QStringView text) {
    if (text.isEmpty())
        return {};
    const auto* wide = reinterpret_cast<const wchar_t*>(text.utf16());
    const int length = static_cast<int>(text.size());
    const int needed = WideCharToMultiByte(kCodePageGb18030, 0, wide, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(needed > 0 ? needed : 0), '\0');
    if (needed > 0)
        WideCharToMultiByte(kCodePageGb18030, 0, wide, length, out.data(), needed, nullptr, nullptr);
    return out;
}

QString decodeGb18030(std::string_view bytes) {
    if (bytes.empty())
        return {};
    const int length = static_cast<int>(bytes.size());
    const int needed = MultiByteToWideChar(kCodePageGb18030, 0, bytes.data(), length, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(needed > 0 ? needed : 0), L'\0');
    if (needed > 0)
        MultiByteToWideChar(kCodePageGb18030, 0, bytes.data(), length, out.data(), needed);
    return QString::fromStdWString(out);
}

} // namespace rt::platform

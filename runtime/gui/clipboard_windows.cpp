#include <cstdint>
#include <new>
#include <vector>

#include <windows.h>

#include "runtime/core/pictures/bmp_decoder.h"
#include "runtime/gui/clipboard.h"

namespace rt::gui {

namespace {

// The clipboard's packed device-independent bitmap.
constexpr UINT kDibFormat = 8;

} // namespace

// Qt reads a DIB there only as far as its own DIB reader goes, and wine's conversion of an X
// picture is beyond it; our BMP decoder reads every variant a file may hold.
QImage systemClipboardPicture() {
    if (!IsClipboardFormatAvailable(kDibFormat) || !OpenClipboard(nullptr))
        return {};
    std::vector<std::uint8_t> dib;
    if (HANDLE data = GetClipboardData(kDibFormat)) {
        if (const void* locked = GlobalLock(data)) {
            try {
                const auto* bytes = static_cast<const std::uint8_t*>(locked);
                dib.assign(bytes, bytes + GlobalSize(data));
            } catch (const std::bad_alloc&) {
                dib.clear();
            }
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    Result<QImage> picture = pictures::decodeDib(dib);
    return picture ? std::move(picture).value() : QImage();
}

} // namespace rt::gui

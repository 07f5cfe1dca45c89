// Icons and cursors, told apart by the directory's type word as the canvas tells them; the rest
// of the input need not match a signature.
#include "runtime/core/pictures/icon_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const auto kind =
        size > 2 && data[2] == 2 ? rt::pictures::IconKind::Cursor : rt::pictures::IconKind::Icon;
    (void)rt::pictures::decodeIcon(bytes, kind);
    return 0;
}

// Any bytes through the GB18030 decoder: what it gives encodes to bytes that decode to it again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/core/gb18030/gb18030.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        rt::gb18030::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    if (rt::gb18030::decode(rt::gb18030::encode(text)) != text)
        __builtin_trap();
    return 0;
}

#pragma once
// Bytes the executable carries in its constant data.
#include <cstddef>
#include <span>

namespace tessivo::embedded {

std::span<const unsigned char> resourcesVersion();

} // namespace tessivo::embedded

#include "resources/embedded.h"

namespace tessivo::embedded {

std::span<const unsigned char> resourcesVersion() {
    static const unsigned char version[] = {1, 2, 0, 0};
    return version;
}

} // namespace tessivo::embedded

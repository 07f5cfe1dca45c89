/*
 * Wraps the externally linked icon array and its separately linked size in a read-only span,
 * copying nothing.
 */
#include "resources/embedded.h"

#include <cstddef>

namespace tessivo::embedded {
extern const unsigned char programIconBytes[];
extern const std::size_t programIconBytes_size;
} // namespace tessivo::embedded

std::span<const unsigned char> tessivo::embedded::programIcon() {
    return {programIconBytes, programIconBytes_size};
}

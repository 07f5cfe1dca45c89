/*
 * Hands out a linked-in byte array as a span of its separately linked size, without copying the
 * bytes.
 */
#include "resources/embedded.h"

#include <cstddef>

namespace tessivo::embedded {
extern const unsigned char initialCanvasPictureBytes[];
extern const std::size_t initialCanvasPictureBytes_size;
} // namespace tessivo::embedded

std::span<const unsigned char> tessivo::embedded::initialCanvasPicture() {
    return {initialCanvasPictureBytes, initialCanvasPictureBytes_size};
}

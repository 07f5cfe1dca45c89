/*
 * Pairs the externally linked tune array with its size as a read-only span, without copying.
 */
#include "resources/embedded.h"

#include <cstddef>

namespace tessivo::embedded {

extern const unsigned char backgroundTuneData[];
extern const std::size_t backgroundTuneData_size;

std::span<const unsigned char> backgroundTune() {
    return {backgroundTuneData, backgroundTuneData_size};
}

} // namespace tessivo::embedded

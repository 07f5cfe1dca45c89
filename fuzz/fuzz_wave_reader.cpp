// Any bytes through the wave reader: what it accepts is whole frames of samples within -1..1.
#include <cstddef>
#include <cstdint>
#include <span>

#include "runtime/core/wave/wave_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto sound = rt::wave::readWave(std::span(data, size));
    if (!sound)
        return 0;
    const auto& value = sound.value();
    if (value.channels < 1 || value.samples.size() % static_cast<std::size_t>(value.channels) != 0)
        __builtin_trap();
    for (float sample : value.samples)
        if (!(sample >= -1.0f && sample <= 1.0f))
            __builtin_trap();
    return 0;
}

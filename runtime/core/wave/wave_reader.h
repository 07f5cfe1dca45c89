#pragma once
// RIFF WAVE reader: the "fmt " and "data" chunks of PCM or IEEE float sound, made into float
// samples for playback.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "runtime/core/result.h"

namespace rt::wave {

// 32 Mi samples: about six minutes of 44.1 kHz stereo, 128 MB of floats.
inline constexpr std::size_t kMaxWaveSamples = std::size_t{1} << 25;

struct WaveSound {
    int channels = 0;
    int sampleRate = 0;
    std::vector<float> samples; // interleaved, -1..1
    std::size_t frames() const { return channels > 0 ? samples.size() / channels : 0; }
};

Result<WaveSound> readWave(std::span<const std::uint8_t> bytes);

} // namespace rt::wave

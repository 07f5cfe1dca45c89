#pragma once
// Standard MIDI File reader: validates the file and merges its tracks into one list of channel
// messages in time order, with times in microseconds from the tempo map.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "runtime/core/result.h"

namespace rt::midi {

// Bounds what any file can make us hold (each event is 16 bytes).
inline constexpr std::size_t kMaxEvents = std::size_t{1} << 20;
// About eleven days; later events make the file unplayable rather than overflow the clock.
inline constexpr std::int64_t kMaxTimeUs = std::int64_t{1} << 40;

// A channel message (status 0x80..0xEF) and its one or two data bytes.
struct Event {
    std::int64_t timeUs = 0;
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    friend bool operator==(const Event&, const Event&) = default;
};

struct Sequence {
    std::vector<Event> events; // in time order; equal times keep track order, then file order
    std::int64_t endUs = 0;    // the last event of any track, end-of-track events included
};

// Header length 6, format 0..2, as many "MTrk" chunks as the header counts, every length within
// the bytes that remain. Any fault means nothing plays.
Result<Sequence> readSmf(std::span<const std::uint8_t> bytes);

} // namespace rt::midi

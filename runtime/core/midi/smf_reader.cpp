/*
 * Turns the bytes of a MIDI file into one time-ordered list of channel messages. readSmf checks
 * the header, then readTrack gathers the messages and tempo changes of every track, still in
 * ticks, into one shared Tracks. Only after the last track is the tempo map complete, so the
 * merged events are sorted then and run through Clock to get microseconds. Clock moves forward
 * only, which is why the sort must come before the conversion. The first fault ends the reading
 * with an error and no partial result.
 */
#include "runtime/core/midi/smf_reader.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "runtime/core/bytes.h"

namespace rt::midi {
namespace {

constexpr std::uint32_t kHeaderLength = 6;
constexpr std::uint32_t kDefaultTempoUs = 500000; // 120 quarter notes a minute
constexpr std::uint8_t kMetaTempo = 0x51;
constexpr std::uint8_t kMetaEndOfTrack = 0x2F;

// The array of five is the four-letter tag with its terminating zero, which is not compared.
bool hasTag(ByteReader& reader, const char (&tag)[5]) {
    const auto bytes = reader.take(4);
    return bytes && std::equal(bytes->begin(), bytes->end(), tag);
}

// At most four bytes; a fourth byte that still continues is corrupt.
Result<std::uint32_t> readVlq(ByteReader& reader) {
    // Seven bits a byte, highest first: 81 48 gives (1 << 7) + 72 = 200. Four bytes hold at most
    // 2^28 − 1.
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const auto byte = reader.u8();
        if (!byte)
            return Error::Truncated;
        value = (value << 7) | (*byte & 0x7Fu);
        if ((*byte & 0x80) == 0)
            return value;
    }
    return Error::Corrupt;
}

// Program change (0xC0) and channel pressure (0xD0) carry one data byte. Meant for channel
// statuses only; readTrack calls it below 0xF0.
int dataBytesOf(std::uint8_t status) {
    const int kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

struct TickedEvent {
    std::uint64_t tick;
    Event event; // timeUs filled in once the tempo map is known
};

struct TempoChange {
    std::uint64_t tick;
    std::uint32_t microsecondsPerQuarter;
};

// Filled by all tracks in turn, so endTick is the latest tick of any track and the tempo changes
// apply to every track.
struct Tracks {
    std::vector<TickedEvent> events;
    std::vector<TempoChange> tempos;
    std::uint64_t endTick = 0;
};

// Appends one track to what earlier tracks left. Ticks count from zero in each track, and with
// deltas below 2^28 in a chunk of under 2^32 bytes their sum stays inside 64 bits.
Status readTrack(std::span<const std::uint8_t> chunk, Tracks& into) {
    ByteReader reader(chunk);
    std::uint64_t tick = 0;
    std::uint8_t running = 0;
    while (!reader.atEnd()) {
        const auto delta = readVlq(reader);
        if (!delta)
            return delta.error();
        tick += delta.value();
        // Done before the event is read, so meta events, the end of the track among them, count
        // towards the length too.
        into.endTick = std::max(into.endTick, tick);
        const auto first = reader.u8();
        if (!first)
            return Error::Truncated;
        std::uint8_t status = *first;
        bool firstIsData = false;
        // Running status: in 90 3C 40 00 3E 40 the 3E follows the delta 00 where a status could
        // stand, so 90 applies again and 3E is its first data byte.
        if (status < 0x80) {
            if (running == 0)
                return Error::Corrupt; // data byte with no status to repeat
            status = running;
            firstIsData = true;
        }
        if (status < 0xF0) {
            running = status;
            Event event{0, status, 0, 0};
            std::uint8_t data[2] = {0, 0};
            const int count = dataBytesOf(status);
            for (int i = 0; i < count; ++i) {
                // The byte already read as a possible status must not be read a second time.
                const auto byte = (i == 0 && firstIsData) ? std::optional(*first) : reader.u8();
                if (!byte)
                    return Error::Truncated;
                if (*byte >= 0x80)
                    return Error::Corrupt;
                data[i] = *byte;
            }
            event.data1 = data[0];
            event.data2 = data[1];
            // The list is shared, so the limit holds for all tracks together.
            if (into.events.size() >= kMaxEvents)
                return Error::TooLarge;
            into.events.push_back({tick, event});
            continue;
        }
        running = 0; // system-exclusive and meta events cancel running status
        if (status == 0xF0 || status == 0xF7) {
            const auto length = readVlq(reader);
            if (!length)
                return length.error();
            if (!reader.skip(length.value()))
                return Error::Truncated;
            continue;
        }
        if (status != 0xFF)
            return Error::Corrupt; // system common and real-time messages have no place in a file
        const auto type = reader.u8();
        if (!type)
            return Error::Truncated;
        const auto length = readVlq(reader);
        if (!length)
            return length.error();
        const auto data = reader.take(length.value());
        if (!data)
            return Error::Truncated;
        if (*type == kMetaEndOfTrack)
            return success(); // whatever follows in the chunk is not part of the track
        // A tempo event of another length is passed over, not refused. The three bytes are
        // big-endian: 07 A1 20 is 500000.
        if (*type == kMetaTempo && data->size() == 3) {
            const std::uint32_t tempo =
                (std::uint32_t{(*data)[0]} << 16) | (std::uint32_t{(*data)[1]} << 8) | (*data)[2];
            // A tempo of zero would give all later ticks the same time, so the previous tempo
            // stays in force.
            if (tempo > 0) {
                if (into.tempos.size() >= kMaxEvents)
                    return Error::TooLarge;
                into.tempos.push_back({tick, tempo});
            }
        }
    }
    return success(); // a track without its end-of-track event ends with its chunk
}

// Converts ticks to microseconds: metrical division through the tempo map, or SMPTE frames.
class Clock {
public:
    static std::optional<Clock> fromDivision(std::uint16_t division,
                                             std::vector<TempoChange> tempos) {
        Clock clock;
        // For example 0xE728: the upper byte 0xE7 gives 256 − 231 = 25 frames a second, the lower
        // one 40 ticks a frame, so a tick lasts 1000 us. Tempo changes play no part here.
        if (division & 0x8000) {
            // Upper byte: negative frames per second (-24, -25, -29 for 29.97, -30).
            const int framesPerSecond = 256 - (division >> 8);
            const int ticksPerFrame = division & 0xFF;
            if (ticksPerFrame == 0)
                return std::nullopt;
            double frames = 0;
            switch (framesPerSecond) {
            case 24:
            case 25:
            case 30:
                frames = framesPerSecond;
                break;
            case 29:
                frames = 30000.0 / 1001.0;
                break;
            default:
                return std::nullopt;
            }
            clock.fixedUsPerTick_ = 1e6 / (frames * ticksPerFrame);
            return clock;
        }
        if (division == 0)
            return std::nullopt;
        clock.ticksPerQuarter_ = division;
        // Stable, so that of several changes at one tick the last in track and file order takes
        // effect.
        std::stable_sort(
            tempos.begin(), tempos.end(),
            [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
        clock.tempos_ = std::move(tempos);
        return clock;
    }

    // Ticks must come in rising order.
    double microsecondsAt(std::uint64_t tick) {
        // Stays zero for metrical division, so it also tells the two modes apart.
        if (fixedUsPerTick_ > 0)
            return static_cast<double>(tick) * fixedUsPerTick_;
        // Closes each segment at its old tempo before taking the new one. With 480 ticks a
        // quarter, 500000 us at first and 250000 from tick 480, tick 960 comes to 500000 + 250000
        // = 750000 us.
        while (next_ < tempos_.size() && tempos_[next_].tick <= tick) {
            segmentUs_ += usBetween(segmentTick_, tempos_[next_].tick);
            segmentTick_ = tempos_[next_].tick;
            tempo_ = tempos_[next_].microsecondsPerQuarter;
            ++next_;
        }
        return segmentUs_ + usBetween(segmentTick_, tick);
    }

private:
    // The difference is unsigned, so `to` must not lie before `from`.
    double usBetween(std::uint64_t from, std::uint64_t to) const {
        return static_cast<double>(to - from) * tempo_ / ticksPerQuarter_;
    }

    double fixedUsPerTick_ = 0;
    double ticksPerQuarter_ = 0;
    std::vector<TempoChange> tempos_;
    std::size_t next_ = 0;
    // Where the current tempo began, in ticks and in microseconds; both move together.
    std::uint64_t segmentTick_ = 0;
    double segmentUs_ = 0;
    double tempo_ = kDefaultTempoUs;
};

} // namespace

Result<Sequence> readSmf(std::span<const std::uint8_t> bytes) {
    ByteReader reader(bytes);
    if (!hasTag(reader, "MThd"))
        return Error::Unrecognised;
    const auto headerLength = reader.u32be();
    const auto format = reader.u16be();
    const auto trackCount = reader.u16be();
    const auto division = reader.u16be();
    // The division is the last of the four fields, so this test covers them all before they are
    // used.
    if (!division)
        return Error::Truncated;
    if (*headerLength != kHeaderLength)
        return Error::Corrupt;
    if (*format > 2)
        return Error::Unsupported;

    Tracks tracks;
    for (std::uint32_t track = 0; track < *trackCount; ++track) {
        if (!hasTag(reader, "MTrk"))
            return reader.atEnd() ? Error::Truncated : Error::Corrupt;
        const auto length = reader.u32be();
        if (!length)
            return Error::Truncated;
        // The chunk is taken whole, so the next one is found at the right place even if readTrack
        // stops early at an end-of-track event.
        const auto chunk = reader.take(*length);
        if (!chunk)
            return Error::Truncated;
        if (const Status read = readTrack(*chunk, tracks); !read)
            return read.error();
    }

    // Tracks were appended one after the other, so a stable sort keeps track order, then file
    // order, among events of the same tick.
    std::stable_sort(tracks.events.begin(), tracks.events.end(),
                     [](const TickedEvent& a, const TickedEvent& b) { return a.tick < b.tick; });
    auto clock = Clock::fromDivision(*division, std::move(tracks.tempos));
    if (!clock)
        return Error::Unsupported;

    Sequence sequence;
    sequence.events.reserve(tracks.events.size());
    for (const TickedEvent& ticked : tracks.events) {
        const double us = clock->microsecondsAt(ticked.tick);
        // Checked before rounding, and written as a negation so that a NaN would be refused as
        // well.
        if (!(us <= static_cast<double>(kMaxTimeUs)))
            return Error::TooLarge;
        Event event = ticked.event;
        // llround: long is 32 bits on Windows, too narrow for kMaxTimeUs.
        event.timeUs = std::llround(us);
        sequence.events.push_back(event);
    }
    // endTick is no smaller than any event's tick, so the clock still moves forward here.
    const double endUs = clock->microsecondsAt(tracks.endTick);
    if (!(endUs <= static_cast<double>(kMaxTimeUs)))
        return Error::TooLarge;
    sequence.endUs = std::llround(endUs);
    return sequence;
}

} // namespace rt::midi

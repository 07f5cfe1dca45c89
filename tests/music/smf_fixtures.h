#pragma once
// Standard MIDI files made in memory, chunk by chunk, so each test states only the events and the
// header fields it is about.
#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QtGlobal>

namespace fixtures {

struct SmfTrack {
    QByteArray events; // as the chunk stores them: delta times, statuses and data
    // The length the chunk claims; by default the events' own.
    std::optional<std::uint32_t> length = std::nullopt;
    QByteArray name = "MTrk";
};

struct Smf {
    int format = 0;
    std::optional<int> trackCount = std::nullopt; // the header's count; by default the tracks'
    int division = 96;                            // ticks a quarter note, or SMPTE frames and ticks
    int headerLength = 6;                         // past 6, zero bytes fill the header
    QList<SmfTrack> tracks;
};

inline void appendBigEndian(QByteArray& out, std::uint32_t value, int bytes) {
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out.append(static_cast<char>((value >> shift) & 0xFF));
}

inline QByteArray smf(const Smf& fields) {
    QByteArray out("MThd");
    appendBigEndian(out, static_cast<std::uint32_t>(fields.headerLength), 4);
    appendBigEndian(out, static_cast<std::uint32_t>(fields.format), 2);
    appendBigEndian(out,
                    static_cast<std::uint32_t>(
                        fields.trackCount.value_or(static_cast<int>(fields.tracks.size()))),
                    2);
    appendBigEndian(out, static_cast<std::uint32_t>(fields.division), 2);
    out.append(QByteArray(qMax(0, fields.headerLength - 6), '\0'));
    for (const SmfTrack& track : fields.tracks) {
        out.append(track.name);
        appendBigEndian(out, track.length.value_or(static_cast<std::uint32_t>(track.events.size())),
                        4);
        out.append(track.events);
    }
    return out;
}

} // namespace fixtures

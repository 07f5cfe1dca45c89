#pragma once
// The shared sequencer's events as the contents of MIDI stream buffers: short-event records of
// three words (delta time in ticks, stream id 0, event) with the stream's division and tempo
// set so that one tick is one frame. Pure: the backend hands the words to the system.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/core/midi/midi_sequencer.h"
#include "runtime/sound/synthesiser.h"

namespace rt::sound::winmm {

class StreamEvents {
public:
    // 441 ticks a quarter note at 10,000 us a quarter: 44,100 ticks a second, one a frame.
    static constexpr std::uint32_t kTicksPerQuarter = 441;
    static constexpr std::uint32_t kMicrosecondsPerQuarter = 10000;
    static_assert(std::int64_t{kTicksPerQuarter} * 1000000 / kMicrosecondsPerQuarter ==
                  kOutputRate);
    // The stream's event codes, in an event word's top byte.
    static constexpr std::uint32_t kShortMessage = 0x00;
    static constexpr std::uint32_t kTempo = 0x01;
    static constexpr std::uint32_t kNoOperation = 0x02;
    static constexpr std::size_t kWordsAnEvent = 3;
    // A buffer of the stream holds at most 64 KiB; 4,096 short events are 48 KiB. A crowded
    // stretch of a file takes several buffers.
    static constexpr std::size_t kMaxBufferMessages = 4096;
    // Room beside them for the tempo and for no-op events that carry a very long delta.
    static constexpr std::size_t kBufferWords = (kMaxBufferMessages + 64) * kWordsAnEvent;
    // What one fill asks of the sequencer: a quarter second.
    static constexpr std::int64_t kWindowFrames = kOutputRate / 4;
    // A stretch without events is carried by a no-op event after this many windows, so that a
    // buffer still comes back to wake the refill.
    static constexpr int kMostWindowsAFill = 8;

    // The stream's division as the driver reports it (MIDIPROP_TIMEDIV): ticks a quarter note,
    // or with bit 15 set, SMPTE frames a second (negated, in the high byte; -29 is 29.97) and
    // ticks a frame (the low byte). kTicksPerQuarter makes a tick a frame; any other gives each
    // event the tick nearest its frame. False for a division that counts no time, which is then
    // not taken.
    bool setDivision(std::uint32_t division);
    // A playback from its beginning: the tempo comes first, the clock is at frame 0.
    void begin();
    // Writes the next events into `words` (kBufferWords of them); the number of words written,
    // 0 when the sequence has nothing more to send.
    std::size_t fill(std::uint32_t* words, midi::Sequencer& sequencer);
    // The system did not take the words of the last fill. The next fill goes on from where the
    // fill before it ended, with the tempo again if it was in them, and first ends every note on
    // the channels they used: a note-off among them is lost with them.
    void refused();

private:
    struct Timed {
        std::int64_t frame; // from the playback's start
        std::uint32_t message;
    };
    std::int64_t tickOf(std::int64_t frame) const;

    std::vector<Timed> backlog_; // handed out by the sequencer, not yet in a buffer
    std::size_t next_ = 0;
    std::int64_t sequenced_ = 0; // frames the sequencer has been advanced by
    std::int64_t lastFrame_ = 0; // of the last event written
    bool tempoDue_ = true;
    std::uint16_t notesOffDue_ = 0; // a bit a channel
    // What the last fill wrote, for refused().
    std::int64_t fillStartFrame_ = 0;
    bool fillHadTempo_ = false;
    std::uint16_t fillChannels_ = 0;
    // Ticks a second, ticksPerSecond_ / secondsDivisor_.
    std::int64_t ticksPerSecond_ = std::int64_t{kTicksPerQuarter} * 100;
    std::int64_t secondsDivisor_ = 1;
};

} // namespace rt::sound::winmm

#pragma once
// Plays a merged MIDI sequence against a sample clock: each call covers the next block of frames
// and hands out the events due in it, with their offset into the block. A repeating sequence
// starts again at once after its last event.
#include <cstdint>
#include <memory>

#include "runtime/core/midi/smf_reader.h"

namespace rt::midi {

class Sequencer {
public:
    Sequencer(std::shared_ptr<const Sequence> sequence, bool repeat, int sampleRate);

    // Calls onEvent(offsetInFrames, event) for every event due within the next `frames` frames,
    // in order, then moves the clock on by that many frames.
    template <class OnEvent> void advance(std::int64_t frames, OnEvent&& onEvent);

    bool finished() const { return finished_; }
    // Passes completed so far, for a repeating sequence.
    std::int64_t passes() const { return passes_; }
    std::int64_t passFrames() const { return passFrames_; }

private:
    std::int64_t frameOf(std::int64_t us) const;

    std::shared_ptr<const Sequence> sequence_;
    bool repeat_;
    int sampleRate_;
    std::int64_t passFrames_;
    std::int64_t position_ = 0; // frames into the current pass
    std::size_t next_ = 0;
    std::int64_t passes_ = 0;
    bool finished_ = false;
};

template <class OnEvent> void Sequencer::advance(std::int64_t frames, OnEvent&& onEvent) {
    const auto& events = sequence_->events;
    std::int64_t done = 0;
    while (!finished_ && done < frames) {
        const std::int64_t windowEnd = position_ + (frames - done);
        for (; next_ < events.size(); ++next_) {
            const std::int64_t at = frameOf(events[next_].timeUs);
            if (at >= windowEnd)
                break;
            onEvent(done + (at - position_), events[next_]);
        }
        if (next_ == events.size() && passFrames_ < windowEnd) {
            done += passFrames_ - position_;
            ++passes_;
            // A pass of no length would restart forever within one block: play it once.
            if (repeat_ && passFrames_ > 0) {
                position_ = 0;
                next_ = 0;
            } else {
                finished_ = true;
            }
        } else {
            position_ = windowEnd;
            done = frames;
        }
    }
}

} // namespace rt::midi

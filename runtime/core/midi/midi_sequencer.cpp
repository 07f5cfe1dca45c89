#include "runtime/core/midi/midi_sequencer.h"

#include <utility>

namespace rt::midi {

Sequencer::Sequencer(std::shared_ptr<const Sequence> sequence, bool repeat, int sampleRate)
    : sequence_(std::move(sequence)), repeat_(repeat), sampleRate_(sampleRate),
      passFrames_(frameOf(sequence_->endUs)) {}

// Times are at most 2^40 us, so the product stays far inside 64 bits for any audio rate.
std::int64_t Sequencer::frameOf(std::int64_t us) const {
    return (us * sampleRate_ + 500000) / 1000000;
}

} // namespace rt::midi

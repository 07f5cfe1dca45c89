// Any bytes through the MIDI file reader, and what it accepts through the sequencer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "runtime/core/midi/midi_sequencer.h"
#include "runtime/core/midi/smf_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto sequence = rt::midi::readSmf(std::span(data, size));
    if (!sequence)
        return 0;
    auto shared = std::make_shared<const rt::midi::Sequence>(std::move(sequence).value());
    rt::midi::Sequencer sequencer(shared, true, 44100);
    std::int64_t lastOffset = -1;
    // A few blocks are enough to exercise restarts; the events come in order within each block.
    for (int block = 0; block < 8; ++block) {
        lastOffset = -1;
        sequencer.advance(4096, [&](std::int64_t offset, const rt::midi::Event&) {
            if (offset < lastOffset || offset >= 4096)
                __builtin_trap();
            lastOffset = offset;
        });
    }
    return 0;
}

#include "runtime/sound/winmm/stream_events.h"

namespace rt::sound::winmm {
namespace {

constexpr std::int64_t kMaxDelta = 0x7FFFFFFF;

class Writer {
public:
    explicit Writer(std::uint32_t* words) : words_(words) {}
    void put(std::int64_t delta, std::uint32_t code, std::uint32_t parameters) {
        // A delta too long for one event goes ahead in no-op events.
        for (; delta > kMaxDelta; delta -= kMaxDelta)
            put(kMaxDelta, StreamEvents::kNoOperation, 0);
        words_[used_++] = static_cast<std::uint32_t>(delta);
        words_[used_++] = 0; // stream id
        words_[used_++] = (code << 24) | (parameters & 0x00FFFFFF);
    }
    std::size_t used() const { return used_; }

private:
    std::uint32_t* words_;
    std::size_t used_ = 0;
};

} // namespace

void StreamEvents::begin() {
    backlog_.clear();
    next_ = 0;
    sequenced_ = 0;
    lastFrame_ = 0;
    tempoDue_ = true;
}

std::size_t StreamEvents::fill(std::uint32_t* words, midi::Sequencer& sequencer) {
    Writer writer(words);
    if (tempoDue_) {
        writer.put(0, kTempo, kMicrosecondsPerQuarter);
        tempoDue_ = false;
    }
    std::size_t messages = 0;
    int windows = 0;
    while (messages < kMaxBufferMessages) {
        if (next_ < backlog_.size()) {
            const Timed timed = backlog_[next_++];
            writer.put(timed.frame - lastFrame_, kShortMessage, timed.message);
            lastFrame_ = timed.frame;
            ++messages;
            continue;
        }
        // One window's events to a buffer, unless a crowded window fills several.
        if (messages > 0 || sequencer.finished())
            break;
        if (windows == kMostWindowsAFill) {
            writer.put(sequenced_ - lastFrame_, kNoOperation, 0);
            lastFrame_ = sequenced_;
            break;
        }
        backlog_.clear();
        next_ = 0;
        sequencer.advance(kWindowFrames, [this](std::int64_t offset, const midi::Event& event) {
            backlog_.push_back({sequenced_ + offset, std::uint32_t{event.status} |
                                                         (std::uint32_t{event.data1} << 8) |
                                                         (std::uint32_t{event.data2} << 16)});
        });
        sequenced_ += kWindowFrames;
        ++windows;
    }
    return writer.used();
}

} // namespace rt::sound::winmm

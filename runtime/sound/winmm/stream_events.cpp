/*
 * Turns the sequencer's timed MIDI events into delta-time records for stream buffers. fill() pulls
 * windows of events into backlog_ and writes each message with its tick distance from lastFrame_,
 * so the clock runs on from one buffer to the next. It also notes its start frame, tempo and
 * channels, from which refused() can undo the clock for that one fill. setDivision() fixes the
 * tick rate that tickOf() uses, and begin() leaves that rate alone.
 */
#include "runtime/sound/winmm/stream_events.h"

namespace rt::sound::winmm {
namespace {

constexpr std::int64_t kMaxDelta = 0x7FFFFFFF;

class Writer {
public:
    explicit Writer(std::uint32_t* words) : words_(words) {}
    // The recursive call passes exactly kMaxDelta, which does not enter the loop again, so it goes
    // one level deep.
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

bool StreamEvents::setDivision(std::uint32_t division) {
    constexpr std::uint32_t kSmpte = 0x8000;
    if (division & kSmpte) {
        // For 0xE728 the high byte 0xE7 reads as -25, giving 25 frames of 0x28 = 40 ticks, 1,000
        // ticks a second.
        const int framesASecond = -static_cast<std::int8_t>((division >> 8) & 0xFF);
        const std::int64_t ticksAFrame = division & 0xFF;
        if (framesASecond <= 0 || ticksAFrame == 0)
            return false;
        // 29 stands for the 30,000 / 1,001 frames a second of NTSC drop-frame time code.
        ticksPerSecond_ = framesASecond == 29 ? 30000 * ticksAFrame : framesASecond * ticksAFrame;
        secondsDivisor_ = framesASecond == 29 ? 1001 : 1;
        return true;
    }
    if (division == 0 || division > 0x7FFF)
        return false;
    ticksPerSecond_ = std::int64_t{division} * 1000000 / kMicrosecondsPerQuarter;
    secondsDivisor_ = 1;
    return true;
}

std::int64_t StreamEvents::tickOf(std::int64_t frame) const {
    const std::int64_t per = std::int64_t{kOutputRate} * secondsDivisor_;
    // Half the divisor rounds to the nearest tick: at 9,600 ticks a second, frame 100 is 21.77 and
    // becomes 22.
    return (frame * ticksPerSecond_ + per / 2) / per;
}

void StreamEvents::begin() {
    backlog_.clear();
    next_ = 0;
    sequenced_ = 0;
    lastFrame_ = 0;
    tempoDue_ = true;
    notesOffDue_ = 0;
    fillStartFrame_ = 0;
    fillHadTempo_ = false;
    fillChannels_ = 0;
}

void StreamEvents::refused() {
    // The lost messages are not written again, but the next delta spans their time.
    lastFrame_ = fillStartFrame_;
    tempoDue_ = tempoDue_ || fillHadTempo_;
    notesOffDue_ |= fillChannels_;
    fillHadTempo_ = false;
    fillChannels_ = 0;
}

std::size_t StreamEvents::fill(std::uint32_t* words, midi::Sequencer& sequencer) {
    constexpr std::uint32_t kControlChange = 0xB0;
    constexpr std::uint32_t kAllNotesOff = 123;
    Writer writer(words);
    fillStartFrame_ = lastFrame_;
    fillHadTempo_ = tempoDue_;
    // Channels still owed a notes-off count as used, so a second refusal in a row asks for them
    // again.
    fillChannels_ = notesOffDue_;
    if (tempoDue_) {
        writer.put(0, kTempo, kMicrosecondsPerQuarter);
        tempoDue_ = false;
    }
    for (std::uint32_t channel = 0; channel < 16; ++channel)
        if (notesOffDue_ & (1u << channel))
            writer.put(0, kShortMessage, kControlChange | channel | (kAllNotesOff << 8));
    notesOffDue_ = 0;
    std::size_t messages = 0;
    int windows = 0;
    while (messages < kMaxBufferMessages) {
        if (next_ < backlog_.size()) {
            const Timed timed = backlog_[next_++];
            // Subtracting two rounded positions, not rounding the frame difference, keeps rounding
            // errors from adding up over a long piece.
            writer.put(tickOf(timed.frame) - tickOf(lastFrame_), kShortMessage, timed.message);
            lastFrame_ = timed.frame;
            if (const std::uint32_t status = timed.message & 0xFF; status >= 0x80 && status < 0xF0)
                fillChannels_ |= static_cast<std::uint16_t>(1u << (status & 0x0F));
            ++messages;
            continue;
        }
        // One window's events to a buffer, unless a crowded window fills several.
        if (messages > 0 || sequencer.finished())
            break;
        if (windows == kMostWindowsAFill) {
            // Eight silent windows are two seconds; the no-op carries them, and the next delta
            // counts from its end.
            writer.put(tickOf(sequenced_) - tickOf(lastFrame_), kNoOperation, 0);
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
        // Moved on after the callbacks, whose offsets count from the window's start.
        sequenced_ += kWindowFrames;
        ++windows;
    }
    return writer.used();
}

} // namespace rt::sound::winmm

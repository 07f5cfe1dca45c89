// The sound backend on Windows. A MIDI tune goes to the MIDI mapper as a stream: the system
// times every event itself from buffers queued about a second ahead, and this thread wakes only
// to refill a buffer the system hands back. The stream's division and tempo make one tick one
// frame of the shared sequencer, whose offsets become the events' delta times unchanged, the
// repeat included; a driver that keeps a division of its own gets each event at the tick nearest
// its frame. Wave data goes to waveOut, paced by the buffers it returns. Neither device is
// opened until there is something of its kind to play. Every call's result is checked; what the
// driver refuses is logged once in the sound category.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include <QString>
#include <windows.h>

#include <mmsystem.h> // needs windows.h first

#include "runtime/sound/output_backend.h"
#include "runtime/sound/sound_log.h"
#include "runtime/sound/winmm/stream_events.h"

namespace rt::sound::winmm {
namespace {

static_assert(StreamEvents::kShortMessage == MEVT_SHORTMSG && StreamEvents::kTempo == MEVT_TEMPO &&
              StreamEvents::kNoOperation == MEVT_NOP);
static_assert(sizeof(DWORD) == sizeof(std::uint32_t));

// Four buffers of a quarter second each: a second queued ahead, four wake-ups a second.
constexpr int kStreamBuffers = 4;
constexpr DWORD kClosingWaitMs = 10;
constexpr int kClosingWaits = 20;

// 10 ms a block of wave data, eight blocks queued.
constexpr int kWaveBlockFrames = kOutputRate / 100;
constexpr int kWaveBuffers = 8;

bool isDone(const DWORD& flags, DWORD done) {
    // Written by the system's thread.
    return (static_cast<const volatile DWORD&>(flags) & done) != 0;
}

// What the driver refused, each kind logged once a run however often it comes back.
enum class Refusal : unsigned {
    Division,
    DivisionUnknown,
    Prepare,
    StreamOut,
    Restart,
    Stop,
    Reset,
    ShortMessage,
    Unprepare,
    HeldAtClose,
    Close,
};

class RefusalLog {
public:
    // True when the call succeeded.
    bool check(MMRESULT result, Refusal refusal, const char* call) {
        if (result == MMSYSERR_NOERROR)
            return true;
        note(refusal, QStringLiteral("%1 failed: error %2")
                          .arg(QLatin1String(call))
                          .arg(static_cast<unsigned>(result)));
        return false;
    }
    void note(Refusal refusal, const QString& text) {
        const unsigned bit = 1u << static_cast<unsigned>(refusal);
        if (logged_ & bit)
            return;
        logged_ |= bit;
        qCWarning(lcSound, "%s", qPrintable(text));
    }

private:
    unsigned logged_ = 0;
};

class MidiStream {
public:
    explicit MidiStream(RefusalLog& log) : log_(log) {}
    MidiStream(const MidiStream&) = delete;
    MidiStream& operator=(const MidiStream&) = delete;

    // False when there is no device, or it cannot be played in time: silence.
    bool open(HANDLE event) {
        UINT device = MIDI_MAPPER;
        if (midiStreamOpen(&stream_, &device, 1, reinterpret_cast<DWORD_PTR>(event), 0,
                           CALLBACK_EVENT) != MMSYSERR_NOERROR) {
            stream_ = nullptr; // no device, which is no refusal
            return false;
        }
        bool anyPrepared = false;
        if (agreeDivision()) {
            for (auto& buffer : buffers_) {
                buffer = std::make_unique<Buffer>();
                buffer->words.assign(StreamEvents::kBufferWords, 0);
                buffer->header.lpData = reinterpret_cast<LPSTR>(buffer->words.data());
                buffer->header.dwBufferLength =
                    static_cast<DWORD>(buffer->words.size() * sizeof(DWORD));
                buffer->prepared =
                    log_.check(midiOutPrepareHeader(out(), &buffer->header, sizeof(MIDIHDR)),
                               Refusal::Prepare, "midiOutPrepareHeader");
                anyPrepared = anyPrepared || buffer->prepared;
            }
        }
        if (!anyPrepared) {
            close();
            return false;
        }
        return true;
    }

    // A new playback from its beginning: every sounding note stops, and after an earlier one the
    // channels' programs and controllers go back to their defaults.
    void begin() {
        if (sounded_) {
            stopAndReset(); // hands every queued buffer back
            for (DWORD channel = 0; channel < 16; ++channel) {
                shortMessage(0xB0 | channel | (121 << 8));   // controllers
                shortMessage(0xC0 | channel);                // program 0
                shortMessage(0xE0 | channel | (0x40 << 16)); // bend centred
            }
        }
        sounded_ = false;
        restartDue_ = true;
        events_.begin();
    }

    // Queues every buffer the system has handed back with the sequencer's next events. A buffer
    // the system refuses goes out again with the next ones, its notes ended.
    void refill(midi::Sequencer& sequencer) {
        for (auto& buffer : buffers_) {
            if (!buffer->prepared || held(*buffer))
                continue;
            buffer->queued = false;
            const std::size_t used = events_.fill(buffer->words.data(), sequencer);
            if (used == 0)
                break;
            buffer->header.dwBytesRecorded = static_cast<DWORD>(used * sizeof(DWORD));
            buffer->header.dwFlags &= ~MHDR_DONE;
            if (!log_.check(midiStreamOut(stream_, &buffer->header, sizeof(MIDIHDR)),
                            Refusal::StreamOut, "midiStreamOut")) {
                events_.refused();
                continue;
            }
            buffer->queued = true;
            sounded_ = true;
        }
        if (restartDue_ && sounded_)
            restartDue_ =
                !log_.check(midiStreamRestart(stream_), Refusal::Restart, "midiStreamRestart");
    }

    ~MidiStream() { close(); }

private:
    struct Buffer {
        MIDIHDR header{};
        std::vector<std::uint32_t> words;
        bool prepared = false;
        bool queued = false;
    };
    HMIDIOUT out() const { return reinterpret_cast<HMIDIOUT>(stream_); }
    static bool held(const Buffer& buffer) {
        return buffer.queued && !isDone(buffer.header.dwFlags, MHDR_DONE);
    }

    // Ours, a tick a frame; where the driver refuses it, the one it keeps, read back.
    bool agreeDivision() {
        MIDIPROPTIMEDIV division{sizeof(MIDIPROPTIMEDIV), StreamEvents::kTicksPerQuarter};
        const bool set =
            log_.check(midiStreamProperty(stream_, reinterpret_cast<LPBYTE>(&division),
                                          MIDIPROP_SET | MIDIPROP_TIMEDIV),
                       Refusal::Division, "midiStreamProperty(MIDIPROP_SET | MIDIPROP_TIMEDIV)");
        division.dwTimeDiv = 0;
        if (!log_.check(midiStreamProperty(stream_, reinterpret_cast<LPBYTE>(&division),
                                           MIDIPROP_GET | MIDIPROP_TIMEDIV),
                        Refusal::DivisionUnknown,
                        "midiStreamProperty(MIDIPROP_GET | MIDIPROP_TIMEDIV)"))
            return set && events_.setDivision(StreamEvents::kTicksPerQuarter);
        if (events_.setDivision(division.dwTimeDiv))
            return true;
        log_.note(Refusal::DivisionUnknown,
                  QStringLiteral("the MIDI stream keeps a division of no time: %1")
                      .arg(static_cast<unsigned long>(division.dwTimeDiv)));
        return false;
    }

    void shortMessage(DWORD message) {
        log_.check(midiOutShortMsg(out(), message), Refusal::ShortMessage, "midiOutShortMsg");
    }

    void stopAndReset() {
        log_.check(midiStreamStop(stream_), Refusal::Stop, "midiStreamStop");
        log_.check(midiOutReset(out()), Refusal::Reset, "midiOutReset"); // every note off
    }

    // A header goes back to the heap only once the driver has handed it back and let it be
    // unprepared; one it keeps is left to it for good, since it may still write into it.
    void close() {
        if (!stream_)
            return;
        stopAndReset();
        for (int i = 0; i < kClosingWaits && std::any_of(std::begin(buffers_), std::end(buffers_),
                                                         [](const std::unique_ptr<Buffer>& buffer) {
                                                             return buffer && held(*buffer);
                                                         });
             ++i)
            Sleep(kClosingWaitMs);
        int kept = 0;
        for (auto& buffer : buffers_) {
            if (!buffer || !buffer->prepared)
                continue;
            if (held(*buffer) ||
                !log_.check(midiOutUnprepareHeader(out(), &buffer->header, sizeof(MIDIHDR)),
                            Refusal::Unprepare, "midiOutUnprepareHeader")) {
                static_cast<void>(buffer.release());
                ++kept;
            }
        }
        if (kept > 0)
            log_.note(Refusal::HeldAtClose,
                      QStringLiteral("the MIDI driver kept %1 buffers after the reset: left to it")
                          .arg(kept));
        log_.check(midiStreamClose(stream_), Refusal::Close, "midiStreamClose");
        stream_ = nullptr;
    }

    RefusalLog& log_;
    HMIDISTRM stream_ = nullptr;
    std::unique_ptr<Buffer> buffers_[kStreamBuffers];
    StreamEvents events_;
    bool restartDue_ = true;
    bool sounded_ = false;
};

class WaveOut {
public:
    explicit WaveOut(RefusalLog& log) : log_(log) {}
    WaveOut(const WaveOut&) = delete;
    WaveOut& operator=(const WaveOut&) = delete;

    bool open(HANDLE event) {
        WAVEFORMATEX format{};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = 2;
        format.nSamplesPerSec = kOutputRate;
        format.wBitsPerSample = 16;
        format.nBlockAlign = 4;
        format.nAvgBytesPerSec = kOutputRate * 4;
        if (waveOutOpen(&device_, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(event), 0,
                        CALLBACK_EVENT) != MMSYSERR_NOERROR) {
            device_ = nullptr;
            return false;
        }
        for (auto& buffer : buffers_) {
            buffer = std::make_unique<Buffer>();
            buffer->samples.assign(static_cast<std::size_t>(kWaveBlockFrames) * 2, 0);
            buffer->header.lpData = reinterpret_cast<LPSTR>(buffer->samples.data());
            buffer->header.dwBufferLength =
                static_cast<DWORD>(buffer->samples.size() * sizeof(std::int16_t));
            buffer->prepared =
                log_.check(waveOutPrepareHeader(device_, &buffer->header, sizeof(WAVEHDR)),
                           Refusal::Prepare, "waveOutPrepareHeader");
        }
        return true;
    }

    // Renders into every buffer the device has handed back and queues it again, until a sound
    // played once has ended.
    void refill(Playback& playback) {
        for (auto& buffer : buffers_) {
            if (!buffer->prepared || held(*buffer))
                continue;
            buffer->queued = false;
            if (playback.finished())
                return;
            playback.render(nullptr, left_, right_, kWaveBlockFrames);
            for (int i = 0; i < kWaveBlockFrames; ++i) {
                buffer->samples[2 * i] = toSample(left_[i]);
                buffer->samples[2 * i + 1] = toSample(right_[i]);
            }
            buffer->queued = log_.check(waveOutWrite(device_, &buffer->header, sizeof(WAVEHDR)),
                                        Refusal::StreamOut, "waveOutWrite");
        }
    }

    // As the MIDI stream's: a buffer the device keeps is never freed.
    ~WaveOut() {
        if (!device_)
            return;
        log_.check(waveOutReset(device_), Refusal::Reset, "waveOutReset"); // hands buffers back
        for (auto& buffer : buffers_)
            if (buffer->prepared &&
                (held(*buffer) ||
                 !log_.check(waveOutUnprepareHeader(device_, &buffer->header, sizeof(WAVEHDR)),
                             Refusal::Unprepare, "waveOutUnprepareHeader")))
                static_cast<void>(buffer.release());
        log_.check(waveOutClose(device_), Refusal::Close, "waveOutClose");
    }

private:
    static std::int16_t toSample(float value) {
        return static_cast<std::int16_t>(std::clamp(value, -1.0f, 1.0f) * 32767.0f);
    }
    struct Buffer {
        WAVEHDR header{};
        std::vector<std::int16_t> samples;
        bool prepared = false;
        bool queued = false;
    };
    static bool held(const Buffer& buffer) {
        return buffer.queued && !isDone(buffer.header.dwFlags, WHDR_DONE);
    }
    RefusalLog& log_;
    HWAVEOUT device_ = nullptr;
    std::unique_ptr<Buffer> buffers_[kWaveBuffers];
    float left_[kWaveBlockFrames];
    float right_[kWaveBlockFrames];
};

class WinmmBackend final : public OutputBackend {
public:
    WinmmBackend() : event_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    ~WinmmBackend() override {
        if (event_)
            CloseHandle(event_);
    }
    WinmmBackend(const WinmmBackend&) = delete;
    WinmmBackend& operator=(const WinmmBackend&) = delete;

    void wake() override {
        if (event_)
            SetEvent(event_);
    }

    void run(PlaybackFeed& feed) override {
        if (!event_)
            return;
        // Both close, every note off, before the run returns.
        std::unique_ptr<MidiStream> stream;
        std::unique_ptr<WaveOut> wave;
        std::unique_ptr<Playback> playing;
        bool midiMissing = false;
        bool waveMissing = false;
        while (!feed.shuttingDown()) {
            if (feed.takeChange(playing)) {
                wave.reset(); // opened again for the next wave sound only
                const bool isMidi = dynamic_cast<MidiPlayback*>(playing.get()) != nullptr;
                if (isMidi && !stream && !midiMissing) {
                    stream = std::make_unique<MidiStream>(refusals_);
                    if (!stream->open(event_)) {
                        stream.reset();
                        midiMissing = true; // no MIDI device: silence
                    }
                }
                if (stream)
                    stream->begin(); // what played before stops
                if (playing && !isMidi && !waveMissing) {
                    wave = std::make_unique<WaveOut>(refusals_);
                    if (!wave->open(event_)) {
                        wave.reset();
                        waveMissing = true;
                    }
                }
            }
            if (auto* midi = dynamic_cast<MidiPlayback*>(playing.get()); midi && stream)
                stream->refill(midi->sequencer());
            else if (playing && wave)
                wave->refill(*playing);
            WaitForSingleObject(event_, INFINITE);
        }
    }

private:
    HANDLE event_;
    RefusalLog refusals_;
};

} // namespace
} // namespace rt::sound::winmm

std::unique_ptr<rt::sound::OutputBackend> rt::sound::systemBackend() {
    return std::make_unique<winmm::WinmmBackend>();
}

// The sound backend on Windows. A MIDI tune goes to the MIDI mapper as a stream: the system
// times every event itself from buffers queued about a second ahead, and this thread wakes only
// to refill a buffer the system hands back. The stream's division and tempo make one tick one
// frame of the shared sequencer, whose offsets become the events' delta times unchanged, the
// repeat included. Wave data goes to waveOut, paced by the buffers it returns. Neither device
// is opened until there is something of its kind to play.
#include <algorithm>
#include <cstdint>
#include <vector>

#include <windows.h>

#include <mmsystem.h> // needs windows.h first

#include "runtime/sound/output_backend.h"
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

class MidiStream {
public:
    bool open(HANDLE event) {
        UINT device = MIDI_MAPPER;
        if (midiStreamOpen(&stream_, &device, 1, reinterpret_cast<DWORD_PTR>(event), 0,
                           CALLBACK_EVENT) != MMSYSERR_NOERROR) {
            stream_ = nullptr;
            return false;
        }
        MIDIPROPTIMEDIV division{sizeof(MIDIPROPTIMEDIV), StreamEvents::kTicksPerQuarter};
        midiStreamProperty(stream_, reinterpret_cast<LPBYTE>(&division),
                           MIDIPROP_SET | MIDIPROP_TIMEDIV);
        for (Buffer& buffer : buffers_) {
            buffer.words.assign(StreamEvents::kBufferWords, 0);
            buffer.header.lpData = reinterpret_cast<LPSTR>(buffer.words.data());
            buffer.header.dwBufferLength = static_cast<DWORD>(buffer.words.size() * sizeof(DWORD));
            midiOutPrepareHeader(out(), &buffer.header, sizeof(MIDIHDR));
        }
        return true;
    }
    bool isOpen() const { return stream_ != nullptr; }

    // A new playback from its beginning: every sounding note stops, and after an earlier one the
    // channels' programs and controllers go back to their defaults.
    void begin() {
        if (sounded_) {
            midiStreamStop(stream_); // hands every queued buffer back
            midiOutReset(out());
            for (DWORD channel = 0; channel < 16; ++channel) {
                midiOutShortMsg(out(), 0xB0 | channel | (121 << 8));   // controllers
                midiOutShortMsg(out(), 0xC0 | channel);                // program 0
                midiOutShortMsg(out(), 0xE0 | channel | (0x40 << 16)); // bend centred
            }
        }
        sounded_ = false;
        restartDue_ = true;
        events_.begin();
    }

    // Queues every buffer the system has handed back with the sequencer's next events.
    void refill(midi::Sequencer& sequencer) {
        for (Buffer& buffer : buffers_) {
            if (buffer.queued && !isDone(buffer.header.dwFlags, MHDR_DONE))
                continue;
            buffer.queued = false;
            const std::size_t used = events_.fill(buffer.words.data(), sequencer);
            if (used == 0)
                break;
            buffer.header.dwBytesRecorded = static_cast<DWORD>(used * sizeof(DWORD));
            buffer.header.dwFlags &= ~MHDR_DONE;
            buffer.queued =
                midiStreamOut(stream_, &buffer.header, sizeof(MIDIHDR)) == MMSYSERR_NOERROR;
            sounded_ = sounded_ || buffer.queued;
        }
        if (restartDue_ && sounded_) {
            midiStreamRestart(stream_);
            restartDue_ = false;
        }
    }

    ~MidiStream() {
        if (!stream_)
            return;
        midiStreamStop(stream_);
        midiOutReset(out()); // every note off
        // The buffers come back through the callback; the headers stay prepared until they have.
        for (int i = 0;
             i < kClosingWaits && std::any_of(std::begin(buffers_), std::end(buffers_),
                                              [](const Buffer& buffer) {
                                                  return buffer.queued &&
                                                         !isDone(buffer.header.dwFlags, MHDR_DONE);
                                              });
             ++i)
            Sleep(kClosingWaitMs);
        for (Buffer& buffer : buffers_)
            midiOutUnprepareHeader(out(), &buffer.header, sizeof(MIDIHDR));
        midiStreamClose(stream_);
    }

private:
    struct Buffer {
        MIDIHDR header{};
        std::vector<std::uint32_t> words;
        bool queued = false;
    };
    HMIDIOUT out() const { return reinterpret_cast<HMIDIOUT>(stream_); }

    HMIDISTRM stream_ = nullptr;
    Buffer buffers_[kStreamBuffers];
    StreamEvents events_;
    bool restartDue_ = true;
    bool sounded_ = false;
};

class WaveOut {
public:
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
        for (Buffer& buffer : buffers_) {
            buffer.samples.assign(static_cast<std::size_t>(kWaveBlockFrames) * 2, 0);
            buffer.header.lpData = reinterpret_cast<LPSTR>(buffer.samples.data());
            buffer.header.dwBufferLength =
                static_cast<DWORD>(buffer.samples.size() * sizeof(std::int16_t));
            waveOutPrepareHeader(device_, &buffer.header, sizeof(WAVEHDR));
        }
        return true;
    }
    bool isOpen() const { return device_ != nullptr; }

    // Renders into every buffer the device has handed back and queues it again, until a sound
    // played once has ended.
    void refill(Playback& playback) {
        for (Buffer& buffer : buffers_) {
            if (buffer.queued && !isDone(buffer.header.dwFlags, WHDR_DONE))
                continue;
            buffer.queued = false;
            if (playback.finished())
                return;
            playback.render(nullptr, left_, right_, kWaveBlockFrames);
            for (int i = 0; i < kWaveBlockFrames; ++i) {
                buffer.samples[2 * i] = toSample(left_[i]);
                buffer.samples[2 * i + 1] = toSample(right_[i]);
            }
            buffer.queued =
                waveOutWrite(device_, &buffer.header, sizeof(WAVEHDR)) == MMSYSERR_NOERROR;
        }
    }

    ~WaveOut() {
        if (!device_)
            return;
        waveOutReset(device_); // hands every queued buffer back
        for (Buffer& buffer : buffers_)
            waveOutUnprepareHeader(device_, &buffer.header, sizeof(WAVEHDR));
        waveOutClose(device_);
    }

private:
    static std::int16_t toSample(float value) {
        return static_cast<std::int16_t>(std::clamp(value, -1.0f, 1.0f) * 32767.0f);
    }
    struct Buffer {
        WAVEHDR header{};
        std::vector<std::int16_t> samples;
        bool queued = false;
    };
    HWAVEOUT device_ = nullptr;
    Buffer buffers_[kWaveBuffers];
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
                    stream = std::make_unique<MidiStream>();
                    if (!stream->open(event_)) {
                        stream.reset();
                        midiMissing = true; // no MIDI device: silence
                    }
                }
                if (stream)
                    stream->begin(); // what played before stops
                if (playing && !isMidi && !waveMissing) {
                    wave = std::make_unique<WaveOut>();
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
};

} // namespace
} // namespace rt::sound::winmm

std::unique_ptr<rt::sound::OutputBackend> rt::sound::systemBackend() {
    return std::make_unique<winmm::WinmmBackend>();
}

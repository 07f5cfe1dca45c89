// The sound backend on Windows: the system's own synthesiser through the MIDI mapper, wave data
// through waveOut. A thread of ours plays the sequence against the clock (waveOut's when it is
// open, else the steady clock), so a repeating tune restarts without a gap.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <windows.h>

#include <mmsystem.h> // needs windows.h first

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include "runtime/sound/audio_output.h"
#include "runtime/sound/soundfont.h"
#include "runtime/sound/synthesiser.h"

namespace rt::sound {

namespace {

// Set once the static AudioOutput is destroyed, so that ifAlive can turn away callers that run
// later during program exit. It lives outside the object because it must stay readable after it.
std::atomic<bool> outputGone{false};

// 10 ms a block: MIDI events go out at most that late; eight blocks queued for waveOut.
constexpr int kBlockFrames = kOutputRate / 100;
// Eight blocks of 441 frames are 3528 frames, so a rendered block is heard about 80 ms after it is
// queued.
constexpr int kWaveBuffers = 8;

HMIDIOUT midiOut(void* handle) {
    return static_cast<HMIDIOUT>(handle);
}

// Stereo 16-bit output through a fixed set of buffers that pass back and forth between this object
// and the device. A buffer may be written only while the device does not hold it; write waits for
// that, and this wait is what paces the worker's loop.
class WaveOut {
public:
    bool open() {
        // Auto-reset: each wait that succeeds consumes the signal, so write looks through the
        // buffers again after every wake-up.
        event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!event_)
            return false;
        WAVEFORMATEX format{};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = 2;
        format.nSamplesPerSec = kOutputRate;
        format.wBitsPerSample = 16;
        // Two channels of two bytes each make a frame of 4 bytes.
        format.nBlockAlign = 4;
        format.nAvgBytesPerSec = kOutputRate * 4;
        if (waveOutOpen(&device_, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(event_), 0,
                        CALLBACK_EVENT) != MMSYSERR_NOERROR) {
            device_ = nullptr;
            return false;
        }
        for (Buffer& buffer : buffers_) {
            // The header keeps a raw pointer to these samples, so the vector must not be resized
            // once the header is prepared.
            buffer.samples.assign(static_cast<std::size_t>(kBlockFrames) * 2, 0);
            buffer.header.lpData = reinterpret_cast<LPSTR>(buffer.samples.data());
            buffer.header.dwBufferLength =
                static_cast<DWORD>(buffer.samples.size() * sizeof(std::int16_t));
            waveOutPrepareHeader(device_, &buffer.header, sizeof(WAVEHDR));
        }
        // Every buffer queued with silence first, so that each block is rendered (and its MIDI
        // events sent) only as the device frees one, never in a burst at the start.
        for (Buffer& buffer : buffers_)
            buffer.queued =
                waveOutWrite(device_, &buffer.header, sizeof(WAVEHDR)) == MMSYSERR_NOERROR;
        return true;
    }
    bool isOpen() const { return device_ != nullptr; }

    // Waits for a free buffer, giving up when `stop` says so.
    template <class Stop> void write(const float* left, const float* right, Stop&& stop) {
        for (;;) {
            for (Buffer& buffer : buffers_) {
                // A buffer is free when the device has marked it done, or when the last attempt to
                // queue it failed and no mark will come.
                if (buffer.queued && !(buffer.header.dwFlags & WHDR_DONE))
                    continue;
                for (int i = 0; i < kBlockFrames; ++i) {
                    buffer.samples[2 * i] = toSample(left[i]);
                    buffer.samples[2 * i + 1] = toSample(right[i]);
                }
                buffer.queued =
                    waveOutWrite(device_, &buffer.header, sizeof(WAVEHDR)) == MMSYSERR_NOERROR;
                return;
            }
            // Asked only when no buffer is free; giving up here drops the block.
            if (stop())
                return;
            // The timeout bounds how long a shutdown can go unnoticed if the device stops
            // signalling.
            WaitForSingleObject(event_, 50);
        }
    }

    ~WaveOut() {
        if (device_) {
            // Headers cannot be unprepared while the device still holds them, so the reset has to
            // come first. The event is closed last because the device signals it until it is
            // closed.
            waveOutReset(device_); // hands every queued buffer back
            for (Buffer& buffer : buffers_)
                waveOutUnprepareHeader(device_, &buffer.header, sizeof(WAVEHDR));
            waveOutClose(device_);
        }
        if (event_)
            CloseHandle(event_);
    }

private:
    static std::int16_t toSample(float value) {
        // Clamping keeps loud samples from overflowing 16 bits: 1.5 becomes 32767 instead of
        // wrapping round.
        return static_cast<std::int16_t>(std::clamp(value, -1.0f, 1.0f) * 32767.0f);
    }
    struct Buffer {
        WAVEHDR header{};
        std::vector<std::int16_t> samples;
        bool queued = false;
    };
    HWAVEOUT device_ = nullptr;
    HANDLE event_ = nullptr;
    Buffer buffers_[kWaveBuffers];
};

} // namespace

// Windows brings its own General MIDI set; there is no SoundFont to find.
std::string findSoundFont() {
    return {};
}

void silenceSynthesiserLog() {}

// Neither argument matters here, since the system's synthesiser has its own sounds and settings.
// The result is null when the MIDI mapper cannot be opened.
std::unique_ptr<Synthesiser> Synthesiser::create(const std::string&, Options) {
    HMIDIOUT handle = nullptr;
    if (midiOutOpen(&handle, MIDI_MAPPER, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
        return nullptr;
    std::unique_ptr<Synthesiser> self(new Synthesiser);
    self->systemOut_ = handle;
    return self;
}

Synthesiser::~Synthesiser() {
    if (systemOut_) {
        midiOutReset(midiOut(systemOut_));
        midiOutClose(midiOut(systemOut_));
    }
}

void Synthesiser::send(const midi::Event& event) {
    // The status goes in the lowest byte and the data bytes above it: note-on 0x90, key 60,
    // velocity 100 packs to 0x643C90.
    const DWORD message = event.status | (DWORD{event.data1} << 8) | (DWORD{event.data2} << 16);
    midiOutShortMsg(midiOut(systemOut_), message);
}

void Synthesiser::reset() {
    midiOutReset(midiOut(systemOut_)); // every note off
    // The channel sits in the low four bits of the status: for channel 3 the first message is
    // 0x79B3, controller 121 with value 0, which resets all controllers.
    for (DWORD channel = 0; channel < 16; ++channel) {
        midiOutShortMsg(midiOut(systemOut_), 0xB0 | channel | (121 << 8));   // controllers
        midiOutShortMsg(midiOut(systemOut_), 0xC0 | channel);                // program 0
        midiOutShortMsg(midiOut(systemOut_), 0xE0 | channel | (0x40 << 16)); // bend centred
    }
}

// The system's synthesiser sounds by itself; the buffers carry no sound of it.
void Synthesiser::render(float* left, float* right, int frames) {
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
}

// What the callers' threads share with the worker. A caller leaves a playback in pending and sets
// changed; the worker moves it out under the lock and renders it without. The separate flag is
// needed because a null pending with changed set means silence, while changed unset means carry
// on.
struct AudioOutput::State {
    std::mutex mutex; // guards the fields up to `worker`
    std::condition_variable wake;
    std::unique_ptr<Playback> pending;
    bool changed = false;
    Token current = 0;
    Token lastToken = 0;
    bool started = false;
    bool shutDown = false;
    std::thread worker;

    void run();
};

// The worker's whole life: open the devices, then block by block take over a change, render, and
// hand the samples to waveOut. Both devices are opened, used and closed on this thread.
void AudioOutput::State::run() {
    std::unique_ptr<Synthesiser> synth = Synthesiser::create({});
    WaveOut wave;
    // One device is enough: without waveOut the steady clock paces the loop, and without MIDI wave
    // sounds still play.
    if (!wave.open() && !synth)
        return; // no device: silence
    std::unique_ptr<Playback> playing;
    std::vector<float> left(kBlockFrames), right(kBlockFrames);
    const auto block = std::chrono::microseconds(1'000'000LL * kBlockFrames / kOutputRate);
    auto due = std::chrono::steady_clock::now();
    const auto stopping = [this] {
        std::lock_guard lock(mutex);
        return shutDown;
    };
    for (;;) {
        // Declared outside the locked scope, so the old playback is destroyed after the mutex is
        // released and callers do not wait for it.
        std::unique_ptr<Playback> retired;
        {
            std::unique_lock lock(mutex);
            // Only the clock-paced case waits here; with waveOut open, write does the waiting.
            if (!wave.isOpen()) {
                wake.wait_until(lock, due, [this] { return shutDown || changed; });
                // A new playback starts its timetable now instead of inheriting the old one's
                // deadline.
                if (changed)
                    due = std::chrono::steady_clock::now();
            }
            if (shutDown)
                break;
            if (changed) {
                retired = std::move(playing);
                playing = std::move(pending);
                changed = false;
                if (synth)
                    synth->reset();
            }
        }
        if (playing) {
            playing->render(synth.get(), left.data(), right.data(), kBlockFrames);
        } else {
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
        }
        if (wave.isOpen())
            wave.write(left.data(), right.data(), stopping);
        // Adding to the previous deadline, not to the present time, stops delays from piling up:
        // after a wake-up 3 ms late the next wait is about 7 ms, not 10.
        due += block;
    }
    playing.reset();
    if (synth)
        synth->reset();
}

AudioOutput::AudioOutput() : state_(std::make_unique<State>()) {}

// The worker must be joined before the flag is set and state_ goes away, because it uses state_
// until it ends.
AudioOutput::~AudioOutput() {
    shutdown();
    outputGone = true;
}

AudioOutput& AudioOutput::instance() {
    static AudioOutput output;
    return output;
}

// Before the first use this constructs the output, through instance; null comes only after its
// destruction.
AudioOutput* AudioOutput::ifAlive() {
    return outputGone ? nullptr : &instance();
}

// Replaces whatever plays or waits and returns the token that stop needs. Tokens count up from 1,
// so 0 can stand for nothing playing; it is also the answer after shutdown, when the playback is
// simply dropped.
AudioOutput::Token AudioOutput::play(std::unique_ptr<Playback> playback) {
    bool first = false;
    Token token = 0;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->shutDown)
            return 0;
        state_->pending = std::move(playback);
        state_->changed = true;
        token = state_->current = ++state_->lastToken;
        // True for the first call alone, so the worker's start is requested once.
        first = !std::exchange(state_->started, true);
    }
    state_->wake.notify_all();
    if (first)
        startSoon();
    return token;
}

// Opening the devices waits until the GUI thread's event loop runs, once the window is shown.
void AudioOutput::startSoon() {
    // The launch may run later than the request, so it checks again under the lock that no
    // shutdown has come in between and that no worker exists.
    auto launch = [state = state_.get()] {
        std::lock_guard lock(state->mutex);
        if (!state->shutDown && !state->worker.joinable())
            state->worker = std::thread([state] { state->run(); });
    };
    QCoreApplication* application = QCoreApplication::instance();
    // Other threads, and programs without an application object, start the worker at once.
    if (application && QThread::currentThread() == application->thread())
        QTimer::singleShot(0, application, launch);
    else
        launch();
}

// Stops only the playback the token belongs to: if play gave 1 and then 2, stop(1) changes nothing
// and the newer sound goes on.
void AudioOutput::stop(Token token) {
    std::unique_ptr<Playback> dropped;
    {
        std::lock_guard lock(state_->mutex);
        if (token == 0 || token != state_->current)
            return;
        // Moving pending out leaves it null, which the worker takes as silence; the dropped
        // playback is destroyed after the lock is released.
        dropped = std::move(state_->pending);
        state_->changed = true;
        state_->current = 0;
    }
    state_->wake.notify_all();
}

// A sound that ends by itself keeps its token here; play, stop and shutdown are what change it.
AudioOutput::Token AudioOutput::playing() const {
    std::lock_guard lock(state_->mutex);
    return state_->current;
}

void AudioOutput::shutdown() {
    std::thread worker;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->shutDown)
            return;
        state_->shutDown = true;
        state_->current = 0;
        // The thread is moved out and joined without the lock, because the worker needs the mutex
        // to see shutDown and joining under it would deadlock.
        worker = std::move(state_->worker);
    }
    state_->wake.notify_all();
    if (worker.joinable())
        worker.join();
    // Releases a playback the worker never picked up. No lock is needed: the worker has ended, and
    // play and stop no longer touch pending.
    state_->pending.reset();
}

void shutdownAudio() {
    if (AudioOutput* output = AudioOutput::ifAlive())
        output->shutdown();
}

} // namespace rt::sound

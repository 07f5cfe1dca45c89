#include "runtime/sound/audio_output.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibrary>
#include <QThread>
#include <QTimer>
#include <QWindow>
#ifdef TESSIVO_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

#include "runtime/sound/fluidsynth_functions.h"
#include "runtime/sound/soundfont.h"

namespace rt::sound {
namespace {

std::atomic<bool> outputGone{false};

// Tried in this order: PulseAudio also serves PipeWire desktops; ALSA where no server runs.
constexpr const char* kDrivers[] = {"pulseaudio", "alsa"};
// About 23 ms a period at 44.1 kHz: short enough for an immediate start, long enough for a
// busy machine.
constexpr int kPeriodFrames = 1024;

#ifdef TESSIVO_HAVE_ALSA
constexpr int kAlsaSoVersion = 2;

void ignoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}
#endif

// ALSA writes its own complaints to the standard error output when no card answers. FluidSynth
// has already loaded the library; looked up, it stays out of the program's start like FluidSynth.
void silenceAlsaLog() {
#ifdef TESSIVO_HAVE_ALSA
    QLibrary alsa(QStringLiteral("asound"), kAlsaSoVersion);
    using SetHandler = decltype(&::snd_lib_error_set_handler);
    if (auto setHandler = reinterpret_cast<SetHandler>(alsa.resolve("snd_lib_error_set_handler")))
        setHandler(&ignoreAlsaMessage);
#endif
}

} // namespace

struct AudioOutput::State {
    std::mutex mutex; // guards the fields up to `starter`
    std::unique_ptr<Playback> pending;
    bool changed = false;
    Token current = 0;
    Token lastToken = 0;
    bool started = false;
    bool shutDown = false;

    std::thread starter;
    // Written by the starter before the driver exists, then read only by the driver's thread.
    std::unique_ptr<Synthesiser> synth;
    std::unique_ptr<Playback> playing;
    fluid_settings_t* driverSettings = nullptr;
    fluid_audio_driver_t* driver = nullptr;

    void start();
    void render(float* left, float* right, int frames);
    static int callback(void* data, int len, int nfx, float* fx[], int nout, float* out[]);
};

void AudioOutput::State::start() {
    const FluidSynthFunctions* f = fluidSynth();
    if (!f)
        return;
    silenceSynthesiserLog();
    silenceAlsaLog();
    synth = Synthesiser::create(findSoundFont());
    driverSettings = f->newSettings();
    if (!driverSettings)
        return;
    f->setNumber(driverSettings, "synth.sample-rate", kOutputRate);
    f->setInteger(driverSettings, "audio.period-size", kPeriodFrames);
    f->setInteger(driverSettings, "audio.periods", 4);
    f->setString(driverSettings, "audio.pulseaudio.media-role", "music");
    for (const char* name : kDrivers) {
        f->setString(driverSettings, "audio.driver", name);
        driver = f->newAudioDriver(driverSettings, &State::callback, this);
        if (driver)
            break;
    }
}

int AudioOutput::State::callback(void* data, int len, int, float*[], int nout, float* out[]) {
    if (nout >= 2)
        static_cast<State*>(data)->render(out[0], out[1], len);
    return FLUID_OK;
}

void AudioOutput::State::render(float* left, float* right, int frames) {
    std::unique_ptr<Playback> retired;
    {
        std::lock_guard lock(mutex);
        if (changed) {
            retired = std::move(playing);
            playing = std::move(pending);
            changed = false;
            if (synth)
                synth->reset();
        }
    }
    // With nothing to play the driver's buffers stay as it gave them: silent.
    if (playing)
        playing->render(synth.get(), left, right, frames);
}

AudioOutput::AudioOutput() : state_(std::make_unique<State>()) {}

AudioOutput::~AudioOutput() {
    shutdown();
    outputGone = true;
}

AudioOutput& AudioOutput::instance() {
    static AudioOutput output;
    return output;
}

AudioOutput* AudioOutput::ifAlive() {
    return outputGone ? nullptr : &instance();
}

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
        first = !std::exchange(state_->started, true);
    }
    if (first)
        startSoon();
    return token;
}

namespace {

// Holds a start back until the GUI thread has drawn every window it is showing: the SoundFont
// and the device are wanted right after the first paint, not during it.
class AfterFirstPaint : public QObject {
public:
    AfterFirstPaint(QCoreApplication* application, std::function<void()> start)
        : QObject(application), start_(std::move(start)) {
        application->installEventFilter(this);
        // A window that is never drawn (minimised, or a platform without one) delays no tune.
        QTimer::singleShot(kLongestWait, this, [this] { startNow(); });
        check();
    }

    bool eventFilter(QObject* object, QEvent* event) override {
        // The paint runs inside the expose event's delivery: look once it is over.
        if (event->type() == QEvent::Expose && object->isWindowType())
            QTimer::singleShot(0, this, [this] { check(); });
        return false;
    }

private:
    static constexpr int kLongestWait = 1000; // ms

    void check() {
        const QList<QWindow*> windows = QGuiApplication::topLevelWindows();
        const bool waiting = std::any_of(windows.begin(), windows.end(), [](QWindow* window) {
            return window->isVisible() && !window->isExposed();
        });
        if (!waiting)
            startNow();
    }

    void startNow() {
        if (auto start = std::exchange(start_, nullptr))
            start();
        deleteLater();
    }

    std::function<void()> start_;
};

} // namespace

// Opening the device and loading the SoundFont compete with the GUI thread for the CPU and the
// libraries' locks; called from the GUI thread, they wait until its event loop runs and the
// window it shows has been drawn.
void AudioOutput::startSoon() {
    auto launch = [state = state_.get()] {
        std::lock_guard lock(state->mutex);
        if (!state->shutDown && !state->starter.joinable())
            state->starter = std::thread([state] { state->start(); });
    };
    QCoreApplication* application = QCoreApplication::instance();
    if (application && QThread::currentThread() == application->thread())
        QTimer::singleShot(0, application, [application, launch] {
            if (qobject_cast<QGuiApplication*>(application))
                new AfterFirstPaint(application, launch);
            else
                launch();
        });
    else
        launch();
}

void AudioOutput::stop(Token token) {
    std::unique_ptr<Playback> dropped;
    std::lock_guard lock(state_->mutex);
    if (token == 0 || token != state_->current)
        return;
    dropped = std::move(state_->pending);
    state_->changed = true;
    state_->current = 0;
}

AudioOutput::Token AudioOutput::playing() const {
    std::lock_guard lock(state_->mutex);
    return state_->current;
}

void AudioOutput::shutdown() {
    std::thread starter;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->shutDown)
            return;
        state_->shutDown = true; // no starter is launched after this
        state_->current = 0;
        starter = std::move(state_->starter);
    }
    if (starter.joinable())
        starter.join();
    // Both exist only once the library has been loaded.
    if (state_->driver)
        fluidSynth()->deleteAudioDriver(state_->driver); // no callback runs after this
    state_->driver = nullptr;
    if (state_->driverSettings)
        fluidSynth()->deleteSettings(state_->driverSettings);
    state_->driverSettings = nullptr;
    state_->playing.reset();
    state_->pending.reset();
    state_->synth.reset();
}

void shutdownAudio() {
    if (AudioOutput* output = AudioOutput::ifAlive())
        output->shutdown();
}

} // namespace rt::sound

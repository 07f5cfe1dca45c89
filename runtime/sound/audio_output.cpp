#include "runtime/sound/audio_output.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include "runtime/sound/output_backend.h"

namespace rt::sound {
namespace {

std::atomic<bool> outputGone{false};
AudioOutput* processOutput = nullptr;

} // namespace

struct AudioOutput::State final : PlaybackFeed {
    std::mutex mutex; // guards the fields up to `worker`
    std::unique_ptr<Playback> pending;
    bool changed = false;
    Token current = 0;
    Token lastToken = 0;
    bool started = false;
    bool shutDown = false;
    std::thread worker;
    // Made with the output, destroyed at shutdown once the worker has ended.
    std::unique_ptr<OutputBackend> backend;

    bool takeChange(std::unique_ptr<Playback>& playing) override {
        std::unique_ptr<Playback> retired;
        std::lock_guard lock(mutex);
        if (!changed)
            return false;
        retired = std::exchange(playing, std::move(pending));
        changed = false;
        return true;
    }
    bool shuttingDown() override {
        std::lock_guard lock(mutex);
        return shutDown;
    }
    // With the lock held.
    void changedLocked() {
        changed = true;
        if (backend)
            backend->wake();
    }
};

AudioOutput::AudioOutput(std::unique_ptr<OutputBackend> backend)
    : state_(std::make_unique<State>()) {
    state_->backend = std::move(backend);
}

AudioOutput::~AudioOutput() {
    shutdown();
    if (this == processOutput)
        outputGone = true;
}

AudioOutput& AudioOutput::instance() {
    static AudioOutput output(systemBackend());
    [[maybe_unused]] static const bool known = (processOutput = &output, true);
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
        state_->changedLocked();
        token = state_->current = ++state_->lastToken;
        first = !std::exchange(state_->started, true);
    }
    if (first)
        startSoon();
    return token;
}

namespace {

// Holds a start back until the GUI thread has drawn every window it is showing: the device (and
// on Linux the SoundFont) are wanted right after the first paint, not during it.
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

// Opening the device competes with the GUI thread for the CPU and the libraries' locks; called
// from the GUI thread, it waits until its event loop runs and the window it shows has been drawn.
void AudioOutput::startSoon() {
    auto launch = [state = state_.get()] {
        std::lock_guard lock(state->mutex);
        if (!state->shutDown && !state->worker.joinable() && state->backend)
            state->worker = std::thread([state] { state->backend->run(*state); });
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
    state_->changedLocked();
    state_->current = 0;
}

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
        state_->shutDown = true; // no worker is launched after this, and no wake
        state_->current = 0;
        if (state_->backend)
            state_->backend->wake();
        worker = std::move(state_->worker);
    }
    if (worker.joinable())
        worker.join();
    state_->backend.reset(); // closes the device
    state_->pending.reset();
}

void shutdownAudio() {
    if (AudioOutput* output = AudioOutput::ifAlive())
        output->shutdown();
}

} // namespace rt::sound

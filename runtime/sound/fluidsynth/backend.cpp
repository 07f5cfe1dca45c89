// The sound backend on Linux: FluidSynth renders the playbacks with a SoundFont in the callback
// of its own PulseAudio or ALSA driver, splitting each period at the events' frames.
#include <memory>

#include <QLibrary>
#ifdef TESSIVO_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

#include "runtime/sound/fluidsynth/fluid_synthesiser.h"
#include "runtime/sound/fluidsynth/fluidsynth_functions.h"
#include "runtime/sound/fluidsynth/soundfont.h"
#include "runtime/sound/output_backend.h"

namespace rt::sound::fluidsynth {
namespace {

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

class FluidSynthBackend final : public OutputBackend {
public:
    FluidSynthBackend() = default;
    FluidSynthBackend(const FluidSynthBackend&) = delete;
    FluidSynthBackend& operator=(const FluidSynthBackend&) = delete;

    // The driver's thread renders from here on; run returns once it is open.
    void run(PlaybackFeed& feed) override {
        const FluidSynthFunctions* f = fluidSynth();
        if (!f)
            return;
        silenceSynthesiserLog();
        silenceAlsaLog();
        synth_ = FluidSynthesiser::create(findSoundFont());
        renderer_ = std::make_unique<FeedRenderer>(feed, synth_.get());
        settings_ = f->newSettings();
        if (!settings_)
            return;
        f->setNumber(settings_, "synth.sample-rate", kOutputRate);
        f->setInteger(settings_, "audio.period-size", kPeriodFrames);
        f->setInteger(settings_, "audio.periods", 4);
        f->setString(settings_, "audio.pulseaudio.media-role", "music");
        for (const char* name : kDrivers) {
            f->setString(settings_, "audio.driver", name);
            driver_ = f->newAudioDriver(settings_, &FluidSynthBackend::callback, this);
            if (driver_)
                break;
        }
    }

    ~FluidSynthBackend() override {
        // Both exist only once the library has been loaded.
        if (driver_)
            fluidSynth()->deleteAudioDriver(driver_); // no callback runs after this
        if (settings_)
            fluidSynth()->deleteSettings(settings_);
    }

private:
    static int callback(void* data, int len, int, float*[], int nout, float* out[]) {
        if (nout >= 2)
            static_cast<FluidSynthBackend*>(data)->renderer_->render(out[0], out[1], len);
        return FLUID_OK;
    }

    // Written by run before the driver exists, then used only by the driver's thread.
    std::unique_ptr<FluidSynthesiser> synth_;
    std::unique_ptr<FeedRenderer> renderer_;
    fluid_settings_t* settings_ = nullptr;
    fluid_audio_driver_t* driver_ = nullptr;
};

} // namespace
} // namespace rt::sound::fluidsynth

std::unique_ptr<rt::sound::OutputBackend> rt::sound::systemBackend() {
    return std::make_unique<fluidsynth::FluidSynthBackend>();
}

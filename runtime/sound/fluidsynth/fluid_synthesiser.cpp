/*
 * Plays MIDI events through FluidSynth, whose functions are looked up at run time into one table
 * shared by the whole process. create() fetches that table, quiets the log, fills in the settings,
 * builds the synthesiser from them and loads the SoundFont. After that send() turns events into
 * FluidSynth calls and render() draws the resulting sound. FluidSynth's own locking is switched
 * off, so calls on one object must not overlap.
 */
#include "runtime/sound/fluidsynth/fluid_synthesiser.h"

#include <QLibrary>

#include "runtime/sound/fluidsynth/fluidsynth_functions.h"

namespace rt::sound::fluidsynth {

namespace {
// FluidSynth's default of 0.2 leaves a General MIDI tune far below other programs' sound.
constexpr double kGain = 1.0;
// FluidSynth 2's library.
constexpr int kFluidSynthSoVersion = 3;
constexpr int kGompSoVersion = 1;

// The pointer type comes from the table's field, so the compiler cannot tell whether the name
// belongs to it; a wrong pairing shows only when called.
template <class Function> bool resolve(QLibrary& library, Function& function, const char* name) {
    function = reinterpret_cast<Function>(library.resolve(name));
    return function != nullptr;
}

FluidSynthFunctions* loadFluidSynth() {
    // Never destroyed: a sound thread may still be starting while the process exits.
    static QLibrary* const library =
        new QLibrary(QStringLiteral("fluidsynth"), kFluidSynthSoVersion);
    if (!library->load())
        return nullptr;
    static FluidSynthFunctions f;
    // The chain stops at the first missing symbol and leaves the later fields null. An incomplete
    // table is therefore withheld: callers test the table, not each function.
    const bool complete = resolve(*library, f.setLogFunction, "fluid_set_log_function") &&
                          resolve(*library, f.newSettings, "new_fluid_settings") &&
                          resolve(*library, f.deleteSettings, "delete_fluid_settings") &&
                          resolve(*library, f.setNumber, "fluid_settings_setnum") &&
                          resolve(*library, f.setInteger, "fluid_settings_setint") &&
                          resolve(*library, f.setString, "fluid_settings_setstr") &&
                          resolve(*library, f.newSynth, "new_fluid_synth") &&
                          resolve(*library, f.deleteSynth, "delete_fluid_synth") &&
                          resolve(*library, f.loadSoundFont, "fluid_synth_sfload") &&
                          resolve(*library, f.noteOn, "fluid_synth_noteon") &&
                          resolve(*library, f.noteOff, "fluid_synth_noteoff") &&
                          resolve(*library, f.keyPressure, "fluid_synth_key_pressure") &&
                          resolve(*library, f.controlChange, "fluid_synth_cc") &&
                          resolve(*library, f.programChange, "fluid_synth_program_change") &&
                          resolve(*library, f.channelPressure, "fluid_synth_channel_pressure") &&
                          resolve(*library, f.pitchBend, "fluid_synth_pitch_bend") &&
                          resolve(*library, f.allSoundsOff, "fluid_synth_all_sounds_off") &&
                          resolve(*library, f.systemReset, "fluid_synth_system_reset") &&
                          resolve(*library, f.writeFloat, "fluid_synth_write_float") &&
                          resolve(*library, f.newAudioDriver, "new_fluid_audio_driver2") &&
                          resolve(*library, f.deleteAudioDriver, "delete_fluid_audio_driver");
    return complete ? &f : nullptr;
}

// FluidSynth loads a SoundFont's samples in an OpenMP team as large as the machine, whose
// workers then spin on every core while the window is being drawn. One thread loads a small
// SoundFont quickly enough; the setting holds for teams started from the calling thread only.
void loadOnThisThreadAlone() {
    static QLibrary* const openMp = new QLibrary(QStringLiteral("gomp"), kGompSoVersion);
    using SetThreads = void (*)(int);
    // Null when the library or the symbol is absent; the font then loads with OpenMP's usual team.
    if (auto setThreads = reinterpret_cast<SetThreads>(openMp->resolve("omp_set_num_threads")))
        setThreads(1);
}

} // namespace

const FluidSynthFunctions* fluidSynth() {
    // Initialised once even when threads race for it. A failed load is remembered too: later calls
    // get nullptr without another try.
    static const FluidSynthFunctions* const functions = loadFluidSynth();
    return functions;
}

void silenceSynthesiserLog() {
    const FluidSynthFunctions* f = fluidSynth();
    if (!f)
        return;
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
        f->setLogFunction(level, nullptr, nullptr);
}

std::unique_ptr<FluidSynthesiser> FluidSynthesiser::create(const std::string& soundFont,
                                                           Options options) {
    const FluidSynthFunctions* f = fluidSynth();
    if (soundFont.empty() || !f)
        return nullptr;
    // Before the first FluidSynth object, so that trouble while making one stays quiet too.
    silenceSynthesiserLog();
    // From here on an early return destroys the half-built object, and the destructor frees
    // whatever it holds by then.
    std::unique_ptr<FluidSynthesiser> self(new FluidSynthesiser);
    self->f_ = f;
    self->settings_ = f->newSettings();
    if (!self->settings_)
        return nullptr;
    // All settings go in before newSynth(), which reads them as it builds.
    f->setNumber(self->settings_, "synth.sample-rate", options.sampleRate);
    f->setNumber(self->settings_, "synth.gain", kGain);
    f->setInteger(self->settings_, "synth.reverb.active", options.effects ? 1 : 0);
    f->setInteger(self->settings_, "synth.chorus.active", options.effects ? 1 : 0);
    // Our own thread calls the synthesiser; no lock needed inside it.
    f->setInteger(self->settings_, "synth.threadsafe-api", 0);
    // Rendering stays on the audio thread, with no helper threads of FluidSynth's own.
    f->setInteger(self->settings_, "synth.cpu-cores", 1);
    self->synth_ = f->newSynth(self->settings_);
    if (!self->synth_)
        return nullptr;
    loadOnThisThreadAlone();
    // The 1 makes the channels pick their presets anew, now from this font.
    if (f->loadSoundFont(self->synth_, soundFont.c_str(), 1) == FLUID_FAILED)
        return nullptr;
    return self;
}

FluidSynthesiser::~FluidSynthesiser() {
    // The synthesiser goes first, since it still refers to its settings. Either may be null after
    // a failed create().
    if (synth_)
        f_->deleteSynth(synth_);
    if (settings_)
        f_->deleteSettings(settings_);
}

void FluidSynthesiser::send(const midi::Event& event) {
    // The low four bits are the channel, the high four the kind of message: 0x93 is a note-on for
    // channel 3.
    const int channel = event.status & 0x0F;
    const int key = event.data1;
    const int value = event.data2;
    switch (event.status & 0xF0) {
    case 0x80:
        f_->noteOff(synth_, channel, key);
        break;
    case 0x90:
        // In MIDI a note-on with velocity 0 means note-off.
        if (value == 0)
            f_->noteOff(synth_, channel, key);
        else
            f_->noteOn(synth_, channel, key, value);
        break;
    case 0xA0:
        f_->keyPressure(synth_, channel, key, value);
        break;
    case 0xB0:
        f_->controlChange(synth_, channel, key, value);
        break;
    case 0xC0:
        f_->programChange(synth_, channel, key);
        break;
    case 0xD0:
        f_->channelPressure(synth_, channel, key);
        break;
    case 0xE0:
        // Two seven-bit halves, low one first, make a value from 0 to 16383: data bytes 0 and 64
        // give 8192, the centre.
        f_->pitchBend(synth_, channel, key | (value << 7));
        break;
    default:
        break;
    }
}

void FluidSynthesiser::reset() {
    // Channel -1 stands for all channels.
    f_->allSoundsOff(synth_, -1);
    f_->systemReset(synth_);
}

void FluidSynthesiser::render(float* left, float* right, int frames) {
    // Offset 0 and step 1 for each side fill two separate buffers, not an interleaved one. With no
    // frames asked for, both stay untouched.
    if (frames > 0)
        f_->writeFloat(synth_, frames, left, 0, 1, right, 0, 1);
}

} // namespace rt::sound::fluidsynth

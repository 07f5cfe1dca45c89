#pragma once
// The part of the audio output that differs by system: a backend opens the system's device and
// plays what the front hands it. One implementation per system, chosen by CMake.
#include <memory>

#include "runtime/sound/playback.h"

namespace rt::sound {

// The front's side, safe to call from any thread.
class PlaybackFeed {
public:
    // When the playback has changed since the last call: `playing` becomes the new one (null for
    // silence), the old one is destroyed outside the front's lock, and the answer is true. The
    // backend then resets its synthesiser.
    virtual bool takeChange(std::unique_ptr<Playback>& playing) = 0;
    virtual bool shuttingDown() = 0;

protected:
    ~PlaybackFeed() = default;
};

class OutputBackend {
public:
    // Closes the device; no callback of its runs after this.
    virtual ~OutputBackend() = default;
    // On the front's thread, once: opens the device and plays. Returns when the device renders on
    // a thread of its own, or when the feed shuts down; with no device, at once.
    virtual void run(PlaybackFeed& feed) = 0;
    // The front changed the playback or shuts down: a run that waits looks again. Called with the
    // front's lock held, from any thread; it must not block.
    virtual void wake() {}
};

// This system's backend; it opens nothing until run.
std::unique_ptr<OutputBackend> systemBackend();

// What a backend whose device asks for frames does in its callback: takes the feed's changes and
// renders the current playback through the synthesiser (which may be null: no SoundFont).
class FeedRenderer {
public:
    FeedRenderer(PlaybackFeed& feed, Synthesiser* synth) : feed_(feed), synth_(synth) {}
    // Overwrites both buffers; silence when nothing plays.
    void render(float* left, float* right, int frames);

private:
    PlaybackFeed& feed_;
    Synthesiser* synth_;
    std::unique_ptr<Playback> playing_;
};

} // namespace rt::sound

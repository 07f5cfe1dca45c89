/*
 * Fills one block for a device callback, first taking over a changed playback and resetting the
 * synthesiser so that the old tune's notes do not carry into the new one.
 */
#include "runtime/sound/output_backend.h"

#include <algorithm>

namespace rt::sound {

void FeedRenderer::render(float* left, float* right, int frames) {
    if (feed_.takeChange(playing_) && synth_)
        synth_->reset();
    if (playing_) {
        playing_->render(synth_, left, right, frames);
        return;
    }
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
}

} // namespace rt::sound

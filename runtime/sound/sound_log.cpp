/*
 * Defines the sound category; by default only warnings and worse appear.
 */
#include "runtime/sound/sound_log.h"

namespace rt::sound {

Q_LOGGING_CATEGORY(lcSound, "tessivo.sound", QtWarningMsg)

} // namespace rt::sound

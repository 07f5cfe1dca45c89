#pragma once
// The sound layer's logging category, "tessivo.sound": a device or driver that refuses what the
// program asks says so here, once for each kind of refusal.
#include <QLoggingCategory>

namespace rt::sound {

Q_DECLARE_LOGGING_CATEGORY(lcSound)

} // namespace rt::sound

#include "resources/embedded.h"

// Stands in until the generated data is embedded.
std::span<const unsigned char> tessivo::embedded::programIcon() { return {}; }

/*
 * Turns each error code of the core into a short lower-case English phrase through a single
 * switch, with no state kept.
 */
#include "runtime/core/result.h"

namespace rt {

// The result points to a string literal, so it stays valid for the whole run and must not be
// freed.
const char* toString(Error error) {
    switch (error) {
    case Error::NotFound:
        return "not found";
    case Error::Unreadable:
        return "unreadable";
    case Error::Empty:
        return "empty";
    case Error::Unrecognised:
        return "unrecognised format";
    case Error::Truncated:
        return "truncated";
    case Error::Corrupt:
        return "corrupt";
    case Error::TooLarge:
        return "too large";
    case Error::Unsupported:
        return "unsupported variant";
    case Error::WriteFailed:
        return "write failed";
    case Error::OutOfMemory:
        return "out of memory";
    case Error::InvalidArgument:
        return "invalid argument";
    case Error::Stopped:
        return "stopped as the program ends";
    }
    // Reached by a value that matches no case, such as a new enumerator not yet added above.
    return "unknown error";
}

} // namespace rt

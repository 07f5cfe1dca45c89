#pragma once
// One error convention for the core: functions return a Result (or std::optional where the only
// failure is "nothing"), never throw.
#include <utility>
#include <variant>

namespace rt {

enum class Error {
    NotFound,     // no such file
    Unreadable,   // the file exists but could not be read
    Empty,        // no bytes where bytes were needed
    Unrecognised, // not one of the formats we know
    Truncated,    // the data ends before its own lengths say it does
    Corrupt,      // a field holds a value the format does not allow
    TooLarge,     // over our limits, or more than the remaining bytes can hold
    Unsupported,  // a valid variant we do not decode
    WriteFailed,  // creating, writing or replacing a file failed
    OutOfMemory,
    InvalidArgument, // a caller's value outside what the call takes (a negative size)
    Stopped,         // left unfinished because the program is ending
};

const char* toString(Error error);

template <class T> class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::move(value)) {}
    Result(Error error) : state_(error) {}
    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return std::get<0>(state_); }
    T& value() & { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    Error error() const { return std::get<1>(state_); }
    // For callers to whom every failure means the same: nothing.
    T valueOr(T fallback) const& { return ok() ? value() : std::move(fallback); }
    T valueOr(T fallback) && { return ok() ? std::move(*this).value() : std::move(fallback); }

private:
    std::variant<T, Error> state_;
};

struct Done {};
using Status = Result<Done>;
inline Status success() {
    return Done{};
}

} // namespace rt

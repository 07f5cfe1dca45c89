#pragma once
// Byte blocks and a bounds-checked reader that every format parser shares. A read past the end
// never touches memory: it fails, and the failure sticks, so that a parser reads a run of fields
// and checks ok() once before it uses any of them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include <QByteArray>

namespace rt {

using Bytes = QByteArray; // a byte block; an empty one stands for "no bytes"

inline std::span<const std::uint8_t> asSpan(const Bytes& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
            static_cast<std::size_t>(bytes.size())};
}

class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> data) : data_(data) {}

    // False once any read, skip or seek has failed; every read after that yields nothing.
    bool ok() const { return !failed_; }
    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return data_.size() - pos_; }
    bool atEnd() const { return pos_ >= data_.size(); }
    bool has(std::size_t count) const { return count <= remaining(); }

    std::optional<std::uint8_t> u8() {
        if (failed_ || !has(1))
            return fail<std::uint8_t>();
        return data_[pos_++];
    }
    std::optional<std::uint16_t> u16le() { return little<std::uint16_t>(2); }
    std::optional<std::uint32_t> u32le() { return little<std::uint32_t>(4); }
    std::optional<std::uint16_t> u16be() { return big<std::uint16_t>(2); }
    std::optional<std::uint32_t> u32be() { return big<std::uint32_t>(4); }

    // The next count bytes, consumed.
    std::optional<std::span<const std::uint8_t>> take(std::size_t count) {
        if (failed_ || !has(count))
            return fail<std::span<const std::uint8_t>>();
        auto part = data_.subspan(pos_, count);
        pos_ += count;
        return part;
    }
    bool skip(std::size_t count) {
        if (failed_ || !has(count)) {
            markFailed();
            return false;
        }
        pos_ += count;
        return true;
    }
    bool seek(std::size_t offset) {
        if (failed_ || offset > data_.size()) {
            markFailed();
            return false;
        }
        pos_ = offset;
        return true;
    }

private:
    void markFailed() {
        failed_ = true;
        pos_ = data_.size();
    }
    template <class T> std::optional<T> fail() {
        markFailed();
        return std::nullopt;
    }
    template <class T> std::optional<T> little(std::size_t n) {
        if (failed_ || !has(n))
            return fail<T>();
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < n; ++i)
            v |= std::uint32_t{data_[pos_ + i]} << (8 * i);
        pos_ += n;
        return static_cast<T>(v);
    }
    template <class T> std::optional<T> big(std::size_t n) {
        if (failed_ || !has(n))
            return fail<T>();
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < n; ++i)
            v = (v << 8) | data_[pos_ + i];
        pos_ += n;
        return static_cast<T>(v);
    }

    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
    bool failed_ = false;
};

} // namespace rt

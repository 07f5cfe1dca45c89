#pragma once
// Byte blocks and a bounds-checked reader that every format parser shares. A read past the end
// never touches memory: it fails and leaves the reader exhausted.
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

    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return data_.size() - pos_; }
    bool atEnd() const { return pos_ >= data_.size(); }
    bool has(std::size_t count) const { return count <= remaining(); }

    std::optional<std::uint8_t> u8() {
        if (!has(1))
            return fail<std::uint8_t>();
        return data_[pos_++];
    }
    std::optional<std::uint16_t> u16le() { return little<std::uint16_t>(2); }
    std::optional<std::uint32_t> u32le() { return little<std::uint32_t>(4); }
    std::optional<std::uint16_t> u16be() { return big<std::uint16_t>(2); }
    std::optional<std::uint32_t> u32be() { return big<std::uint32_t>(4); }

    // The next count bytes, consumed.
    std::optional<std::span<const std::uint8_t>> take(std::size_t count) {
        if (!has(count))
            return fail<std::span<const std::uint8_t>>();
        auto part = data_.subspan(pos_, count);
        pos_ += count;
        return part;
    }
    bool skip(std::size_t count) {
        if (!has(count)) {
            pos_ = data_.size();
            return false;
        }
        pos_ += count;
        return true;
    }
    bool seek(std::size_t offset) {
        if (offset > data_.size())
            return false;
        pos_ = offset;
        return true;
    }

private:
    template <class T> std::optional<T> fail() {
        pos_ = data_.size();
        return std::nullopt;
    }
    template <class T> std::optional<T> little(std::size_t n) {
        if (!has(n))
            return fail<T>();
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < n; ++i)
            v |= std::uint32_t{data_[pos_ + i]} << (8 * i);
        pos_ += n;
        return static_cast<T>(v);
    }
    template <class T> std::optional<T> big(std::size_t n) {
        if (!has(n))
            return fail<T>();
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < n; ++i)
            v = (v << 8) | data_[pos_ + i];
        pos_ += n;
        return static_cast<T>(v);
    }

    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
};

} // namespace rt

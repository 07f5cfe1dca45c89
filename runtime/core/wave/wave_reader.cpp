/*
 * Decodes a RIFF WAVE byte block into interleaved float samples. readWave checks the two tags,
 * then walks the chunks until it has a data chunk; readFormat turns the "fmt " chunk met on the
 * way into a Format or an error. Only after the frame layout and the total size have passed their
 * checks is the sample buffer allocated and filled through sampleAt. The bytes are viewed through
 * spans, not copied, so they must stay alive during the call.
 */
#include "runtime/core/wave/wave_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "runtime/core/bytes.h"

namespace rt::wave {
namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
constexpr int kMaxChannels = 8;
constexpr std::uint32_t kMinRate = 1000;
constexpr std::uint32_t kMaxRate = 384000;

// The reference to a five-char array admits only four-letter literals, whose closing zero is not
// compared. The size test comes first so that memcmp stays inside the block.
bool startsWith(std::span<const std::uint8_t> bytes, std::size_t at, const char (&tag)[5]) {
    return bytes.size() >= at + 4 && std::memcmp(bytes.data() + at, tag, 4) == 0;
}

struct Format {
    std::uint16_t tag = 0;
    int channels = 0;
    std::uint32_t rate = 0;
    int bits = 0;
    int blockAlign = 0;
};

// The reads are collected first and checked together: no optional is dereferenced before ok() has
// confirmed them. Bytes of the chunk beyond the fields read here are ignored.
Result<Format> readFormat(std::span<const std::uint8_t> chunk) {
    ByteReader reader(chunk);
    Format format;
    const auto tag = reader.u16le();        // wFormatTag
    const auto channels = reader.u16le();   // nChannels
    const auto rate = reader.u32le();       // nSamplesPerSec
    reader.skip(4);                         // nAvgBytesPerSec: derived, not trusted
    const auto blockAlign = reader.u16le(); // nBlockAlign: bytes of one frame
    const auto bits = reader.u16le();       // wBitsPerSample
    if (!reader.ok())
        return Error::Truncated;
    format.tag = *tag;
    if (format.tag == kFormatExtensible) {
        // cbSize, wValidBitsPerSample, dwChannelMask, then the sub-format GUID, whose first two
        // bytes are the plain format tag.
        reader.skip(2 + 2 + 4);
        const auto subFormat = reader.u16le();
        if (!reader.ok())
            return Error::Truncated;
        // From here on the tag is the plain one, so the checks below and sampleAt need not know
        // the extensible form.
        format.tag = *subFormat;
    }
    format.channels = *channels;
    format.rate = *rate;
    format.bits = *bits;
    format.blockAlign = *blockAlign;
    if (format.tag != kFormatPcm && format.tag != kFormatFloat)
        return Error::Unsupported;
    if (format.channels < 1 || format.channels > kMaxChannels)
        return Error::Unsupported;
    if (format.rate < kMinRate || format.rate > kMaxRate)
        return Error::Unsupported;
    const bool pcmBits =
        format.bits == 8 || format.bits == 16 || format.bits == 24 || format.bits == 32;
    // PCM may have any of the four widths, float only 32 bits; sampleAt relies on this, as its
    // default branch takes everything else for 32 bits.
    if (format.tag == kFormatPcm ? !pcmBits : format.bits != 32)
        return Error::Unsupported;
    // Frames must be packed without gaps, because readWave steps through them by sample width
    // alone: 16-bit stereo needs 2 * 2 = 4 bytes.
    if (format.blockAlign != format.channels * (format.bits / 8))
        return Error::Corrupt;
    return format;
}

// Reads bits / 8 bytes at p, little-endian whatever the machine, so the caller guarantees that
// many. Integers are divided by the size of their negative range: 16-bit 0x8000 gives -1, 0x7FFF
// just under 1.
float sampleAt(const std::uint8_t* p, const Format& format) {
    switch (format.bits) {
    case 8:
        return (static_cast<float>(p[0]) - 128.0f) / 128.0f; // 8-bit data is unsigned
    case 16:
        return static_cast<float>(static_cast<std::int16_t>(p[0] | (p[1] << 8))) / 32768.0f;
    case 24: {
        const std::uint32_t u = p[0] | (p[1] << 8) | (std::uint32_t{p[2]} << 16);
        // Shifting up puts the 24-bit sign at bit 31, and shifting back down spreads it: FF FF FF
        // becomes 0xFFFFFF00, then -1.
        const auto s = static_cast<std::int32_t>(u << 8) >> 8;
        return static_cast<float>(s) / 8388608.0f;
    }
    default: {
        const std::uint32_t u =
            p[0] | (p[1] << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
        if (format.tag == kFormatFloat) {
            float f;
            std::memcpy(&f, &u, sizeof f);
            // Infinities and NaN become silence and louder values are clamped, which keeps the
            // -1..1 range of WaveSound::samples.
            return std::isfinite(f) ? std::clamp(f, -1.0f, 1.0f) : 0.0f;
        }
        return static_cast<float>(static_cast<double>(static_cast<std::int32_t>(u)) / 2147483648.0);
    }
    }
}

} // namespace

Result<WaveSound> readWave(std::span<const std::uint8_t> bytes) {
    if (!startsWith(bytes, 0, "RIFF") || !startsWith(bytes, 8, "WAVE"))
        return Error::Unrecognised;
    ByteReader reader(bytes);
    reader.skip(12);
    std::optional<Format> format;
    std::optional<std::span<const std::uint8_t>> data;
    // The first data chunk ends the walk, so whatever follows it is not looked at. Of several
    // format chunks before it, the last one counts.
    while (!reader.atEnd() && !data) {
        const auto id = reader.take(4);
        const auto length = reader.u32le();
        if (!reader.ok())
            return Error::Truncated;
        // The RIFF size field is often wrong; a data chunk cut short plays what is there.
        const bool isData = std::memcmp(id->data(), "data", 4) == 0;
        const std::size_t available = std::min<std::size_t>(*length, reader.remaining());
        if (!isData && available < *length)
            return Error::Truncated;
        const auto body = reader.take(available);
        if (std::memcmp(id->data(), "fmt ", 4) == 0) {
            auto read = readFormat(*body);
            if (!read)
                return read.error();
            format = read.value();
        } else if (isData) {
            if (!format)
                return Error::Corrupt; // the format must come first
            data = body;
        }
        if (*length % 2 == 1)
            reader.skip(1); // chunks are padded to even lengths
    }
    if (!format || !data)
        return Error::Corrupt;

    const std::size_t bytesPerSample = static_cast<std::size_t>(format->bits / 8);
    const std::size_t frameBytes = bytesPerSample * static_cast<std::size_t>(format->channels);
    // A partial frame at the end is dropped: 10 bytes of 16-bit stereo make 2 frames, 4 samples.
    // The divisor cannot be zero, as readFormat requires at least one channel and 8 bits. An empty
    // data chunk gives a valid sound without samples.
    const std::size_t frames = data->size() / frameBytes;
    const std::uint64_t samples =
        std::uint64_t{frames} * static_cast<std::uint64_t>(format->channels);
    // The limit counts samples over all channels and is tested before the resize, so a huge block
    // is refused without allocating for it.
    if (samples > kMaxWaveSamples)
        return Error::TooLarge;

    WaveSound sound;
    sound.channels = format->channels;
    sound.sampleRate = static_cast<int>(format->rate);
    sound.samples.resize(static_cast<std::size_t>(samples));
    const std::uint8_t* p = data->data();
    for (std::size_t i = 0; i < sound.samples.size(); ++i, p += bytesPerSample)
        sound.samples[i] = sampleAt(p, *format);
    return sound;
}

} // namespace rt::wave

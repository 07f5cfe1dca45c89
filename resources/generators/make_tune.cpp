// Writes the background tune: the traditional folk song 茉莉花 (Jasmine Flower), set for a flute
// over a plucked accompaniment, as a Standard MIDI File of format 1, three tracks and 480 ticks
// per quarter note, padded with a text event to exactly the size the program carries.
//
// Build and run:  cmake --build build --target regenerate_tune
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kFileSize = 8589;
constexpr int kDivision = 480;
constexpr int kEighth = kDivision / 2;
constexpr int kMicrosecondsPerQuarter = 833333; // 72 quarter notes a minute
constexpr int kTonic = 65;                      // 1 = F4

constexpr int kFluteChannel = 0;
constexpr int kKotoChannel = 1;
constexpr int kFluteProgram = 73; // General MIDI, counted from 0
constexpr int kKotoProgram = 107;
constexpr int kVerses = 2;

using Bytes = std::vector<std::uint8_t>;

void putVlq(Bytes& out, std::uint32_t value) {
    std::uint8_t groups[4];
    int count = 0;
    do {
        groups[count++] = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0 && count < 4);
    while (count > 1)
        out.push_back(static_cast<std::uint8_t>(groups[--count] | 0x80));
    out.push_back(groups[0]);
}

void putBe(Bytes& out, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

class Track {
public:
    void meta(std::uint32_t delta, std::uint8_t type, std::string_view data) {
        putVlq(bytes_, delta);
        bytes_.push_back(0xFF);
        bytes_.push_back(type);
        putVlq(bytes_, static_cast<std::uint32_t>(data.size()));
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        running_ = 0; // meta events cancel running status
    }
    void channel(std::uint32_t delta, std::uint8_t status, std::uint8_t a, int b = -1) {
        putVlq(bytes_, delta);
        if (status != running_)
            bytes_.push_back(status);
        running_ = status;
        bytes_.push_back(a);
        if (b >= 0)
            bytes_.push_back(static_cast<std::uint8_t>(b));
    }
    // Note off as a note on with velocity 0, so running status carries the whole part.
    void note(std::uint32_t delta, int channelNumber, int key, int velocity, int length) {
        const auto status = static_cast<std::uint8_t>(0x90 | channelNumber);
        channel(delta, status, static_cast<std::uint8_t>(key), velocity);
        channel(static_cast<std::uint32_t>(length), status, static_cast<std::uint8_t>(key), 0);
    }
    void end(std::uint32_t delta) { meta(delta, 0x2F, {}); }
    std::size_t chunkSize() const { return 8 + bytes_.size(); }
    void appendChunk(Bytes& out) const {
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        putBe(out, static_cast<std::uint32_t>(bytes_.size()), 4);
        out.insert(out.end(), bytes_.begin(), bytes_.end());
    }

private:
    Bytes bytes_;
    std::uint8_t running_ = 0;
};

// A note of the melody: scale degree in the numbered notation (1..7, 0 a rest), octave shift,
// length in eighths.
struct Note {
    int degree;
    int octave;
    int eighths;
};

int keyOf(const Note& n) {
    static constexpr int kSemitones[] = {0, 0, 2, 4, 5, 7, 9, 11};
    return kTonic + kSemitones[n.degree] + 12 * n.octave;
}

// 好一朵茉莉花 ... in 2/4, four eighths a bar.
const std::vector<Note> kMelody = {
    {3, 0, 1},  {3, 0, 1},  {5, 0, 1}, {6, 0, 1}, {1, 1, 1}, {1, 1, 1}, {6, 0, 1}, {5, 0, 1},
    {5, 0, 1},  {6, 0, 1},  {5, 0, 2}, //
    {3, 0, 1},  {3, 0, 1},  {5, 0, 1}, {6, 0, 1}, {1, 1, 1}, {1, 1, 1}, {6, 0, 1}, {5, 0, 1},
    {5, 0, 1},  {6, 0, 1},  {5, 0, 2},                                                        //
    {5, 0, 2},  {5, 0, 2},  {5, 0, 1}, {3, 0, 1}, {5, 0, 1}, {6, 0, 1}, {6, 0, 2}, {5, 0, 2}, //
    {3, 0, 1},  {2, 0, 1},  {3, 0, 1}, {5, 0, 1}, {3, 0, 1}, {2, 0, 1}, {1, 0, 1}, {1, 0, 1},
    {2, 0, 1},  {1, 0, 1},  {1, 0, 2}, //
    {3, 0, 1},  {2, 0, 1},  {1, 0, 1}, {3, 0, 1}, {2, 0, 3}, {3, 0, 1}, {5, 0, 2}, {6, 0, 1},
    {1, 1, 1},  {5, 0, 2}, //
    {2, 0, 1},  {3, 0, 1},  {5, 0, 1}, {2, 0, 1}, {3, 0, 1}, {2, 0, 1}, {1, 0, 1}, {6, -1, 1},
    {5, -1, 2}, {6, -1, 1}, {1, 0, 1}, {2, 0, 3}, {3, 0, 1}, {1, 0, 1}, {2, 0, 1}, {1, 0, 1},
    {6, -1, 1}, {5, -1, 6}, //
};

// One chord root (scale degree) per bar of the melody's 22 bars, for the accompaniment.
const std::vector<int> kBarRoots = {1, 1, 5, 1, 1, 5, 5, 1, 6, 1, 1,
                                    1, 1, 2, 1, 5, 5, 6, 2, 1, 5, 5};

Track tempoTrack() {
    Track t;
    t.meta(0, 0x03, "Jasmine Flower");
    t.meta(0, 0x02, "Traditional Chinese folk song, public domain; arrangement by Tessivo");
    t.meta(0, 0x58, std::string("\x02\x01\x18\x08", 4)); // 2/4, a click a quarter
    t.meta(0, 0x59, std::string("\xFF\x00", 2));         // F major: one flat
    std::string tempo;
    tempo.push_back(static_cast<char>(kMicrosecondsPerQuarter >> 16));
    tempo.push_back(static_cast<char>((kMicrosecondsPerQuarter >> 8) & 0xFF));
    tempo.push_back(static_cast<char>(kMicrosecondsPerQuarter & 0xFF));
    t.meta(0, 0x51, tempo);
    return t;
}

int melodyEighths() {
    int total = 0;
    for (const Note& n : kMelody)
        total += n.eighths;
    return total;
}

Track fluteTrack() {
    Track t;
    t.meta(0, 0x03, "Flute");
    t.channel(0, 0xC0 | kFluteChannel, kFluteProgram);
    t.channel(0, 0xB0 | kFluteChannel, 7, 100); // volume
    t.channel(0, 0xB0 | kFluteChannel, 91, 40); // reverb send
    std::uint32_t rest = 0;
    int position = 0;
    for (int verse = 0; verse < kVerses; ++verse)
        for (const Note& n : kMelody) {
            const int length = n.eighths * kEighth;
            if (n.degree == 0) {
                rest += static_cast<std::uint32_t>(length);
            } else {
                // Stressed on the beat, slightly detached so repeated notes are heard.
                const int velocity = (position % 2 == 0 ? 88 : 74) + 6 * verse;
                const int sounding = length - kEighth / 8;
                t.note(rest, kFluteChannel, keyOf(n), velocity, sounding);
                rest = static_cast<std::uint32_t>(length - sounding);
            }
            position += n.eighths;
        }
    t.end(rest);
    return t;
}

Track kotoTrack() {
    Track t;
    t.meta(0, 0x03, "Koto");
    t.channel(0, 0xC0 | kKotoChannel, kKotoProgram);
    t.channel(0, 0xB0 | kKotoChannel, 7, 80);
    t.channel(0, 0xB0 | kKotoChannel, 10, 40); // a little to the left
    const int sixteenth = kEighth / 2;
    const int barsPerVerse = melodyEighths() / 4;
    const int bars = kVerses * barsPerVerse;
    // Root, fifth, octave, fifth in sixteenths under a low root held for the bar.
    for (int bar = 0; bar < bars; ++bar) {
        const auto barOfVerse = static_cast<std::size_t>(bar % barsPerVerse);
        const int rootDegree = kBarRoots[barOfVerse];
        const int root = keyOf({rootDegree, -1, 0});
        const bool last = bar == bars - 1;
        const auto status = static_cast<std::uint8_t>(0x90 | kKotoChannel);
        t.channel(0, status, static_cast<std::uint8_t>(root - 12), 70);
        if (last) {
            t.channel(0, status, static_cast<std::uint8_t>(root), 60);
            t.channel(static_cast<std::uint32_t>(4 * kEighth), status,
                      static_cast<std::uint8_t>(root - 12), 0);
            t.channel(0, status, static_cast<std::uint8_t>(root), 0);
            break;
        }
        // The second verse adds the third of the chord (minor on 2, 3 and 6).
        const int third = rootDegree == 2 || rootDegree == 3 || rootDegree == 6 ? 3 : 4;
        const int pattern[] = {0, 7, 12, 7, 0, 7, 12, bar < barsPerVerse ? 7 : 12 + third};
        for (int i = 0; i < 8; ++i) {
            const int velocity = i % 4 == 0 ? 64 : 50;
            t.note(0, kKotoChannel, root + pattern[i], velocity, sixteenth);
        }
        t.channel(0, status, static_cast<std::uint8_t>(root - 12), 0);
    }
    t.end(0);
    return t;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.mid\n", argv[0]);
        return 2;
    }
    // Flute and koto stay together only if the melody fills whole bars, one root each.
    if (melodyEighths() % 4 != 0 ||
        kBarRoots.size() != static_cast<std::size_t>(melodyEighths() / 4)) {
        std::fprintf(stderr, "the melody has %d eighths for %zu bars\n", melodyEighths(),
                     kBarRoots.size());
        return 1;
    }
    Track first = tempoTrack();
    const Track flute = fluteTrack();
    const Track koto = kotoTrack();

    // The header, the three chunks, the end of the first track (00 FF 2F 00) and the padding
    // text event: delta 0, FF 01, VLQ length, text.
    const std::size_t music = 14 + first.chunkSize() + flute.chunkSize() + koto.chunkSize() + 4 + 2;
    const std::string note = "Background music of Tessivo. ";
    std::size_t textLength = 0;
    for (std::size_t lengthBytes = 1; lengthBytes <= 4; ++lengthBytes) {
        const std::size_t fixed = music + 1 + lengthBytes;
        if (fixed > kFileSize)
            break;
        const std::size_t candidate = kFileSize - fixed;
        Bytes vlq;
        putVlq(vlq, static_cast<std::uint32_t>(candidate));
        if (vlq.size() == lengthBytes) {
            textLength = candidate;
            break;
        }
    }
    if (textLength < note.size()) {
        std::fprintf(stderr, "the music is too long for %zu bytes\n", kFileSize);
        return 1;
    }
    std::string padding = note;
    padding.resize(textLength, ' ');
    first.meta(0, 0x01, padding);
    first.end(0);

    Bytes file = {'M', 'T', 'h', 'd'};
    putBe(file, 6, 4);
    putBe(file, 1, 2); // format 1
    putBe(file, 3, 2); // three tracks
    putBe(file, kDivision, 2);
    first.appendChunk(file);
    flute.appendChunk(file);
    koto.appendChunk(file);
    if (file.size() != kFileSize) {
        std::fprintf(stderr, "wrote %zu bytes instead of %zu\n", file.size(), kFileSize);
        return 1;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()),
              static_cast<std::streamsize>(file.size()));
    return out ? 0 : 1;
}

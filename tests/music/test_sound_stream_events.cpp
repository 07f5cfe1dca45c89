// The Windows backend's MIDI stream buffers, decoded as the system reads them: the tempo first,
// then every message at the tick of its frame, across buffers, windows, silences and repeats.
#include <QTest>

#include <memory>
#include <vector>

#include "resources/embedded.h"
#include "runtime/core/midi/midi_sequencer.h"
#include "runtime/sound/winmm/stream_events.h"

using rt::midi::Event;
using rt::midi::Sequence;
using rt::sound::winmm::StreamEvents;

namespace {

constexpr int kRate = 44100;
constexpr int kMostFills = 100000;

std::int64_t frameOf(std::int64_t us) {
    return (us * kRate + 500000) / 1000000;
}

// Every message with its absolute tick, and what the buffers looked like.
struct Decoded {
    QList<QList<qint64>> messages; // tick, status, data 1, data 2
    qint64 ticks = 0;              // where the last event stands
    int buffers = 0;
    qsizetype mostMessages = 0; // in one buffer
    int noOperations = 0;
    bool tempoFirst = false;
};

Decoded decode(const std::shared_ptr<const Sequence>& sequence, bool repeat, qint64 untilTick) {
    rt::midi::Sequencer sequencer(sequence, repeat, kRate);
    StreamEvents events;
    events.begin();
    Decoded out;
    std::vector<std::uint32_t> words(StreamEvents::kBufferWords);
    for (int fill = 0; fill < kMostFills && out.ticks < untilTick; ++fill) {
        const std::size_t used = events.fill(words.data(), sequencer);
        if (used == 0)
            break;
        ++out.buffers;
        qsizetype messages = 0;
        for (std::size_t at = 0; at + StreamEvents::kWordsAnEvent <= used;
             at += StreamEvents::kWordsAnEvent) {
            out.ticks += words[at];
            const std::uint32_t code = words[at + 2] >> 24;
            const std::uint32_t parameters = words[at + 2] & 0x00FFFFFF;
            if (fill == 0 && at == 0)
                out.tempoFirst = code == StreamEvents::kTempo && words[at] == 0 &&
                                 parameters == StreamEvents::kMicrosecondsPerQuarter;
            if (code == StreamEvents::kNoOperation)
                ++out.noOperations;
            if (code != StreamEvents::kShortMessage)
                continue;
            ++messages;
            out.messages << QList<qint64>{out.ticks, parameters & 0xFF, (parameters >> 8) & 0xFF,
                                          parameters >> 16};
        }
        out.mostMessages = std::max(out.mostMessages, messages);
    }
    return out;
}

std::shared_ptr<const Sequence> sequenceOf(const QList<qint64>& eventUs, qint64 endUs) {
    auto sequence = std::make_shared<Sequence>();
    int key = 0;
    for (qint64 us : eventUs)
        sequence->events.push_back(Event{us, 0x90, static_cast<std::uint8_t>(key++ % 128), 64});
    sequence->endUs = endUs;
    return sequence;
}

std::shared_ptr<const Sequence> tune() {
    auto read = rt::midi::readSmf(resources::backgroundTune());
    return read ? std::make_shared<const Sequence>(std::move(read).value()) : nullptr;
}

} // namespace

class TestStreamEvents : public QObject {
    Q_OBJECT
private slots:
    void everyMessageAtTheTickOfItsFrame_data();
    void everyMessageAtTheTickOfItsFrame();
    void embeddedTuneOverTwoPasses();
};

void TestStreamEvents::everyMessageAtTheTickOfItsFrame_data() {
    QTest::addColumn<QList<qint64>>("eventUs");
    QTest::addColumn<qint64>("endUs");
    QTest::addColumn<bool>("repeat");
    QTest::addColumn<int>("passes");          // decoded
    QTest::addColumn<bool>("silenceCarried"); // by a no-op event
    QTest::addColumn<qsizetype>("mostMessages");
    QTest::newRow("a few events, repeating")
        << QList<qint64>{0, 1, 22, 250000, 250023, 999999} << qint64{1000000} << true << 3 << false
        << qsizetype{4}; // the last event at the end of a pass, and the next pass's first three
    QTest::newRow("ten seconds of silence between two events")
        << QList<qint64>{0, 10000000} << qint64{10000000} << true << 2 << true << qsizetype{2};
    QList<qint64> crowded(5000, 0);
    crowded << 1000000;
    QTest::newRow("more events at once than a buffer holds")
        << crowded << qint64{1000000} << false << 1 << false
        << qsizetype{StreamEvents::kMaxBufferMessages};
}

void TestStreamEvents::everyMessageAtTheTickOfItsFrame() {
    QFETCH(QList<qint64>, eventUs);
    QFETCH(qint64, endUs);
    QFETCH(bool, repeat);
    QFETCH(int, passes);
    QFETCH(bool, silenceCarried);
    QFETCH(qsizetype, mostMessages);
    const auto sequence = sequenceOf(eventUs, endUs);
    const qint64 pass = frameOf(endUs);
    const Decoded decoded = decode(sequence, repeat, pass * passes);
    QVERIFY(decoded.tempoFirst);
    QList<QList<qint64>> expected;
    for (int p = 0; p < passes; ++p)
        for (const Event& event : sequence->events)
            expected << QList<qint64>{p * pass + frameOf(event.timeUs), event.status, event.data1,
                                      event.data2};
    QCOMPARE(decoded.messages.mid(0, expected.size()), expected);
    if (!repeat)
        QCOMPARE(decoded.messages.size(), expected.size()); // then nothing more
    QCOMPARE(decoded.noOperations > 0, silenceCarried);
    QCOMPARE(decoded.mostMessages, mostMessages);
}

void TestStreamEvents::embeddedTuneOverTwoPasses() {
    const auto sequence = tune();
    QVERIFY(sequence);
    const qint64 pass = frameOf(sequence->endUs);
    const Decoded decoded = decode(sequence, true, 2 * pass);
    QList<QList<qint64>> expected;
    for (int p = 0; p < 2; ++p)
        for (const Event& event : sequence->events)
            expected << QList<qint64>{p * pass + frameOf(event.timeUs), event.status, event.data1,
                                      event.data2};
    QCOMPARE(decoded.messages.mid(0, expected.size()), expected);
}

QTEST_APPLESS_MAIN(TestStreamEvents)
#include "test_sound_stream_events.moc"

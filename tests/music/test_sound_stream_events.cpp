// The Windows backend's MIDI stream buffers, decoded as the system reads them: the tempo first,
// then every message at the tick of its frame, across buffers, windows, silences and repeats.
#include <QTest>

#include <limits>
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
// Bounds the loop in decode(), so a stream that never reaches its last tick fails a comparison
// instead of hanging the test.
constexpr int kMostFills = 100000;

// Rounds to the nearest frame by adding half a million before the division. 1 us gives 544100 /
// 1000000 = frame 0, 22 us gives 1470200 / 1000000 = frame 1, and 999999 us already lands on frame
// 44100, the end of a one-second pass. Times are expected to be zero or more.
std::int64_t frameOf(std::int64_t us) {
    return (us * kRate + 500000) / 1000000;
}

// Every message with its absolute tick, and what the buffers looked like.
struct Decoded {
    QList<QList<qint64>> messages; // tick, status, data 1, data 2
    // The running sum of the deltas of every accepted event, not of the messages alone; decode()
    // compares it with its limit.
    qint64 ticks = 0;              // where the last event stands
    int buffers = 0;
    qsizetype mostMessages = 0; // in one buffer
    int noOperations = 0;
    // Stays false when the division is refused or nothing is decoded, so a test that checks it
    // also notices an empty result.
    bool tempoFirst = false;
};

// The tick nearest a frame for a stream of that many ticks a second (a fraction).
qint64 tickOf(qint64 frame, qint64 ticksPerSecond, qint64 divisor) {
    // The divisor goes into the denominator so that a rate such as 3000000 / 1001 stays exact in
    // integers. Half the denominator is added to round to nearest: at 9600 ticks a second, frame 1
    // gives 31650 / 44100 = 0 and frame 3 gives 50850 / 44100 = 1.
    const qint64 per = kRate * divisor;
    return (frame * ticksPerSecond + per / 2) / per;
}

// `refusedFill`: the fill whose words the system does not take (-1: none); its messages are
// left out and counted in `refused`.
Decoded decode(const std::shared_ptr<const Sequence>& sequence, bool repeat, qint64 untilTick,
               std::uint32_t division = StreamEvents::kTicksPerQuarter, int refusedFill = -1,
               QList<QList<qint64>>* refused = nullptr) {
    // The sequencer supplies the messages and fill() draws on it, so its position carries over
    // from one buffer to the next.
    rt::midi::Sequencer sequencer(sequence, repeat, kRate);
    StreamEvents events;
    if (!events.setDivision(division))
        return {};
    events.begin();
    Decoded out;
    std::vector<std::uint32_t> words(StreamEvents::kBufferWords);
    // The limit is looked at only between buffers, so the last one may run past untilTick. Callers
    // that repeat the sequence therefore compare just the leading part of the messages.
    for (int fill = 0; fill < kMostFills && out.ticks < untilTick; ++fill) {
        const std::size_t used = events.fill(words.data(), sequencer);
        // No words used means the stream has ended, which is how a sequence that does not repeat
        // leaves the loop.
        if (used == 0)
            break;
        // A refused buffer adds neither to the ticks nor to the buffer count, since it is never
        // played. Later deltas must therefore make up the lost time by themselves, and the tempo
        // check falls on the first buffer that is accepted.
        if (fill == refusedFill) {
            events.refused();
            // The tick is stored as 0 because only status and data are used later to find these
            // messages in the sequence.
            for (std::size_t at = 0; refused && at + StreamEvents::kWordsAnEvent <= used;
                 at += StreamEvents::kWordsAnEvent)
                if (words[at + 2] >> 24 == StreamEvents::kShortMessage)
                    *refused << QList<qint64>{0, words[at + 2] & 0xFF, (words[at + 2] >> 8) & 0xFF,
                                              (words[at + 2] >> 16) & 0xFF};
            continue;
        }
        ++out.buffers;
        qsizetype messages = 0;
        // Word 0 of an event is the delta in ticks; word 2 holds the event code in its top byte
        // and the parameters in the lower 24 bits. For a short message, parameters of 0x403C90
        // mean status 0x90, data 0x3C and 0x40, lowest byte first.
        for (std::size_t at = 0; at + StreamEvents::kWordsAnEvent <= used;
             at += StreamEvents::kWordsAnEvent) {
            // Added before the kind of event is looked at, because the delta of a tempo or no-op
            // event moves the time on as well.
            out.ticks += words[at];
            const std::uint32_t code = words[at + 2] >> 24;
            const std::uint32_t parameters = words[at + 2] & 0x00FFFFFF;
            // The tempo has to be the very first event, with no delta, since the length of each
            // later tick depends on it.
            if (out.buffers == 1 && at == 0)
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

// Makes one note-on per time given. The key goes up by one each time and wraps after 127, so
// neighbouring events at the same time differ and a swap of two of them would show.
std::shared_ptr<const Sequence> sequenceOf(const QList<qint64>& eventUs, qint64 endUs) {
    auto sequence = std::make_shared<Sequence>();
    int key = 0;
    for (qint64 us : eventUs)
        sequence->events.push_back(Event{us, 0x90, static_cast<std::uint8_t>(key++ % 128), 64});
    sequence->endUs = endUs;
    return sequence;
}

// Gives null when the embedded tune cannot be read; callers verify the pointer before using it.
std::shared_ptr<const Sequence> tune() {
    auto read = rt::midi::readSmf(resources::backgroundTune());
    return read ? std::make_shared<const Sequence>(std::move(read).value()) : nullptr;
}

} // namespace

// The tests work out the expected ticks from the sequence by plain arithmetic and compare them
// with what decode() reads out of the buffers, message by message and in order.
class TestStreamEvents : public QObject {
    Q_OBJECT
private slots:
    void everyMessageAtTheTickOfItsFrame_data();
    void everyMessageAtTheTickOfItsFrame();
    void embeddedTuneOverTwoPasses();
    void everyMessageAtTheTickOfTheDriversDivision_data();
    void everyMessageAtTheTickOfTheDriversDivision();
    void divisionsThatCountNoTime_data();
    void divisionsThatCountNoTime();
    void aRefusedBufferEndsItsNotesAndKeepsTheTime_data();
    void aRefusedBufferEndsItsNotesAndKeepsTheTime();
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
    // The second event falls on the end of the pass, frame 441000, where the first event of the
    // next pass also stands, hence two messages in one buffer.
    QTest::newRow("ten seconds of silence between two events")
        << QList<qint64>{0, 10000000} << qint64{10000000} << true << 2 << true << qsizetype{2};
    // All 5000 stand at frame 0, so they have to spill over several buffers with zero deltas
    // between them. The one at a second follows a gap that is expected to need no no-op event.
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
    // With the default division a tick is a frame, so the limit and the expected positions below
    // are plain frame numbers.
    const Decoded decoded = decode(sequence, repeat, pass * passes);
    QVERIFY(decoded.tempoFirst);
    QList<QList<qint64>> expected;
    // Each pass starts a whole number of frames after the one before: with a pass of 44100, the
    // event at 22 us is expected at 1, 44101 and 88201.
    for (int p = 0; p < passes; ++p)
        for (const Event& event : sequence->events)
            expected << QList<qint64>{p * pass + frameOf(event.timeUs), event.status, event.data1,
                                      event.data2};
    // A repeating stream may already hold messages of a further pass in its last buffer; those are
    // cut off here.
    QCOMPARE(decoded.messages.mid(0, expected.size()), expected);
    if (!repeat)
        QCOMPARE(decoded.messages.size(), expected.size()); // then nothing more
    QCOMPARE(decoded.noOperations > 0, silenceCarried);
    QCOMPARE(decoded.mostMessages, mostMessages);
}

// The same comparison on a real tune, whose events and length are not picked to suit the rounding.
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

void TestStreamEvents::everyMessageAtTheTickOfTheDriversDivision_data() {
    QTest::addColumn<quint32>("division");
    QTest::addColumn<qint64>("ticksPerSecond");
    QTest::addColumn<qint64>("divisor");
    // For a division by quarters the rate is a hundred times the division, since 441 ticks a
    // quarter make 44100 a second and a quarter thus lasts 10 ms.
    QTest::newRow("ours, a tick a frame") << quint32{441} << qint64{44100} << qint64{1};
    QTest::newRow("96 a quarter") << quint32{96} << qint64{9600} << qint64{1};
    QTest::newRow("480 a quarter") << quint32{480} << qint64{48000} << qint64{1};
    QTest::newRow("the most a quarter") << quint32{0x7FFF} << qint64{0x7FFF * 100} << qint64{1};
    // In the SMPTE form the high byte is the negated frame rate and the low byte the ticks a
    // frame: 0xE7 is -25 and 0x28 is 40, so 1000 ticks a second.
    QTest::newRow("SMPTE 25 x 40") << quint32{0xE728} << qint64{1000} << qint64{1};
    QTest::newRow("SMPTE 30 x 80") << quint32{0xE250} << qint64{2400} << qint64{1};
    // 0xE3 is -29, which stands for 30000 / 1001 frames a second. Times 100 ticks that is 3000000
    // / 1001, the reason this row has a divisor other than 1.
    QTest::newRow("SMPTE 29.97 x 100") << quint32{0xE364} << qint64{3000000} << qint64{1001};
}

void TestStreamEvents::everyMessageAtTheTickOfTheDriversDivision() {
    QFETCH(quint32, division);
    QFETCH(qint64, ticksPerSecond);
    QFETCH(qint64, divisor);
    const auto sequence = tune();
    QVERIFY(sequence);
    const qint64 pass = frameOf(sequence->endUs);
    // The limit is in ticks of the division under test, so the end of the second pass is converted
    // just as the messages are.
    const Decoded decoded =
        decode(sequence, true, tickOf(2 * pass, ticksPerSecond, divisor), division);
    QVERIFY(decoded.tempoFirst);
    QList<QList<qint64>> expected;
    // The frame is summed over the passes first and rounded to a tick once; rounding pass and
    // event separately could end up a tick away.
    for (int p = 0; p < 2; ++p)
        for (const Event& event : sequence->events)
            expected << QList<qint64>{
                tickOf(p * pass + frameOf(event.timeUs), ticksPerSecond, divisor), event.status,
                event.data1, event.data2};
    // Each tick is the nearest one to its frame, so the time never drifts over the passes.
    QCOMPARE(decoded.messages.mid(0, expected.size()), expected);
}

void TestStreamEvents::divisionsThatCountNoTime_data() {
    QTest::addColumn<quint32>("division");
    QTest::newRow("no ticks a quarter") << quint32{0};
    // Comes to 0x10000: bit 15, which marks the SMPTE form, is clear, yet the value is above
    // 0x7FFF, the most a quarter can have.
    QTest::newRow("more than 15 bits") << quint32{0x18000 & ~0x8000u};
    // 25 frames a second with 0 ticks each makes no ticks at all.
    QTest::newRow("SMPTE without ticks a frame") << quint32{0xE700};
}

void TestStreamEvents::divisionsThatCountNoTime() {
    QFETCH(quint32, division);
    StreamEvents events;
    QVERIFY(!events.setDivision(division));
}

void TestStreamEvents::aRefusedBufferEndsItsNotesAndKeepsTheTime_data() {
    QTest::addColumn<int>("refusedFill");
    QTest::addColumn<quint32>("division");
    // With the first buffer lost there is no message before the run, so the notes-off are expected
    // at tick 0.
    QTest::newRow("the first, with the tempo") << 0 << quint32{441};
    QTest::newRow("one in the middle") << 3 << quint32{441};
    QTest::newRow("one in the middle, 96 a quarter") << 3 << quint32{96};
}

void TestStreamEvents::aRefusedBufferEndsItsNotesAndKeepsTheTime() {
    QFETCH(int, refusedFill);
    QFETCH(quint32, division);
    // Only shows that the division is accepted; decode() sets up its own stream and would
    // otherwise return an empty result.
    StreamEvents probe;
    QVERIFY(probe.setDivision(division));
    // Holds for divisions by quarters, the only kind in this test's rows: 96 gives 9600.
    const qint64 ticksPerSecond = division * qint64{100};
    // A note every 100 ms, each its own and ended 50 ms later, on channels 0 and 3 in turn.
    auto sequence = std::make_shared<Sequence>();
    // Gives 60 events, 50 ms apart, on keys 40 to 69. No key is used twice, so status and key
    // together name one event and the refused run can be found without doubt.
    for (int note = 0; note < 30; ++note) {
        const qint64 us = note * qint64{100000};
        const auto channel = static_cast<std::uint8_t>(note % 2 ? 3 : 0);
        const auto key = static_cast<std::uint8_t>(40 + note);
        sequence->events.push_back(Event{us, static_cast<std::uint8_t>(0x90 | channel), key, 64});
        sequence->events.push_back(
            Event{us + 50000, static_cast<std::uint8_t>(0x80 | channel), key, 0});
    }
    sequence->endUs = 3000000;
    QList<QList<qint64>> refused;
    // With no tick limit the decoding goes on until the stream ends by itself, so everything after
    // the refused buffer is seen.
    const Decoded decoded = decode(sequence, false, std::numeric_limits<qint64>::max(), division,
                                   refusedFill, &refused);
    // A refused buffer without messages would leave nothing to end and make the rest of the test
    // empty.
    QVERIFY(!refused.isEmpty());
    QVERIFY(decoded.tempoFirst); // sent again after a refused first buffer

    // The refused messages are a run of the sequence's events. Every other message comes at its
    // own tick; in place of the run, all notes off on the channels it used, at the tick of the
    // message before it.
    const auto& all = sequence->events;
    // Tries each position as the start of the run and stops at the first where all refused
    // messages match in order. Ticks are left out, as decode() stored none for them.
    qsizetype start = -1;
    for (qsizetype k = 0; start < 0 && k + refused.size() <= qsizetype(all.size()); ++k) {
        bool same = true;
        for (qsizetype r = 0; same && r < refused.size(); ++r)
            same = refused[r][1] == all[k + r].status && refused[r][2] == all[k + r].data1 &&
                   refused[r][3] == all[k + r].data2;
        if (same)
            start = k;
    }
    QVERIFY(start >= 0);
    const auto tickAt = [&](qsizetype k) {
        return tickOf(frameOf(all[k].timeUs), ticksPerSecond, 1);
    };
    // One bit a channel, taken from the low four bits of the status: 0x90 and 0x80 set bit 0, 0x93
    // and 0x83 set bit 3.
    quint16 channels = 0;
    for (const auto& message : refused)
        channels |= static_cast<quint16>(1u << (message[1] & 0x0F));
    QList<QList<qint64>> expected;
    for (qsizetype k = 0; k < qsizetype(all.size()); ++k) {
        // The notes-off go in once, just ahead of the gap, in rising order of channel. Controller
        // 123 is all notes off, so channel 3 gets 0xB3, 123, 0.
        if (k == start)
            for (qint64 channel = 0; channel < 16; ++channel)
                if (channels & (1u << channel))
                    expected << QList<qint64>{start > 0 ? tickAt(start - 1) : 0, 0xB0 | channel,
                                              123, 0};
        // The refused messages are not expected again later: they are lost, and only the time they
        // covered is kept.
        if (k >= start && k < start + refused.size())
            continue;
        expected << QList<qint64>{tickAt(k), all[k].status, all[k].data1, all[k].data2};
    }
    // Makes sure the run touched both channels, so that more than one notes-off is really tested.
    QCOMPARE(channels, quint16{0x0009});
    // The whole list is compared, ticks included, so an extra message, a missing one or a shift in
    // time after the gap would fail.
    QCOMPARE(decoded.messages, expected);
}

QTEST_APPLESS_MAIN(TestStreamEvents)
#include "test_sound_stream_events.moc"

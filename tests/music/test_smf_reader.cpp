/*
 * Feeds Standard MIDI Files built in memory to rt::midi::readSmf and compares the merged event
 * list it gives back. mergedEvents_data() fills a table whose rows hold a file, whether it should
 * be read, and the expected times, messages and end time; mergedEvents() then runs once a row.
 * Rows write events with bytes() and mostly wrap them in chunks with smf() or oneTrack(),
 * overriding single fields to make a file malformed. message() packs status and data bytes the
 * same way for expected and actual events. A separate test covers the limit on the number of
 * events.
 */
#include <QTest>

#include "runtime/core/bytes.h"
#include "runtime/core/midi/smf_reader.h"
#include "tests/music/smf_fixtures.h"

using Bytes = QByteArray;

namespace {

Bytes bytes(std::initializer_list<unsigned char> list) {
    // The size is passed explicitly because MIDI data is full of zero bytes, which would end a C
    // string early. QByteArray copies the bytes, so the list need not outlive the call.
    return Bytes(reinterpret_cast<const char*>(list.begin()), static_cast<qsizetype>(list.size()));
}

using fixtures::smf;

// A track's last event: delta 0, end of track.
const Bytes kEnd("\0\xFF\x2F\0", 4);

// Format 0, one track, 96 ticks a quarter note.
Bytes oneTrack(const Bytes& events) {
    // Adds no end of track: callers append kEnd themselves, or leave it out on purpose.
    return smf({.tracks = {{events}}});
}

// status << 16 | data1 << 8 | data2
quint32 message(unsigned status, unsigned data1, unsigned data2 = 0) {
    // message(0x90, 60, 64) gives 0x903C40. Data 2 defaults to 0, which suits program changes and
    // notes with velocity 0.
    return status << 16 | data1 << 8 | data2;
}

} // namespace

class TestSmfReader : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs this with mergedEvents() by the _data suffix, so the two must be renamed
    // together.
    void mergedEvents_data();
    void mergedEvents();
    void eventCountIsBounded();
};

void TestSmfReader::mergedEvents_data() {
    // Each row must stream one value a column, in this order and of exactly this type; hence the
    // explicit qint64{...} in the rows.
    QTest::addColumn<Bytes>("file");
    QTest::addColumn<bool>("plays");
    QTest::addColumn<QList<qint64>>("times");
    QTest::addColumn<QList<quint32>>("messages");
    QTest::addColumn<qint64>("endUs");

    // The whole file byte by byte, as the reader meets it; the rows after it build theirs.
    // Default tempo: 500000 us a quarter note.
    QTest::newRow("format 0") << bytes({
                                     'M', 'T',  'h',  'd', // header chunk
                                     0,   0,    0,    6,   // header length
                                     0,   0,               // format 0
                                     0,   1,               // one track
                                     0,   96,              // 96 ticks a quarter note
                                     'M', 'T',  'r',  'k', // track chunk
                                     0,   0,    0,    12,  // track length
                                     0,   0x90, 60,   64,  // delta 0: note on C4
                                     96,  0x80, 60,   0,   // delta 96: note off
                                     0,   0xFF, 0x2F, 0,   // end of track
                                 })
                              << true << QList<qint64>{0, 500000}
                              << QList<quint32>{message(0x90, 60, 64), message(0x80, 60)}
                              << qint64{500000};

    // The tempo in the first track must govern the other two: at 1000000 us for 480 ticks, tick
    // 240 falls at 500000 us. Deltas carry 7 bits a byte, so 0x83 0x60 is 3 * 128 + 96 = 480. Both
    // note offs fall on tick 480, and the tie is settled by track order.
    QTest::newRow("format 1, tempo track, tracks merged")
        << smf({.format = 1,
                .division = 480,
                .tracks = {{bytes({
                                0, 0xFF, 0x51, 3, 0x0F, 0x42, 0x40, // tempo 1000000 us a quarter
                            }) +
                            kEnd},
                           {bytes({
                                0, 0x90, 60, 64,         // tick 0
                                0x83, 0x60, 0x80, 60, 0, // tick 480 (two-byte delta)
                            }) +
                            kEnd},
                           {bytes({
                                0x81, 0x70, 0x91, 67, 64, // tick 240
                                0x81, 0x70, 0x81, 67, 0,  // tick 480
                            }) +
                            kEnd}}})
        << true << QList<qint64>{0, 500000, 1000000, 1000000}
        << QList<quint32>{message(0x90, 60, 64), message(0x91, 67, 64), message(0x80, 60),
                          message(0x81, 67)}
        << qint64{1000000};

    // A note on with velocity 0 must come through with status 0x90 as written, not turned into a
    // 0x80 note off.
    QTest::newRow("running status") << oneTrack(bytes({
                                                    0, 0x90, 60, 64, // note on C4
                                                    96, 62, 64,      // running status: note on D4
                                                    96, 60, 0,       // note on, velocity 0
                                                    0, 62, 0,        // and the other one
                                                }) +
                                                kEnd)
                                    << true << QList<qint64>{0, 500000, 1000000, 1000000}
                                    << QList<quint32>{message(0x90, 60, 64), message(0x90, 62, 64),
                                                      message(0x90, 60), message(0x90, 62)}
                                    << qint64{1000000};

    // Each stretch is timed by the tempo in force during it: 480 ticks at 500000 us, then 480 at
    // 1000000 us, make 1500000 us. Applying the new tempo to the whole tune would give 2000000.
    QTest::newRow("tempo change mid-tune")
        << smf({.division = 480,
                .tracks = {{bytes({
                                0, 0x90, 60, 64,                             // default tempo
                                0x83, 0x60, 0xFF, 0x51, 3, 0x0F, 0x42, 0x40, // tick 480: 1 s
                                0x83, 0x60, 0x80, 60, 0,                     // tick 960
                            }) +
                            kEnd}}})
        << true << QList<qint64>{0, 1500000}
        << QList<quint32>{message(0x90, 60, 64), message(0x80, 60)} << qint64{1500000};

    // Skipping relies on the length byte, which counts the closing 0xF7 too. The program change
    // has a single data byte; taking two would swallow the delta of the note off after it.
    QTest::newRow("sysex skipped")
        << oneTrack(bytes({
                        0,  0xF0, 5,  0x7E, 0x7F, 0x09, 0x01, 0xF7, // GM system on, 5 bytes
                        96, 0x90, 60, 64,                           // tick 96
                        0,  0xF7, 2,  0x01, 0x02,                   // escaped sysex, 2 bytes
                        96, 0xC0, 5,                                // tick 192: program change
                        0,  0x80, 60, 0,                            // note off
                    }) +
                    kEnd)
        << true << QList<qint64>{500000, 1000000, 1000000}
        << QList<quint32>{message(0x90, 60, 64), message(0xC0, 5), message(0x80, 60)}
        << qint64{1000000};

    // The high byte 0xE7 is -25 in two's complement and the low byte 0x28 is 40, so a second has
    // 25 * 40 = 1000 ticks whatever the tempo. The end time comes from the end of track event at
    // tick 1000, not from the last note at 0.
    QTest::newRow("smpte division")
        << smf({.division = 0xE728, // 25 frames a second, 40 ticks a frame
                .tracks = {{bytes({
                    0, 0x90, 60, 64,           // tick 0
                    0x87, 0x68, 0xFF, 0x2F, 0, // tick 1000: end of track
                })}}})
        << true << QList<qint64>{0} << QList<quint32>{message(0x90, 60, 64)} << qint64{1000000};

    // A third of 500000 us a tick: 166666.67 and 333333.33 us.
    QTest::newRow("times rounded to the nearest microsecond")
        << smf({.division = 3, .tracks = {{bytes({1, 0x90, 60, 64, 1, 0x80, 60, 0}) + kEnd}}})
        << true << QList<qint64>{166667, 333333}
        << QList<quint32>{message(0x90, 60, 64), message(0x80, 60)} << qint64{333333};

    QTest::newRow("track without end of track ends with its chunk")
        << oneTrack(bytes({96, 0x90, 60, 64})) // tick 96
        << true << QList<qint64>{500000} << QList<quint32>{message(0x90, 60, 64)} << qint64{500000};

    // Fill the expectation columns of the rejected rows; mergedEvents() returns before it compares
    // them.
    const QList<qint64> none;
    const QList<quint32> silent;
    QTest::newRow("header length 7")
        << smf({.headerLength = 7, .tracks = {{kEnd}}}) << false << none << silent << qint64{0};

    QTest::newRow("second track missing") << smf({.format = 1, .trackCount = 2, .tracks = {{kEnd}}})
                                          << false << none << silent << qint64{0};

    // The only chunk after the header has another name, so the read must fail rather than give an
    // empty tune.
    QTest::newRow("chunk that is not MTrk") << smf({.tracks = {{.events = kEnd, .name = "MTrX"}}})
                                            << false << none << silent << qint64{0};

    // The 8 bytes present form two complete events, so only checking the declared 12 against what
    // is left can reject this.
    QTest::newRow("track shorter than its length")
        << smf({.tracks = {{.events = bytes({0, 0x90, 60, 64, 96, 0x80, 60, 0}), .length = 12}}})
        << false << none << silent << qint64{0};

    // The chunk ends right after 0x80. The two bytes behind it would complete the note off, so a
    // reader bounded by the file instead of the chunk would wrongly accept it.
    QTest::newRow("event cut off by the chunk end")
        << smf({.tracks = {{.events = bytes({
                                          0, 0x90, 60, 64, // note on
                                          96, 0x80,        // note off without its data
                                          60, 0,           // outside the chunk
                                      }) +
                                      kEnd,
                            .length = 6}}})
        << false << none << silent << qint64{0};

    QTest::newRow("sysex length past the end")
        << oneTrack(bytes({0, 0xF0, 0xFF, 0xFF, 0xFF, 0x7F}) + kEnd) // sysex of 256 MB
        << false << none << silent << qint64{0};

    // Adding this length to a position in 32 bits would wrap round to a small number; it has to be
    // compared with the bytes that remain.
    QTest::newRow("track length past the end")
        << smf({.tracks = {{.events = kEnd, .length = 0xFFFFFFFF}}}) << false << none << silent
        << qint64{0};

    QTest::newRow("meta length past the chunk")
        << smf({.tracks = {{.events = bytes({
                                          0, 0xFF, 0x01, 40, 'a', 'b', // text of 40 bytes, has 2
                                          0, 0,                        // padding
                                      }) +
                                      kEnd, // after the chunk
                            .length = 8}}})
        << false << none << silent << qint64{0};

    QTest::newRow("delta of five bytes")
        << oneTrack(bytes({0x81, 0x81, 0x81, 0x81, 0x00}) + kEnd) // VLQ past 4 bytes
        << false << none << silent << qint64{0};

    QTest::newRow("running status with no status")
        << oneTrack(bytes({0, 60, 64}) + kEnd) // data bytes first
        << false << none << silent << qint64{0};

    // With 0x90 still in force after the sysex, the last event would read as a note on with
    // velocity 0 and the file would pass.
    QTest::newRow("running status does not survive sysex")
        << oneTrack(bytes({
                        0, 0x90, 60, 64,  // note on
                        0, 0xF0, 1, 0xF7, // sysex
                        0, 60, 0,         // no status to run on
                    }) +
                    kEnd)
        << false << none << silent << qint64{0};

    // Ticks are turned into time by dividing by this field, so 0 has no meaning here.
    QTest::newRow("division 0") << smf({.division = 0, .tracks = {{kEnd}}}) << false << none
                                << silent << qint64{0};

    QTest::newRow("header cut short")
        << bytes({'M', 'T', 'h', 'd', 0}) << false << none << silent << qint64{0};
}

void TestSmfReader::mergedEvents() {
    QFETCH(Bytes, file);
    QFETCH(bool, plays);
    QFETCH(QList<qint64>, times);
    QFETCH(QList<quint32>, messages);
    QFETCH(qint64, endUs);

    const auto result = rt::midi::readSmf(rt::asSpan(file));
    // Rejected rows check only that reading fails, not which error it gives.
    QCOMPARE(result.ok(), plays);
    if (!plays)
        return;
    QList<qint64> gotTimes;
    QList<quint32> gotMessages;
    // Repacks each event as the table does, so that a mismatch shows up as one differing list
    // entry.
    for (const auto& event : result.value().events) {
        gotTimes << event.timeUs;
        gotMessages << message(event.status, event.data1, event.data2);
    }
    QCOMPARE(gotTimes, times);
    QCOMPARE(gotMessages, messages);
    QCOMPARE(result.value().endUs, endUs);
}

// A file made of nothing but tiny events must not grow the list without bound.
void TestSmfReader::eventCountIsBounded() {
    // One more than the limit, the smallest count that must be refused.
    const std::size_t events = rt::midi::kMaxEvents + 1;
    Bytes track = bytes({0, 0xC0, 1});
    // Starts at 1 because the event with the status byte is already in. Each further event takes
    // two bytes, a delta of 0 and the program number.
    for (std::size_t i = 1; i < events; ++i)
        track.append(bytes({0, 1})); // running status: program change
    const Bytes file = oneTrack(track + kEnd);

    const auto result = rt::midi::readSmf(rt::asSpan(file));
    QVERIFY(!result.ok());
    // The exact error matters: the file is well formed, so any other error would mean it was
    // refused for the wrong reason.
    QCOMPARE(result.error(), rt::Error::TooLarge);
}

// No application object is created, as nothing here needs an event loop. The moc output is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_APPLESS_MAIN(TestSmfReader)
#include "test_smf_reader.moc"

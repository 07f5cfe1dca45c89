#include <QTest>

#include "runtime/core/bytes.h"
#include "runtime/core/midi/smf_reader.h"

using Bytes = QByteArray;

namespace {

Bytes bytes(std::initializer_list<unsigned char> list) {
    return Bytes(reinterpret_cast<const char*>(list.begin()), static_cast<qsizetype>(list.size()));
}

// status << 16 | data1 << 8 | data2
quint32 message(unsigned status, unsigned data1, unsigned data2 = 0) {
    return status << 16 | data1 << 8 | data2;
}

} // namespace

class TestSmfReader : public QObject {
    Q_OBJECT
private slots:
    void mergedEvents_data();
    void mergedEvents();
    void eventCountIsBounded();
};

void TestSmfReader::mergedEvents_data() {
    QTest::addColumn<Bytes>("file");
    QTest::addColumn<bool>("plays");
    QTest::addColumn<QList<qint64>>("times");
    QTest::addColumn<QList<quint32>>("messages");
    QTest::addColumn<qint64>("endUs");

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

    QTest::newRow("format 1, tempo track, tracks merged")
        << bytes({
               'M',  'T',  'h',  'd', 0,    0,    0,    6,  // header, length 6
               0,    1,                                     // format 1
               0,    3,                                     // three tracks
               0x01, 0xE0,                                  // 480 ticks a quarter note
               'M',  'T',  'r',  'k', 0,    0,    0,    11, // tempo track, 11 bytes
               0,    0xFF, 0x51, 3,   0x0F, 0x42, 0x40,     // tempo 1000000 us a quarter
               0,    0xFF, 0x2F, 0,                         // end of track
               'M',  'T',  'r',  'k', 0,    0,    0,    13, // first part, 13 bytes
               0,    0x90, 60,   64,                        // tick 0
               0x83, 0x60, 0x80, 60,  0,                    // tick 480 (two-byte delta)
               0,    0xFF, 0x2F, 0,                         // end of track
               'M',  'T',  'r',  'k', 0,    0,    0,    14, // second part, 14 bytes
               0x81, 0x70, 0x91, 67,  64,                   // tick 240
               0x81, 0x70, 0x81, 67,  0,                    // tick 480
               0,    0xFF, 0x2F, 0,                         // end of track
           })
        << true << QList<qint64>{0, 500000, 1000000, 1000000}
        << QList<quint32>{message(0x90, 60, 64), message(0x91, 67, 64), message(0x80, 60),
                          message(0x81, 67)}
        << qint64{1000000};

    QTest::newRow("running status")
        << bytes({
               'M', 'T',  'h',  'd', 0, 0, 0, 6,  0, 0, 0, 1, 0, 96, // format 0, one track, 96
               'M', 'T',  'r',  'k', 0, 0, 0, 17,                    // track, 17 bytes
               0,   0x90, 60,   64,                                  // note on C4
               96,  62,   64,                                        // running status: note on D4
               96,  60,   0,                                         // note on, velocity 0
               0,   62,   0,                                         // and the other one
               0,   0xFF, 0x2F, 0,                                   // end of track
           })
        << true << QList<qint64>{0, 500000, 1000000, 1000000}
        << QList<quint32>{message(0x90, 60, 64), message(0x90, 62, 64), message(0x90, 60),
                          message(0x90, 62)}
        << qint64{1000000};

    QTest::newRow("tempo change mid-tune")
        << bytes({
               'M',  'T',  'h',  'd',  0,    0,    0,    6,
               0,    0,    0,    1,    0x01, 0xE0,             // format 0, one track, 480
               'M',  'T',  'r',  'k',  0,    0,    0,    21,   // track, 21 bytes
               0,    0x90, 60,   64,                           // tick 0, default tempo
               0x83, 0x60, 0xFF, 0x51, 3,    0x0F, 0x42, 0x40, // tick 480: 1000000 us a quarter
               0x83, 0x60, 0x80, 60,   0,                      // tick 960
               0,    0xFF, 0x2F, 0,                            // end of track
           })
        << true << QList<qint64>{0, 1500000}
        << QList<quint32>{message(0x90, 60, 64), message(0x80, 60)} << qint64{1500000};

    QTest::newRow("sysex skipped")
        << bytes({
               'M', 'T',  'h',  'd',  0,    0,    0,    6,
               0,   0,    0,    1,    0,    96,               // format 0, one track, 96
               'M', 'T',  'r',  'k',  0,    0,    0,    28,   // track, 28 bytes
               0,   0xF0, 5,    0x7E, 0x7F, 0x09, 0x01, 0xF7, // GM system on, 5 bytes
               96,  0x90, 60,   64,                           // tick 96
               0,   0xF7, 2,    0x01, 0x02,                   // escaped sysex, 2 bytes
               96,  0xC0, 5,                                  // tick 192: program change
               0,   0x80, 60,   0,                            // note off
               0,   0xFF, 0x2F, 0,                            // end of track
           })
        << true << QList<qint64>{500000, 1000000, 1000000}
        << QList<quint32>{message(0x90, 60, 64), message(0xC0, 5), message(0x80, 60)}
        << qint64{1000000};

    QTest::newRow("smpte division")
        << bytes({
               'M',  'T',  'h',  'd',  0, 0, 0, 6, 0, 0, 0, 1, // format 0, one track
               0xE7, 40,                           // 25 frames a second, 40 ticks a frame
               'M',  'T',  'r',  'k',  0, 0, 0, 9, // track, 9 bytes
               0,    0x90, 60,   64,               // tick 0
               0x87, 0x68, 0xFF, 0x2F, 0,          // tick 1000: end of track
           })
        << true << QList<qint64>{0} << QList<quint32>{message(0x90, 60, 64)} << qint64{1000000};

    QTest::newRow("track without end of track ends with its chunk")
        << bytes({
               'M', 'T',  'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, // format 0, one track, 96
               'M', 'T',  'r', 'k', 0, 0, 0, 4,                    // track, 4 bytes
               96,  0x90, 60,  64,                                 // tick 96
           })
        << true << QList<qint64>{500000} << QList<quint32>{message(0x90, 60, 64)} << qint64{500000};

    const QList<qint64> none;
    const QList<quint32> silent;
    QTest::newRow("header length 7")
        << bytes({
               'M', 'T', 'h', 'd', 0, 0, 0, 7, 0, 0,    0,    1,
               0,   96,  0,                                      // length 7, one spare byte
               'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0, // a good track
           })
        << false << none << silent << qint64{0};

    QTest::newRow("second track missing")
        << bytes({
               'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1,    0,    2, 0, 96, // format 1, two tracks
               'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0,        // only one
           })
        << false << none << silent << qint64{0};

    QTest::newRow("chunk that is not MTrk")
        << bytes({
               'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0,    0,    1, 0, 96, // format 0, one track
               'M', 'T', 'r', 'X', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0,        // wrong chunk name
           })
        << false << none << silent << qint64{0};

    QTest::newRow("track shorter than its length")
        << bytes({
               'M', 'T',  'h', 'd', 0,  0,    0,  6,  0, 0, 0, 1, 0, 96, // format 0, one track
               'M', 'T',  'r', 'k', 0,  0,    0,  12,                    // says 12 bytes
               0,   0x90, 60,  64,  96, 0x80, 60, 0,                     // has 8
           })
        << false << none << silent << qint64{0};

    QTest::newRow("event cut off by the chunk end")
        << bytes({
               'M', 'T',  'h', 'd',  0,    0,    0, 6, 0, 0, 0, 1, 0, 96, // format 0, one track
               'M', 'T',  'r', 'k',  0,    0,    0, 6,                    // 6 bytes
               0,   0x90, 60,  64,   96,   0x80, // note off without its data
               60,  0,    0,   0xFF, 0x2F, 0,    // outside the chunk
           })
        << false << none << silent << qint64{0};

    QTest::newRow("sysex length past the end")
        << bytes({
               'M', 'T',  'h',  'd',  0,    0,    0, 6,  0, 0, 0, 1, 0, 96, // format 0, one track
               'M', 'T',  'r',  'k',  0,    0,    0, 10,                    // 10 bytes
               0,   0xF0, 0xFF, 0xFF, 0xFF, 0x7F,                           // sysex of 256 MB
               0,   0xFF, 0x2F, 0,                                          // end of track
           })
        << false << none << silent << qint64{0};

    QTest::newRow("track length past the end")
        << bytes({
               'M', 'T',  'h',  'd', 0,    0,    0,    6,
               0,   0,    0,    1,   0,    96,               // format 0, one track
               'M', 'T',  'r',  'k', 0xFF, 0xFF, 0xFF, 0xFF, // 4 GB
               0,   0xFF, 0x2F, 0,                           // end of track
           })
        << false << none << silent << qint64{0};

    QTest::newRow("meta length past the chunk")
        << bytes({
               'M', 'T',  'h',  'd', 0,   0,   0, 6, 0, 0, 0, 1, 0, 96, // format 0, one track
               'M', 'T',  'r',  'k', 0,   0,   0, 8,                    // 8 bytes
               0,   0xFF, 0x01, 40,  'a', 'b',                          // text of 40 bytes, has 2
               0,   0,                                                  // padding
               0,   0xFF, 0x2F, 0,                                      // after the chunk
           })
        << false << none << silent << qint64{0};

    QTest::newRow("delta of five bytes")
        << bytes({
               'M',  'T',  'h',  'd',  0,    0, 0, 6, 0, 0, 0, 1, 0, 96, // format 0, one track
               'M',  'T',  'r',  'k',  0,    0, 0, 9,                    // 9 bytes
               0x81, 0x81, 0x81, 0x81, 0x00, // VLQ that goes on past 4 bytes
               0,    0xFF, 0x2F, 0,          // end of track
           })
        << false << none << silent << qint64{0};

    QTest::newRow("running status with no status")
        << bytes({
               'M', 'T',  'h',  'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, // format 0, one track
               'M', 'T',  'r',  'k', 0, 0, 0, 7,                    // 7 bytes
               0,   60,   64,                                       // data bytes first
               0,   0xFF, 0x2F, 0,                                  // end of track
           })
        << false << none << silent << qint64{0};

    QTest::newRow("running status does not survive sysex")
        << bytes({
               'M', 'T',  'h',  'd',  0, 0, 0, 6,  0, 0, 0, 1, 0, 96, // format 0, one track
               'M', 'T',  'r',  'k',  0, 0, 0, 14,                    // 14 bytes
               0,   0x90, 60,   64,                                   // note on
               0,   0xF0, 1,    0xF7,                                 // sysex
               0,   60,   0,                                          // no status to run on
               0,   0xFF, 0x2F, 0,                                    // end of track
           })
        << false << none << silent << qint64{0};

    QTest::newRow("division 0")
        << bytes({
               'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0,    0,    1, 0, 0, // division 0
               'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0,       // a good track
           })
        << false << none << silent << qint64{0};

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
    QCOMPARE(result.ok(), plays);
    if (!plays)
        return;
    QList<qint64> gotTimes;
    QList<quint32> gotMessages;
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
    const std::size_t events = rt::midi::kMaxEvents + 1;
    const std::size_t trackLength = 3 + 2 * (events - 1) + 4; // first event with status
    Bytes file = bytes({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'});
    for (int shift = 24; shift >= 0; shift -= 8)
        file.append(static_cast<char>((trackLength >> shift) & 0xFF));
    file.append(bytes({0, 0xC0, 1}));
    for (std::size_t i = 1; i < events; ++i)
        file.append(bytes({0, 1})); // running status: program change
    file.append(bytes({0, 0xFF, 0x2F, 0}));

    const auto result = rt::midi::readSmf(rt::asSpan(file));
    QVERIFY(!result.ok());
    QCOMPARE(result.error(), rt::Error::TooLarge);
}

QTEST_APPLESS_MAIN(TestSmfReader)
#include "test_smf_reader.moc"

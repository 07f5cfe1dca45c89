/*
 * Builds small WAVE files in memory and checks what rt::wave::readWave makes of them. The rows of
 * samples_data() put chunks behind a RIFF header and state whether the file plays, with the
 * channel count and float samples expected. samples() runs once per row and looks at the format
 * and samples only when the row is meant to play.
 */
#include <QTest>

#include "runtime/core/bytes.h"
#include "runtime/core/wave/wave_reader.h"

using Bytes = QByteArray;

namespace {

// The list holds unsigned char so that values such as 0xC0 can be written plainly; in a braced
// list of signed char they would be a narrowing error.
Bytes bytes(std::initializer_list<unsigned char> list) {
    return Bytes(reinterpret_cast<const char*>(list.begin()), static_cast<qsizetype>(list.size()));
}

// "fmt " chunk of 16 bytes: tag, channels, rate 8000, byte rate (not checked), align, bits.
Bytes fmt(unsigned char tag, unsigned char channels, unsigned char align, unsigned char bits) {
    // Numbers are little-endian: 0x40, 0x1F is 0x1F40, the 8000 that samples() expects.
    return bytes({'f',  'm',  't', ' ', 16, 0, 0, 0, tag,   0, channels, 0,
                  0x40, 0x1F, 0,   0,   0,  0, 0, 0, align, 0, bits,     0});
}

// The RIFF length stays zero, so the rows that play also require a reader that does not depend on
// it.
Bytes riff(const Bytes& chunks) {
    return bytes({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}) + chunks;
}

} // namespace

class TestWaveReader : public QObject {
    Q_OBJECT
private slots:
    void samples_data();
    void samples();
};

void TestWaveReader::samples_data() {
    QTest::addColumn<Bytes>("file");
    QTest::addColumn<bool>("plays");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QList<float>>("samples");

    QTest::newRow("16-bit mono") << riff(fmt(1, 1, 2, 16) +
                                         bytes({'d', 'a', 't', 'a', 4, 0, 0, 0, // 4 bytes
                                                0x00, 0x40, 0x00, 0xC0}))       // 0.5, -0.5
                                 << true << 1 << QList<float>{0.5f, -0.5f};
    // 8-bit samples are centred on 128: 0xC0 is 192, and (192 - 128) / 128 = 0.5. The two bytes
    // form one frame, left then right.
    QTest::newRow("8-bit stereo is unsigned")
        << riff(fmt(1, 2, 2, 8) + bytes({'d', 'a', 't', 'a', 2, 0, 0, 0, 0xC0, 0x40})) << true << 2
        << QList<float>{0.5f, -0.5f};
    // The last byte is the highest: 0xC00000 as a signed 24-bit number is -4194304, and divided by
    // 2^23 that is -0.5.
    QTest::newRow("24-bit") << riff(fmt(1, 1, 3, 24) +
                                    bytes({'d', 'a', 't', 'a', 3, 0, 0, 0, 0, 0, 0xC0}))
                            << true << 1 << QList<float>{-0.5f};
    QTest::newRow("float") << riff(fmt(3, 1, 4, 32) +
                                   bytes({'d', 'a', 't', 'a', 4, 0, 0, 0, 0, 0, 0, 0x3F}))
                           << true << 1 << QList<float>{0.5f};
    // The length 3 leaves out the zero pad byte. A reader that advanced by 3 would look for the
    // next chunk one byte too early.
    QTest::newRow("odd chunk before the data is padded")
        << riff(fmt(1, 1, 2, 16) + bytes({'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0}) +
                bytes({'d', 'a', 't', 'a', 2, 0, 0, 0, 0x00, 0x40}))
        << true << 1 << QList<float>{0.5f};
    // The chunk claims 100 bytes but has three: one whole 2-byte frame, and a leftover byte that
    // yields no sample.
    QTest::newRow("data cut short plays whole frames")
        << riff(fmt(1, 1, 2, 16) + bytes({'d', 'a', 't', 'a', 100, 0, 0, 0, 0x00, 0x40, 0x00}))
        << true << 1 << QList<float>{0.5f};
    // The tag 0xFFFE defers to the GUID at the end of the chunk, whose leading 1 means PCM.
    QTest::newRow("extensible PCM")
        << riff(bytes({'f',  'm',  't',  ' ', 40, 0, 0,    0, 0xFE, 0xFF, 1,  0,
                       0x40, 0x1F, 0,    0,   0,  0, 0,    0, 2,    0,    16, 0, // the plain part
                       22,   0,    16,   0,   4,  0, 0,    0, // cbSize, valid bits, channel mask
                       1,    0,    0,    0,   0,  0, 0x10, 0, 0x80, 0,    0,  0xAA,
                       0,    0x38, 0x9B, 0x71}) +
                bytes({'d', 'a', 't', 'a', 2, 0, 0, 0, 0x00, 0x40}))
        << true << 1 << QList<float>{0.5f};

    QTest::newRow("no fmt chunk") << riff(bytes({'d', 'a', 't', 'a', 2, 0, 0, 0, 0, 0})) << false
                                  << 0 << QList<float>{};
    QTest::newRow("no data chunk") << riff(fmt(1, 1, 2, 16)) << false << 0 << QList<float>{};
    QTest::newRow("compressed") << riff(fmt(2, 1, 2, 4) + bytes({'d', 'a', 't', 'a', 0, 0, 0, 0}))
                                << false << 0 << QList<float>{};
    // Two channels of 16 bits take 4 bytes a frame, while the header says 2.
    QTest::newRow("frame size disagrees")
        << riff(fmt(1, 2, 2, 16) + bytes({'d', 'a', 't', 'a', 0, 0, 0, 0})) << false << 0
        << QList<float>{};
    // A frame size of 0 agrees with 0 channels, so the zero count itself has to be refused.
    QTest::newRow("no channels") << riff(fmt(1, 0, 0, 16) + bytes({'d', 'a', 't', 'a', 0, 0, 0, 0}))
                                 << false << 0 << QList<float>{};
    // Added to a 32-bit position, this length would wrap round instead of pointing past the end.
    QTest::newRow("chunk length past the end")
        << riff(bytes({'L', 'I', 'S', 'T', 0xFF, 0xFF, 0xFF, 0xFF, 0})) << false << 0
        << QList<float>{};
}

void TestWaveReader::samples() {
    QFETCH(Bytes, file);
    QFETCH(bool, plays);
    QFETCH(int, channels);
    QFETCH(QList<float>, samples);
    const auto result = rt::wave::readWave(rt::asSpan(file));
    QCOMPARE(result.ok(), plays);
    if (!plays)
        return;
    QCOMPARE(result.value().channels, channels);
    QCOMPARE(result.value().sampleRate, 8000);
    // Exact comparison works because 0.5 and -0.5 have exact binary forms.
    QCOMPARE(QList<float>(result.value().samples.begin(), result.value().samples.end()), samples);
}

QTEST_APPLESS_MAIN(TestWaveReader)
#include "test_wave_reader.moc"

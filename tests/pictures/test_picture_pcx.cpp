/*
 * Builds small PCX files in memory, decodes them and compares either sampled colours or the
 * refusal error. A slot ending in _data fills a table, and the slot of the same name runs once for
 * each row through a shared check, so a new case needs just a row with its columns in the declared
 * order. Damaged files start as valid ones with header bytes overwritten in place, which ties the
 * refusal rows to fixed PCX header offsets and little-endian fields.
 */
#include <QTest>

#include "picture_checks.h"
#include "picture_fixtures.h"
#include "runtime/core/pictures/picture.h"

using namespace rt::pictures;
using checks::kExact;
using fixtures::blackPcx;
using fixtures::PcxKind;

class TestPcxDecoder : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before each row too, so a row cannot be answered with a picture cached by
    // an earlier one.
    void init() { clearCache(); }

    void quadrants_data();
    void quadrants() { checks::checkQuadrants(); }
    void transparentParts_data();
    void transparentParts() { checks::checkPixels(); }
    void refuses_data();
    void refuses() { checks::checkRefusal(); }
};

// One row for each reader: 8-bit indices, colour planes, planes of bits.
void TestPcxDecoder::quadrants_data() {
    checks::addQuadrantColumns();
    const QImage small = fixtures::quadrants();
    const QList<QRgb> colours = checks::quadrantColours();
    QTest::newRow("256 colours") << fixtures::pcx(small, PcxKind::Palette256) << small.size()
                                 << colours << kExact;
    QTest::newRow("8 bits without palette is gray")
        << fixtures::pcx(small, PcxKind::Gray256) << small.size() << checks::grays(colours)
        << kExact;
    QTest::newRow("true colour") << fixtures::pcx(small, PcxKind::TrueColour) << small.size()
                                 << colours << kExact;
    QTest::newRow("runs across lines")
        << fixtures::pcx(small, PcxKind::TrueColour, true) << small.size() << colours << kExact;
    QTest::newRow("1 bit is black and white")
        << fixtures::pcx(small, PcxKind::Mono) << small.size()
        << QList<QRgb>{0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF} << kExact;
    QTest::newRow("4 planes of bits with header palette")
        << fixtures::pcx(small, PcxKind::Ega16) << small.size() << colours << kExact;
    // A PCX run repeats its byte at most 63 times, so 100 full runs give 6300 bytes, exactly 63
    // lines of 100. The refusal table holds the partner case of 64 lines, which needs 6400.
    const QList<QRgb> black(4, 0xFF000000);
    QTest::newRow("runs that just cover its lines")
        << blackPcx(100, 63, 8, 100) << QSize(100, 63) << black << kExact;
    QTest::newRow("at the side limit")
        << blackPcx(32767, 2, 8) << QSize(32767, 2) << black << kExact;
}

void TestPcxDecoder::transparentParts_data() {
    checks::addPixelColumns();
    // The top left quadrant clear, the rest opaque.
    QImage picture = fixtures::quadrants().convertToFormat(QImage::Format_ARGB32);
    // The clear pixels keep red under zero alpha, yet the expected colour is 0x00000000, so a
    // decoder that lets the hidden red through fails.
    for (int y = 0; y < picture.height() / 2; ++y)
        for (int x = 0; x < picture.width() / 2; ++x)
            picture.setPixel(x, y, 0x00FF0000);
    QTest::newRow("a fourth plane of 8 bits is alpha")
        << fixtures::pcx(picture, PcxKind::TrueColourAlpha) << picture.size()
        << QList<QPoint>{{6, 4}, {18, 4}, {6, 12}, {18, 12}}
        << QList<QRgb>{0x00000000, fixtures::kQuadrantColours[1], fixtures::kQuadrantColours[2],
                       fixtures::kQuadrantColours[3]};
}

void TestPcxDecoder::refuses_data() {
    checks::addRefusalColumns();
    const QImage small = fixtures::quadrants();
    QByteArray pcxLarge = fixtures::pcx(small, PcxKind::TrueColour);
    // Both bytes of the field are 0x2F, giving 0x2F2F. Bytes per line keeps its small value, so a
    // line cannot hold the claimed width.
    pcxLarge[8] = char(0x2F); // xMax = 12079
    pcxLarge[9] = char(0x2F);
    QTest::newRow("pcx wider than its bytes per line") << pcxLarge << rt::Error::Corrupt;
    QByteArray pcxHuge = fixtures::pcx(small, PcxKind::Gray256);
    // 30000 x 8000 is 240 million pixels, which the pixel limit allows. Bytes per line is raised
    // along with the width, otherwise the file would be refused as Corrupt like the row above.
    pcxHuge[8] = char(0x2F);
    pcxHuge[9] = char(0x75); // xMax = 29999
    pcxHuge[10] = char(0x3F);
    pcxHuge[11] = char(0x1F); // yMax = 7999
    pcxHuge[66] = char(0x30); // bytes per line = 30000
    pcxHuge[67] = char(0x75);
    QTest::newRow("pcx claiming more than its bytes hold") << pcxHuge << rt::Error::TooLarge;
    QTest::newRow("pcx one line more than its runs can give")
        << blackPcx(100, 64, 8, 100) << rt::Error::TooLarge;
    QByteArray pcxBackwards = fixtures::pcx(small, PcxKind::Mono);
    pcxBackwards[4] = char(100); // xMin beyond xMax
    QTest::newRow("pcx ending before it starts") << pcxBackwards << rt::Error::Corrupt;
    QByteArray pcxTwoPlanes = fixtures::pcx(small, PcxKind::Gray256);
    // Offset 65 is the plane count.
    pcxTwoPlanes[65] = 2;
    QTest::newRow("pcx of two byte planes") << pcxTwoPlanes << rt::Error::Unsupported;
    // A PCX header takes 128 bytes, so 60 end inside it.
    QTest::newRow("pcx header only")
        << fixtures::pcx(small, PcxKind::Mono).left(60) << rt::Error::Truncated;
}

QTEST_GUILESS_MAIN(TestPcxDecoder)
#include "test_picture_pcx.moc"

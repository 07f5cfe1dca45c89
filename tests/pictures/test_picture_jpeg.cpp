/*
 * Encodes known pictures as JPEG in several codings and colour models, decodes them, and compares
 * sizes and pixels within a tolerance where coding loses detail. The _data functions supply the
 * rows, and the quadrant and refusal rows go to checks shared with other picture tests. Two
 * embedded files cover very large flat pictures. Damaged input is split by where the damage lies:
 * a cut inside the header must be refused, while a cut inside the coded picture data must still
 * give a picture of full size.
 */
#include <cstdint>

#include <QTest>

#include "picture_checks.h"
#include "picture_fixtures.h"
#include "runtime/core/pictures/jpeg_decoder.h"
#include "runtime/core/pictures/picture.h"

using namespace rt::pictures;
using checks::kLossy;
using fixtures::JpegKind;
using rt::Result;

namespace {

// A 3400 × 3400 picture of gray 128, made by cjpeg -arithmetic -sample 1x1 from libjpeg-turbo
// 2.1.5, baseline and with -progressive: a few hundred bytes stand for 11.56 megapixels.
const QByteArray kFlatArithmetic =
    QByteArray::fromRawData("\xFF\xD8\xFF\xE0\x00\x10\x4A\x46\x49\x46\x00\x01\x01\x00\x00\x01\x00"
                            "\x01\x00\x00\xFF\xDB\x00\x43"
                            "\x00\x08\x06\x06\x07\x06\x05\x08\x07\x07\x07\x09\x09\x08\x0A\x0C\x14"
                            "\x0D\x0C\x0B\x0B\x0C\x19\x12"
                            "\x13\x0F\x14\x1D\x1A\x1F\x1E\x1D\x1A\x1C\x1C\x20\x24\x2E\x27\x20\x22"
                            "\x2C\x23\x1C\x1C\x28\x37\x29"
                            "\x2C\x30\x31\x34\x34\x34\x1F\x27\x39\x3D\x38\x32\x3C\x2E\x33\x34\x32"
                            "\xFF\xDB\x00\x43\x01\x09\x09"
                            "\x09\x0C\x0B\x0C\x18\x0D\x0D\x18\x32\x21\x1C\x21\x32\x32\x32\x32\x32"
                            "\x32\x32\x32\x32\x32\x32\x32"
                            "\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32"
                            "\x32\x32\x32\x32\x32\x32\x32"
                            "\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\xFF\xC9\x00"
                            "\x11\x08\x0D\x48\x0D\x48\x03"
                            "\x01\x11\x00\x02\x11\x01\x03\x11\x01\xFF\xCC\x00\x0A\x00\x10\x10\x05"
                            "\x01\x10\x11\x05\xFF\xDA\x00"
                            "\x0C\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00\x35\x3E\xC0\xFF\xD9",
                            208);
// fromRawData wraps the literal without copying it, which holds because string literals live as
// long as the program. The length has to be given, as the bytes contain zeros, and must be changed
// together with them.
const QByteArray kFlatArithmeticProgressive =
    QByteArray::fromRawData("\xFF\xD8\xFF\xE0\x00\x10\x4A\x46\x49\x46\x00\x01\x01\x00\x00\x01\x00"
                            "\x01\x00\x00\xFF\xDB\x00\x43"
                            "\x00\x08\x06\x06\x07\x06\x05\x08\x07\x07\x07\x09\x09\x08\x0A\x0C\x14"
                            "\x0D\x0C\x0B\x0B\x0C\x19\x12"
                            "\x13\x0F\x14\x1D\x1A\x1F\x1E\x1D\x1A\x1C\x1C\x20\x24\x2E\x27\x20\x22"
                            "\x2C\x23\x1C\x1C\x28\x37\x29"
                            "\x2C\x30\x31\x34\x34\x34\x1F\x27\x39\x3D\x38\x32\x3C\x2E\x33\x34\x32"
                            "\xFF\xDB\x00\x43\x01\x09\x09"
                            "\x09\x0C\x0B\x0C\x18\x0D\x0D\x18\x32\x21\x1C\x21\x32\x32\x32\x32\x32"
                            "\x32\x32\x32\x32\x32\x32\x32"
                            "\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32"
                            "\x32\x32\x32\x32\x32\x32\x32"
                            "\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\xFF\xCA\x00"
                            "\x11\x08\x0D\x48\x0D\x48\x03"
                            "\x01\x11\x00\x02\x11\x01\x03\x11\x01\xFF\xCC\x00\x06\x00\x10\x01\x10"
                            "\xFF\xDA\x00\x0C\x03\x01\x00"
                            "\x02\x10\x03\x10\x00\x00\x01\x66\x11\x80\xFF\xCC\x00\x04\x10\x05\xFF"
                            "\xDA\x00\x08\x01\x01\x00\x01"
                            "\x05\x02\xA5\xE3\xFF\xCC\x00\x04\x11\x05\xFF\xDA\x00\x08\x01\x03\x01"
                            "\x01\x3F\x01\xA5\xE3\xFF\xCC"
                            "\x00\x04\x11\x05\xFF\xDA\x00\x08\x01\x02\x01\x01\x3F\x01\xA5\xE3\xFF"
                            "\xCC\x00\x04\x10\x05\xFF\xDA"
                            "\x00\x08\x01\x01\x00\x06\x3F\x02\xA5\xE3\xFF\xCC\x00\x04\x10\x05\xFF"
                            "\xDA\x00\x08\x01\x01\x00\x01"
                            "\x3F\x21\xA5\xE3\xFF\xDA\x00\x0C\x03\x01\x00\x02\x00\x03\x00\x00\x00"
                            "\x10\x4B\xC6\xFF\xCC\x00\x04"
                            "\x11\x05\xFF\xDA\x00\x08\x01\x03\x01\x01\x3F\x10\xA5\xE3\xFF\xCC\x00"
                            "\x04\x11\x05\xFF\xDA\x00\x08"
                            "\x01\x02\x01\x01\x3F\x10\xA5\xE3\xFF\xCC\x00\x04\x10\x05\xFF\xDA\x00"
                            "\x08\x01\x01\x00\x01\x3F\x10"
                            "\xA5\xE3\xFF\xD9",
                            364);

} // namespace

class TestJpegDecoder : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this before every data row as well as before every test, so no row can be
    // answered from what an earlier one left in the cache.
    void init() { clearCache(); }

    void quadrants_data();
    void quadrants() { checks::checkQuadrants(); }
    void flatArithmetic_data();
    void flatArithmetic();
    void refuses_data();
    void refuses() { checks::checkRefusal(); }
    void truncatedJpegShowsWhatDecodes();
};

void TestJpegDecoder::quadrants_data() {
    checks::addQuadrantColumns();
    // Each quadrant is 32 × 16 pixels, so no such block mixes two colours, which lossy coding
    // would blur into each other.
    const QImage photo = fixtures::quadrants(64, 32); // quadrants on whole 16 × 16 blocks
    const QList<QRgb> colours = checks::quadrantColours();
    QTest::newRow("baseline") << fixtures::jpeg(photo, JpegKind::Baseline) << photo.size()
                              << colours << kLossy;
    QTest::newRow("progressive") << fixtures::jpeg(photo, JpegKind::Progressive) << photo.size()
                                 << colours << kLossy;
    QTest::newRow("arithmetic") << fixtures::jpeg(photo, JpegKind::Arithmetic) << photo.size()
                                << colours << kLossy;
    QTest::newRow("arithmetic progressive")
        << fixtures::jpeg(photo, JpegKind::ArithmeticProgressive) << photo.size() << colours
        << kLossy;
    // A grayscale file keeps no colour, so the expected values are the grays of the quadrant
    // colours, with a tolerance of their own.
    QTest::newRow("grayscale") << fixtures::jpeg(photo, JpegKind::Grayscale) << photo.size()
                               << checks::grays(colours) << 8;
    QTest::newRow("cmyk") << fixtures::jpeg(photo, JpegKind::Cmyk) << photo.size() << colours
                          << kLossy;
    // Adobe's marker carries the flag that tells CMYK from YCCK. Without it the decoder has to
    // settle the colour model by other means and still arrive at the same colours.
    QTest::newRow("cmyk behind a JFIF marker, no Adobe marker")
        << fixtures::jpeg(photo, JpegKind::CmykWithoutAdobeMarker) << photo.size() << colours
        << kLossy;
    QTest::newRow("ycck") << fixtures::jpeg(photo, JpegKind::Ycck) << photo.size() << colours
                          << kLossy;
    // Counterpart of the refusal row that repeats the scan kMaxJpegScans times: ten repeats must
    // still decode. Lowering the cap to near ten would make this row fail.
    QTest::newRow("a scan repeated, below the scan cap")
        << fixtures::withLastScanRepeated(fixtures::jpeg(photo, JpegKind::Progressive), 10)
        << photo.size() << colours << kLossy;
}

// Arithmetic coding spends almost nothing on flat content: no rule of bytes per pixel may refuse
// such a file.
void TestJpegDecoder::flatArithmetic_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("baseline, 208 bytes") << kFlatArithmetic;
    QTest::newRow("progressive, 364 bytes") << kFlatArithmeticProgressive;
}

// The 208-byte file stands for 11,560,000 pixels, more than 55,000 for each byte, so a limit on
// that ratio would show up here as a refusal.
void TestJpegDecoder::flatArithmetic() {
    QFETCH(QByteArray, content);
    const Result<Picture> picture = decodeFresh(rt::asSpan(content));
    QVERIFY2(picture, picture ? "" : rt::toString(picture.error()));
    const QImage& image = *picture.value();
    QCOMPARE(image.size(), QSize(3400, 3400));
    // The comparison is exact although JPEG is lossy: samples are coded as their distance from
    // 128, so this gray is all zeros and nothing is rounded. The corners and the centre show that
    // the picture is filled to its last row and column.
    for (const QPoint at :
         {QPoint(0, 0), QPoint(3399, 0), QPoint(1700, 1700), QPoint(0, 3399), QPoint(3399, 3399)})
        QCOMPARE(image.pixel(at), qRgb(128, 128, 128));
}

void TestJpegDecoder::refuses_data() {
    checks::addRefusalColumns();
    const QByteArray jpeg = fixtures::jpeg(fixtures::quadrants(64, 32), JpegKind::Baseline);
    const QByteArray progressive =
        fixtures::jpeg(fixtures::quadrants(64, 32), JpegKind::Progressive);
    // The repeats come on top of the scans that the file already has, so the total passes the cap
    // whatever their number. A progressive scan can revisit the whole picture, so decoding work
    // grows with the scans even where each takes few bytes.
    QTest::newRow("more scans than any real file")
        << fixtures::withLastScanRepeated(progressive, rt::pictures::kMaxJpegScans)
        << rt::Error::Corrupt;
    // Two quantisation tables of 64 entries alone take more than 100 bytes, so the cut comes
    // before any picture data and there is nothing to show.
    QTest::newRow("cut inside its header") << jpeg.left(100) << rt::Error::Corrupt;
}

void TestJpegDecoder::truncatedJpegShowsWhatDecodes() {
    // Red on top, noise below, so that the entropy data outweighs the headers.
    QImage photo(256, 256, QImage::Format_RGB32);
    // A fixed seed gives the same noise, and so the same file and the same cut, on every run.
    std::uint32_t seed = 1;
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x) {
            // Unsigned arithmetic wraps at 32 bits by definition, so the sequence is the same on
            // every platform. The first step turns 1 into 0x41C67EA6, and the shift keeps its
            // upper 24 bits, 0x41C67E, as a colour. The seed moves on in the red rows too.
            seed = seed * 1103515245u + 12345u;
            photo.setPixel(x, y, y < 32 ? 0xFFFF0000 : (0xFF000000 | (seed >> 8)));
        }
    const QByteArray whole = fixtures::jpeg(photo, fixtures::JpegKind::Baseline);
    // The noise fills 224 of the 256 rows and takes nearly all the bytes, so half the file ends
    // roughly midway down the picture. The shortened copy is a temporary that lasts until this
    // statement ends, which covers the whole decoding call.
    const Result<Picture> picture = decodeFresh(rt::asSpan(whole.left(whole.size() / 2)));
    QVERIFY(picture);
    QCOMPARE(picture.value()->size(), QSize(256, 256));
    // Row 2 lies in the red band at the top, well before the cut, so it must come out as in a
    // whole file.
    QVERIFY(checks::near(picture.value()->pixel(2, 2), 0xFFFF0000, kLossy));
    // What the file no longer holds comes out gray.
    QVERIFY(checks::near(picture.value()->pixel(128, 250), 0xFF808080, 8));
}

// The class with Q_OBJECT is defined in this .cpp, so its generated moc code has to be included
// here, after the class.
QTEST_GUILESS_MAIN(TestJpegDecoder)
#include "test_picture_jpeg.moc"

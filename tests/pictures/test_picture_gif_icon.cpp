/*
 * Builds GIF, ICO and CUR bytes from known images, alters some of them, and checks what the
 * picture decoder makes of the result. Each _data function fills the rows for the test of the same
 * name: quadrant rows give a size and colours to expect, refusal rows an error. The icon tests ask
 * chooseIconImage for an index first and then decode the same bytes, so the image chosen and the
 * picture shown have to agree.
 */
#include <QTest>
#include <QtEndian>

#include "picture_checks.h"
#include "picture_fixtures.h"
#include "runtime/core/pictures/icon_decoder.h"
#include "runtime/core/pictures/picture.h"

using namespace rt::pictures;
using checks::kExact;
using fixtures::kQuadrantColours;
using rt::Result;

// GIF, ICO and CUR: our checks before Qt's readers, and the icon image chosen.
class TestGifIconFormats : public QObject {
    Q_OBJECT
private slots:
    void init() { clearCache(); }

    void quadrants_data();
    void quadrants() { checks::checkQuadrants(); }
    void refuses_data();
    void refuses() { checks::checkRefusal(); }
    void iconShowsLargestDeepestImage();
    void iconImageClaimingMoreThanItsBytesIsPassedOver();
    void iconImageOfADepthWithoutStrideIsPassedOver_data();
    void iconImageOfADepthWithoutStrideIsPassedOver();
};

void TestGifIconFormats::quadrants_data() {
    checks::addQuadrantColumns();
    const QImage small = fixtures::quadrants();
    const QList<QRgb> colours = checks::quadrantColours();
    QTest::newRow("gif89a") << fixtures::gif({small}) << small.size() << colours << kExact;
    QTest::newRow("gif87a") << fixtures::gif({small}, "GIF87a") << small.size() << colours
                            << kExact;
    // The second image is the first turned by 180 degrees, so every quadrant would show another's
    // colour if the wrong image were decoded.
    QTest::newRow("gif shows its first image")
        << fixtures::gif({small, small.mirrored(true, true)}) << small.size() << colours << kExact;
    QTest::newRow("ico") << fixtures::icon({{small, 32}}) << small.size() << colours << kExact;
    QTest::newRow("cur") << fixtures::icon({{small, 24}}, true) << small.size() << colours
                         << kExact;
    QTest::newRow("ico of a png image")
        << fixtures::icon({{small, 0}}) << small.size() << colours << kExact;
}

void TestGifIconFormats::refuses_data() {
    checks::addRefusalColumns();
    const QImage small = fixtures::quadrants();
    QByteArray gifLarge = fixtures::gif({small});
    // GIF stores its screen's width at bytes 6 and 7 and its height at 8 and 9, low byte first:
    // 0x2710 is 10000.
    gifLarge[6] = gifLarge[8] = char(0x10);
    gifLarge[7] = gifLarge[9] = char(0x27); // 10000 × 10000 from a few bytes
    QTest::newRow("gif claiming more than its bytes hold") << gifLarge << rt::Error::TooLarge;
    // The length is passed because the bytes contain zeros, at which a plain C string would end.
    // The closing ';' follows the screen's fields directly, so no image comes between.
    QTest::newRow("gif without image")
        << QByteArray("GIF89a\x01\0\x01\0\0\0\0;", 14) << rt::Error::Corrupt;
    QByteArray iconFar = fixtures::icon({{small, 32}});
    // The offset field starts at 6 + 12 = 18, and this is its low byte. It goes from 22 to 127
    // while the entry's byte count stays, so the image's end moves 105 bytes beyond the file's.
    iconFar[18] = char(0x7F); // the image's offset far past the end
    QTest::newRow("ico entry beyond the end") << iconFar << rt::Error::Corrupt;
    // 9 megapixels: more than an icon image may have, since converting Qt's image holds both.
    QTest::newRow("ico image larger than any icon")
        << fixtures::icon({{fixtures::solid(3000, 3000, 0xFF336699), 0}}) << rt::Error::Corrupt;
    // Two entries need 6 + 2 × 16 = 38 bytes. Cutting at 30 leaves the first entry whole and the
    // second with 8 of its 16 bytes.
    QTest::newRow("ico directory cut")
        << fixtures::icon({{small, 32}, {small, 24}}).left(30) << rt::Error::TooLarge;
}

void TestGifIconFormats::iconShowsLargestDeepestImage() {
    const QImage small = fixtures::quadrants(16, 16);
    const QImage large = fixtures::quadrants(32, 32);
    // The wanted image is at index 2, neither first nor last. Index 1 has the same size but fewer
    // bits, so depth has to break the tie.
    const QByteArray content = fixtures::icon({{small, 32},
                                               {fixtures::solid(32, 32, 0xFF000000), 24},
                                               {large, 32},
                                               {fixtures::solid(20, 20, 0xFF000000), 0}});
    QCOMPARE(chooseIconImage(rt::asSpan(content)).value(), 2);
    const Result<Picture> picture = decodeFresh(rt::asSpan(content));
    QVERIFY(picture);
    QCOMPARE(picture.value()->size(), QSize(32, 32));
    QCOMPARE(picture.value()->pixel(24, 8), kQuadrantColours[1]);
}

void TestGifIconFormats::iconImageClaimingMoreThanItsBytesIsPassedOver() {
    const QImage small = fixtures::quadrants(16, 16);
    QByteArray content = fixtures::icon({{small, 32}, {small, 0}});
    // The PNG image's header made to say 30000 × 8000, its checksum made to match.
    const qsizetype ihdr = content.indexOf("IHDR") + 4;
    content.replace(ihdr, 8, QByteArray("\x00\x00\x75\x30\x00\x00\x1F\x40", 8));
    // A PNG chunk's checksum covers its type and data, here 4 + 13 = 17 bytes, so it must be
    // computed after the new size is in place. Otherwise a bad checksum alone could rule the image
    // out.
    content.replace(ihdr + 13, 4,
                    fixtures::bigEndian32(fixtures::pngCrc32(content.mid(ihdr - 4, 17))));
    QCOMPARE(chooseIconImage(rt::asSpan(content)).value(), 0);
    const Result<Picture> picture = decodeFresh(rt::asSpan(content));
    QVERIFY(picture);
    QCOMPARE(picture.value()->size(), QSize(16, 16));
}

void TestGifIconFormats::iconImageOfADepthWithoutStrideIsPassedOver_data() {
    QTest::addColumn<int>("bits");
    QTest::newRow("0 bits") << 0;
    QTest::newRow("3 bits") << 3;
    QTest::newRow("64 bits") << 64;
}

void TestGifIconFormats::iconImageOfADepthWithoutStrideIsPassedOver() {
    QFETCH(int, bits);
    QByteArray content =
        fixtures::icon({{fixtures::quadrants(16, 16), 32}, {fixtures::quadrants(32, 32), 32}});
    // The larger image's own header: its bit count at 14.
    const qsizetype offset = qFromLittleEndian<quint32>(content.constData() + 6 + 16 + 12);
    // The bit count takes two bytes, low byte first, so both are written. The directory entry
    // stays untouched: only the image's own header shows the odd depth.
    content[offset + 14] = char(bits);
    content[offset + 15] = 0;
    QCOMPARE(chooseIconImage(rt::asSpan(content)).value(), 0);
    const Result<Picture> picture = decodeFresh(rt::asSpan(content));
    QVERIFY(picture);
    QCOMPARE(picture.value()->size(), QSize(16, 16));
}

QTEST_GUILESS_MAIN(TestGifIconFormats)
#include "test_picture_gif_icon.moc"

#include <QTest>

#include "picture_checks.h"
#include "picture_fixtures.h"
#include "runtime/core/pictures/picture.h"
#include "runtime/core/pictures/picture_limits.h"

using namespace rt::pictures;
using fixtures::blackPcx;
using fixtures::JpegKind;
using rt::Result;

// What a file claims is refused by the pixel limit and the memory budget alone, alike for every
// format.
class TestPictureLimits : public QObject {
    Q_OBJECT
private slots:
    void init() { clearCache(); }

    void allocationRefusals_data();
    void allocationRefusals();
    void overTheLimits_data();
    void overTheLimits() { checks::checkRefusal(); }
    void claimsWithinTheBudgetOpen_data();
    void claimsWithinTheBudgetOpen();
};

void TestPictureLimits::allocationRefusals_data() {
    QTest::addColumn<qint64>("width");
    QTest::addColumn<qint64>("height");
    QTest::addColumn<rt::Error>("error");
    QTest::newRow("no width") << qint64{0} << qint64{100} << rt::Error::TooLarge;
    QTest::newRow("no height") << qint64{100} << qint64{0} << rt::Error::TooLarge;
    QTest::newRow("negative") << qint64{-5} << qint64{100} << rt::Error::TooLarge;
    QTest::newRow("one past the side limit")
        << qint64{kMaxSide + 1} << qint64{1} << rt::Error::TooLarge;
    QTest::newRow("over the pixel limit")
        << qint64{kMaxSide} << qint64{kMaxSide} << rt::Error::TooLarge;
    QTest::newRow("64-bit overflow")
        << (qint64{1} << 40) << (qint64{1} << 40) << rt::Error::TooLarge;
}

void TestPictureLimits::allocationRefusals() {
    QFETCH(qint64, width);
    QFETCH(qint64, height);
    QFETCH(rt::Error, error);
    const Result<QImage> picture = allocatePicture(width, height, QImage::Format_RGB32);
    QVERIFY(!picture);
    QCOMPARE(picture.error(), error);
}

void TestPictureLimits::overTheLimits_data() {
    checks::addRefusalColumns();
    const QImage small = fixtures::quadrants();
    const QByteArray jpeg = fixtures::jpeg(fixtures::quadrants(64, 32), JpegKind::Baseline);
    QTest::newRow("jpeg over the side limit")
        << fixtures::withJpegSize(jpeg, 32768, 16) << rt::Error::TooLarge;
    QTest::newRow("jpeg over the pixel limit")
        << fixtures::withJpegSize(jpeg, 20000, 20000) << rt::Error::TooLarge;
    QTest::newRow("bmp over the pixel limit")
        << fixtures::bmpHeaderOnly(30000, 30000, 24) << rt::Error::TooLarge;
    QTest::newRow("pcx one past the side limit") << blackPcx(32768, 2, 8) << rt::Error::TooLarge;
    // Data enough for every line, so only the pixel count can refuse it.
    QTest::newRow("pcx one line past the pixel limit")
        << blackPcx(16000, 15626, 1) << rt::Error::TooLarge;
    QByteArray gifHuge = fixtures::gif({small});
    gifHuge[6] = gifHuge[7] = gifHuge[8] = gifHuge[9] = char(0xFF);
    QTest::newRow("gif screen over the limits") << gifHuge << rt::Error::TooLarge;
}

// Files of a few bytes claiming large pictures within the pixel limit: each opens at its size in
// the memory any real file of that size takes, the picture plus, for a JPEG of several scans,
// libjpeg's coefficient buffer. What the data does not cover is gray in a JPEG, clear in a BMP.
void TestPictureLimits::claimsWithinTheBudgetOpen_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRgb>("farCorner");
    QTest::addColumn<int>("tolerance");
    const QRgb gray = qRgb(128, 128, 128);
    // Arithmetic decoding of the zeros past the data gives no particular colour.
    constexpr int anyColour = 255;
    // 355 bytes: 15808 × 15808 is just within the pixel limit, and libjpeg's coefficient buffer
    // for three full-size components is 1.5 GB beside the picture's 1 GB, as for any real
    // progressive 4:4:4 file of that size. 354 bytes with subsampled chroma: 750 MB.
    QTest::newRow("355-byte arithmetic progressive 4:4:4 jpeg claiming 15808 x 15808")
        << fixtures::withJpegSize(fixtures::jpeg(fixtures::solid(64, 64, 0xFF808080),
                                                 JpegKind::ArithmeticProgressive, 75,
                                                 fixtures::Chroma::Full),
                                  15808, 15808)
        << QSize(15808, 15808) << gray << anyColour;
    QTest::newRow("354-byte arithmetic progressive jpeg claiming 15808 x 15808")
        << fixtures::withJpegSize(
               fixtures::jpeg(fixtures::solid(64, 64, 0xFF808080), JpegKind::ArithmeticProgressive),
               15808, 15808)
        << QSize(15808, 15808) << gray << anyColour;
    QTest::newRow("small progressive jpeg claiming 15808 x 15808")
        << fixtures::withJpegSize(fixtures::jpeg(fixtures::noise(160, 160), JpegKind::Progressive),
                                  15808, 15808)
        << QSize(15808, 15808) << gray << 8;
    QTest::newRow("baseline jpeg claiming 30000 x 8000")
        << fixtures::withJpegSize(fixtures::jpeg(fixtures::quadrants(64, 32), JpegKind::Baseline),
                                  30000, 8000)
        << QSize(30000, 8000) << gray << 8;
    QTest::newRow("bmp RLE8 of 2000 bytes claiming 20000 x 10000")
        << fixtures::bmp({.width = 20000,
                          .height = 10000,
                          .bits = 8,
                          .compression = 1,
                          .runLength = QByteArray(2000, '\0')})
        << QSize(20000, 10000) << qRgba(0, 0, 0, 0) << 0;
}

void TestPictureLimits::claimsWithinTheBudgetOpen() {
    QFETCH(QByteArray, content);
    QFETCH(QSize, size);
    QFETCH(QRgb, farCorner);
    QFETCH(int, tolerance);
    Result<Picture> picture = decodeFresh(rt::asSpan(content));
    QVERIFY2(picture, picture ? "" : rt::toString(picture.error()));
    QCOMPARE(picture.value()->size(), size);
    const QRgb actual = picture.value()->pixel(size.width() - 1, size.height() - 1);
    QCOMPARE(qAlpha(actual), qAlpha(farCorner));
    QVERIFY2(checks::near(actual, farCorner, tolerance), qPrintable(QString::number(actual, 16)));
}

QTEST_GUILESS_MAIN(TestPictureLimits)
#include "test_picture_limits.moc"

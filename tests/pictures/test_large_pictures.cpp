#include <cstdint>

#include <QFile>
#include <QTest>

#include "picture_fixtures.h"
#include "runtime/core/pictures/picture.h"
#include "runtime/core/pictures/picture_limits.h"
#include "runtime/core/platform/platform.h"

using namespace rt::pictures;
using rt::Result;

namespace {

// The process's resident memory in bytes on Linux; elsewhere -1, as under wine, whose programs
// may open /proc/self/statm but do not read their own figures there.
qint64 residentBytes() {
#if defined(__GLIBC__)
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * 4096 : -1;
#else
    return -1;
#endif
}

} // namespace

// Pictures of their own memory: plain images to Qt, and their memory given back.
class TestLargePictures : public QObject {
    Q_OBJECT
private slots:
    void largePictureIsAPlainImage_data();
    void largePictureIsAPlainImage();
    void largePictureMemoryGoesBack();
    void largePictureDecodesExactly();
};

void TestLargePictures::largePictureIsAPlainImage_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QImage::Format>("format");
    QTest::newRow("rgb32 at the threshold") << QSize(1024, 1024) << QImage::Format_RGB32;
    QTest::newRow("argb32 premultiplied, odd width")
        << QSize(1001, 1201) << QImage::Format_ARGB32_Premultiplied;
    QTest::newRow("indexed8, rows padded") << QSize(4099, 1100) << QImage::Format_Indexed8;
    QTest::newRow("rgb888, rows padded") << QSize(1999, 999) << QImage::Format_RGB888;
    QTest::newRow("rgb32 just under the threshold") << QSize(1024, 1023) << QImage::Format_RGB32;
}

// Whatever memory a picture gets, it behaves as an image Qt made itself: same rows, written in
// place, copied on write, freed with its last copy.
void TestLargePictures::largePictureIsAPlainImage() {
    QFETCH(QSize, size);
    QFETCH(QImage::Format, format);
    Result<QImage> allocated = allocatePicture(size.width(), size.height(), format);
    QVERIFY(allocated);
    QImage image = std::move(allocated).value();
    const QImage byQt(size, format);
    QCOMPARE(image.size(), size);
    QCOMPARE(image.format(), format);
    QCOMPARE(image.bytesPerLine(), byQt.bytesPerLine());
    QCOMPARE(image.sizeInBytes(), byQt.sizeInBytes());
    const auto address = reinterpret_cast<std::uintptr_t>(image.constBits());
    if (image.sizeInBytes() >= kLargePictureBytes)
        QCOMPARE(address % rt::platform::largeBlockAlignment(), std::uintptr_t{0});
    else
        QCOMPARE(address % 4, std::uintptr_t{0});
    // The decoders write through bits() and scanLine(): no copy may come between.
    QCOMPARE(static_cast<const uchar*>(image.bits()), image.constBits());
    QCOMPARE(static_cast<const uchar*>(image.scanLine(size.height() - 1)),
             image.constScanLine(size.height() - 1));
    image.bits()[0] = 0x5A;
    image.bits()[image.sizeInBytes() - 1] = 0xA5;
    QImage copy = image;
    copy.bits()[0] = 0x11;
    QCOMPARE(image.constBits()[0], uchar(0x5A));
    QCOMPARE(copy.constBits()[copy.sizeInBytes() - 1], uchar(0xA5));
    QVERIFY(copy.constBits() != image.constBits());
}

void TestLargePictures::largePictureMemoryGoesBack() {
    if (residentBytes() < 0)
        QSKIP("the system does not tell the resident memory");
    constexpr int kSide = 4096; // 64 MiB a picture
    constexpr int kRounds = 12;
    const qint64 before = residentBytes();
    qint64 most = 0;
    for (int round = 0; round < kRounds; ++round) {
        Result<QImage> picture = allocatePicture(kSide, kSide, QImage::Format_RGB32);
        QVERIFY(picture);
        picture.value().fill(0xFF336699);
        const Picture shared = std::make_shared<const QImage>(std::move(picture).value());
        const QImage alsoHeld = *shared;
        most = std::max(most, residentBytes() - before);
    }
    const qint64 oneLeft = qint64{kSide} * kSide * 4;
    QVERIFY2(most >= oneLeft, "the picture's pages were never touched");
    QVERIFY2(residentBytes() - before < oneLeft / 2,
             qPrintable(QStringLiteral("%1 MB still resident after all pictures were dropped")
                            .arg((residentBytes() - before) >> 20)));
}

// Pictures over the threshold decode into memory of their own: every pixel as in the file.
void TestLargePictures::largePictureDecodesExactly() {
    const QImage picture = fixtures::noise(1500, 1000);
    const Result<Picture> decoded = decodeFresh(rt::asSpan(fixtures::bmpByQt(picture)));
    QVERIFY(decoded);
    QVERIFY(decoded.value()->sizeInBytes() >= kLargePictureBytes);
    QCOMPARE(decoded.value()->convertToFormat(QImage::Format_RGB32), picture);
}

QTEST_GUILESS_MAIN(TestLargePictures)
#include "test_large_pictures.moc"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "resources/embedded.h"
#include "runtime/core/bytes.h"
#include "runtime/core/pictures/jpeg_decoder.h"

namespace {

constexpr int kCanvasWidth = 400;
constexpr int kCanvasHeight = 268;
constexpr std::uint8_t kMarker = 0xFF;
constexpr std::uint8_t kStartOfImage = 0xD8;
constexpr std::uint8_t kBaselineFrame = 0xC0;
constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint16_t kIconImages = 9;
constexpr int kGeneratorTimeoutMs = 60000;
constexpr unsigned kLargestIconIndex = 8;

QByteArray bytesOf(std::span<const unsigned char> data) {
    return QByteArray(reinterpret_cast<const char*>(data.data()),
                      static_cast<qsizetype>(data.size()));
}

struct Frame {
    std::uint8_t marker = 0;
    int precision = 0, height = 0, width = 0, components = 0;
};

// The first frame header before the first scan, walking the marker segments.
std::optional<Frame> firstFrame(std::span<const unsigned char> jpeg) {
    rt::ByteReader reader(jpeg);
    if (reader.u8() != kMarker || reader.u8() != kStartOfImage)
        return std::nullopt;
    while (!reader.atEnd()) {
        if (reader.u8() != kMarker)
            return std::nullopt;
        const auto marker = reader.u8();
        const auto length = reader.u16be();
        if (!marker || !length || *length < 2 || *marker == kStartOfScan)
            return std::nullopt;
        const bool isFrame = *marker >= 0xC0 && *marker <= 0xCF && *marker != 0xC4 &&
                             *marker != 0xC8 && *marker != 0xCC;
        if (isFrame) {
            Frame frame;
            frame.marker = *marker;
            frame.precision = reader.u8().value_or(0);
            frame.height = reader.u16be().value_or(0);
            frame.width = reader.u16be().value_or(0);
            frame.components = reader.u8().value_or(0);
            return frame;
        }
        if (!reader.skip(*length - 2u))
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

class TestEmbeddedResources : public QObject {
    Q_OBJECT
private slots:
    void canvasPictureIsBaselineJpegOfThreeComponents();
    void canvasPictureDecodesAtItsSize();
    void iconDirectoryAndBitmapsAgree_data();
    void iconDirectoryAndBitmapsAgree();
    void largestIconImageIsPngWithAlpha();
    void qtReadsEveryIconImage();
    void generatorRebuildsTheIconFiles();
};

void TestEmbeddedResources::canvasPictureIsBaselineJpegOfThreeComponents() {
    const auto frame = firstFrame(resources::initialCanvasPicture());
    QVERIFY(frame);
    QCOMPARE(frame->marker, kBaselineFrame);
    QCOMPARE(frame->precision, 8);
    QCOMPARE(frame->width, kCanvasWidth);
    QCOMPARE(frame->height, kCanvasHeight);
    QCOMPARE(frame->components, 3);
}

void TestEmbeddedResources::canvasPictureDecodesAtItsSize() {
    // Our own decoder, as the program uses it (Qt's JPEG plugin is not part of every build).
    auto decoded = rt::pictures::decodeJpeg(resources::initialCanvasPicture());
    QVERIFY(decoded);
    const QImage picture = std::move(decoded).value();
    QCOMPARE(picture.size(), QSize(kCanvasWidth, kCanvasHeight));
    // A picture, not a flat fill: the sky at the top is bluer than the shore at the bottom left.
    QVERIFY(qBlue(picture.pixel(200, 5)) > qBlue(picture.pixel(40, 260)) + 40);
}

void TestEmbeddedResources::iconDirectoryAndBitmapsAgree_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("bitsPerPixel");
    QTest::newRow("16 x 16, 8 bits") << 0 << 16 << 8;
    QTest::newRow("32 x 32, 8 bits") << 1 << 32 << 8;
    QTest::newRow("48 x 48, 8 bits") << 2 << 48 << 8;
    QTest::newRow("16 x 16, 24 bits") << 3 << 16 << 24;
    QTest::newRow("16 x 16, 32 bits") << 4 << 16 << 32;
    QTest::newRow("24 x 24, 32 bits") << 5 << 24 << 32;
    QTest::newRow("32 x 32, 32 bits") << 6 << 32 << 32;
    QTest::newRow("48 x 48, 32 bits") << 7 << 48 << 32;
}

void TestEmbeddedResources::iconDirectoryAndBitmapsAgree() {
    QFETCH(int, index);
    QFETCH(int, size);
    QFETCH(int, bitsPerPixel);
    const auto ico = resources::programIcon();
    rt::ByteReader directory(ico);
    QCOMPARE(directory.u16le(), std::uint16_t{0});
    QCOMPARE(directory.u16le(), std::uint16_t{1}); // icon, not cursor
    QCOMPARE(directory.u16le(), kIconImages);
    QVERIFY(directory.skip(16u * static_cast<unsigned>(index)));
    QCOMPARE(directory.u8(), std::uint8_t(size));
    QCOMPARE(directory.u8(), std::uint8_t(size));
    QVERIFY(directory.skip(2)); // colour count, reserved
    QCOMPARE(directory.u16le(), std::uint16_t{1});
    QCOMPARE(directory.u16le(), std::uint16_t(bitsPerPixel));
    const auto bytesInImage = directory.u32le();
    const auto offset = directory.u32le();
    QVERIFY(bytesInImage && offset);
    QVERIFY(std::uint64_t{*offset} + *bytesInImage <= ico.size());

    rt::ByteReader bitmap(ico.subspan(*offset, *bytesInImage));
    QCOMPARE(bitmap.u32le(), kInfoHeaderSize);
    QCOMPARE(bitmap.u32le(), std::uint32_t(size));
    QCOMPARE(bitmap.u32le(), std::uint32_t(2 * size)); // colour rows and mask rows
    QCOMPARE(bitmap.u16le(), std::uint16_t{1});
    QCOMPARE(bitmap.u16le(), std::uint16_t(bitsPerPixel));
    QCOMPARE(bitmap.u32le(), std::uint32_t{0}); // uncompressed
    const auto colourStride = static_cast<std::uint32_t>((size * bitsPerPixel + 31) / 32 * 4);
    const auto maskStride = static_cast<std::uint32_t>((size + 31) / 32 * 4);
    const std::uint32_t paletteBytes = bitsPerPixel == 8 ? 256 * 4 : 0;
    const std::uint32_t colourBytes = colourStride * static_cast<std::uint32_t>(size);
    QCOMPARE(*bytesInImage, kInfoHeaderSize + paletteBytes + colourBytes +
                                maskStride * static_cast<std::uint32_t>(size));

    // Mask rows run bottom-up, one bit per pixel, set where the screen shows through.
    const auto mask = ico.subspan(*offset + kInfoHeaderSize + paletteBytes + colourBytes);
    const auto maskBit = [&](int x, int y) {
        const auto row = static_cast<std::size_t>(size - 1 - y) * maskStride;
        return (mask[row + static_cast<std::size_t>(x / 8)] >> (7 - x % 8)) & 1;
    };
    QCOMPARE(maskBit(0, 0), 1);
    QCOMPARE(maskBit(size - 1, size - 1), 1);
    QCOMPARE(maskBit(size / 2, size / 2), 0);

    // 32 bits: blue, green, red, alpha; the alpha channel is smooth, not only 0 and 255, and
    // agrees with the mask where the mask is sure.
    if (bitsPerPixel == 32) {
        const auto colours = ico.subspan(*offset + kInfoHeaderSize, colourBytes);
        const auto alpha = [&](int x, int y) {
            const auto row = static_cast<std::size_t>(size - 1 - y) * colourStride;
            return colours[row + 4 * static_cast<std::size_t>(x) + 3];
        };
        QCOMPARE(alpha(0, 0), std::uint8_t{0});
        QCOMPARE(alpha(size / 2, size / 2), std::uint8_t{255});
        int partial = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                partial += alpha(x, y) != 0 && alpha(x, y) != 255;
                if (alpha(x, y) == 0)
                    QCOMPARE(maskBit(x, y), 1);
                if (alpha(x, y) == 255)
                    QCOMPARE(maskBit(x, y), 0);
            }
        QVERIFY2(partial >= size / 2, qPrintable(QString::number(partial)));
    }
}

// The 256-pixel image is stored as PNG, as Windows expects at that size; the directory's size
// bytes hold 0 for 256.
void TestEmbeddedResources::largestIconImageIsPngWithAlpha() {
    const auto ico = resources::programIcon();
    rt::ByteReader directory(ico);
    QVERIFY(directory.skip(6 + 16 * kLargestIconIndex));
    QCOMPARE(directory.u8(), std::uint8_t{0});
    QCOMPARE(directory.u8(), std::uint8_t{0});
    QVERIFY(directory.skip(4)); // colour count, reserved, planes
    QCOMPARE(directory.u16le(), std::uint16_t{32});
    const auto bytesInImage = directory.u32le();
    const auto offset = directory.u32le();
    QVERIFY(bytesInImage && offset);
    QVERIFY(std::uint64_t{*offset} + *bytesInImage <= ico.size());
    const QByteArray png = bytesOf(ico.subspan(*offset, *bytesInImage));
    QVERIFY(png.startsWith("\x89PNG\r\n\x1a\n"));
    const QImage image = QImage::fromData(png, "PNG");
    QCOMPARE(image.size(), QSize(256, 256));
    QVERIFY(image.hasAlphaChannel());
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(image.pixel(128, 128)), 255);
}

// Qt 6.4 reads the 24-bit image opaque (it ignores that image's mask); every other image keeps
// its transparent corner.
void TestEmbeddedResources::qtReadsEveryIconImage() {
    QByteArray ico = bytesOf(resources::programIcon());
    QBuffer buffer(&ico);
    QImageReader reader(&buffer, "ico");
    QCOMPARE(reader.imageCount(), int{kIconImages});
    const int sizes[] = {16, 32, 48, 16, 16, 24, 32, 48, 256};
    const bool transparent[] = {true, true, true, false, true, true, true, true, true};
    for (int i = 0; i < kIconImages; ++i) {
        QVERIFY(reader.jumpToImage(i));
        const QImage image = reader.read();
        QCOMPARE(image.size(), QSize(sizes[i], sizes[i]));
        const int middle = sizes[i] / 2;
        QCOMPARE(qAlpha(image.pixel(middle, middle)), 255);
        if (transparent[i])
            QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    }
}

// The committed ICO and desktop PNGs are the generator's output byte for byte, so the icon can be
// rebuilt and reviewed from its source.
void TestEmbeddedResources::generatorRebuildsTheIconFiles() {
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString ico = directory.filePath(QStringLiteral("tessivo.ico"));
    QProcess generator;
    generator.start(QStringLiteral(TESSIVO_BINARY_DIR "/resources/generate_icon"),
                    {ico, directory.path()});
    QVERIFY(generator.waitForFinished(kGeneratorTimeoutMs));
    QCOMPARE(generator.exitCode(), 0);
    const auto bytesAt = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QCOMPARE(bytesAt(ico), bytesOf(resources::programIcon()));
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString name = QStringLiteral("tessivo-%1.png").arg(size);
        const QByteArray written = bytesAt(directory.filePath(name));
        QVERIFY2(!written.isEmpty(), qPrintable(name));
        QVERIFY2(written == bytesAt(QStringLiteral(TESSIVO_SOURCE_DIR "/resources/") + name),
                 qPrintable(name));
    }
}

QTEST_GUILESS_MAIN(TestEmbeddedResources)
#include "test_embedded_resources.moc"

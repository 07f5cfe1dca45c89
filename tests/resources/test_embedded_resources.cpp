/*
 * Checks the picture and the icon built into the program, both byte by byte and through decoders.
 * A small parser walks the picture's JPEG markers up to the first frame header, then the program's
 * own decoder takes the whole picture. The icon is read by hand, from directory entry to bitmap
 * header to mask bits, and again through Qt's reader. Both icon tests expect the same four images
 * in the same order, so a change to the icon's entries has to be made in both.
 */
#include <QBuffer>
#include <QImage>
#include <QImageReader>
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
    // Reads yield optionals, and an empty one never equals a marker, so data that is cut off ends
    // in nullopt at these comparisons.
    rt::ByteReader reader(jpeg);
    if (reader.u8() != kMarker || reader.u8() != kStartOfImage)
        return std::nullopt;
    while (!reader.atEnd()) {
        if (reader.u8() != kMarker)
            return std::nullopt;
        const auto marker = reader.u8();
        const auto length = reader.u16be();
        // The length counts its own two bytes, so a value under 2 is malformed and would wrap the
        // unsigned subtraction in the skip below. Meeting the scan here means that no frame header
        // came before it.
        if (!marker || !length || *length < 2 || *marker == kStartOfScan)
            return std::nullopt;
        // Frame headers share 0xC0 to 0xCF with three other markers: 0xC4 defines Huffman tables,
        // 0xC8 is reserved and 0xCC sets up arithmetic coding.
        const bool isFrame = *marker >= 0xC0 && *marker <= 0xCF && *marker != 0xC4 &&
                             *marker != 0xC8 && *marker != 0xCC;
        if (isFrame) {
            Frame frame;
            frame.marker = *marker;
            // The header stores height before width. A field that is cut off becomes 0, which the
            // test's comparisons then reject.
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
    void qtReadsEveryIconImage();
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
    // The size is settled first because the sample points below are fixed for a 400 x 268 picture.
    QCOMPARE(picture.size(), QSize(kCanvasWidth, kCanvasHeight));
    // A picture, not a flat fill: the sky at the top is bluer than the shore at the bottom left.
    QVERIFY(qBlue(picture.pixel(200, 5)) > qBlue(picture.pixel(40, 260)) + 40);
}

void TestEmbeddedResources::iconDirectoryAndBitmapsAgree_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("bitsPerPixel");
    // The index is the entry's place in the directory. The size could not stand in for it, as two
    // entries are 16 x 16.
    QTest::newRow("16 x 16, 8 bits") << 0 << 16 << 8;
    QTest::newRow("32 x 32, 8 bits") << 1 << 32 << 8;
    QTest::newRow("48 x 48, 8 bits") << 2 << 48 << 8;
    QTest::newRow("16 x 16, 24 bits") << 3 << 16 << 24;
}

void TestEmbeddedResources::iconDirectoryAndBitmapsAgree() {
    QFETCH(int, index);
    QFETCH(int, size);
    QFETCH(int, bitsPerPixel);
    const auto ico = resources::programIcon();
    rt::ByteReader directory(ico);
    QCOMPARE(directory.u16le(), std::uint16_t{0});
    QCOMPARE(directory.u16le(), std::uint16_t{1}); // icon, not cursor
    QCOMPARE(directory.u16le(), std::uint16_t{4});
    // Entries are 16 bytes each and follow the 6 header bytes already read, so index 3 starts at
    // byte 54.
    QVERIFY(directory.skip(16u * static_cast<unsigned>(index)));
    QCOMPARE(directory.u8(), std::uint8_t(size));
    QCOMPARE(directory.u8(), std::uint8_t(size));
    QVERIFY(directory.skip(2)); // colour count, reserved
    QCOMPARE(directory.u16le(), std::uint16_t{1});
    QCOMPARE(directory.u16le(), std::uint16_t(bitsPerPixel));
    const auto bytesInImage = directory.u32le();
    const auto offset = directory.u32le();
    QVERIFY(bytesInImage && offset);
    // Added in 64 bits, as two large 32-bit values could wrap and pass. The subspan calls below
    // need this range to lie inside the icon.
    QVERIFY(std::uint64_t{*offset} + *bytesInImage <= ico.size());

    rt::ByteReader bitmap(ico.subspan(*offset, *bytesInImage));
    QCOMPARE(bitmap.u32le(), kInfoHeaderSize);
    QCOMPARE(bitmap.u32le(), std::uint32_t(size));
    QCOMPARE(bitmap.u32le(), std::uint32_t(2 * size)); // colour rows and mask rows
    QCOMPARE(bitmap.u16le(), std::uint16_t{1});
    QCOMPARE(bitmap.u16le(), std::uint16_t(bitsPerPixel));
    QCOMPARE(bitmap.u32le(), std::uint32_t{0}); // uncompressed
    // Rows are padded to 4 bytes. At 16 pixels and 24 bits, (384 + 31) / 32 * 4 gives 48 bytes;
    // the mask row for 48 pixels, (48 + 31) / 32 * 4, gives 8.
    const auto colourStride = static_cast<std::uint32_t>((size * bitsPerPixel + 31) / 32 * 4);
    const auto maskStride = static_cast<std::uint32_t>((size + 31) / 32 * 4);
    const std::uint32_t paletteBytes = bitsPerPixel == 8 ? 256 * 4 : 0;
    const std::uint32_t colourBytes = colourStride * static_cast<std::uint32_t>(size);
    // Header, palette, colour rows and mask rows must fill the entry exactly: 40 + 1024 + 256 + 64
    // = 1384 bytes for 16 x 16 at 8 bits, 40 + 768 + 64 = 872 at 24 bits.
    QCOMPARE(*bytesInImage, kInfoHeaderSize + paletteBytes + colourBytes +
                                maskStride * static_cast<std::uint32_t>(size));

    // Mask rows run bottom-up, one bit per pixel, set where the screen shows through.
    const auto mask = ico.subspan(*offset + kInfoHeaderSize + paletteBytes + colourBytes);
    // The leftmost pixel is the highest bit of its byte. With size 48, pixel (0, 0) is bit 7 of
    // byte 47 * 8 = 376, and pixel (47, 47) is bit 0 of byte 5.
    const auto maskBit = [&](int x, int y) {
        const auto row = static_cast<std::size_t>(size - 1 - y) * maskStride;
        return (mask[row + static_cast<std::size_t>(x / 8)] >> (7 - x % 8)) & 1;
    };
    QCOMPARE(maskBit(0, 0), 1);
    QCOMPARE(maskBit(size - 1, size - 1), 1);
    QCOMPARE(maskBit(size / 2, size / 2), 0);
}

// Qt 6.4 reads the true-colour image opaque (it ignores that image's mask), so only the
// palettised ones are checked for transparency here.
void TestEmbeddedResources::qtReadsEveryIconImage() {
    QByteArray ico = bytesOf(resources::programIcon());
    // The buffer works on this array without copying it, so the array has to outlive the reader.
    // The reader opens the buffer itself.
    QBuffer buffer(&ico);
    QImageReader reader(&buffer, "ico");
    QCOMPARE(reader.imageCount(), 4);
    const int sizes[] = {16, 32, 48, 16};
    const bool palettised[] = {true, true, true, false};
    for (int i = 0; i < 4; ++i) {
        QVERIFY(reader.jumpToImage(i));
        const QImage image = reader.read();
        QCOMPARE(image.size(), QSize(sizes[i], sizes[i]));
        const int middle = sizes[i] / 2;
        QCOMPARE(qAlpha(image.pixel(middle, middle)), 255);
        if (palettised[i])
            QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    }
}

QTEST_GUILESS_MAIN(TestEmbeddedResources)
#include "test_embedded_resources.moc"

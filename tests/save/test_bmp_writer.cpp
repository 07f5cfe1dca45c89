/*
 * Encodes generated pictures as BMP and checks the result byte by byte, through a header reader
 * and a pixel reader written here, and again by decoding the file. The plain 24-bit layout is
 * proved first against literal row lengths; other pixel formats are then compared with the file of
 * the same picture converted to RGB32, so they lean on that proof. Size limits are tested by
 * arithmetic alone where a real picture would need gigabytes. The alpha tests check which bit
 * depth is chosen and that the project's own decoder returns the same pixels.
 */
#include <QTest>

#include "runtime/core/bytes.h"
#include "runtime/core/pictures/bmp_decoder.h"
#include "runtime/core/pictures/bmp_writer.h"

namespace {

// Every pixel differs from its neighbours in all three channels, so a swapped channel, a shifted
// row or a row stored top first shows.
QImage patterned(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    // The offsets 40 and 90 keep the channels apart even at the origin: pixel (0, 0) is (0, 40,
    // 90) and (1, 0) is (7, 45, 103). The 1 x 1 picture depends on this to show a swapped channel.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y,
                           qRgb((x * 7 + y * 3) & 0xFF, (x * 5 + y * 11 + 40) & 0xFF,
                                (x * 13 + y * 2 + 90) & 0xFF));
    return image;
}

// Members are grouped by size, not in file order, so this struct must not be copied over the
// file's bytes; readHeaders gives the order.
struct Headers {
    std::uint16_t type, reserved1, reserved2, planes, bitsPerPixel;
    std::uint32_t fileSize, rowsOffset, infoSize, width, height, compression, imageSize,
        xResolution, yResolution, coloursUsed, coloursImportant;
};

// Reads the 14-byte file header and the 40-byte info header field by field, independent of the
// machine's byte order and struct padding. Gives nothing unless the reader ends at byte 54.
std::optional<Headers> readHeaders(const rt::Bytes& bytes) {
    rt::ByteReader in(rt::asSpan(bytes));
    Headers h{};
    // A failed read leaves 0 in the field, which alone would look like a real zero; the position
    // check at the end tells them apart.
    auto u16 = [&](std::uint16_t& field) { field = in.u16le().value_or(0); };
    auto u32 = [&](std::uint32_t& field) { field = in.u32le().value_or(0); };
    u16(h.type);
    u32(h.fileSize);
    u16(h.reserved1);
    u16(h.reserved2);
    u32(h.rowsOffset);
    u32(h.infoSize);
    u32(h.width);
    u32(h.height);
    u16(h.planes);
    u16(h.bitsPerPixel);
    u32(h.compression);
    u32(h.imageSize);
    u32(h.xResolution);
    u32(h.yResolution);
    u32(h.coloursUsed);
    u32(h.coloursImportant);
    if (in.position() != 54)
        return std::nullopt;
    return h;
}

// Pixel (x, y) of the picture, read from the file's rows: bottom row first, blue-green-red.
QRgb filePixel(const rt::Bytes& bytes, int width, int height, int x, int y) {
    // Rounds the row's bits up to whole 32-bit words: a width of 3 gives (72 + 31) / 32 = 3 words,
    // 12 bytes. The 64-bit type keeps large sizes from overflowing int.
    const qsizetype stride = (qsizetype{24} * width + 31) / 32 * 4;
    // In a 3 x 2 picture, pixel (0, 0) lies in the second stored row, at 54 + 12 = 66.
    const qsizetype at = 54 + stride * (height - 1 - y) + qsizetype{3} * x;
    // Plain char may be signed, which would turn channel values above 127 negative.
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.constData() + at);
    return qRgb(p[2], p[1], p[0]);
}

} // namespace

class TestBmpWriter : public QObject {
    Q_OBJECT
private slots:
    void layout_data();
    void layout();
    void otherFormatsAsQtConvertsThem_data();
    void otherFormatsAsQtConvertsThem();
    void noAreaGivesHeadersOnly();
    void fileSizeLimits_data();
    void fileSizeLimits();
    void refusesPictureOverFourGibibytes();
    void keepingAlphaReadsBackAsItWas_data();
    void keepingAlphaReadsBackAsItWas();
};

// The row lengths are literals, so they check bmpRowLength without repeating its formula.
void TestBmpWriter::layout_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("rowLength");
    QTest::newRow("1 x 1, one padding byte") << 1 << 1 << 4;
    QTest::newRow("3 x 2, three padding bytes") << 3 << 2 << 12;
    QTest::newRow("400 x 268, no padding") << 400 << 268 << 1200;
    QTest::newRow("401 x 300, one padding byte") << 401 << 300 << 1204;
}

void TestBmpWriter::layout() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, rowLength);
    const QImage picture = patterned(width, height);
    const auto encoded = rt::pictures::encodeBmp(picture);
    QVERIFY(encoded.ok());
    const rt::Bytes& bytes = encoded.value();

    const std::uint32_t imageSize = std::uint32_t(rowLength) * std::uint32_t(height);
    QCOMPARE(bytes.size(), qsizetype(54 + imageSize)); // nothing after the last row
    QCOMPARE(rt::pictures::bmpRowLength(width), rowLength);
    const auto h = readHeaders(bytes);
    QVERIFY(h);
    QCOMPARE(bytes.left(2), QByteArray("BM"));
    // The headers made on their own must equal those in the file. A refusal becomes an empty
    // array, which cannot match 54 bytes.
    QCOMPARE(rt::pictures::bmpHeaders(width, height).value_or(QByteArray()), bytes.left(54));
    QCOMPARE(h->fileSize, 54 + imageSize);
    QCOMPARE(h->reserved1, 0);
    QCOMPARE(h->reserved2, 0);
    QCOMPARE(h->rowsOffset, 54u);
    QCOMPARE(h->infoSize, 40u);
    QCOMPARE(h->width, std::uint32_t(width));
    // A positive height is how a BMP says that its rows run from the bottom up, as filePixel reads
    // them.
    QCOMPARE(h->height, std::uint32_t(height));
    QCOMPARE(h->planes, 1);
    QCOMPARE(h->bitsPerPixel, 24);
    QCOMPARE(h->compression, 0u);
    QCOMPARE(h->imageSize, imageSize);
    QCOMPARE(h->xResolution, 0u);
    QCOMPARE(h->yResolution, 0u);
    QCOMPARE(h->coloursUsed, 0u);
    QCOMPARE(h->coloursImportant, 0u);

    // The largest picture has 120300 pixels, so a message is built just for a mismatch, and QFAIL
    // leaves the test at the first one.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (filePixel(bytes, width, height, x, y) != picture.pixel(x, y))
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 differs").arg(x).arg(y)));
        }
        // Picture row y ends here in the file. For 3 x 2 and y = 1 that is 54 + 12 = 66, and the
        // padding is bytes 63 to 65. Without padding the inner loop does not run.
        const qsizetype rowEnd = 54 + qsizetype(rowLength) * (height - y);
        for (qsizetype at = rowEnd - (rowLength - 3 * width); at < rowEnd; ++at)
            QCOMPARE(bytes[at], '\0');
    }

    // An independent reader sees the same picture.
    const QImage readBack = QImage::fromData(bytes, "BMP").convertToFormat(QImage::Format_RGB32);
    // QImage equality also compares formats, hence the conversion to RGB32 before it.
    QCOMPARE(readBack, picture);
}

void TestBmpWriter::otherFormatsAsQtConvertsThem_data() {
    QTest::addColumn<QImage::Format>("format");
    QTest::newRow("24-bit BGR") << QImage::Format_BGR888;
    QTest::newRow("24-bit RGB") << QImage::Format_RGB888;
    QTest::newRow("premultiplied ARGB") << QImage::Format_ARGB32_Premultiplied;
    QTest::newRow("16-bit") << QImage::Format_RGB16;
    QTest::newRow("8-bit grey") << QImage::Format_Grayscale8;
    QTest::newRow("palette") << QImage::Format_Indexed8;
    QTest::newRow("1-bit") << QImage::Format_Mono;
}

void TestBmpWriter::otherFormatsAsQtConvertsThem() {
    QFETCH(QImage::Format, format);
    // Taller than the conversion band and with a partial last band; odd width for padding.
    const QImage picture = patterned(37, 150).convertToFormat(format);
    const auto encoded = rt::pictures::encodeBmp(picture);
    QVERIFY(encoded.ok());
    // RGB32 is the format that layout() checks pixel by pixel, so this file can serve as the
    // reference.
    const auto expected = rt::pictures::encodeBmp(picture.convertToFormat(QImage::Format_RGB32));
    QVERIFY(expected.ok());
    QCOMPARE(encoded.value().size(), expected.value().size());
    QVERIFY(encoded.value() == expected.value());
}

// A null picture is not an error: it encodes to the 54 header bytes with zero sides.
void TestBmpWriter::noAreaGivesHeadersOnly() {
    const auto encoded = rt::pictures::encodeBmp(QImage());
    QVERIFY(encoded.ok());
    QCOMPARE(encoded.value().size(), 54);
    const auto h = readHeaders(encoded.value());
    QVERIFY(h);
    QCOMPARE(h->fileSize, 54u);
    QCOMPARE(h->width, 0u);
    QCOMPARE(h->height, 0u);
    QCOMPARE(h->imageSize, 0u);
}

void TestBmpWriter::fileSizeLimits_data() {
    QTest::addColumn<qint64>("width");
    QTest::addColumn<qint64>("height");
    QTest::addColumn<qint64>("expected"); // -1: refused
    QTest::newRow("largest canvas") << 32627LL << 32627LL << 54 + 97884LL * 32627;
    // One pixel takes a 4-byte row, so the size is 54 + 4 * 1073741810 = 4294967294. Another row
    // makes 4294967298, past the largest 32-bit value, 4294967295.
    QTest::newRow("last row under the 32-bit limit") << 1LL << 1073741810LL << 0xFFFFFFFELL;
    QTest::newRow("one row more") << 1LL << 1073741811LL << -1LL;
    QTest::newRow("wide, just under 4 GiB") << 65536LL << 21845LL << 54 + 196608LL * 21845;
    QTest::newRow("wide, one row past 4 GiB") << 65536LL << 21846LL << -1LL;
    // Cut to 32 bits, this width would become 0 and pass for a picture without area.
    QTest::newRow("side past the field") << 0x100000000LL << 1LL << -1LL;
    // The product is a multiple of 2^80, which wraps to 0 in 64 bits, so a check made after
    // multiplying would see a tiny file.
    QTest::newRow("huge sides would overflow 64 bits") << (1LL << 40) << (1LL << 40) << -1LL;
    QTest::newRow("negative width") << -1LL << 10LL << -1LL;
    QTest::newRow("negative height") << 10LL << -1LL << -1LL;
}

void TestBmpWriter::fileSizeLimits() {
    QFETCH(qint64, width);
    QFETCH(qint64, height);
    QFETCH(qint64, expected);
    const auto size = rt::pictures::bmpFileSize(width, height);
    // A refusal has no value and becomes -1, which no real size can equal.
    QCOMPARE(size.value_or(-1), expected);
}

void TestBmpWriter::refusesPictureOverFourGibibytes() {
    // 1 bit per pixel keeps the picture itself small (179 MB, never touched).
    const QImage huge(65536, 21846, QImage::Format_Mono);
    // Failed allocation gives a null picture, which encodes successfully as headers only and would
    // fail the test for the wrong reason.
    if (huge.isNull())
        QSKIP("no memory for the 1-bit picture");
    const auto encoded = rt::pictures::encodeBmp(huge);
    QVERIFY(!encoded.ok());
    QCOMPARE(encoded.error(), rt::Error::TooLarge);
}

namespace {

// The patterned picture with alpha running through every value, row by row, so that each
// channel of each alpha shows.
QImage translucent(int width, int height, QImage::Format format) {
    // Alpha is set while the picture is unpremultiplied, so the colours stay exact; any rounding
    // comes from the final conversion.
    QImage image = patterned(width, height).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // At a width of 37 the alpha continues from row to row: the first row takes 0 to 36,
            // the second starts at 37, and after 255 it starts again at 0.
            const QRgb pixel = image.pixel(x, y);
            image.setPixel(x, y,
                           qRgba(qRed(pixel), qGreen(pixel), qBlue(pixel), (x + 37 * y) % 256));
        }
    return image.convertToFormat(format);
}

} // namespace

// The decoder gives back each pixel as the picture premultiplied holds it; an opaque picture
// takes the 24-bit file, so three bytes a pixel.
void TestBmpWriter::keepingAlphaReadsBackAsItWas_data() {
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<int>("bitsPerPixel");
    QTest::newRow("opaque") << patterned(37, 150) << 24;
    // The pixels decide the depth, not the format: an alpha channel that is 255 throughout still
    // gives 24 bits.
    QTest::newRow("alpha channel, every pixel opaque")
        << patterned(37, 150).convertToFormat(QImage::Format_ARGB32) << 24;
    QTest::newRow("one transparent pixel at the end") << [] {
        QImage image = patterned(37, 150).convertToFormat(QImage::Format_ARGB32);
        // This is the last pixel of the last row, so a search for transparency that stops early
        // would choose 24 bits and lose it.
        image.setPixel(36, 149, 0x00000000);
        return image;
    }() << 32;
    QTest::newRow("every alpha") << translucent(37, 150, QImage::Format_ARGB32) << 32;
    // Colours below full alpha were rounded by the premultiplication already.
    QTest::newRow("premultiplied")
        << translucent(37, 150, QImage::Format_ARGB32_Premultiplied) << 32;
    // Its single alpha is 0, so the smallest picture also takes the 32-bit file.
    QTest::newRow("one pixel") << translucent(1, 1, QImage::Format_ARGB32) << 32;
}

void TestBmpWriter::keepingAlphaReadsBackAsItWas() {
    QFETCH(QImage, picture);
    QFETCH(int, bitsPerPixel);
    const auto encoded = rt::pictures::encodeBmpKeepingAlpha(picture);
    QVERIFY(encoded.ok());
    const rt::Bytes& bytes = encoded.value();
    const auto h = readHeaders(bytes);
    QVERIFY(h);
    QCOMPARE(h->bitsPerPixel, bitsPerPixel);
    QCOMPARE(h->fileSize, std::uint32_t(bytes.size()));
    const auto decoded = rt::pictures::decodeBmp(rt::asSpan(bytes));
    QVERIFY(decoded.ok());
    // The depth also fixes the format expected from the decoder. Converting the source to it
    // applies the same premultiplication: the first pixel of "every alpha", (0, 40, 90) with alpha
    // 0, becomes 0x00000000.
    const QImage::Format format =
        bitsPerPixel == 24 ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    QCOMPARE(decoded.value().format(), format);
    QCOMPARE(decoded.value(), picture.convertToFormat(format));
}

QTEST_GUILESS_MAIN(TestBmpWriter)
#include "test_bmp_writer.moc"

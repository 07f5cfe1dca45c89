/*
 * Exercises the whole picture path: recognition, decoding of JPEG, BMP, GIF, PCX and icons,
 * refusals, size queries by path, the cache, and the memory large pictures live in. Helpers in the
 * unnamed namespace build files byte by byte, and fixtures supply the rest. Rows pass from a _data
 * slot to the slot of the same name, which decodes the content and compares pixels or the error.
 * Cache tests compare counters before and after, and the memory test compares resident memory, so
 * both depend on what the process did earlier only through a starting value.
 */
#include <cstdint>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include "picture_fixtures.h"
#include "runtime/core/bmp_decoder.h"
#include "runtime/core/files.h"
#include "runtime/core/jpeg_decoder.h"
#include "runtime/core/picture.h"
#include "runtime/core/picture_limits.h"
#include "runtime/core/platform.h"
#include "runtime/core/qt_image_formats.h"

using namespace rt::pictures;
using fixtures::kQuadrantColours;
using rt::Result;

// Lets these types travel through QVariant, in which Qt Test stores the columns of a row.
Q_DECLARE_METATYPE(rt::Error)
Q_DECLARE_METATYPE(std::optional<Format>)

namespace {

constexpr int kExact = 0;
// Largest difference per channel, out of 255, accepted from lossy files. It is wide enough for
// chroma loss yet tells clearly different colours apart.
constexpr int kLossy = 40;

// Copies the fixture's array into a list, the form in which a data column can hold it.
QList<QRgb> quadrantColours() {
    return {std::begin(kQuadrantColours), std::end(kQuadrantColours)};
}

// Gives the gray that a picture without colour should show. qGray weights the channels 11, 16 and
// 5 out of 32, so pure red becomes 255 × 11 / 32 = 87 in all three channels.
QList<QRgb> grays(const QList<QRgb>& colours) {
    QList<QRgb> out;
    for (QRgb c : colours)
        out.append(qRgb(qGray(c), qGray(c), qGray(c)));
    return out;
}

// Compares channel by channel and leaves alpha out. With a tolerance of 8, gray 128 accepts
// channels from 120 to 136. The channels are ints, so a negative difference does not wrap.
bool near(QRgb actual, QRgb expected, int tolerance) {
    return std::abs(qRed(actual) - qRed(expected)) <= tolerance &&
           std::abs(qGreen(actual) - qGreen(expected)) <= tolerance &&
           std::abs(qBlue(actual) - qBlue(expected)) <= tolerance;
}

QImage solid(int width, int height, QRgb colour) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(colour);
    return picture;
}

// Makes a picture that compresses badly and has no repeated rows, so a shifted or swapped row
// shows. The fixed seed makes it the same on each run, which lets a test compare the decoded
// picture with the source.
QImage noise(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    std::uint32_t seed = 7;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Wrapping at 32 bits is part of the generator. From seed 7 the first value is
            // 0xCC6C5534.
            seed = seed * 1103515245u + 12345u;
            // The low eight bits, the least random ones, are dropped and the rest becomes the
            // colour: 0xCC6C5534 gives the pixel 0xFFCC6C55.
            picture.setPixel(x, y, 0xFF000000 | (seed >> 8));
        }
    return picture;
}

// Takes ints because values such as 0xFF do not fit a signed char in a braced list. Each must lie
// in 0 to 255, as the conversion keeps just the low eight bits.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// The CRC of PNG chunks.
std::uint32_t crc32(const QByteArray& data) {
    // PNG starts the register with all ones and inverts the result at the end; leaving out either
    // step gives a checksum that readers reject.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        // The cast stops a negative char from being sign-extended, which would flip the upper 24
        // bits of the register as well.
        crc ^= static_cast<unsigned char>(byte);
        // One step per bit, lowest first. The subtraction gives all ones if the low bit is set and
        // zero if not, so the polynomial is applied exactly when a one is shifted out.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// PNG stores its numbers with the highest byte first: 0x12345678 becomes 12 34 56 78.
QByteArray bigEndian(std::uint32_t value) {
    return bytes(
        {int(value >> 24), int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF)});
}

// A black PCX of one plane, its data runs of 63 zero bytes: as many as given, or just enough to
// cover every line.
QByteArray blackPcx(int width, int height, int bitsPerPixel, qsizetype runs = 0) {
    // PCX lines take an even number of bytes, so the bits are rounded up to whole 16-bit words:
    // 100 pixels of 8 bits give 815 / 16 = 50 words or 100 bytes, and 32767 pixels give 32768
    // bytes.
    const int bytesPerLine = (width * bitsPerPixel + 15) / 16 * 2;
    // One-bit files are recognised with version 3 and not with version 5, hence the choice. The
    // header stores the last column and row, not the counts, so both are one less than the size,
    // low byte first.
    QByteArray out =
        bytes({0x0A, bitsPerPixel == 1 ? 3 : 5, 1, bitsPerPixel, 0, 0, 0, 0, (width - 1) & 0xFF,
               (width - 1) >> 8, (height - 1) & 0xFF, (height - 1) >> 8});
    // Zeros fill the header up to offset 65, where the number of planes and then the bytes per
    // line belong.
    out.append(QByteArray(65 - out.size(), '\0'));
    out.append(bytes({1, bytesPerLine & 0xFF, bytesPerLine >> 8}));
    // The data starts at offset 128 whatever the header holds, and the loop below counts from
    // there.
    out.append(QByteArray(128 - out.size(), '\0'));
    // Rounds up so that the last line is covered: 32768 bytes a line and 2 lines are 65536 bytes,
    // which take 1041 runs of 63.
    if (runs == 0)
        runs = (qsizetype{bytesPerLine} * height + 62) / 63;
    // A run takes two bytes, a count and a value. Both start as zero, and the loop then fills in
    // the counts.
    out.append(QByteArray(2 * runs, '\0'));
    // The two top bits of 0xFF mark a run and the other six give its length, 63. The zero after it
    // is the repeated value, black.
    for (qsizetype run = 0; run < runs; ++run)
        out[128 + 2 * run] = char(0xFF);
    return out;
}

// Sixteen colours of no pattern, so that a wrong index shows.
constexpr QRgb kPalette[16] = {
    0xFF0A141E, 0xFFC86432, 0xFF3C8C28, 0xFF1E50B4, 0xFFF0DC14, 0xFF8C1478, 0xFF14B4AA, 0xFF646464,
    0xFFFA96C8, 0xFF283C50, 0xFFAAAA00, 0xFF00AAAA, 0xFF5A0000, 0xFF005A00, 0xFF00005A, 0xFFDCDCDC};
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kWhite = 0xFFFFFFFF;
// Fully transparent, with colour channels of zero as premultiplied alpha requires.
constexpr QRgb kClear = 0x00000000;

// Takes the first entries of the table above, so the count must not exceed 16.
QList<QRgb> palette(int entries) {
    return {std::begin(kPalette), std::begin(kPalette) + entries};
}

// Lowest byte first, as BMP stores its 16-bit pixels: 0x5294 becomes 94 52.
QByteArray little16(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) {
        out.append(char(v & 0xFF));
        out.append(char(v >> 8));
    }
    return out;
}

// Lowest byte first, for 32-bit pixels. The values are unsigned, so a pixel such as 0x80000000
// shifts down without sign bits and becomes 00 00 00 80.
QByteArray little32(std::initializer_list<std::uint32_t> values) {
    QByteArray out;
    for (std::uint32_t v : values)
        for (int shift = 0; shift < 32; shift += 8)
            out.append(char((v >> shift) & 0xFF));
    return out;
}

// BMP stores blue first: 0xFF0A141E becomes 1E 14 0A, and alpha is dropped. Four pixels give 12
// bytes, a multiple of four, so rows of that width need no padding.
QByteArray bgr(std::initializer_list<QRgb> colours) {
    QByteArray out;
    for (QRgb c : colours)
        out.append(bytes({qBlue(c), qGreen(c), qRed(c)}));
    return out;
}

rt::Text textOf(const QString& path) {
    return rt::Text::fromQString(path);
}

// The process's resident memory in bytes on Linux; elsewhere -1, as under wine, whose programs
// may open /proc/self/statm but do not read their own figures there.
qint64 residentBytes() {
#if defined(__GLIBC__)
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    // The second field counts the resident pages, which are turned into bytes at 4096 a page.
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * 4096 : -1;
#else
    // A negative value tells the caller to skip its test, since no real measurement is below zero.
    return -1;
#endif
}

} // namespace

class TestPictures : public QObject {
    Q_OBJECT
private slots:
    // Called before each row too, so a file used in two rows is decoded both times and the cache
    // tests start with nothing stored.
    void init() { clearCache(); }

    void recognition_data();
    void recognition();
    void decodes_data();
    void decodes();
    void bmpVariants_data();
    void bmpVariants();
    void refuses_data();
    void refuses();
    void truncatedJpegShowsWhatDecodes();
    void iconShowsLargestDeepestImage();
    void iconImageClaimingMoreThanItsBytesIsPassedOver();
    void iconImageOfADepthWithoutStrideIsPassedOver_data();
    void iconImageOfADepthWithoutStrideIsPassedOver();
    void refusedDecodeSaysWhy();
    void sizeQueries_data();
    void sizeQueries();
    void threeReadsOfOneOpenCostOneDecode();
    void changedFileIsDecodedAgain();
    void largePictureIsAPlainImage_data();
    void largePictureIsAPlainImage();
    void largePictureMemoryGoesBack();
    void allocationRefusals_data();
    void allocationRefusals();
    void largePictureDecodesExactly();

private:
    // Shared by the tests that need real files and deleted with this object. File names differ
    // between tests, so no test reads what another wrote.
    QTemporaryDir directory_;
};

// Signatures of six bytes, each with neighbours that must fail. Recognition is all that is tested
// here: most of these contents are far too short to decode.
void TestPictures::recognition_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<std::optional<Format>>("format");
    const std::optional<Format> none;
    QTest::newRow("jpeg") << bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 0}) << std::optional(Format::Jpeg);
    QTest::newRow("jpeg of five bytes") << bytes({0xFF, 0xD8, 0xFF, 0xE0, 0}) << none;
    QTest::newRow("empty") << QByteArray() << none;
    // The length is given because the string contains zeros; without it the content would be two
    // bytes long.
    QTest::newRow("bmp") << QByteArray("BM\0\0\0\0", 6) << std::optional(Format::Bmp);
    QTest::newRow("bm in lower case") << QByteArray("bm\0\0\0\0", 6) << none;
    QTest::newRow("ico") << bytes({0, 0, 1, 0, 1, 0}) << std::optional(Format::Ico);
    // An icon directory without images has nothing to show, so it is not taken for an icon.
    QTest::newRow("ico of no images") << bytes({0, 0, 1, 0, 0, 0}) << none;
    QTest::newRow("cur") << bytes({0, 0, 2, 0, 3, 0}) << std::optional(Format::Cur);
    QTest::newRow("icon type 3") << bytes({0, 0, 3, 0, 1, 0}) << none;
    QTest::newRow("gif87a") << QByteArray("GIF87a") << std::optional(Format::Gif);
    QTest::newRow("gif89a") << QByteArray("GIF89a") << std::optional(Format::Gif);
    QTest::newRow("gif88a") << QByteArray("GIF88a") << none;
    QTest::newRow("pcx 8 bits version 0")
        << bytes({0x0A, 0, 1, 8, 0, 0}) << std::optional(Format::Pcx);
    // Version 5 goes with 8 bits and version 3 with 1 bit; the rows below swap or alter one header
    // byte at a time, and each such change loses the format.
    QTest::newRow("pcx 8 bits version 5")
        << bytes({0x0A, 5, 1, 8, 0, 0}) << std::optional(Format::Pcx);
    QTest::newRow("pcx 8 bits version 6") << bytes({0x0A, 6, 1, 8, 0, 0}) << none;
    QTest::newRow("pcx unencoded") << bytes({0x0A, 5, 0, 8, 0, 0}) << none;
    QTest::newRow("pcx 1 bit version 3")
        << bytes({0x0A, 3, 1, 1, 0, 0}) << std::optional(Format::Pcx);
    QTest::newRow("pcx 1 bit version 5") << bytes({0x0A, 5, 1, 1, 0, 0}) << none;
    QTest::newRow("pcx 4 bits") << bytes({0x0A, 5, 1, 4, 0, 0}) << none;
    QTest::newRow("text") << QByteArray("hello, world") << none;
}

void TestPictures::recognition() {
    QFETCH(QByteArray, content);
    QFETCH(std::optional<Format>, format);
    QCOMPARE(recognise(rt::asSpan(content)), format);
}

// One row for each kind of file that must open. Lossy files get a tolerance, the others must match
// exactly.
void TestPictures::decodes_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QList<QRgb>>("colours"); // at the centres of the four quadrants
    QTest::addColumn<int>("tolerance");
    using fixtures::JpegKind;
    using fixtures::PcxKind;
    // Halving 64 × 32 gives quadrants of 32 × 16, so no JPEG block, not even one of subsampled
    // chroma, mixes two colours.
    const QImage photo = fixtures::quadrants(64, 32); // quadrants on whole 16 × 16 blocks
    const QImage small = fixtures::quadrants();
    const QList<QRgb> colours = quadrantColours();
    QTest::newRow("jpeg baseline")
        << fixtures::jpeg(photo, JpegKind::Baseline) << photo.size() << colours << kLossy;
    QTest::newRow("jpeg progressive")
        << fixtures::jpeg(photo, JpegKind::Progressive) << photo.size() << colours << kLossy;
    QTest::newRow("jpeg arithmetic")
        << fixtures::jpeg(photo, JpegKind::Arithmetic) << photo.size() << colours << kLossy;
    QTest::newRow("jpeg arithmetic progressive")
        << fixtures::jpeg(photo, JpegKind::ArithmeticProgressive) << photo.size() << colours
        << kLossy;
    // Only brightness is stored, so the expected colours are grays and the tolerance can be much
    // tighter than for colour files.
    QTest::newRow("jpeg grayscale")
        << fixtures::jpeg(photo, JpegKind::Grayscale) << photo.size() << grays(colours) << 8;
    // CMYK and YCCK files carry four components, yet the same RGB colours are expected, so a
    // missed inversion or conversion shows at once.
    QTest::newRow("jpeg cmyk") << fixtures::jpeg(photo, JpegKind::Cmyk) << photo.size() << colours
                               << kLossy;
    QTest::newRow("jpeg ycck") << fixtures::jpeg(photo, JpegKind::Ycck) << photo.size() << colours
                               << kLossy;
    QTest::newRow("jpeg with a scan repeated, below the scan cap")
        << fixtures::withLastScanRepeated(fixtures::jpeg(photo, JpegKind::Progressive), 10)
        << photo.size() << colours << kLossy;
    QTest::newRow("bmp 24 bits") << fixtures::bmpByQt(small) << small.size() << colours << kExact;
    QTest::newRow("bmp 8 bits") << fixtures::bmpByQt(small.convertToFormat(QImage::Format_Indexed8))
                                << small.size() << colours << kExact;
    QTest::newRow("gif89a") << fixtures::gif({small}) << small.size() << colours << kExact;
    QTest::newRow("gif87a") << fixtures::gif({small}, "GIF87a") << small.size() << colours
                            << kExact;
    // The second image is the first turned by 180 degrees. A decoder that showed the last image
    // would swap diagonally opposite quadrants.
    QTest::newRow("gif shows its first image")
        << fixtures::gif({small, small.mirrored(true, true)}) << small.size() << colours << kExact;
    QTest::newRow("pcx 256 colours")
        << fixtures::pcx(small, PcxKind::Palette256) << small.size() << colours << kExact;
    QTest::newRow("pcx 8 bits without palette is gray")
        << fixtures::pcx(small, PcxKind::Gray256) << small.size() << grays(colours) << kExact;
    QTest::newRow("pcx true colour")
        << fixtures::pcx(small, PcxKind::TrueColour) << small.size() << colours << kExact;
    QTest::newRow("pcx runs across lines")
        << fixtures::pcx(small, PcxKind::TrueColour, true) << small.size() << colours << kExact;
    // Expected is black on the left and white on the right, since the list runs top left, top
    // right, bottom left, bottom right.
    QTest::newRow("pcx 1 bit is black and white")
        << fixtures::pcx(small, PcxKind::Mono) << small.size()
        << QList<QRgb>{0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF} << kExact;
    QTest::newRow("pcx 4 planes of bits with header palette")
        << fixtures::pcx(small, PcxKind::Ega16) << small.size() << colours << kExact;
    const QList<QRgb> black(4, 0xFF000000);
    // 100 runs of 63 bytes are 6300 bytes, exactly 63 lines of 100 bytes. One line more is refused
    // in refuses_data.
    QTest::newRow("pcx whose runs just cover its lines")
        << blackPcx(100, 63, 8, 100) << QSize(100, 63) << black << kExact;
    // The widest picture accepted. Its lines are padded to 32768 bytes, so the padding byte must
    // not be taken for a pixel of the next line.
    QTest::newRow("pcx at the side limit")
        << blackPcx(32767, 2, 8) << QSize(32767, 2) << black << kExact;
    QTest::newRow("ico") << fixtures::icon({{small, 32}}) << small.size() << colours << kExact;
    // The second argument makes the same directory a cursor, which must decode like an icon.
    QTest::newRow("cur") << fixtures::icon({{small, 24}}, true) << small.size() << colours
                         << kExact;
    // A depth of 0 asks the fixture for a PNG image inside the icon instead of a bitmap.
    QTest::newRow("ico of a png image")
        << fixtures::icon({{small, 0}}) << small.size() << colours << kExact;
}

// Samples one pixel in the middle of each quadrant, away from the edges where lossy coding blends
// colours.
void TestPictures::decodes() {
    QFETCH(QByteArray, content);
    QFETCH(QSize, size);
    QFETCH(QList<QRgb>, colours);
    QFETCH(int, tolerance);
    const Result<Picture> picture = decodeFresh(rt::asSpan(content));
    QVERIFY2(picture, picture ? "" : rt::toString(picture.error()));
    // The reference stays valid because the result holds the shared picture until the end of the
    // test.
    const QImage& image = *picture.value();
    QCOMPARE(image.size(), size);
    // One of the two formats the canvas paints without converting.
    QVERIFY(image.format() == QImage::Format_RGB32 ||
            image.format() == QImage::Format_ARGB32_Premultiplied);
    // A 64 × 32 picture is read at (16, 8), (48, 8), (16, 24) and (48, 24), the same order as the
    // expected colours.
    const QPoint centres[4] = {{size.width() / 4, size.height() / 4},
                               {3 * size.width() / 4, size.height() / 4},
                               {size.width() / 4, 3 * size.height() / 4},
                               {3 * size.width() / 4, 3 * size.height() / 4}};
    for (int i = 0; i < 4; ++i) {
        const QRgb actual = image.pixel(centres[i]);
        QVERIFY2(near(actual, colours[i], tolerance),
                 qPrintable(QStringLiteral("quadrant %1: %2, expected %3")
                                .arg(i)
                                .arg(actual, 8, 16)
                                .arg(colours[i], 8, 16)));
    }
}

// Small bitmaps written out by hand, so that each pixel's path from file to picture can be
// followed. Fields a row leaves out keep the fixture's defaults, which give 4 × 2 pixels of 24
// bits. Expected pixels are listed as shown on screen, while stored rows usually run from the
// bottom up.
void TestPictures::bmpVariants_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QList<QRgb>>("pixels"); // the top row first, as shown
    // Decides the expected format: RGB32 when true, premultiplied ARGB32 when alpha is used or
    // run-length data leaves pixels unset.
    QTest::addColumn<bool>("opaque");
    using fixtures::Bmp;
    const QList<QRgb> P = palette(16);
    const QSize size(4, 2);

    // Rows as stored: the bottom row first unless the height is negative.
    QTest::newRow("1 bit, bottom-up")
        << fixtures::bmp({.bits = 1, .palette = palette(2), .rows = {bytes({0xA0}), bytes({0x60})}})
        << size << QList<QRgb>{P[0], P[1], P[1], P[0], P[1], P[0], P[1], P[0]} << true;
    // The picture of the row above with its stored rows exchanged. 0x60 is 0110 and gives entries
    // 0, 1, 1, 0; 0xA0 is 1010 and gives 1, 0, 1, 0.
    QTest::newRow("1 bit, top-down")
        << fixtures::bmp({.height = -2,
                          .bits = 1,
                          .palette = palette(2),
                          .rows = {bytes({0x60}), bytes({0xA0})}})
        << size << QList<QRgb>{P[0], P[1], P[1], P[0], P[1], P[0], P[1], P[0]} << true;
    // One bit can address two colours, but 16 are stored. The reader has to step over the whole
    // palette to find the pixels, not over the two entries it can use.
    QTest::newRow("1 bit, palette longer than the bit count")
        << fixtures::bmp({.bits = 1,
                          .coloursUsed = 16,
                          .palette = palette(16),
                          .rows = {bytes({0xA0}), bytes({0x60})}})
        << size << QList<QRgb>{P[0], P[1], P[1], P[0], P[1], P[0], P[1], P[0]} << true;
    // The highest bits are the leftmost pixel: 0x1B is 00 01 10 11, so entries 0 to 3, and 0xE4 is
    // the reverse. 0xE4 is stored first and therefore appears at the bottom.
    QTest::newRow("2 bits")
        << fixtures::bmp({.bits = 2, .palette = palette(4), .rows = {bytes({0xE4}), bytes({0x1B})}})
        << size << QList<QRgb>{P[0], P[1], P[2], P[3], P[3], P[2], P[1], P[0]} << true;
    // The high half of a byte comes first: 12 3F gives 1, 2, 3, 15.
    QTest::newRow("4 bits") << fixtures::bmp({.bits = 4,
                                              .palette = palette(16),
                                              .rows = {bytes({0xF0, 0x00}), bytes({0x12, 0x3F})}})
                            << size << QList<QRgb>{P[1], P[2], P[3], P[15], P[15], P[0], P[0], P[0]}
                            << true;
    // Indices 4 and 200 lie beyond the four entries stored. They must give black, neither an error
    // nor a read past the palette.
    QTest::newRow("8 bits, palette shorter than the bit count: the rest is black")
        << fixtures::bmp({.bits = 8,
                          .coloursUsed = 4,
                          .palette = palette(4),
                          .rows = {bytes({3, 2, 1, 0}), bytes({0, 3, 4, 200})}})
        << size << QList<QRgb>{P[0], P[3], kBlack, kBlack, P[3], P[2], P[1], P[0]} << true;
    QTest::newRow("8 bits without palette entries")
        << fixtures::bmp({.bits = 8, .rows = {bytes({3, 2, 1, 0}), bytes({0, 3, 4, 200})}}) << size
        << QList<QRgb>(8, kBlack) << true;
    // This oldest header has palette entries of three bytes. Reading four at a time would shift
    // the colours from the second entry on.
    QTest::newRow("core header, 8 bits, 3-byte palette entries")
        << fixtures::bmp({.headerSize = 12,
                          .bits = 8,
                          .palette = palette(16),
                          .rows = {bytes({7, 6, 5, 4}), bytes({0, 1, 2, 3})}})
        << size << QList<QRgb>{P[0], P[1], P[2], P[3], P[7], P[6], P[5], P[4]} << true;
    // Same pixels as the 4-bit row above, so the longer header is the one difference: the palette
    // must be looked for after 64 bytes, not 40.
    QTest::newRow("OS/2 2.x header of 64 bytes, 4 bits")
        << fixtures::bmp({.headerSize = 64,
                          .bits = 4,
                          .palette = palette(16),
                          .rows = {bytes({0xF0, 0x00}), bytes({0x12, 0x3F})}})
        << size << QList<QRgb>{P[1], P[2], P[3], P[15], P[15], P[0], P[0], P[0]} << true;
    // 24 bits under every header size: OS/2 2.x headers cut anywhere, the Windows ones whole.
    for (int headerSize : {16, 20, 24, 37, 40, 52, 56, 64, 108, 124})
        QTest::addRow("24 bits, header of %d bytes", headerSize)
            << fixtures::bmp(
                   {.headerSize = headerSize,
                    .rows = {bgr({kBlack, P[4], P[5], P[6]}), bgr({P[0], P[1], P[2], P[3]})}})
            << size << QList<QRgb>{P[0], P[1], P[2], P[3], kBlack, P[4], P[5], P[6]} << true;
    // Kept apart from the loop above because this header stores width and height in 16 bits
    // instead of 32.
    QTest::newRow("core header, 24 bits")
        << fixtures::bmp({.headerSize = 12,
                          .height = 2,
                          .rows = {bgr({kBlack, P[4], P[5], P[6]}), bgr({P[0], P[1], P[2], P[3]})}})
        << size << QList<QRgb>{P[0], P[1], P[2], P[3], kBlack, P[4], P[5], P[6]} << true;
    QTest::newRow("24 bits, top-down")
        << fixtures::bmp({.height = -2,
                          .rows = {bgr({P[0], P[1], P[2], P[3]}), bgr({kBlack, P[4], P[5], P[6]})}})
        << size << QList<QRgb>{P[0], P[1], P[2], P[3], kBlack, P[4], P[5], P[6]} << true;

    // 5-bit channels scaled by value × 255 / 31, rounded: 16 gives 132, 20 gives 165, 1 gives 8.
    QTest::newRow("16 bits, 5-5-5")
        << fixtures::bmp({.bits = 16,
                          .rows = {little16({0x0000, 0x03E0, 0x001F, 0x5294}),
                                   little16({0x7FFF, 0x4210, 0x7C00, 0x0001})}})
        << size << QList<QRgb>{kWhite, qRgb(132, 132, 132), qRgb(255, 0, 0), qRgb(0, 0, 8),
                               kBlack, qRgb(0, 255, 0),     qRgb(0, 0, 255), qRgb(165, 165, 165)}
        << true;
    // 0xFFFF and 0x8000 both have the top bit set, yet give plain white and black, and the picture
    // stays opaque.
    QTest::newRow("16 bits, 5-5-5, top bit ignored")
        << fixtures::bmp(
               {.width = 2, .height = 1, .bits = 16, .rows = {little16({0xFFFF, 0x8000})}})
        << QSize(2, 1) << QList<QRgb>{kWhite, kBlack} << true;
    // 32 / 63 gives 130 for the 6-bit green.
    QTest::newRow("16 bits, 5-6-5 bit fields")
        << fixtures::bmp({.height = 1,
                          .bits = 16,
                          .compression = 3,
                          .masks = {0xF800, 0x07E0, 0x001F},
                          .rows = {little16({0xFFFF, 0x8410, 0xF800, 0x07E0})}})
        << QSize(4, 1) << QList<QRgb>{kWhite, qRgb(132, 130, 132), qRgb(255, 0, 0), qRgb(0, 255, 0)}
        << true;
    // Same pixels and masks as the row above, but the masks are part of the header. A reader that
    // looked for them behind it would take pixel data for masks.
    QTest::newRow("16 bits, 5-6-5 bit fields in a 52-byte header")
        << fixtures::bmp({.headerSize = 52,
                          .height = 1,
                          .bits = 16,
                          .compression = 3,
                          .masks = {0xF800, 0x07E0, 0x001F},
                          .rows = {little16({0xFFFF, 0x8410, 0xF800, 0x07E0})}})
        << QSize(4, 1) << QList<QRgb>{kWhite, qRgb(132, 130, 132), qRgb(255, 0, 0), qRgb(0, 255, 0)}
        << true;
    // 1 / 7 gives 36, 4 / 7 gives 146; 512 / 1023 gives 128, 1 / 1023 gives 0.
    QTest::newRow("16 bits, 3-10-3 bit fields")
        << fixtures::bmp({.height = 1,
                          .bits = 16,
                          .compression = 3,
                          .masks = {0xE000, 0x1FF8, 0x0007},
                          .rows = {little16({0xFFFF, 0x2008, 0x1000, 0x0004})}})
        << QSize(4, 1) << QList<QRgb>{kWhite, qRgb(36, 0, 0), qRgb(0, 128, 0), qRgb(0, 0, 146)}
        << true;
    // A channel of one bit is either 0 or 255. The last pixel, 0x8, sets a bit outside the three
    // masks, which must be ignored, so it is black.
    QTest::newRow("16 bits, 1-1-1 bit fields")
        << fixtures::bmp({.height = 1,
                          .bits = 16,
                          .compression = 3,
                          .masks = {0x4, 0x2, 0x1},
                          .rows = {little16({0x7, 0x4, 0x2, 0x8})}})
        << QSize(4, 1) << QList<QRgb>{kWhite, qRgb(255, 0, 0), qRgb(0, 255, 0), kBlack} << true;
    // 4-bit alpha: 15 opaque, 0 clear, 10 gives 170.
    QTest::newRow("16 bits, 4-4-4-4 with alpha in a 56-byte header")
        << fixtures::bmp({.headerSize = 56,
                          .height = 1,
                          .bits = 16,
                          .compression = 3,
                          .masks = {0x0F00, 0x00F0, 0x000F, 0xF000},
                          .rows = {little16({0xFFFF, 0x0F00, 0xAF00, 0xF00F})}})
        << QSize(4, 1)
        << QList<QRgb>{kWhite, kClear, qPremultiply(qRgba(255, 0, 0, 170)), qRgb(0, 0, 255)}
        << false;
    // The first pixel's fourth byte is 0 and the second's is 0x7F. Taken as alpha they would make
    // the pixels clear and half transparent; both must be opaque.
    QTest::newRow("32 bits: the fourth byte is no alpha")
        << fixtures::bmp({.width = 2,
                          .height = 1,
                          .bits = 32,
                          .rows = {bytes({0x10, 0x20, 0x30, 0x00, 0xFF, 0xFF, 0xFF, 0x7F})}})
        << QSize(2, 1) << QList<QRgb>{qRgb(0x30, 0x20, 0x10), kWhite} << true;
    // No compression is given, so the masks do not apply although the header has room for them.
    // Using the alpha mask would make this pixel clear.
    QTest::newRow("32 bits in a 108-byte header, uncompressed: its alpha mask is not used")
        << fixtures::bmp({.headerSize = 108,
                          .width = 1,
                          .height = 1,
                          .bits = 32,
                          .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
                          .rows = {bytes({0x10, 0x20, 0x30, 0x00})}})
        << QSize(1, 1) << QList<QRgb>{qRgb(0x30, 0x20, 0x10)} << true;
    // 1024 / 2047 gives 128.
    QTest::newRow("32 bits, 11-11-10 bit fields")
        << fixtures::bmp({.height = 1,
                          .bits = 32,
                          .compression = 3,
                          .masks = {0xFFE00000, 0x001FFC00, 0x000003FF},
                          .rows = {little32({0xFFFFFFFF, 0x80000000, 0x001FFC00, 0x000003FF})}})
        << QSize(4, 1) << QList<QRgb>{kWhite, qRgb(128, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)}
        << true;
    // Four masks behind a 40-byte header; 2-bit alpha: 2 gives 170.
    QTest::newRow("32 bits, 10-10-10-2 alpha bit fields")
        << fixtures::bmp({.height = 1,
                          .bits = 32,
                          .compression = 6,
                          .masks = {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000},
                          .rows = {little32({0xFFFFFFFF, 0x3FF00000, 0xBFF00000, 0xC00003FF})}})
        << QSize(4, 1)
        << QList<QRgb>{kWhite, kClear, qPremultiply(qRgba(255, 0, 0, 170)), qRgb(0, 0, 255)}
        << false;
    // The bytes 00 00 FF 80 are blue, green, red and alpha: red at alpha 128, stored premultiplied
    // as (128, 0, 0). The second pixel has alpha 255 and keeps its colour.
    QTest::newRow("32 bits, bit fields with alpha in a 124-byte header")
        << fixtures::bmp({.headerSize = 124,
                          .width = 2,
                          .height = 1,
                          .bits = 32,
                          .compression = 3,
                          .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
                          .rows = {bytes({0x00, 0x00, 0xFF, 0x80, 0x10, 0x20, 0x30, 0xFF})}})
        << QSize(2, 1) << QList<QRgb>{qPremultiply(qRgba(255, 0, 0, 128)), qRgb(0x30, 0x20, 0x10)}
        << false;

    // Run-length data, the bottom row first: (count, index) runs and the escapes 0 0 end of
    // line, 0 1 end of bitmap, 0 2 dx dy jump, 0 n absolute run padded to 16 bits.
    QTest::newRow("RLE8 runs, absolute run, end of line, end of bitmap")
        << fixtures::bmp({.bits = 8,
                          .compression = 1,
                          .palette = palette(16),
                          .runLength = bytes({3, 1, 1, 2, 0, 0, 0, 3, 4, 5, 6, 0, 1, 7, 0, 1})})
        << size << QList<QRgb>{P[4], P[5], P[6], P[7], P[1], P[1], P[1], P[2]} << true;
    // After one pixel the position is x = 1. The jump 2 1 moves to x = 3 one row up, where the
    // next pixel lands. What was jumped over stays clear, so the picture needs alpha.
    QTest::newRow("RLE8 jump leaves pixels clear")
        << fixtures::bmp({.bits = 8,
                          .compression = 1,
                          .palette = palette(16),
                          .runLength = bytes({1, 1, 0, 2, 2, 1, 1, 3, 0, 1})})
        << size << QList<QRgb>{kClear, kClear, kClear, P[3], P[1], kClear, kClear, kClear} << false;
    // Two pixels and an end of line: the other two of the bottom row stay clear, and the next run
    // starts at the left of the row above.
    QTest::newRow("RLE8 early end of line leaves the rest of it clear")
        << fixtures::bmp({.bits = 8,
                          .compression = 1,
                          .palette = palette(16),
                          .runLength = bytes({2, 9, 0, 0, 4, 8, 0, 1})})
        << size << QList<QRgb>{P[8], P[8], P[8], P[8], P[9], P[9], kClear, kClear} << false;
    // Missing data is no error here. The row that arrived is shown and the other is clear.
    QTest::newRow("RLE8 data that ends early")
        << fixtures::bmp(
               {.bits = 8, .compression = 1, .palette = palette(16), .runLength = bytes({4, 2})})
        << size << QList<QRgb>{kClear, kClear, kClear, kClear, P[2], P[2], P[2], P[2]} << false;
    // The run announces four indices but two bytes follow. Those two are drawn, and nothing is
    // read past the data.
    QTest::newRow("RLE8 absolute run cut by the end of the data")
        << fixtures::bmp({.bits = 8,
                          .compression = 1,
                          .palette = palette(16),
                          .runLength = bytes({0, 4, 1, 2})})
        << size << QList<QRgb>{kClear, kClear, kClear, kClear, P[1], P[2], kClear, kClear} << false;
    // The first run has six pixels for a row of four, so two are dropped rather than carried to
    // the next row. The absolute run drops one too, but its five bytes and the padding must still
    // be consumed, or the end marker would be misread.
    QTest::newRow("RLE8 run past the end of its line is cut there")
        << fixtures::bmp({.bits = 8,
                          .compression = 1,
                          .palette = palette(16),
                          .runLength = bytes({6, 1, 0, 0, 0, 5, 2, 3, 4, 5, 6, 0, 0, 1})})
        << size << QList<QRgb>{P[2], P[3], P[4], P[5], P[1], P[1], P[1], P[1]} << true;
    // Index 250 has no entry and gives opaque black, which differs from a pixel left unset: that
    // one would be clear. The missing end marker does no harm once the rows are full.
    QTest::newRow("RLE8 without end of bitmap, palette index past the palette")
        << fixtures::bmp({.bits = 8,
                          .compression = 1,
                          .palette = palette(4),
                          .runLength = bytes({4, 1, 0, 0, 4, 250})})
        << size << QList<QRgb>{kBlack, kBlack, kBlack, kBlack, P[1], P[1], P[1], P[1]} << true;
    // With a negative height the first run-length row is the top one, so run-length data follows
    // the same row order as plain data.
    QTest::newRow("RLE8, top-down")
        << fixtures::bmp({.height = -2,
                          .bits = 8,
                          .compression = 1,
                          .palette = palette(16),
                          .runLength = bytes({4, 1, 0, 0, 4, 2, 0, 1})})
        << size << QList<QRgb>{P[1], P[1], P[1], P[1], P[2], P[2], P[2], P[2]} << true;
    // RLE4 runs alternate the two indices of their byte; absolute runs pack two a byte.
    QTest::newRow("RLE4 runs and an absolute run")
        << fixtures::bmp({.bits = 4,
                          .compression = 2,
                          .palette = palette(16),
                          .runLength = bytes({4, 0x12, 0, 0, 0, 3, 0x34, 0x50, 1, 0x60, 0, 1})})
        << size << QList<QRgb>{P[3], P[4], P[5], P[6], P[1], P[2], P[1], P[2]} << true;
    // Five indices take three bytes, and a fourth pads them to an even count. A reader that did
    // not skip it would see 0 1, the end of the bitmap, and lose the sixth pixel.
    QTest::newRow("RLE4 absolute run of odd bytes is padded")
        << fixtures::bmp({.width = 6,
                          .height = 1,
                          .bits = 4,
                          .compression = 2,
                          .palette = palette(16),
                          .runLength = bytes({0, 5, 0x9A, 0xBC, 0xD0, 0x00, 1, 0xE0, 0, 1})})
        << QSize(6, 1) << QList<QRgb>{P[9], P[10], P[11], P[12], P[13], P[14]} << true;
    // Jumps three pixels to the right in the bottom row. The single pixel then uses the high half
    // of 0xF0, entry 15.
    QTest::newRow("RLE4 jump") << fixtures::bmp({.bits = 4,
                                                 .compression = 2,
                                                 .palette = palette(16),
                                                 .runLength = bytes({0, 2, 3, 0, 1, 0xF0, 0, 1})})
                               << size << QList<QRgb>{kClear, kClear, kClear, kClear,
                                                      kClear, kClear, kClear, P[15]}
                               << false;
}

// Calls the BMP decoder directly and compares each pixel, then sends the same bytes through the
// general decode to show that nothing changes on the way.
void TestPictures::bmpVariants() {
    QFETCH(QByteArray, content);
    QFETCH(QSize, size);
    QFETCH(QList<QRgb>, pixels);
    QFETCH(bool, opaque);
    const Result<QImage> decoded = decodeBmp(rt::asSpan(content));
    QVERIFY2(decoded, decoded ? "" : rt::toString(decoded.error()));
    const QImage& image = decoded.value();
    QCOMPARE(image.size(), size);
    // The format is part of the contract: opaque pictures must not come out with an alpha channel.
    QCOMPARE(image.format(), opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    // The list holds rows one after another: with a width of 4, index 5 is pixel (1, 1). For
    // premultiplied images pixel() returns the stored value, which is why translucent expectations
    // pass through qPremultiply.
    for (qsizetype i = 0; i < pixels.size(); ++i) {
        const QPoint at(int(i % size.width()), int(i / size.width()));
        QVERIFY2(image.pixel(at) == pixels[i],
                 qPrintable(QStringLiteral("(%1, %2): %3, expected %4")
                                .arg(at.x())
                                .arg(at.y())
                                .arg(image.pixel(at), 8, 16, QChar('0'))
                                .arg(pixels[i], 8, 16, QChar('0'))));
    }
    // The whole decode path gives the same picture.
    const Result<Picture> picture = decodeFresh(rt::asSpan(content));
    QVERIFY(picture);
    QCOMPARE(*picture.value(), image);
}

// Each row is close to a valid file, with one property wrong, and names the error that property
// must give. Truncated, Corrupt, Unsupported and TooLarge are told apart on purpose, since they
// are reported to the user as the reason.
void TestPictures::refuses_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<rt::Error>("error");
    using fixtures::JpegKind;
    using fixtures::PcxKind;
    const QImage small = fixtures::quadrants();
    const QByteArray jpeg = fixtures::jpeg(fixtures::quadrants(64, 32), JpegKind::Baseline);
    QTest::newRow("empty") << QByteArray() << rt::Error::Unrecognised;
    QTest::newRow("text") << QByteArray("just some text\n") << rt::Error::Unrecognised;
    QTest::newRow("gif88a") << fixtures::gif({small}, "GIF88a") << rt::Error::Unrecognised;
    // One past 32767, the longest side accepted, with a height small enough that the pixel count
    // is not the cause.
    QTest::newRow("jpeg over the side limit")
        << fixtures::withJpegSize(jpeg, 32768, 16) << rt::Error::TooLarge;
    // Both sides are allowed by themselves, but the product is 400 million pixels.
    QTest::newRow("jpeg over the pixel limit")
        << fixtures::withJpegSize(jpeg, 20000, 20000) << rt::Error::TooLarge;
    QTest::newRow("jpeg claiming more than its bytes hold")
        << fixtures::withJpegSize(jpeg, 30000, 8000) << rt::Error::TooLarge;
    const QByteArray progressive =
        fixtures::jpeg(fixtures::quadrants(64, 32), JpegKind::Progressive);
    // Ten repeats decode in decodes_data; this many must stop the decoder, whose work grows with
    // each scan of the whole picture.
    QTest::newRow("jpeg of more scans than any real file")
        << fixtures::withLastScanRepeated(progressive, rt::pictures::kMaxJpegScans)
        << rt::Error::Corrupt;
    // Both would have libjpeg allocate a coefficient buffer of GBs before reading any data.
    QTest::newRow("tiny arithmetic progressive jpeg claiming 15808 x 15808")
        << fixtures::withJpegSize(
               fixtures::jpeg(solid(64, 64, 0xFF808080), JpegKind::ArithmeticProgressive), 15808,
               15808)
        << rt::Error::TooLarge;
    QTest::newRow("small progressive jpeg claiming 15808 x 15808")
        << fixtures::withJpegSize(fixtures::jpeg(noise(160, 160), JpegKind::Progressive), 15808,
                                  15808)
        << rt::Error::TooLarge;
    QTest::newRow("jpeg cut inside its header") << jpeg.left(100) << rt::Error::Corrupt;
    QTest::newRow("bmp over the pixel limit")
        << fixtures::bmpHeaderOnly(30000, 30000, 24) << rt::Error::TooLarge;
    // Rows of 3000 bytes times 1000 would need 3 million bytes, and the file ends after its
    // header.
    QTest::newRow("bmp claiming more than its bytes hold")
        << fixtures::bmpHeaderOnly(1000, 1000, 24) << rt::Error::TooLarge;
    QTest::newRow("bmp cut in its pixels")
        << fixtures::bmpByQt(small).chopped(10) << rt::Error::TooLarge;
    // 20 bytes hold the 14-byte file header and 6 bytes of the next one. A cut header is
    // Truncated, while a cut in the pixels, as above, counts as TooLarge.
    QTest::newRow("bmp cut in its header")
        << fixtures::bmpByQt(small).left(20) << rt::Error::Truncated;
    {
        using fixtures::Bmp;
        // Enough zero pixels for a row of four, so that the masks and not missing data are the
        // reason for the refusals below.
        const QByteArray row16 = little16({0, 0, 0, 0});
        const QByteArray row32 = little32({0, 0, 0, 0});
        // 0x7C0F is 0111 1100 0000 1111: its bits do not form one block, so they cannot be read as
        // one number by shifting.
        QTest::newRow("bmp mask of two runs of bits")
            << fixtures::bmp({.bits = 16,
                              .compression = 3,
                              .masks = {0x7C0F, 0x03E0, 0},
                              .rows = {row16, row16}})
            << rt::Error::Corrupt;
        // 0x7C00 and 0x07E0 share the bit 0x0400, which would belong to red and green at once.
        QTest::newRow("bmp masks that overlap") << fixtures::bmp({.bits = 16,
                                                                  .compression = 3,
                                                                  .masks = {0x7C00, 0x07E0, 0x1F},
                                                                  .rows = {row16, row16}})
                                                << rt::Error::Corrupt;
        // The red mask uses bits 16 to 20, which a 16-bit pixel does not have.
        QTest::newRow("bmp mask outside a 16-bit pixel")
            << fixtures::bmp({.bits = 16,
                              .compression = 3,
                              .masks = {0x1F0000, 0x03E0, 0x1F},
                              .rows = {row16, row16}})
            << rt::Error::Corrupt;
        // Seventeen bits in one block are a valid description, but wider than the decoder takes;
        // hence Unsupported and not Corrupt.
        QTest::newRow("bmp mask of 17 bits")
            << fixtures::bmp(
                   {.bits = 32, .compression = 3, .masks = {0x1FFFF, 0, 0}, .rows = {row32, row32}})
            << rt::Error::Unsupported;
        // The alpha mask is the same as the blue one. Overlap is checked for the fourth mask as
        // well as for the three colours.
        QTest::newRow("bmp alpha mask overlapping a colour")
            << fixtures::bmp({.bits = 32,
                              .compression = 6,
                              .masks = {0xFF0000, 0xFF00, 0xFF, 0x000000FF},
                              .rows = {row32, row32}})
            << rt::Error::Corrupt;
        // The depth left out is 24 bits, for which bit fields are not defined; they go with 16 and
        // 32 bits.
        QTest::newRow("bmp bit fields of 24 bits")
            << fixtures::bmp(
                   {.compression = 3, .masks = {0xFF0000, 0xFF00, 0xFF}, .rows = {row32, row32}})
            << rt::Error::Corrupt;
        // Keeps the 14-byte file header, the 40-byte header and 6 of the 12 bytes the three masks
        // need.
        QTest::newRow("bmp masks cut by the end of the file")
            << fixtures::bmp({.bits = 32, .compression = 3}).left(14 + 40 + 6)
            << rt::Error::Truncated;
        // Each run-length method belongs to one depth, RLE8 to 8 bits and RLE4 to 4. This row and
        // the next cross them.
        QTest::newRow("bmp RLE8 of 4 bits")
            << fixtures::bmp({.bits = 4, .compression = 1, .runLength = bytes({0, 1})})
            << rt::Error::Corrupt;
        QTest::newRow("bmp RLE4 of 8 bits")
            << fixtures::bmp({.bits = 8, .compression = 2, .runLength = bytes({0, 1})})
            << rt::Error::Corrupt;
        // Compression 3 means bit fields under a Windows header but Huffman coding under the
        // 64-byte OS/2 one, so the header size has to be considered before the number is
        // interpreted.
        QTest::newRow("bmp OS/2 2.x Huffman")
            << fixtures::bmp(
                   {.headerSize = 64, .bits = 1, .compression = 3, .runLength = bytes({0, 1})})
            << rt::Error::Unsupported;
        QTest::newRow("bmp OS/2 2.x RLE24")
            << fixtures::bmp({.headerSize = 64, .compression = 4, .runLength = bytes({0, 1})})
            << rt::Error::Unsupported;
        // The same number 4 as in the row above, here under a Windows header, where it means an
        // embedded JPEG.
        QTest::newRow("bmp holding a JPEG")
            << fixtures::bmp({.bits = 0, .compression = 4, .runLength = bytes({0xFF, 0xD8})})
            << rt::Error::Unsupported;
        QTest::newRow("bmp of 3 bits a pixel")
            << fixtures::bmp({.bits = 3, .rows = {row32, row32}}) << rt::Error::Unsupported;
        // Shorter than the smallest header, 12 bytes; the next row is one longer than the largest,
        // 124.
        QTest::newRow("bmp header of 8 bytes")
            << fixtures::bmp({.headerSize = 8, .rows = {row32, row32}}) << rt::Error::Corrupt;
        QTest::newRow("bmp header of 125 bytes")
            << fixtures::bmp({.headerSize = 125, .rows = {row32, row32}}) << rt::Error::Corrupt;
        QByteArray inside = fixtures::bmp({.rows = {row32, row32}});
        // Byte 10 begins the offset of the pixels, normally 14 + 40 = 54. At 50 they would overlap
        // the last bytes of the header.
        inside[10] = char(50); // the pixels said to start inside the header
        QTest::newRow("bmp pixel offset inside the header") << inside << rt::Error::Corrupt;
        QByteArray past = fixtures::bmp({.rows = {row32, row32}});
        // This is the third byte of a 32-bit offset. A reader that took just the low 16 bits would
        // still see 54 and accept the file.
        past[12] = char(1); // offset 54 + 65536
        QTest::newRow("bmp pixel offset past the end") << past << rt::Error::Truncated;
        QTest::newRow("bmp RLE claiming more pixels than any data gives")
            << fixtures::bmp({.width = 20000,
                              .height = 10000,
                              .bits = 8,
                              .compression = 1,
                              .runLength = QByteArray(2000, '\0')})
            << rt::Error::TooLarge;
        QTest::newRow("bmp of width 0")
            << fixtures::bmp({.width = 0, .rows = {row32, row32}}) << rt::Error::TooLarge;
        // A negative height means top-down rows, but a negative width has no meaning and is
        // refused like a width of 0.
        QTest::newRow("bmp of negative width")
            << fixtures::bmp({.width = -4, .rows = {row32, row32}}) << rt::Error::TooLarge;
    }
    // xMax is raised while the bytes per line stay as they were, so a line is too short for its
    // pixels.
    QByteArray pcxLarge = fixtures::pcx(small, PcxKind::TrueColour);
    pcxLarge[8] = char(0x2F); // xMax = 12079
    pcxLarge[9] = char(0x2F);
    QTest::newRow("pcx wider than its bytes per line") << pcxLarge << rt::Error::Corrupt;
    // Here the bytes per line grow with the width, so the header is consistent. 240 million pixels
    // are within the pixel limit, and the small amount of data is what refuses the file.
    QByteArray pcxHuge = fixtures::pcx(small, PcxKind::Gray256);
    pcxHuge[8] = char(0x2F);
    pcxHuge[9] = char(0x75); // xMax = 29999
    pcxHuge[10] = char(0x3F);
    pcxHuge[11] = char(0x1F); // yMax = 7999
    pcxHuge[66] = char(0x30); // bytes per line = 30000
    pcxHuge[67] = char(0x75);
    QTest::newRow("pcx claiming more than its bytes hold") << pcxHuge << rt::Error::TooLarge;
    // The 100 runs give 6300 bytes, and 64 lines of 100 bytes need 6400.
    QTest::newRow("pcx one line more than its runs can give")
        << blackPcx(100, 64, 8, 100) << rt::Error::TooLarge;
    QTest::newRow("pcx one past the side limit") << blackPcx(32768, 2, 8) << rt::Error::TooLarge;
    // Data enough for every line, so only the pixel count can refuse it.
    QTest::newRow("pcx one line past the pixel limit")
        << blackPcx(16000, 15626, 1) << rt::Error::TooLarge;
    QByteArray pcxBackwards = fixtures::pcx(small, PcxKind::Mono);
    pcxBackwards[4] = char(100); // xMin beyond xMax
    QTest::newRow("pcx ending before it starts") << pcxBackwards << rt::Error::Corrupt;
    // Byte 65 is the number of planes. With 8 bits a plane, one plane is indices and three are
    // colours, while two form no known layout.
    QByteArray pcxTwoPlanes = fixtures::pcx(small, PcxKind::Gray256);
    pcxTwoPlanes[65] = 2;
    QTest::newRow("pcx of two byte planes") << pcxTwoPlanes << rt::Error::Unsupported;
    // 60 bytes are less than half of the 128-byte header, but enough to recognise the format.
    QTest::newRow("pcx header only")
        << fixtures::pcx(small, PcxKind::Mono).left(60) << rt::Error::Truncated;
    QByteArray gifHuge = fixtures::gif({small});
    // Bytes 6 to 9 are the width and height of the screen, so both become 65535.
    gifHuge[6] = gifHuge[7] = gifHuge[8] = gifHuge[9] = char(0xFF);
    QTest::newRow("gif screen over the limits") << gifHuge << rt::Error::TooLarge;
    QByteArray gifLarge = fixtures::gif({small});
    gifLarge[6] = gifLarge[8] = char(0x10);
    gifLarge[7] = gifLarge[9] = char(0x27); // 10000 × 10000 from a few bytes
    QTest::newRow("gif claiming more than its bytes hold") << gifLarge << rt::Error::TooLarge;
    // The 14 bytes are the signature, a 1 × 1 screen without a palette, and the closing semicolon:
    // well formed, but with nothing to show.
    QTest::newRow("gif without image")
        << QByteArray("GIF89a\x01\0\x01\0\0\0\0;", 14) << rt::Error::Corrupt;
    QByteArray iconFar = fixtures::icon({{small, 32}});
    iconFar[18] = char(0x7F); // the image's offset far past the end
    QTest::newRow("ico entry beyond the end") << iconFar << rt::Error::Corrupt;
    // 9 megapixels: more than an icon image may have, since converting Qt's image holds both.
    QTest::newRow("ico image larger than any icon")
        << fixtures::icon({{solid(3000, 3000, 0xFF336699), 0}}) << rt::Error::Corrupt;
    // Two entries need 6 + 2 × 16 = 38 bytes, so the cut at 30 falls inside the second one.
    QTest::newRow("ico directory cut")
        << fixtures::icon({{small, 32}, {small, 24}}).left(30) << rt::Error::TooLarge;
}

// Compares the errors as text, so a failing row prints readable names instead of numbers.
void TestPictures::refuses() {
    QFETCH(QByteArray, content);
    QFETCH(rt::Error, error);
    const Result<Picture> picture = decodeFresh(rt::asSpan(content));
    QVERIFY(!picture);
    QCOMPARE(rt::toString(picture.error()), rt::toString(error));
}

// The cut file must give a picture of full size rather than an error, with the received rows in
// place.
void TestPictures::truncatedJpegShowsWhatDecodes() {
    // Red on top, noise below, so that the entropy data outweighs the headers.
    QImage photo(256, 256, QImage::Format_RGB32);
    std::uint32_t seed = 1;
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x) {
            seed = seed * 1103515245u + 12345u;
            // The upper 32 rows are flat and take few bytes, and the 224 rows of noise take most
            // of the file. Half of it therefore ends within the noise, after the red rows and
            // before the bottom.
            photo.setPixel(x, y, y < 32 ? 0xFFFF0000 : (0xFF000000 | (seed >> 8)));
        }
    const QByteArray whole = fixtures::jpeg(photo, fixtures::JpegKind::Baseline);
    // The halved array lasts until the end of this statement, long enough for the decode that
    // reads through the span.
    const Result<Picture> picture = decodeFresh(rt::asSpan(whole.left(whole.size() / 2)));
    QVERIFY(picture);
    QCOMPARE(picture.value()->size(), QSize(256, 256));
    QVERIFY(near(picture.value()->pixel(2, 2), 0xFFFF0000, kLossy));
    // What the file no longer holds comes out gray.
    QVERIFY(near(picture.value()->pixel(128, 250), 0xFF808080, 8));
}

// Size decides before depth: the two images of 32 × 32 beat the smaller ones, and of those two the
// one with 32 bits wins. The losers of 32 × 32 and 20 × 20 are black, so showing one of them would
// fail the colour check.
void TestPictures::iconShowsLargestDeepestImage() {
    const QImage small = fixtures::quadrants(16, 16);
    const QImage large = fixtures::quadrants(32, 32);
    const QByteArray content = fixtures::icon({{small, 32},
                                               {solid(32, 32, 0xFF000000), 24},
                                               {large, 32},
                                               {solid(20, 20, 0xFF000000), 0}});
    // Positions count from 0 in directory order, so 2 is the third image.
    QCOMPARE(chooseIconImage(rt::asSpan(content)).value(), 2);
    const Result<Picture> picture = decodeFresh(rt::asSpan(content));
    QVERIFY(picture);
    QCOMPARE(picture.value()->size(), QSize(32, 32));
    // (24, 8) is the centre of the top right quadrant, whose colour is second in the list.
    QCOMPARE(picture.value()->pixel(24, 8), kQuadrantColours[1]);
}

// An oversized claim inside an icon must not spoil the file: the image is skipped and the next
// best one is shown.
void TestPictures::iconImageClaimingMoreThanItsBytesIsPassedOver() {
    const QImage small = fixtures::quadrants(16, 16);
    QByteArray content = fixtures::icon({{small, 32}, {small, 0}});
    // The PNG image's header made to say 30000 × 8000, its checksum made to match.
    const qsizetype ihdr = content.indexOf("IHDR") + 4;
    content.replace(ihdr, 8, QByteArray("\x00\x00\x75\x30\x00\x00\x1F\x40", 8));
    // The checksum covers the four letters of the chunk type and its 13 data bytes, 17 in all, and
    // is stored right behind them. With a stale checksum the image could be rejected as damaged,
    // and the size claim would go untested.
    content.replace(ihdr + 13, 4, bigEndian(crc32(content.mid(ihdr - 4, 17))));
    QCOMPARE(chooseIconImage(rt::asSpan(content)).value(), 0);
    const Result<Picture> picture = decodeFresh(rt::asSpan(content));
    QVERIFY(picture);
    QCOMPARE(picture.value()->size(), QSize(16, 16));
}

// Depths for which no row length is defined, below, between and above the valid ones.
void TestPictures::iconImageOfADepthWithoutStrideIsPassedOver_data() {
    QTest::addColumn<int>("bits");
    QTest::newRow("0 bits") << 0;
    QTest::newRow("3 bits") << 3;
    QTest::newRow("64 bits") << 64;
}

// The larger image would win by size, so position 0 can be the answer only if its depth rules it
// out.
void TestPictures::iconImageOfADepthWithoutStrideIsPassedOver() {
    QFETCH(int, bits);
    QByteArray content =
        fixtures::icon({{fixtures::quadrants(16, 16), 32}, {fixtures::quadrants(32, 32), 32}});
    // The larger image's own header: its bit count at 14.
    const qsizetype offset = qFromLittleEndian<quint32>(content.constData() + 6 + 16 + 12);
    // The bit count is a 16-bit field, so both bytes are written. The offset of the image was read
    // from the second directory entry: 6 bytes of directory header, 16 of the first entry, and 12
    // into the second.
    content[offset + 14] = char(bits);
    content[offset + 15] = 0;
    QCOMPARE(chooseIconImage(rt::asSpan(content)).value(), 0);
    const Result<Picture> picture = decodeFresh(rt::asSpan(content));
    QVERIFY(picture);
    QCOMPARE(picture.value()->size(), QSize(16, 16));
}

void TestPictures::refusedDecodeSaysWhy() {
    // Registered first, because the message is logged during the decode. Qt Test fails the test if
    // it does not arrive, so the wording of the warning is checked as well.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^BMP picture of \\d+ bytes not shown: too large$"));
    QVERIFY(!decodeFresh(rt::asSpan(fixtures::bmpHeaderOnly(1000, 1000, 24))));
}

// The sizes come from the content whatever the file is called, and names outside ASCII must reach
// the file system intact.
void TestPictures::sizeQueries_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("decodes");
    const QByteArray jpeg =
        fixtures::jpeg(fixtures::quadrants(40, 30), fixtures::JpegKind::Baseline);
    QTest::newRow("jpeg named txt") << "photo.txt" << jpeg << QSize(40, 30) << true;
    QTest::newRow("text named jpg")
        << "note.jpg" << QByteArray("not a picture") << QSize(0, 0) << false;
    QTest::newRow("empty file") << "empty.jpg" << QByteArray() << QSize(0, 0) << false;
    QTest::newRow("five bytes") << "five.bmp" << QByteArray("BM\0\0\0", 5) << QSize(0, 0) << false;
    QTest::newRow("2-bit bmp") << "two.bmp" << fixtures::bmp2Bit(7, 5) << QSize(7, 5) << true;
    // Although the header still says 7 × 5, the queries must answer 0, in step with a decode that
    // fails.
    QTest::newRow("bmp cut in its pixels has no size either")
        << "cut.bmp" << fixtures::bmp2Bit(7, 5).chopped(4) << QSize(0, 0) << false;
    QTest::newRow("chinese name") << QStringLiteral("图片 一.jpg") << jpeg << QSize(40, 30) << true;
    QTest::newRow("name outside gbk")
        << QStringLiteral("照片😀.jpg") << jpeg << QSize(40, 30) << true;
}

void TestPictures::sizeQueries() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QSize, size);
    QFETCH(bool, decodes);
    const QString path = directory_.filePath(name);
    // When the content is empty the outcome of writeWhole is disregarded, and QFile creates or
    // empties the file instead. The later read needs the file to exist, since value() is taken
    // from it.
    QVERIFY(rt::files::writeWhole(textOf(path), content) || content.isEmpty());
    if (content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QCOMPARE(pictureHeight(textOf(path)), size.height());
    QCOMPARE(pictureWidth(textOf(path)), size.width());
    QCOMPARE(bool(decode(rt::files::readWhole(textOf(path)).value())), decodes);
}

// Opening one picture asks for its height, its width and its pixels. The first request decodes,
// the other two must be served from the cache although each reads the file again.
void TestPictures::threeReadsOfOneOpenCostOneDecode() {
    const QString path = directory_.filePath("three.jpg");
    QVERIFY(rt::files::writeWhole(textOf(path), fixtures::jpeg(fixtures::quadrants(64, 48),
                                                               fixtures::JpegKind::Progressive)));
    const CacheCounts before = cacheCounts();
    QCOMPARE(pictureHeight(textOf(path)), 48);
    QCOMPARE(pictureWidth(textOf(path)), 64);
    const Result<Picture> canvas = decode(rt::files::readWhole(textOf(path)).value());
    QVERIFY(canvas);
    const CacheCounts after = cacheCounts();
    // Differences are compared because the counters may already hold counts from earlier tests.
    QCOMPARE(after.decodes - before.decodes, 1);
    QCOMPARE(after.reuses - before.reuses, 2);
}

// Writes two files of equal size to one path and expects the second read to show the new pixel.
// Neither path nor length may serve as the cache key alone.
void TestPictures::changedFileIsDecodedAgain() {
    const QString path = directory_.filePath("changing.bmp");
    const QImage first = solid(10, 10, 0xFF102030);
    const CacheCounts before = cacheCounts();
    QVERIFY(rt::files::writeWhole(textOf(path), fixtures::bmpByQt(first)));
    QCOMPARE(decode(rt::files::readWhole(textOf(path)).value()).value()->pixel(0, 0), 0xFF102030u);
    // Same size, one pixel different: only the content tells them apart.
    QImage second = first;
    // setPixel gives this image its own copy of the pixels first, so the source image does not
    // change.
    second.setPixel(0, 0, 0xFF405060);
    QVERIFY(rt::files::writeWhole(textOf(path), fixtures::bmpByQt(second)));
    QCOMPARE(decode(rt::files::readWhole(textOf(path)).value()).value()->pixel(0, 0), 0xFF405060u);
    QCOMPARE(cacheCounts().decodes - before.decodes, 2);
}

// Sizes on both sides of the limit from which pictures get separate memory. 1024 × 1024 pixels of
// 4 bytes are exactly 4 MiB, and one row fewer falls below it.
void TestPictures::largePictureIsAPlainImage_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QImage::Format>("format");
    QTest::newRow("rgb32 at the threshold") << QSize(1024, 1024) << QImage::Format_RGB32;
    QTest::newRow("argb32 premultiplied, odd width")
        << QSize(1001, 1201) << QImage::Format_ARGB32_Premultiplied;
    // Qt pads rows to multiples of 4 bytes, so 4099 pixels take 4100 bytes. Odd widths catch a row
    // length computed without padding.
    QTest::newRow("indexed8, rows padded") << QSize(4099, 1100) << QImage::Format_Indexed8;
    QTest::newRow("rgb888, rows padded") << QSize(1999, 999) << QImage::Format_RGB888;
    QTest::newRow("rgb32 just under the threshold") << QSize(1024, 1023) << QImage::Format_RGB32;
}

// Whatever memory a picture gets, it behaves as an image Qt made itself: same rows, written in
// place, copied on write, freed with its last copy.
void TestPictures::largePictureIsAPlainImage() {
    QFETCH(QSize, size);
    QFETCH(QImage::Format, format);
    Result<QImage> allocated = allocatePicture(size.width(), size.height(), format);
    QVERIFY(allocated);
    // Moved out, not copied: a second holder left in the result would make bits() detach, and the
    // address checks below would fail.
    QImage image = std::move(allocated).value();
    // Serves for its row length and total size alone; its pixels are never read.
    const QImage byQt(size, format);
    QCOMPARE(image.size(), size);
    QCOMPARE(image.format(), format);
    QCOMPARE(image.bytesPerLine(), byQt.bytesPerLine());
    QCOMPARE(image.sizeInBytes(), byQt.sizeInBytes());
    // Taken through constBits(), which does not detach, so this is the address of the memory as it
    // was allocated.
    const auto address = reinterpret_cast<std::uintptr_t>(image.constBits());
    if (image.sizeInBytes() >= kLargePictureBytes)
        QCOMPARE(address % rt::platform::largeBlockAlignment(), std::uintptr_t{0});
    else
        QCOMPARE(address % 4, std::uintptr_t{0});
    // The decoders write through bits() and scanLine(): no copy may come between.
    QCOMPARE(static_cast<const uchar*>(image.bits()), image.constBits());
    // The last row is checked because an error in the row length grows with each row and is
    // largest there.
    QCOMPARE(static_cast<const uchar*>(image.scanLine(size.height() - 1)),
             image.constScanLine(size.height() - 1));
    // Writing the first and last byte shows that the whole reported size is writable.
    image.bits()[0] = 0x5A;
    image.bits()[image.sizeInBytes() - 1] = 0xA5;
    QImage copy = image;
    // Writing to the copy must separate it: the original keeps 0x5A, the copy has brought along
    // the last byte 0xA5, and the two addresses differ.
    copy.bits()[0] = 0x11;
    QCOMPARE(image.constBits()[0], uchar(0x5A));
    QCOMPARE(copy.constBits()[copy.sizeInBytes() - 1], uchar(0xA5));
    QVERIFY(copy.constBits() != image.constBits());
}

// Allocates, fills and drops a large picture twelve times and checks that the process returns to
// about its starting size.
void TestPictures::largePictureMemoryGoesBack() {
    if (residentBytes() < 0)
        QSKIP("the system does not tell the resident memory");
    constexpr int kSide = 4096; // 64 MiB a picture
    constexpr int kRounds = 12;
    const qint64 before = residentBytes();
    qint64 most = 0;
    for (int round = 0; round < kRounds; ++round) {
        Result<QImage> picture = allocatePicture(kSide, kSide, QImage::Format_RGB32);
        QVERIFY(picture);
        // Memory that has not been touched does not count as resident, so without filling the
        // picture the test would measure nothing.
        picture.value().fill(0xFF336699);
        const Picture shared = std::make_shared<const QImage>(std::move(picture).value());
        // Shares the pixels with the picture above. Both go at the end of the round, and the
        // memory may be freed only when the second one lets go.
        const QImage alsoHeld = *shared;
        most = std::max(most, residentBytes() - before);
    }
    const qint64 oneLeft = qint64{kSide} * kSide * 4;
    // Guards the test itself: if the peak did not reach the size of one picture, a low final
    // figure would prove nothing.
    QVERIFY2(most >= oneLeft, "the picture's pages were never touched");
    // Half a picture, 32 MiB, allows for other changes in the process, yet a single picture kept
    // out of the twelve exceeds it.
    QVERIFY2(residentBytes() - before < oneLeft / 2,
             qPrintable(QStringLiteral("%1 MB still resident after all pictures were dropped")
                            .arg((residentBytes() - before) >> 20)));
}

// Sizes that must be refused before memory is requested. They are 64-bit so that values no int can
// hold reach the check.
void TestPictures::allocationRefusals_data() {
    QTest::addColumn<qint64>("width");
    QTest::addColumn<qint64>("height");
    QTest::addColumn<rt::Error>("error");
    QTest::newRow("no width") << qint64{0} << qint64{100} << rt::Error::TooLarge;
    QTest::newRow("no height") << qint64{100} << qint64{0} << rt::Error::TooLarge;
    QTest::newRow("negative") << qint64{-5} << qint64{100} << rt::Error::TooLarge;
    QTest::newRow("one past the side limit")
        << qint64{kMaxSide + 1} << qint64{1} << rt::Error::TooLarge;
    // Each side is just allowed, but 32767 × 32767 is more than a thousand million pixels.
    QTest::newRow("over the pixel limit")
        << qint64{kMaxSide} << qint64{kMaxSide} << rt::Error::TooLarge;
    // The product is 2 to the power of 80, which wraps to 0 in 64 bits. A check on the product
    // alone would find it small, so the sides have to be judged as well.
    QTest::newRow("64-bit overflow")
        << (qint64{1} << 40) << (qint64{1} << 40) << rt::Error::TooLarge;
}

void TestPictures::allocationRefusals() {
    QFETCH(qint64, width);
    QFETCH(qint64, height);
    QFETCH(rt::Error, error);
    const Result<QImage> picture = allocatePicture(width, height, QImage::Format_RGB32);
    QVERIFY(!picture);
    QCOMPARE(picture.error(), error);
}

// Pictures over the threshold decode into memory of their own: every pixel as in the file.
void TestPictures::largePictureDecodesExactly() {
    // 1500 × 1000 pixels of 4 bytes are 6 million bytes, above the 4 MiB limit. Noise makes a
    // misplaced row or pixel visible.
    const QImage picture = noise(1500, 1000);
    const Result<Picture> decoded = decodeFresh(rt::asSpan(fixtures::bmpByQt(picture)));
    QVERIFY(decoded);
    QVERIFY(decoded.value()->sizeInBytes() >= kLargePictureBytes);
    // QImage compares formats as well as pixels for equality, so the decoded picture is first
    // brought to the format of the source.
    QCOMPARE(decoded.value()->convertToFormat(QImage::Format_RGB32), picture);
}

// Uses a core application without windows, which is enough for QImage. The generated .moc has to
// be included because the test class is declared in this source file.
QTEST_GUILESS_MAIN(TestPictures)
#include "test_pictures.moc"
